// The digitizer metric, gesture records that tests hand to windows, and the calls recorded.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "windows.h"

namespace {
std::atomic<int> digitizer{0};
// Guards the three containers below; digitizer is atomic and needs no lock.
std::mutex lock;
// Owns the records. A handle is the record's address, and membership here is what makes it valid.
std::set<GESTUREINFO*> openInfos;
std::vector<Win32GestureConfigCall> configCalls;
std::map<HWND, std::vector<UINT>> positionCalls;
}  // namespace

int GetSystemMetrics(int index) { return index == SM_DIGITIZER ? digitizer.load() : 0; }

// Moves nothing: it only appends the flags to the window's history, in call order.
BOOL SetWindowPos(HWND window, HWND, int, int, int, int, UINT flags) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(lock);
  positionCalls[window].push_back(flags);
  return TRUE;
}

void Win32SetDigitizer(int value) { digitizer.store(value); }

HGESTUREINFO Win32MakeGestureInfo(const GESTUREINFO& info) {
  auto* copy = new GESTUREINFO(info);
  // Set here so that the record is complete even if the caller left cbSize unset. The copy lives
  // until Win32CloseGestureInfoHandle.
  copy->cbSize = sizeof(GESTUREINFO);
  std::lock_guard<std::mutex> hold(lock);
  openInfos.insert(copy);
  return reinterpret_cast<HGESTUREINFO>(copy);
}

int Win32OpenGestureInfos() {
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int>(openInfos.size());
}

std::vector<Win32GestureConfigCall> Win32GestureConfigCalls() {
  std::lock_guard<std::mutex> hold(lock);
  return configCalls;
}

std::vector<UINT> Win32SetWindowPosFlags(HWND window) {
  std::lock_guard<std::mutex> hold(lock);
  auto found = positionCalls.find(window);
  return found == positionCalls.end() ? std::vector<UINT>() : found->second;
}

BOOL Win32GetGestureInfo(HGESTUREINFO handle, PGESTUREINFO info) {
  std::lock_guard<std::mutex> hold(lock);
  auto* record = reinterpret_cast<GESTUREINFO*>(handle);
  // The handle is looked up before it is dereferenced, so a closed or invented one is refused
  // without touching its memory.
  if (!info || !openInfos.count(record)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The caller must fill in cbSize of its own structure before the call.
  if (info->cbSize != sizeof(GESTUREINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = *record;
  return TRUE;
}

BOOL Win32CloseGestureInfoHandle(HGESTUREINFO handle) {
  std::lock_guard<std::mutex> hold(lock);
  auto* record = reinterpret_cast<GESTUREINFO*>(handle);
  // Erasing first means a second close finds nothing and fails instead of deleting the record
  // twice.
  if (!openInfos.erase(record)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete record;
  return TRUE;
}

BOOL Win32SetGestureConfig(HWND window, DWORD reserved, UINT count, PGESTURECONFIG configs, UINT size) {
  // Null configs are allowed with a count of 0, which is recorded as an empty list.
  if (!IsWindow(window) || (count > 0 && !configs) || size != sizeof(GESTURECONFIG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(lock);
  configCalls.push_back({window, reserved, std::vector<GESTURECONFIG>(configs, configs + count), size});
  return TRUE;
}
