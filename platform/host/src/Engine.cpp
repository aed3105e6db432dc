/*
 * Keeps the process-wide engine object, a registry through which channels find each other, receive
 * events and follow the Direct3D device. The device is not stored here but looked up through the
 * provider among the scene channels. Device changes go first to the registered device users and
 * then to the listeners. The lists hold plain pointers and own nothing, so objects must be taken
 * out before they are destroyed. Pool groups and messages are guarded by locks; the other lists
 * are not.
 */
#include "Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "PoolGroup.h"
#include "R3o_Channel.h"
#include "windows.h"

namespace {
// The engine is built on the first call, which initialising globalEngine makes. Static
// initialisers in other source files may run earlier and still find globalEngine null.
EngineInterface& TheEngine() {
  static EngineInterface engine;
  return engine;
}
}  // namespace

EngineInterface* globalEngine = &TheEngine();

void ShowDebugMessage(const char* text, int level) { globalEngine->ShowDebugMessage(text, level); }

EngineInterface::EngineInterface() = default;

HWND EngineInterface::GetRenderWindow() {
  // The window is created on first request and reused; if creation gave null, the next call tries
  // again.
  if (!_renderWindow) _renderWindow = Win32CreateTestWindow("R3oRenderWindow");
  return _renderWindow;
}

R3o_Channel* EngineInterface::FindSceneChannel(const GUID& type) {
  for (R3o_Channel* c : _sceneChannels) {
    ChannelType* t = c->GetChannelType();
    if (t && t->typeGuid == type) return c;
  }
  return nullptr;
}

IDirect3DDevice9* EngineInterface::GetD3DDevice() {
  // Yields null when no provider is in the scene, so callers must check the result.
  auto* provider = dynamic_cast<Daz_DX8_D3DDeviceProvider*>(FindSceneChannel(kD3DDeviceProviderType));
  return provider ? provider->GetD3DDevice() : nullptr;
}

void EngineInterface::AddSceneChannel(R3o_Channel* channel) {
  if (channel && std::find(_sceneChannels.begin(), _sceneChannels.end(), channel) == _sceneChannels.end()) {
    _sceneChannels.push_back(channel);
    // The channel has to be in the list already, because GetD3DDevice searches that list for the
    // provider.
    if (dynamic_cast<Daz_DX8_D3DDeviceProvider*>(channel)) TellDeviceListeners(GetD3DDevice());
  }
}

void EngineInterface::RemoveSceneChannel(R3o_Channel* channel) {
  _sceneChannels.erase(std::remove(_sceneChannels.begin(), _sceneChannels.end(), channel), _sceneChannels.end());
}

void EngineInterface::AddPoolGroup(R3o_PoolGroup* group) {
  std::lock_guard<std::mutex> guard(_poolGroupLock);
  if (group && std::find(_poolGroups.begin(), _poolGroups.end(), group) == _poolGroups.end())
    _poolGroups.push_back(group);
}

void EngineInterface::RemovePoolGroup(R3o_PoolGroup* group) {
  std::lock_guard<std::mutex> guard(_poolGroupLock);
  _poolGroups.erase(std::remove(_poolGroups.begin(), _poolGroups.end(), group), _poolGroups.end());
}

// Finds the group with this name at the given zero-based position among its namesakes. The lock
// ends on return, so the caller must make sure the group outlives its use of the pointer.
R3o_PoolGroup* EngineInterface::FindPoolGroup(const char* name, int instance) {
  if (!name || instance < 0) return nullptr;
  std::lock_guard<std::mutex> guard(_poolGroupLock);
  // instance drops only on a name match: for groups A, B, A and instance 1, the first A lowers it
  // to 0, B leaves it alone and the second A is returned.
  for (R3o_PoolGroup* group : _poolGroups)
    if (std::strcmp(group->GetName(), name) == 0 && instance-- == 0) return group;
  return nullptr;
}

void EngineInterface::ShowDebugMessage(const char* text, int level) {
  // Only levels 0 to 3 have a list; others are dropped here and give empty results in the getters.
  if (level < 0 || level > 3) return;
  std::lock_guard<std::mutex> guard(_messageLock);
  _messages[level].emplace_back(text ? text : "");
  if (_echo) std::fprintf(stderr, "[%d] %s\n", level, text ? text : "");
}

std::vector<std::string> EngineInterface::GetDebugMessages(int level) const {
  if (level < 0 || level > 3) return {};
  std::lock_guard<std::mutex> guard(_messageLock);
  // The list is copied while the lock is held, so the caller can read it while other threads add
  // messages.
  return _messages[level];
}

std::string EngineInterface::LastDebugMessage(int level) const {
  if (level < 0 || level > 3) return {};
  std::lock_guard<std::mutex> guard(_messageLock);
  return _messages[level].empty() ? std::string() : _messages[level].back();
}

void EngineInterface::ClearDebugMessages() {
  std::lock_guard<std::mutex> guard(_messageLock);
  for (auto& m : _messages) m.clear();
}

void EngineInterface::RegisterEvent(R3o_Channel* channel, int event) {
  auto entry = std::make_pair(channel, event);
  // A repeated pair is stored once, so the channel's DoEvent runs once per raise.
  if (std::find(_events.begin(), _events.end(), entry) == _events.end()) _events.push_back(entry);
}

void EngineInterface::UnregisterEvent(R3o_Channel* channel, int event) {
  _events.erase(std::remove(_events.begin(), _events.end(), std::make_pair(channel, event)), _events.end());
}

// Removes the channel from the event, scene and device user lists. It must run before the
// channel's memory goes away, as RaiseEvent and the device hooks would otherwise call through a
// dead pointer.
void EngineInterface::UnregisterChannel(R3o_Channel* channel) {
  _events.erase(std::remove_if(_events.begin(), _events.end(),
                               [channel](const std::pair<R3o_Channel*, int>& e) { return e.first == channel; }),
                _events.end());
  RemoveSceneChannel(channel);
  RemoveDeviceUser(channel);
}

void EngineInterface::RaiseEvent(int event, unsigned long param) {
  // A handler may register, unregister or delete channels: walk a copy and skip entries
  // that are gone by the time their turn comes.
  auto events = _events;
  // A channel that registers during this walk is not in the copy and first hears the next raise.
  for (auto& e : events)
    if (e.second == event && std::find(_events.begin(), _events.end(), e) != _events.end())
      e.first->DoEvent(event, param);
}

// The channel must be a Daz_DX8_D3DDeviceUse, since ForEachDeviceUser converts it with an
// unchecked static_cast.
void EngineInterface::AddDeviceUser(R3o_Channel* channel) {
  if (std::find(_deviceUsers.begin(), _deviceUsers.end(), channel) == _deviceUsers.end())
    _deviceUsers.push_back(channel);
}

void EngineInterface::RemoveDeviceUser(R3o_Channel* channel) {
  _deviceUsers.erase(std::remove(_deviceUsers.begin(), _deviceUsers.end(), channel), _deviceUsers.end());
}

// A user deleted by an earlier user's hook is skipped.
template <class Hook>
void EngineInterface::ForEachDeviceUser(Hook hook) {
  for (R3o_Channel* c : std::vector<R3o_Channel*>(_deviceUsers))
    if (std::find(_deviceUsers.begin(), _deviceUsers.end(), c) != _deviceUsers.end())
      hook(static_cast<Daz_DX8_D3DDeviceUse*>(c));
}

void EngineInterface::InvalidateDevice() {
  // Users go first, so they have dropped their device objects by the time listeners are told that
  // the device is null.
  ForEachDeviceUser([](Daz_DX8_D3DDeviceUse* u) { u->InvalidateDeviceObjects(); });
  TellDeviceListeners(nullptr);
}

void EngineInterface::ReleaseDevice() {
  // Same order as InvalidateDevice, but with the hook that makes a texture channel give up its
  // texture.
  ForEachDeviceUser([](Daz_DX8_D3DDeviceUse* u) { u->InvalidateDirectGraphics(); });
  TellDeviceListeners(nullptr);
}

void EngineInterface::RestoreDevice() {
  ForEachDeviceUser([](Daz_DX8_D3DDeviceUse* u) { u->RestoreDeviceObjects(); });
  // The provider must have its usable device before this call, because the listeners are handed
  // whatever it returns now.
  TellDeviceListeners(GetD3DDevice());
}

// Reaches the listeners only; device users get no hook call.
void EngineInterface::DeviceGone() { TellDeviceListeners(nullptr); }

namespace {
// Keeps at most one hook per owner. A new hook replaces the old one and moves to the end of the
// calling order, and a null hook just removes it.
template <class Hook>
void SetHook(std::vector<std::pair<void*, Hook>>& hooks, void* owner, Hook hook) {
  auto it = std::find_if(hooks.begin(), hooks.end(), [owner](const auto& h) { return h.first == owner; });
  if (it != hooks.end()) hooks.erase(it);
  if (hook) hooks.emplace_back(owner, hook);
}
}  // namespace

void EngineInterface::SetDeviceListener(void* owner, DeviceListener listener) {
  SetHook(_deviceListeners, owner, listener);
}

void EngineInterface::TellDeviceListeners(IDirect3DDevice9* device) {
  // Walking a copy lets a listener call SetDeviceListener without invalidating the loop;
  // RunFrameEndHooks does the same.
  for (auto& listener : decltype(_deviceListeners)(_deviceListeners)) listener.second(listener.first, device);
}

void EngineInterface::SetFrameEndHook(void* owner, FrameEndHook hook) { SetHook(_frameEndHooks, owner, hook); }

void EngineInterface::RunFrameEndHooks(float step) {
  for (auto& hook : decltype(_frameEndHooks)(_frameEndHooks)) hook.second(hook.first, step);
}
