// The test hooks of the clocks (testclock.cpp), as system.cpp reads them.
#pragma once
#include "windows.h"

namespace win32_detail {

// True with the frozen count while the counter is frozen.
bool FrozenPerformanceCounter(LONGLONG& ticks);
void NoteSleep(DWORD milliseconds);

}  // namespace win32_detail
