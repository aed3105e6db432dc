// A scene: channels created by type, linked, called frame after frame, saved and loaded.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <functional>
#include <string>
#include <vector>
#include "PluginLoader.h"
#include "PoolGroup.h"
#include "R3o_Channel.h"

class R3oScene {
 public:
  explicit R3oScene(PluginRegistry* plugins = nullptr);
  ~R3oScene();  // deletes the channels, newest first, through their virtual destructors

  // A new channel of a built-in or plug-in type; null with a message for an unknown type.
  R3o_Channel* CreateChannel(const GUID& type, std::string* error = nullptr);
  // By a built-in's or plug-in's display name, or a GUID text.
  R3o_Channel* CreateChannel(const std::string& typeNameOrGuid, std::string* error = nullptr);
  // Takes ownership of a channel made elsewhere (tests).
  R3o_Channel* Adopt(R3o_Channel* channel, ChannelType* type = nullptr);
  void DeleteChannel(R3o_Channel* channel);
  // The group that channels created from now on belong to (null: none); the scene does not own it.
  void SetGroup(R3o_ChannelGroup* group) { _group = group; }

  // A new pool group, known to the engine while the scene lives; several may share a name
  // (instances 0, 1, ... in the order made). A deleted channel leaves every group.
  R3o_PoolGroup* AddPoolGroup(const std::string& name);

  const std::vector<R3o_Channel*>& Channels() const { return _order; }
  R3o_Channel* FindByName(const std::string& name) const;

  // The channels nothing links to, in creation order.
  std::vector<R3o_Channel*> Roots() const;
  // One render pass: calls every root (or the given channels) once. Channels not yet
  // initialised get OneTimeInitialize first, in creation order.
  void Frame();
  void Frame(const std::vector<R3o_Channel*>& callOrder);
  // The same, with a hook run before (true) and after (false) each of the calls.
  void Frame(const std::vector<R3o_Channel*>& callOrder, const std::function<void(R3o_Channel*, bool)>& around);
  // The time a frame stands for, passed to the engine's frame-end hooks after each frame.
  void SetFrameStep(float seconds) { _frameStep = seconds; }
  float FrameStep() const { return _frameStep; }

  bool Save(const std::string& path, std::string& error);

  // A saved setting given from outside the channel: a tagged block as the channel saves it.
  struct Setting {
    std::string tag;
    std::vector<uint8_t> data;
  };
  // Loads a channel again from its own saved state with these blocks read before the ones it
  // saves itself, as if a scene file had held them; its links come back as they were.
  bool Reconfigure(R3o_Channel* channel, const std::vector<Setting>& settings, std::string& error);
  // Replaces the scene's channels by the file's; on failure the scene is left empty.
  bool Load(const std::string& path, std::string& error, R3o_ChannelGroup* group = nullptr);

 private:
  R3o_Channel* Register(R3o_Channel* channel, ChannelType* type);
  void Clear();

  PluginRegistry* _plugins;
  R3o_ChannelGroup* _group = nullptr;
  std::vector<R3o_Channel*> _order;
  std::map<R3o_Channel*, std::unique_ptr<R3o_Channel>> _owned;
  std::set<R3o_Channel*> _initialized;
  std::vector<std::unique_ptr<R3o_PoolGroup>> _poolGroups;
  float _frameStep = 1.0f / 60.0f;
};
