// The random identifier generator: MT19937 filled from the run-time's rand after seeding it with
// the calendar time, returning its words untempered. Header-only and built with hidden
// visibility, so each library that includes it has its own generator.
#pragma once
#include <cstdint>
#include "crt.h"

class MersenneTwister {
 public:
  static constexpr int kSize = 624;

  static uint32_t Next() {
    State& s = Instance();
    if (!s.seeded) Seed();
    if (s.index == kSize) {
      for (int i = 0; i < kSize; ++i) {
        uint32_t y = (s.words[i] & 0x80000000u) | (s.words[(i + 1) % kSize] & 0x7FFFFFFFu);
        s.words[i] = s.words[(i + 397) % kSize] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
      }
      s.index = 0;
    }
    return s.words[s.index++];
  }

  static void Seed() {
    State& s = Instance();
    crt::srand(static_cast<unsigned>(static_cast<uint64_t>(crt::_time64(nullptr)) & 0xFFFFFFFFu));
    for (int i = 0; i < kSize; ++i) {
      uint32_t r1 = static_cast<uint32_t>(crt::rand()), r2 = static_cast<uint32_t>(crt::rand());
      uint32_t r3 = static_cast<uint32_t>(crt::rand()), r4 = static_cast<uint32_t>(crt::rand());
      s.words[i] = (r2 & 0xFFu) << 24 | (r1 & 0xFFu) << 16 | (r3 & 0xFFu) << 8 | (r4 & 0xFFu);
    }
    s.index = 0;
    s.seeded = true;
  }

 private:
  struct State {
    uint32_t words[kSize];
    int index = 0;
    bool seeded = false;
  };
  static State& Instance() {
    static State state;
    return state;
  }
};
