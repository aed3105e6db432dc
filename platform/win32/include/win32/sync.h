// Kernel objects behind HANDLE: events, mutexes and the waits on them (threads: win32/thread.h).
//
// Handle values are never reused, so a closed handle fails with ERROR_INVALID_HANDLE instead
// of reaching another object. An object lives while a handle or a running wait still holds it.
// Names are known within this process only.
#pragma once
#include "win32/types.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INFINITE 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// manualReset: stays signalled until ResetEvent; otherwise one satisfied wait resets it.
WIN32_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                              BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                          LPCSTR name) {
  return CreateEventA(attributes, manualReset, initialState, name);
}
WIN32_API BOOL SetEvent(HANDLE event);
WIN32_API BOOL ResetEvent(HANDLE event);

// A mutex is recursive: its owner may wait on it again and releases it as often. A thread that
// ends while owning it abandons it: the next wait gets it with WAIT_ABANDONED_0 + index.
WIN32_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  return CreateMutexA(attributes, initialOwner, name);
}
WIN32_API BOOL ReleaseMutex(HANDLE mutex);

// Waits on events, mutexes and threads (signalled once ended).
WIN32_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// waitAll: returns when every object is signalled at once, acquiring all of them together;
// otherwise the lowest signalled index is acquired and returned.
WIN32_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                       DWORD milliseconds);

WIN32_API BOOL CloseHandle(HANDLE object);
