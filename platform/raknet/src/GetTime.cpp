#include "GetTime.h"

#include <atomic>

#include "windows.h"

namespace RakNet {
namespace {
std::atomic<int64_t> g_shift{0};
}

// Quotient and remainder: the count times 1000 would overflow 64 bits after 106 days of a
// nanosecond counter.
uint32_t GetTime() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const uint64_t c = static_cast<uint64_t>(count.QuadPart), f = static_cast<uint64_t>(frequency.QuadPart);
  const uint64_t ms = (c / f) * 1000u + (c % f) * 1000u / f;
  return static_cast<uint32_t>(ms + static_cast<uint64_t>(g_shift.load()));
}

void SetTimeShiftForTest(int64_t milliseconds) { g_shift.store(milliseconds); }

}  // namespace RakNet
