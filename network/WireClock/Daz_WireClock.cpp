#include "Daz_WireClock.h"

#include <atomic>

#include "windows.h"

Daz_WireClock::Daz_WireClock() { SetChannelName("WireClock"); }

uint32_t Daz_WireClock::GetTime() {
  // Read once; every caller would store the same value.
  static std::atomic<LONGLONG> s_frequency{0};
  LONGLONG frequency = s_frequency.load(std::memory_order_relaxed);
  if (frequency == 0) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency = f.QuadPart > 0 ? f.QuadPart : 1;
    s_frequency.store(frequency, std::memory_order_relaxed);
  }
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  const uint64_t c = static_cast<uint64_t>(count.QuadPart), f = static_cast<uint64_t>(frequency);
  // Quotient and remainder: the count times 1000 overflows 64 bits after 106 days.
  return static_cast<uint32_t>((c / f) * 1000u + (c % f) * 1000u / f);
}

CHANNEL_PLUGIN_ENTRY(Daz_WireClock, "WireClock", Daz_WireClock::TypeGuid(), Daz_WireClock::TypeGuid())
