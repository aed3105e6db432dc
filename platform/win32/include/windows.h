// Stand-in for the subset of Win32 the channels call, over POSIX and the C++ library.
// Winsock is separate: include winsock2.h (and ws2tcpip.h) where sockets are used.
#pragma once
#include "win32/types.h"
#include "win32/errors.h"
#include "win32/interlocked.h"
#include "win32/sync.h"
#include "win32/thread.h"
#include "win32/process.h"
#include "win32/timers.h"
#include "win32/system.h"
#include "win32/window.h"
#include "win32/controls.h"
#include "win32/font.h"
#include "win32/modules.h"
#include "win32/gesture.h"
#include "win32/files.h"
