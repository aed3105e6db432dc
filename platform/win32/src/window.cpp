// In-memory windows: the window table, the posted-message queue, the combo box control and
// the recorded message boxes.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "windows.h"

namespace {

// The table holds one shared pointer and Find hands each caller another, so a window destroyed
// during a call stays in memory until that call returns. The table lock guards procedure, userData
// and destroying.
struct Window {
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  bool destroying = false;
  // Combo box state, under its own lock: the procedure runs without the table lock.
  std::mutex comboLock;
  std::vector<std::string> items;
  // An index into items, or CB_ERR for none. CB_ADDSTRING appends at the end, so it leaves a
  // selected index pointing at the same item.
  int selection = CB_ERR;
};

// Holds the handle and not the window, so a message does not keep its window alive; the pump looks
// the handle up again on delivery.
struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct WindowTable {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  // Handle values rise by two and are not given back on destruction, so a stale handle does not
  // come to name a newer window.
  uintptr_t next = 0x10000;
  std::deque<Posted> posted;
  std::vector<Win32MessageBoxRecord> boxes;
};

// Allocated on first use and never deleted, so calls made during static destruction still find a
// live table.
WindowTable& table() {
  static WindowTable* t = new WindowTable;
  return *t;
}

// Takes the table lock itself, which is not recursive: do not call it with that lock held. Null
// means an unknown handle. The lock is gone on return, so guarded fields need it taken again.
std::shared_ptr<Window> Find(HWND window) {
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(window));
  return it == t.windows.end() ? nullptr : it->second;
}

// Copies the pointer out under the lock so that the caller runs the procedure without it; a
// procedure may then call window functions that take the table lock. The window must not be null.
WNDPROC ProcedureOf(const std::shared_ptr<Window>& w) {
  std::lock_guard<std::mutex> guard(table().lock);
  return w->procedure;
}

// A combo box index arrives as WPARAM; (WPARAM)-1 and anything past the end is no item.
bool ValidIndex(const Window& w, WPARAM index) { return index < w.items.size(); }

// Holds the combo's own lock for the whole message, so items and selection change together. That
// lock is not recursive either: code run from here must not send to the same combo box.
LRESULT CALLBACK ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> guard(w->comboLock);
  switch (message) {
    case CB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text) return CB_ERR;
      w->items.emplace_back(text);
      // The new item's index, not the count: the first string added to an empty box gives 0.
      return static_cast<LRESULT>(w->items.size() - 1);
    }
    case CB_GETCOUNT:
      return static_cast<LRESULT>(w->items.size());
    case CB_GETCURSEL:
      return w->selection;
    case CB_SETCURSEL:
      // An index out of range clears the selection and reports CB_ERR.
      if (!ValidIndex(*w, wParam)) {
        w->selection = CB_ERR;
        return CB_ERR;
      }
      w->selection = static_cast<int>(wParam);
      return w->selection;
    case CB_GETLBTEXTLEN:
      if (!ValidIndex(*w, wParam)) return CB_ERR;
      // Excludes the terminating null, which CB_GETLBTEXT also writes: for "abc" this gives 3 and
      // the copy takes 4 bytes.
      return static_cast<LRESULT>(w->items[wParam].size());
    case CB_GETLBTEXT: {
      // The caller sizes the buffer from CB_GETLBTEXTLEN, as on Windows.
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!ValidIndex(*w, wParam) || !buffer) return CB_ERR;
      const std::string& item = w->items[wParam];
      std::memcpy(buffer, item.c_str(), item.size() + 1);
      return static_cast<LRESULT>(item.size());
    }
    case CB_RESETCONTENT:
      w->items.clear();
      w->selection = CB_ERR;
      return CB_OKAY;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The class name is compared without regard to case; null or any name but ComboBox gets the
// default procedure. The handle is a table key in pointer form and must not be dereferenced.
HWND Win32CreateTestWindow(const char* className) {
  auto w = std::make_shared<Window>();
  w->procedure = (className && strcasecmp(className, "ComboBox") == 0) ? ComboProc : DefWindowProcA;
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 2;
  t.windows.emplace(value, std::move(w));
  return reinterpret_cast<HWND>(value);
}

// Still TRUE while WM_DESTROY and WM_NCDESTROY are handled, since the table entry goes only after
// both.
BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND window) {
  std::shared_ptr<Window> w = Find(window);
  {
    std::lock_guard<std::mutex> guard(table().lock);
    // Test and set happen under one lock, so only the first of several calls goes on. A procedure
    // that destroys its own window again from WM_DESTROY gets FALSE instead of recursing.
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->destroying = true;
  }
  // The procedure is read anew for each message: if the handling of WM_DESTROY puts another
  // procedure in place, that one receives WM_NCDESTROY.
  ProcedureOf(w)(window, WM_DESTROY, 0, 0);
  ProcedureOf(w)(window, WM_NCDESTROY, 0, 0);
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.windows.erase(reinterpret_cast<uintptr_t>(window));
  return TRUE;
}

// Runs the procedure at once on the calling thread, whichever thread created the window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return ProcedureOf(w)(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.windows.find(reinterpret_cast<uintptr_t>(window)) == t.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  t.posted.push_back(Posted{window, message, wParam, lParam});
  return TRUE;
}

// Delivers on the calling thread in posting order and returns how many messages reached a
// procedure. Messages posted by those procedures are delivered by the same call, which ends when
// the queue is empty.
int Win32PumpMessages() {
  WindowTable& t = table();
  int delivered = 0;
  for (;;) {
    Posted p;
    {
      std::lock_guard<std::mutex> guard(t.lock);
      if (t.posted.empty()) return delivered;
      p = t.posted.front();
      // Removed before delivery and with the lock dropped afterwards, so the procedure may post or
      // pump again without a deadlock or a second delivery.
      t.posted.pop_front();
    }
    std::shared_ptr<Window> w = Find(p.window);
    // The window went after the message was posted; the message is dropped and not counted.
    if (!w) continue;
    ProcedureOf(w)(p.window, p.message, p.wParam, p.lParam);
    ++delivered;
  }
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<Window> w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> guard(table().lock);
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (value == 0) {  // a window without a procedure could not take a message
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      previous = reinterpret_cast<LONG_PTR>(w->procedure);
      w->procedure = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_USERDATA:
      previous = w->userData;
      w->userData = value;
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  // Zero can be a real previous value, such as the first user data set on a window. Clearing the
  // last error lets the caller tell that from a failure.
  SetLastError(ERROR_SUCCESS);
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  std::shared_ptr<Window> w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> guard(table().lock);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_USERDATA:
      return w->userData;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Lets a replacement procedure pass a message on to the one it replaced. It neither looks up the
// window nor takes a lock.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// A copy taken under the combo's lock. An unknown handle and a window that is no combo box both
// give an empty list.
std::vector<std::string> Win32ComboItems(HWND combo) {
  std::shared_ptr<Window> w = Find(combo);
  if (!w) return {};
  std::lock_guard<std::mutex> guard(w->comboLock);
  return w->items;
}

// Does not wait for anyone: it prints to stderr, keeps a record and answers IDOK whatever buttons
// the type asks for.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Win32MessageBoxRecord record{owner, text ? text : "", caption ? caption : "Error", type};
  std::fprintf(stderr, "[%s] %s\n", record.caption.c_str(), record.text.c_str());
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.boxes.push_back(std::move(record));
  return IDOK;
}

std::vector<Win32MessageBoxRecord> Win32MessageBoxes() {
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.boxes;
}

void Win32ClearMessageBoxes() {
  WindowTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.boxes.clear();
}
