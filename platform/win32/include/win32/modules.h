// Modules behind HMODULE. A Windows file name ("VovEzada.dll", in any letter case) names a
// shared library in the platform's library folder (the one this library is in), lib<name>.so
// or <name>.so; such a library lists its exports by name and ordinal through
//   extern "C" const Win32Export* Win32ModuleExports(size_t* count);
// when it loads. "User32.dll" is built in and holds the gesture functions.
#pragma once
#include <cstddef>
#include "win32/types.h"

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126u
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127u
#endif

typedef intptr_t(WINAPI* FARPROC)();

struct Win32Export {
  const char* name;  // null for an export by ordinal only
  WORD ordinal;      // 0 for an export by name only
  FARPROC function;
};

// An ordinal passed where a name goes: a value below 0x10000.
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u

// Every successful LoadLibraryA and GetModuleHandleExA (flag 0) needs one FreeLibrary.
WIN32_API HMODULE LoadLibraryA(LPCSTR fileName);
inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }
// A module already loaded in the process (User32 always is).
WIN32_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
WIN32_API BOOL FreeLibrary(HMODULE module);
// By name, or by ordinal through MAKEINTRESOURCEA; null with ERROR_PROC_NOT_FOUND.
WIN32_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Test hooks: a hidden module cannot be loaded or found (ERROR_MOD_NOT_FOUND); its references
// held already stay valid. The number of references a module holds (0 when not loaded).
WIN32_API void Win32HideModule(LPCSTR fileName, bool hidden);
WIN32_API int Win32ModuleReferences(LPCSTR fileName);
