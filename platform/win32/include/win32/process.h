// Child processes behind HANDLE, started with posix_spawn.
//
// The command line is split by the Windows rules and no shell is involved. The program is the
// application name when one is given, taken from the caller's current folder; else the first
// word, which as a bare name (no '/') is looked up on PATH only, and as a relative path is
// taken from the caller's current folder. The working folder, when given, is the child's
// current folder. Below-normal and idle classes give the child a higher nice value (parent + 2,
// and 19); higher classes stay at the parent's, as thread priorities do. The process handle is
// signalled once the child has ended; every child that ends is reaped, whether or not a handle
// to it is still open. The first thread's handle can only be closed.
#pragma once
#include "win32/sync.h"

typedef BYTE* LPBYTE;

#define STARTF_USESHOWWINDOW 0x00000001u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define DEBUG_PROCESS 0x00000001u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Not supported here: an environment block of the child's own (ERROR_INVALID_PARAMETER), the
// standard handles in the startup information, debugging and suspended starts (ignored). With
// inheritHandles FALSE the child keeps only its standard input, output and error.
// Errors: ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED (not executable),
// ERROR_DIRECTORY (the working folder is not a folder), ERROR_INVALID_PARAMETER (no command
// line and no application name, more than one priority class, no startup information).
WIN32_API BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                              LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                              LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                              LPPROCESS_INFORMATION processInformation);

// STILL_ACTIVE while the child runs, then its exit status; a child ended by a signal it was not
// sent by TerminateProcess gives 128 + the signal's number.
WIN32_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the child; its exit code becomes exitCode. A child that has already ended: FALSE with
// ERROR_ACCESS_DENIED.
WIN32_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
WIN32_API DWORD GetProcessId(HANDLE process);

// A pseudo handle meaning "the calling process"; closing it does nothing. Only the memory
// calls (psapi.h) and CloseHandle take it.
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// Test hook: what a child was started with. priorityClass is the class applied
// (NORMAL_PRIORITY_CLASS when none was asked for); the startup fields are copied as given.
struct Win32ProcessStart {
  DWORD startupSize;
  DWORD startupFlags;
  WORD showWindow;
  DWORD priorityClass;
  DWORD creationFlags;
};
WIN32_API BOOL Win32GetProcessStart(HANDLE process, Win32ProcessStart* start);
