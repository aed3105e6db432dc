// Touch gestures on the host's render window as a gesture code (the value) and a screen
// position (the "Position" link). The first Touch read hooks the window with a procedure of
// its own, shared by every Touch channel of the process; the last one to go unhooks it.
#pragma once
#include "ChannelExtension.h"
#include "PluginExport.h"

class Touch;
CHANNEL_CLASS_NAME(Touch);

class PLUGIN_EXPORT Touch : public ChannelExtension<Touch>, public Daz_FloatChannel {
 public:
  // B420A58B-4EF9-4ECA-9622-32046B94E9AE
  static GUID TypeGuid() { return {0xB420A58B, 0x4EF9, 0x4ECA, {0x96, 0x22, 0x32, 0x04, 0x6B, 0x94, 0xE9, 0xAE}}; }
  static constexpr int kResetEvent = 3;

  Touch();
  Touch(const Touch&) = delete;
  Touch& operator=(const Touch&) = delete;
  ~Touch() override;

  float GetFloat() override;
  void CallChannel() override { GetFloat(); }
  void DoEvent(int event, unsigned long parameter) override;
  void DoDependencyInit(R3o_List* list) override;

 protected:
  static LRESULT CALLBACK touchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void SetUpHook();

  static float gestureType;
  static D3DXVECTOR3 gestureLocation;
  static WNDPROC hostWndProc;
  static HWND hookedWindow;
  static GetGestureInfoFunction GetGestureInfo;
  static CloseGestureInfoHandleFunction CloseGestureInfoHandle;
  static SetGestureConfigFunction SetGestureConfig;
  static bool supported;
  static int liveChannels;
};
