// The identifier generator against the run-time's rand and the standard library's MT19937.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "MersenneTwister.h"

namespace {

TEST(MersenneTwister, SeededWordsFirstThenTheUntemperedRecurrence) {
  crt::SetTestTime(0x123456789ALL);  // only the low 32 bits seed
  uint32_t words[624];
  for (uint32_t& w : words) w = MersenneTwister::Next();

  crt::srand(0x3456789Au);
  uint32_t r1 = crt::rand(), r2 = crt::rand(), r3 = crt::rand(), r4 = crt::rand();
  EXPECT_EQ(words[0], (r2 & 0xFF) << 24 | (r1 & 0xFF) << 16 | (r3 & 0xFF) << 8 | (r4 & 0xFF));

  // The standard generator loaded with the same words (index 624: it regenerates first); its
  // state after one output holds that output untempered.
  std::stringstream state;
  for (uint32_t w : words) state << w << ' ';
  state << 624;
  std::mt19937 reference;
  state >> reference;
  reference();
  std::stringstream after;
  after << reference;
  uint32_t regenerated;
  after >> regenerated;
  EXPECT_EQ(MersenneTwister::Next(), regenerated);
  crt::SetTestTime(-1);
}

TEST(MersenneTwister, LibrariesSeededInOneSecondAgree) {
  crt::SetTestTime(1700000000);
  void* a = dlopen(TWISTER_PROBE_A, RTLD_NOW | RTLD_LOCAL);
  void* b = dlopen(TWISTER_PROBE_B, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(a && b) << dlerror();
  auto nextA = reinterpret_cast<uint32_t (*)()>(dlsym(a, "ProbeNext"));
  auto nextB = reinterpret_cast<uint32_t (*)()>(dlsym(b, "ProbeNext"));
  ASSERT_TRUE(nextA && nextB);
  EXPECT_NE(nextA, nextB);  // two generators
  uint32_t firstA = nextA(), secondA = nextA();
  uint32_t firstB = nextB(), secondB = nextB();
  EXPECT_EQ(firstA, firstB);
  EXPECT_EQ(secondA, secondB);
  dlclose(a);
  dlclose(b);
  crt::SetTestTime(-1);
}

}  // namespace
