// The calling thread's last-error code and the codes this library sets.
#pragma once
#include "win32/types.h"

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_DIRECTORY 267u
#define ERROR_NOT_OWNER 288u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_INVALID_INDEX 1413u
#define ERROR_MR_MID_NOT_FOUND 317u

WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD code);

// System message texts for the codes above, each ending in "\r\n" as the system's do.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(primary, sub) ((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))

typedef void* HLOCAL;

// FROM_SYSTEM only, in one language. With ALLOCATE_BUFFER, buffer is really a char** that
// receives a block to release with LocalFree; otherwise the text is copied into buffer of
// size characters. Result: the text's length without its terminator, or 0 (unknown code:
// ERROR_MR_MID_NOT_FOUND; a buffer too small or other flags: ERROR_INVALID_PARAMETER).
WIN32_API DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                               DWORD size, void* arguments);
// Null on success, as the system's.
WIN32_API HLOCAL LocalFree(HLOCAL block);
