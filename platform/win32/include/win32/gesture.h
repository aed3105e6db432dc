// Touch: the digitizer metric, gesture messages and records, SetWindowPos. The gesture
// functions (GetGestureInfo, CloseGestureInfoHandle, SetGestureConfig) are reached as on
// Windows, through GetProcAddress on "User32.dll"; their types are declared here.
#pragma once
#include <vector>
#include "win32/types.h"

typedef int16_t SHORT;
typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS;

#define WM_CONTEXTMENU 0x007Bu
#define WM_GESTURE 0x0119u
#define WM_GESTURENOTIFY 0x011Au

// The signed words of an lParam (screen positions may be negative: -1, -1 from the keyboard).
#define GET_X_LPARAM(lp) ((int)(SHORT)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(SHORT)HIWORD(lp))

#define GID_BEGIN 1u
#define GID_END 2u
#define GID_ZOOM 3u
#define GID_PAN 4u
#define GID_ROTATE 5u
#define GID_TWOFINGERTAP 6u
#define GID_PRESSANDTAP 7u
#define GC_ALLGESTURES 0x00000001u

typedef struct HGESTUREINFO__* HGESTUREINFO;

// Its size field must hold this platform's size of the record.
typedef struct tagGESTUREINFO {
  UINT cbSize;
  DWORD dwFlags;
  DWORD dwID;
  HWND hwndTarget;
  POINTS ptsLocation;
  DWORD dwInstanceID;
  DWORD dwSequenceID;
  ULONGLONG ullArguments;
  UINT cbExtraArgs;
} GESTUREINFO, *PGESTUREINFO;

typedef struct tagGESTURENOTIFYSTRUCT {
  UINT cbSize;
  DWORD dwFlags;
  HWND hwndTarget;
  POINTS ptsLocation;
  DWORD dwInstanceID;
} GESTURENOTIFYSTRUCT, *PGESTURENOTIFYSTRUCT;

typedef struct tagGESTURECONFIG {
  DWORD dwID;
  DWORD dwWant;
  DWORD dwBlock;
} GESTURECONFIG, *PGESTURECONFIG;
static_assert(sizeof(GESTURECONFIG) == 12, "three DWORDs");

typedef BOOL(WINAPI* GetGestureInfoFunction)(HGESTUREINFO handle, PGESTUREINFO info);
typedef BOOL(WINAPI* CloseGestureInfoHandleFunction)(HGESTUREINFO handle);
typedef BOOL(WINAPI* SetGestureConfigFunction)(HWND window, DWORD reserved, UINT count, PGESTURECONFIG configs,
                                               UINT size);

#define SM_DIGITIZER 94
// 0 for an unknown index; SM_DIGITIZER is 0 unless a test sets it.
WIN32_API int GetSystemMetrics(int index);

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_FRAMECHANGED 0x0020u
// In-memory windows have no position: the call checks the window and is recorded.
WIN32_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Test hooks.
WIN32_API void Win32SetDigitizer(int value);
// A gesture record to send with WM_GESTURE: the handle to pass as lParam, valid until closed.
WIN32_API HGESTUREINFO Win32MakeGestureInfo(const GESTUREINFO& info);
WIN32_API int Win32OpenGestureInfos();
struct Win32GestureConfigCall {
  HWND window;
  DWORD reserved;
  std::vector<GESTURECONFIG> configs;
  UINT size;
};
WIN32_API std::vector<Win32GestureConfigCall> Win32GestureConfigCalls();
WIN32_API std::vector<UINT> Win32SetWindowPosFlags(HWND window);
// The built-in User32's exports (modules.cpp lists them).
WIN32_API BOOL Win32GetGestureInfo(HGESTUREINFO handle, PGESTUREINFO info);
WIN32_API BOOL Win32CloseGestureInfoHandle(HGESTUREINFO handle);
WIN32_API BOOL Win32SetGestureConfig(HWND window, DWORD reserved, UINT count, PGESTURECONFIG configs, UINT size);
