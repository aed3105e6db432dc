// Threads behind HANDLE, their priorities and names.
//
// Priorities map onto per-thread nice values, which an unprivileged process can only raise:
// IDLE is nice 19, LOWEST and BELOW_NORMAL are 4 and 2 above the process's nice, and every
// level from NORMAL up stays at the process's nice. A thread once lowered may not get back;
// the call still succeeds and GetThreadPriority reports the level last set. A new thread
// starts at its creator's nice value and reports THREAD_PRIORITY_NORMAL. Nothing may depend
// on priority for its behaviour.
#pragma once
#include "win32/sync.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

// The stack size is a hint and is not applied: the system default is larger than Windows'.
WIN32_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                              LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                              LPDWORD threadId);
// Test hook: the next CreateThread fails with this last error and starts nothing; 0 clears it.
WIN32_API void Win32FailNextCreateThread(DWORD lastError);
// Result: the suspend count before the call, or (DWORD)-1 for a bad handle.
WIN32_API DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
WIN32_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// The system's thread id: unique among running threads of the process.
WIN32_API DWORD GetCurrentThreadId();
WIN32_API DWORD GetThreadId(HANDLE thread);
// A pseudo handle meaning "the calling thread"; closing it does nothing.
WIN32_API HANDLE GetCurrentThread();

WIN32_API BOOL SetThreadPriority(HANDLE thread, int priority);
WIN32_API int GetThreadPriority(HANDLE thread);

// Names a thread for debuggers and system tools; the system keeps the first 15 characters.
// The id form takes the calling thread's id, (DWORD)-1 for the calling thread, or the id of a
// running thread started by CreateThread.
WIN32_API BOOL SetThreadName(HANDLE thread, const char* name);
WIN32_API BOOL SetThreadName(DWORD threadId, const char* name);
