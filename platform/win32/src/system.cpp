// Last-error codes, clocks, processor count, aligned memory and debugger output.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "mmsystem.h"
#include "windows.h"
#include "testclock.h"

namespace {
// Implements small system services over POSIX calls, mostly independent of each other. The error
// code is kept per thread, so a failure in one thread cannot overwrite another's. Tick counts and
// the performance counter derive from one monotonic clock, though only the performance counter can
// be frozen by the test clock. Blocks from the message formatter and the aligned allocator come
// from the C heap, and their matching release functions hand them to free.
thread_local DWORD lastError = ERROR_SUCCESS;
std::atomic<int> processorOverride{0};

uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Tries the override, then the processors this process may run on, then the hardware count, and
// falls back to 1, so the result is never 0.
DWORD ProcessorCount() {
  int forced = processorOverride.load();
  if (forced > 0) return static_cast<DWORD>(forced);
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<DWORD>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

namespace {
// The texts are literals that callers copy. Null means the code has no text here.
const char* SystemMessage(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation succeeded.\r\n";
    case ERROR_INVALID_FUNCTION: return "The function is not valid here.\r\n";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.\r\n";
    case ERROR_ACCESS_DENIED: return "Access is denied.\r\n";
    case ERROR_INVALID_HANDLE: return "The handle is not valid.\r\n";
    case ERROR_NOT_ENOUGH_MEMORY: return "There is not enough memory to carry out this command.\r\n";
    case ERROR_INVALID_PARAMETER: return "A parameter is not valid.\r\n";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.\r\n";
    case ERROR_ALREADY_EXISTS: return "The object already exists.\r\n";
    case ERROR_DIRECTORY: return "The directory name is not valid.\r\n";
    case ERROR_NOT_OWNER: return "The caller does not own the mutex it releases.\r\n";
    case ERROR_MR_MID_NOT_FOUND: return "No message text exists for this code.\r\n";
    case ERROR_INVALID_WINDOW_HANDLE: return "The window handle is not valid.\r\n";
    case ERROR_INVALID_INDEX: return "The index is not valid.\r\n";
    default: return nullptr;
  }
}
}  // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  const DWORD known = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  // Any flag outside the three known ones is refused, rather than ignored.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & ~known) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = SystemMessage(messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t length = std::strlen(text);
  // In this mode buffer is really the address of a char pointer, which receives the new block, and
  // size is not looked at. The caller releases the block with LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    char* block = static_cast<char*>(std::malloc(length + 1));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, text, length + 1);
    *reinterpret_cast<char**>(buffer) = block;
  } else {
    // The terminator needs room too: "Access is denied." with its line end has 19 characters, so
    // size must be at least 20. Nothing is written when it does not fit.
    if (size < length + 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::memcpy(buffer, text, length + 1);
  }
  // The length leaves out the terminator.
  return static_cast<DWORD>(length);
}

// Only for blocks from malloc; null is accepted, and the null result means success.
HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}

ULONGLONG GetTickCount64() { return MonotonicNanoseconds() / 1000000u; }
// Keeps the low 32 bits, so it wraps after about 49.7 days. Unsigned subtraction still gives the
// elapsed time across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  LONGLONG frozen;
  if (win32_detail::FrozenPerformanceCounter(frozen)) {
    count->QuadPart = frozen;
    return TRUE;
  }
  count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // One count is one nanosecond, which must stay in step with the unit QueryPerformanceCounter
  // returns.
  frequency->QuadPart = 1000000000;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  // Noted before any branch, so yields and endless sleeps are reported as well.
  win32_detail::NoteSleep(milliseconds);
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, hence the loop.
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
#if defined(__x86_64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  // All bits but the highest, the lower half of the address range.
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(~static_cast<uintptr_t>(0) >> 1);
  info->dwNumberOfProcessors = ProcessorCount();
  DWORD n = info->dwNumberOfProcessors;
  // Sets the lowest n bits: 4 processors give 0xF. A shift by the full width of the type is
  // undefined, so from that count on every bit is set directly.
  info->dwActiveProcessorMask =
      n >= sizeof(DWORD_PTR) * 8 ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << n) - 1;
}

// Zero or a negative count removes the override.
void Win32SetProcessorCountOverride(int count) { processorOverride.store(count > 0 ? count : 0); }

void* _aligned_malloc(size_t size, size_t alignment) {
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
  // is refused.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // posix_memalign demands a multiple of the pointer size; raising a smaller power of two still
  // meets the caller's alignment.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* block = nullptr;
  // A request for 0 bytes becomes 1, so success gives a real block and null means failure.
  int rc = posix_memalign(&block, alignment, size > 0 ? size : 1);
  if (rc != 0) {
    // posix_memalign returns its error instead of setting errno, so it is passed on here.
    errno = rc;
    return nullptr;
  }
  return block;
}

void _aligned_free(void* block) { std::free(block); }

// The text goes out as it is, with no line end added; null is ignored.
void OutputDebugStringA(LPCSTR text) {
  if (text) std::fputs(text, stderr);
}
