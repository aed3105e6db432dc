// Multimedia timer subset.
#pragma once
#include "windows.h"

// Milliseconds on the same clock as GetTickCount.
WIN32_API DWORD timeGetTime();
