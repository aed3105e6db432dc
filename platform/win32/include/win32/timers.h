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
