// A performance counter that tests freeze and advance by hand, and counts of short sleeps.
#include <atomic>

#include "testclock.h"

namespace {
std::atomic<bool> frozen{false};
std::atomic<LONGLONG> frozenTicks{0};
std::atomic<long> sleeps[2];
}  // namespace

namespace win32_detail {

bool FrozenPerformanceCounter(LONGLONG& ticks) {
  if (!frozen.load()) return false;
  ticks = frozenTicks.load();
  return true;
}

void NoteSleep(DWORD milliseconds) {
  if (milliseconds < 2) ++sleeps[milliseconds];
}

}  // namespace win32_detail

void Win32FreezePerformanceCounter(LONGLONG ticks) {
  frozenTicks.store(ticks);
  frozen.store(true);
}

void Win32AdvancePerformanceCounter(LONGLONG ticks) { frozenTicks.fetch_add(ticks); }

void Win32ThawPerformanceCounter() { frozen.store(false); }

long Win32SleepCalls(DWORD milliseconds) { return milliseconds < 2 ? sleeps[milliseconds].load() : 0; }
