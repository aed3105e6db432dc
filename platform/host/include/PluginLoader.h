// Loads plug-ins the way the host does: dlopen (RTLD_LOCAL), GetType, InitDLL.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "ChannelType.h"

class R3o_Channel;

typedef ChannelType* (*GetTypeFunction)();
typedef R3o_Channel* (*InitDLLFunction)();

class PluginLibrary {
 public:
  // Null with a message when the file cannot be loaded, lacks an entry point, or its GetType
  // or InitDLL gives nothing.
  static std::unique_ptr<PluginLibrary> Open(const std::string& path, std::string& error);
  ~PluginLibrary();

  const std::string& Path() const { return _path; }
  // The type record the library's GetType fills.
  ChannelType* Type() const;
  // A new channel of this type, owned by the caller; null with a message when InitDLL
  // returns null.
  R3o_Channel* CreateChannel(std::string& error);

 private:
  PluginLibrary() = default;
  void* _handle = nullptr;
  std::string _path;
  GetTypeFunction _getType = nullptr;
  InitDLLFunction _initDll = nullptr;
};

// Every plug-in of a folder, loaded once.
class PluginRegistry {
 public:
  // Loads every "*.so" in the folder; messages for those refused go to errors. A library
  // with neither GetType nor InitDLL is no channel plug-in but is kept loaded for what its
  // static initialisers register elsewhere (crowd behaviour factories, say).
  void LoadFolder(const std::string& folder, std::vector<std::string>& errors);
  bool Load(const std::string& path, std::string& error);
  PluginLibrary* Find(const GUID& type) const;
  PluginLibrary* FindByName(const std::string& displayName) const;
  const std::vector<std::unique_ptr<PluginLibrary>>& Libraries() const { return _libraries; }
  // The paths of the libraries loaded only for their registrations, in load order.
  const std::vector<std::string>& RegistrationLibraries() const { return _registrations; }

 private:
  std::vector<std::unique_ptr<PluginLibrary>> _libraries;
  std::vector<std::string> _registrations;
};

// The folder plug-ins are built into: CHANNELS_PLUGIN_DIR, else the build's own folder.
std::string DefaultPluginFolder();
