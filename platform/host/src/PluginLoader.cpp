#include "PluginLoader.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "R3o_Channel.h"

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load '" + path + "': " + (why ? why : "unknown error");
    return nullptr;
  }
  auto getType = reinterpret_cast<GetTypeFunction>(dlsym(handle, "GetType"));
  auto initDll = reinterpret_cast<InitDLLFunction>(dlsym(handle, "InitDLL"));
  if (!getType || !initDll) {
    error = "'" + path + "' is not a channel plug-in: it lacks " +
            std::string(!getType ? "GetType" : "InitDLL");
    dlclose(handle);
    return nullptr;
  }
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary);
  lib->_handle = handle;
  lib->_path = path;
  lib->_getType = getType;
  lib->_initDll = initDll;
  if (!lib->Type()) {
    error = "'" + path + "': GetType returned null";
    return nullptr;
  }
  return lib;
}

PluginLibrary::~PluginLibrary() {
  if (_handle) dlclose(_handle);
}

R3o_Channel* PluginLibrary::CreateChannel(std::string& error) {
  R3o_Channel* channel = _initDll();
  if (!channel) {
    error = "'" + _path + "': InitDLL returned no channel";
    return nullptr;
  }
  channel->SetChannelInterfaceType(Type());
  return channel;
}

bool PluginRegistry::Load(const std::string& path, std::string& error) {
  auto lib = PluginLibrary::Open(path, error);
  if (!lib) return false;
  _libraries.push_back(std::move(lib));
  return true;
}

void PluginRegistry::LoadFolder(const std::string& folder, std::vector<std::string>& errors) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    errors.push_back("cannot read plug-in folder '" + folder + "'");
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string error;
    if (!Load(folder + "/" + name, error)) errors.push_back(error);
  }
}

PluginLibrary* PluginRegistry::Find(const GUID& type) const {
  for (auto& lib : _libraries)
    if (lib->Type()->typeGuid == type) return lib.get();
  return nullptr;
}

PluginLibrary* PluginRegistry::FindByName(const std::string& displayName) const {
  for (auto& lib : _libraries)
    if (displayName == lib->Type()->name) return lib.get();
  return nullptr;
}

std::string DefaultPluginFolder() {
  if (const char* dir = std::getenv("CHANNELS_PLUGIN_DIR")) return dir;
#ifdef CHANNELS_DEFAULT_PLUGIN_DIR
  return CHANNELS_DEFAULT_PLUGIN_DIR;
#else
  return "plugins";
#endif
}
