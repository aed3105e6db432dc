// Stand-in for the subset of Win32 the channels call, over POSIX and the C++ library.
#pragma once
#include "win32/types.h"
