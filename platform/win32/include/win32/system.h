// Processor count, aligned memory and the debugger's output.
#pragma once
#include "win32/types.h"

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xffff

// dwNumberOfProcessors counts the processors this process may run on.
WIN32_API void GetSystemInfo(LPSYSTEM_INFO info);

// Test hook: a count above 0 is reported in place of the real one; 0 or below restores it.
WIN32_API void Win32SetProcessorCountOverride(int count);

// Alignment must be a power of two; otherwise, or when memory is short, the result is null.
WIN32_API void* _aligned_malloc(size_t size, size_t alignment);
WIN32_API void _aligned_free(void* block);

// No debugger listens here: the text goes to standard error.
WIN32_API void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCSTR text) { OutputDebugStringA(text); }
