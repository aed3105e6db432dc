// Folders.
#pragma once
#include "win32/types.h"

#define ERROR_PATH_NOT_FOUND 3u

// One level: the parent must exist. FALSE with ERROR_ALREADY_EXISTS for an existing folder,
// ERROR_PATH_NOT_FOUND for a missing parent. '\' separates folders as '/' does.
WIN32_API BOOL CreateDirectoryA(LPCSTR path, void* security);
