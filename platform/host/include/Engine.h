// The engine services every channel reaches: scene-wide lookup by type, debug sinks, the
// render window, host events and the render-pass counter.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "Guid.h"
#include "windows.h"

class R3o_Channel;
class R3o_PoolGroup;
struct IDirect3DDevice9;

class EngineInterface {
 public:
  EngineInterface();

  // The scene-wide channel of a type GUID, or null.
  R3o_Channel* FindSceneChannel(const GUID& type);
  void AddSceneChannel(R3o_Channel* channel);
  // The device of the scene's Direct3D device provider, or null; no reference added.
  IDirect3DDevice9* GetD3DDevice();
  void RemoveSceneChannel(R3o_Channel* channel);

  // The scene's pool groups, found by name and instance number: the instance-th group of that
  // name (from 0) in the order the groups were added; null when there is none. Thread-safe.
  void AddPoolGroup(R3o_PoolGroup* group);
  void RemovePoolGroup(R3o_PoolGroup* group);
  R3o_PoolGroup* FindPoolGroup(const char* name, int instance);

  // Four debug-message sinks, levels 0 to 3; other levels are dropped. Thread-safe.
  void ShowDebugMessage(const char* text, int level = 1);
  std::vector<std::string> GetDebugMessages(int level) const;
  std::string LastDebugMessage(int level) const;
  void ClearDebugMessages();
  // Echo every message to standard error as it arrives (the scene host's console).
  void SetEcho(bool echo) { _echo = echo; }

  // The render window.
  // The render window: an in-memory window that tests send messages to, made on first use.
  HWND GetRenderWindow();
  void SetRenderWindow(HWND window) { _renderWindow = window; }

  // Host events delivered through DoEvent.
  void RegisterEvent(R3o_Channel* channel, int event);
  void UnregisterEvent(R3o_Channel* channel, int event);
  void UnregisterChannel(R3o_Channel* channel);
  void RaiseEvent(int event, unsigned long param);

  // Render passes. Channels below a separate thread read the count and take stamps on that
  // thread, so both counters are atomic.
  void BeginRenderPass() { ++_renderCount; }
  uint64_t GetRenderCount() const { return _renderCount.load(); }
  DWORD NextTimeStamp() { return ++_stamp; }

  // Device life cycle of every Daz_DX8_D3DDeviceUse channel.
  void AddDeviceUser(R3o_Channel* channel);
  void RemoveDeviceUser(R3o_Channel* channel);
  void InvalidateDevice();
  void RestoreDevice();
  // The device itself goes away (the host shuts its graphics down).
  void ReleaseDevice();

  // Outside libraries that hold device objects without being channels: told the usable
  // device on a restore and when a provider joins the scene, and null when the device is lost,
  // released or goes with its provider. One listener per owner; a null listener removes it.
  typedef void (*DeviceListener)(void* owner, IDirect3DDevice9* device);
  void SetDeviceListener(void* owner, DeviceListener listener);
  // The provider's device is about to go (the provider is being deleted).
  void DeviceGone();
  // Hooks the scene runs after each frame's channels, with the frame step in seconds. One per
  // owner; a null hook removes it.
  typedef void (*FrameEndHook)(void* owner, float step);
  void SetFrameEndHook(void* owner, FrameEndHook hook);
  void RunFrameEndHooks(float step);

 private:
  template <class Hook>
  void ForEachDeviceUser(Hook hook);
  void TellDeviceListeners(IDirect3DDevice9* device);

  std::vector<R3o_Channel*> _sceneChannels;
  std::mutex _poolGroupLock;
  std::vector<R3o_PoolGroup*> _poolGroups;
  mutable std::mutex _messageLock;
  std::vector<std::string> _messages[4];
  bool _echo = false;
  HWND _renderWindow = nullptr;
  std::vector<std::pair<R3o_Channel*, int>> _events;
  std::vector<R3o_Channel*> _deviceUsers;
  std::vector<std::pair<void*, DeviceListener>> _deviceListeners;
  std::vector<std::pair<void*, FrameEndHook>> _frameEndHooks;
  std::atomic<uint64_t> _renderCount{0};
  std::atomic<DWORD> _stamp{0};
};

extern EngineInterface* globalEngine;

// Writes a text to the global engine's sink of a level.
void ShowDebugMessage(const char* text, int level = 1);
