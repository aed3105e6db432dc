// The process-status calls: memory counters and working-set trimming of the calling process.
#pragma once
#include "windows.h"

typedef struct _PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
} PROCESS_MEMORY_COUNTERS, *PPROCESS_MEMORY_COUNTERS;

// The record above with the private usage after it.
typedef struct _PROCESS_MEMORY_COUNTERS_EX : PROCESS_MEMORY_COUNTERS {
  SIZE_T PrivateUsage;
} PROCESS_MEMORY_COUNTERS_EX, *PPROCESS_MEMORY_COUNTERS_EX;
static_assert(sizeof(PROCESS_MEMORY_COUNTERS_EX) == sizeof(PROCESS_MEMORY_COUNTERS) + sizeof(SIZE_T),
              "the private usage follows the shorter record");

// Only the calling process (GetCurrentProcess()); another handle gives ERROR_INVALID_HANDLE.
// Read from /proc/self: the working set is the resident size, its peak the resident high-water
// mark, the private usage the anonymous resident memory plus what of it is swapped out
// (PagefileUsage is the same; its peak the largest value read so far); the pool quotas are 0.
// size must hold at least PROCESS_MEMORY_COUNTERS (else ERROR_INSUFFICIENT_BUFFER); with room
// for the extended record the private usage is filled too, and cb tells which was filled.
WIN32_API BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size);

// Gives the allocator's free memory back to the system (malloc_trim); the calling process only.
WIN32_API BOOL EmptyWorkingSet(HANDLE process);

// Test hooks: how often EmptyWorkingSet has trimmed; the next GetProcessMemoryInfo fails with
// this last error (0 clears it).
WIN32_API unsigned Win32EmptyWorkingSetCount();
WIN32_API void Win32FailNextGetProcessMemoryInfo(DWORD lastError);
