/*
 * Turns gesture and context-menu messages sent to the engine's render window into a numeric code
 * and a position. GetFloat installs the window procedure when it is first needed, then copies the
 * shared code and position to its own value and its vector link. Between reads, touchWndProc
 * overwrites that state as messages arrive, so a read gives the latest state, not a queue of
 * gestures. The state is static: channels in the process share one hook, one code and one
 * position.
 */
#include "Touch.h"

#include <cstring>

float Touch::gestureType = 0.0f;
D3DXVECTOR3 Touch::gestureLocation(0.0f, 0.0f, 0.0f);
WNDPROC Touch::hostWndProc = nullptr;
HWND Touch::hookedWindow = nullptr;
GetGestureInfoFunction Touch::GetGestureInfo = nullptr;
CloseGestureInfoHandleFunction Touch::CloseGestureInfoHandle = nullptr;
SetGestureConfigFunction Touch::SetGestureConfig = nullptr;
// Goes false when no digitizer is found and is never set back, so later reads skip the setup.
bool Touch::supported = true;
int Touch::liveChannels = 0;

namespace {

// A missing export gives null, so the pointers are tested before each call.
template <class F>
F Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<uintptr_t>(GetProcAddress(module, name)));
}

// Codes 1 and 7 are set in touchWndProc instead. GID_BEGIN and GID_END take the default, so the
// end of a pan brings the code from 3 back to 0.
float GestureCode(DWORD id) {
  switch (id) {
    case GID_ZOOM: return 2.0f;
    case GID_PAN: return 3.0f;
    case GID_ROTATE: return 4.0f;
    case GID_TWOFINGERTAP: return 5.0f;
    case GID_PRESSANDTAP: return 6.0f;
    default: return 0.0f;
  }
}

}  // namespace

Touch::Touch() {
  CE_SetSelf(this);
  SetChannelName("Touch");
  SetChildCreationCount(0);
  CreateLink(HostTypes::ValueVector, "Value Vector", "Position", 0, false);
  if (EngineInterface* engine = GetEngine()) engine->RegisterEvent(this, kResetEvent);
  ++liveChannels;
}

Touch::~Touch() {
  if (EngineInterface* engine = GetEngine()) engine->UnregisterEvent(this, kResetEvent);
  // Once the library is unloaded the window must not call into it: the host's procedure goes
  // back when nobody replaced ours in the meantime.
  if (--liveChannels == 0 && hostWndProc) {
    if (IsWindow(hookedWindow) &&
        GetWindowLongPtr(hookedWindow, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Touch::touchWndProc))
      SetWindowLongPtr(hookedWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hostWndProc));
    hostWndProc = nullptr;
    hookedWindow = nullptr;
  }
}

void Touch::DoDependencyInit(R3o_List* list) {
  for (const char* file : {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"})
    AddDLLDepend(file, list);
}

void Touch::DoEvent(int event, unsigned long) {
  if (event != kResetEvent) return;
  // The code is shared, so the reset reaches the other channels at their next read; SetFloat
  // changes this channel's stored value at once. The position stays.
  gestureType = 0.0f;
  SetFloat(0.0f);
}

// Only a missing digitizer is final. Without user32, a render window or its procedure, hostWndProc
// stays null and the next GetFloat tries again.
void Touch::SetUpHook() {
  if (GetSystemMetrics(SM_DIGITIZER) <= 0) {
    if (EngineInterface* engine = GetEngine()) engine->ShowDebugMessage("Touch: not supported", 1);
    supported = false;
    return;
  }
  HMODULE user32 = nullptr;
  if (!GetModuleHandleExA(0, "User32.dll", &user32) || !user32) return;
  GetGestureInfo = Lookup<GetGestureInfoFunction>(user32, "GetGestureInfo");
  CloseGestureInfoHandle = Lookup<CloseGestureInfoHandleFunction>(user32, "CloseGestureInfoHandle");
  SetGestureConfig = Lookup<SetGestureConfigFunction>(user32, "SetGestureConfig");
  // Gives back the reference that GetModuleHandleExA took with flags 0.
  FreeLibrary(user32);
  HWND window = GetEngine() ? GetEngine()->GetRenderWindow() : nullptr;
  auto procedure = window ? reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWLP_WNDPROC)) : nullptr;
  if (!procedure) return;
  // Must be saved before the swap: touchWndProc forwards to it from the first message on.
  hostWndProc = procedure;
  hookedWindow = window;
  SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Touch::touchWndProc));
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

float Touch::GetFloat() {
  if (!hostWndProc && supported) SetUpHook();
  CE_SetVector(gestureLocation, 0);
  SetFloat(gestureType);
  return gestureType;
}

LRESULT CALLBACK Touch::touchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CONTEXTMENU:
      // The macros keep the sign of each 16-bit half, so a menu opened from the keyboard gives -1,
      // -1.
      gestureLocation = D3DXVECTOR3(static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam)), 0);
      gestureType = 7.0f;
      break;
    case WM_GESTURE: {
      GESTUREINFO info;
      std::memset(&info, 0, sizeof(info));
      info.cbSize = sizeof(info);
      auto handle = reinterpret_cast<HGESTUREINFO>(lParam);
      // An unread record leaves the handle open and goes on to the host; one that is read is
      // closed here and ends with 0.
      if (!GetGestureInfo || !GetGestureInfo(handle, &info)) break;
      gestureType = GestureCode(info.dwID);
      if (gestureType == 0.0f) ShowDebugMessage("Touch: unknown gesture", 1);
      gestureLocation = D3DXVECTOR3(info.ptsLocation.x, info.ptsLocation.y, 0);
      if (CloseGestureInfoHandle) CloseGestureInfoHandle(handle);
      return 0;
    }
    case WM_GESTURENOTIFY:
      // A notification counts only at code 0. After a zoom (code 2) it changes neither code nor
      // position, but is still forwarded.
      if (gestureType == 0.0f) {
        GESTURECONFIG all = {0, GC_ALLGESTURES, 0};
        if (SetGestureConfig) SetGestureConfig(window, 0, 1, &all, sizeof(GESTURECONFIG));
        if (auto* notify = reinterpret_cast<const GESTURENOTIFYSTRUCT*>(lParam))
          gestureLocation = D3DXVECTOR3(notify->ptsLocation.x, notify->ptsLocation.y, 0);
        gestureType = 1.0f;
      }
      break;
  }
  return CallWindowProc(hostWndProc, window, message, wParam, lParam);
}

CHANNEL_PLUGIN_ENTRY(Touch, "Touch", Touch::TypeGuid(), HostTypes::Value)
