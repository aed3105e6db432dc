// Clocks and sleeping, all on the monotonic clock.
#pragma once
#include "win32/types.h"

// Milliseconds since an arbitrary start, wrapping at 2^32 as on Windows.
WIN32_API DWORD GetTickCount();
WIN32_API ULONGLONG GetTickCount64();

// The counter runs in nanoseconds; both calls always succeed.
WIN32_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WIN32_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleep(0) gives up the rest of the time slice.
WIN32_API void Sleep(DWORD milliseconds);

// Test hooks. While frozen, QueryPerformanceCounter gives the value set here (in counter
// ticks, nanoseconds) and moves only when advanced; the other clocks keep running.
WIN32_API void Win32FreezePerformanceCounter(LONGLONG ticks);
WIN32_API void Win32AdvancePerformanceCounter(LONGLONG ticks);
WIN32_API void Win32ThawPerformanceCounter();
// How often Sleep was called with 0 and with 1 millisecond, in the whole process.
WIN32_API long Win32SleepCalls(DWORD milliseconds);
