// In-memory windows behind HWND: message sending, a posted-message queue that tests pump,
// window subclassing, the combo box control and message boxes.
//
// There is no message loop per thread: SendMessage calls the window procedure on the calling
// thread, and posted messages wait in one process-wide queue until Win32PumpMessages.
#pragma once
#include <string>
#include <vector>
#include "win32/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_NCDESTROY 0x0082u
#define WM_USER 0x0400u

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)

// Combo box messages and results.
#define CB_ADDSTRING 0x0143u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_RESETCONTENT 0x014Bu
#define CB_SETCURSEL 0x014Eu
#define CB_OKAY 0
#define CB_ERR (-1)

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1
#define IDCANCEL 2

// Creates a top-level window of a class. The class "ComboBox" (any letter case) is a combo
// box control; every other class has DefWindowProc as its procedure.
WIN32_API HWND Win32CreateTestWindow(const char* className);
WIN32_API BOOL IsWindow(HWND window);
// Sends WM_DESTROY and WM_NCDESTROY to the window's procedure, then removes the window.
WIN32_API BOOL DestroyWindow(HWND window);

// A window that does not exist gets 0.
WIN32_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(window, message, wParam, lParam);
}
WIN32_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(window, message, wParam, lParam);
}
// Delivers the posted messages in order, also those posted while pumping, until the queue is
// empty; messages of windows destroyed meanwhile are dropped. Result: messages delivered.
WIN32_API int Win32PumpMessages();

WIN32_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}
// Subclassing: GWLP_WNDPROC replaces the procedure and returns the previous one, which the new
// procedure hands unhandled messages to through CallWindowProc. GWLP_USERDATA is a free slot.
WIN32_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
WIN32_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
inline LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  return SetWindowLongPtrA(window, index, value);
}
inline LONG_PTR GetWindowLongPtr(HWND window, int index) {
  return GetWindowLongPtrA(window, index);
}
WIN32_API LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam);
inline LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  return CallWindowProcA(procedure, window, message, wParam, lParam);
}

// Test hook: the items of a combo box in order (empty for any other window).
WIN32_API std::vector<std::string> Win32ComboItems(HWND combo);

// Message boxes never block: each is recorded (and echoed to standard error) and answered IDOK.
struct Win32MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
WIN32_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return MessageBoxA(owner, text, caption, type);
}
WIN32_API std::vector<Win32MessageBoxRecord> Win32MessageBoxes();
WIN32_API void Win32ClearMessageBoxes();
