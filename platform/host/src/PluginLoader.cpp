#include "PluginLoader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BuiltinChannels.h"
#include "R3o_Channel.h"

namespace {

// The library's own symbol of that name: dlsym also finds those of the libraries it links
// against, and a library that links a channel plug-in has that plug-in's entry points in reach.
void* OwnSymbol(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (!symbol) return nullptr;
  link_map* own = nullptr;
  link_map* holder = nullptr;
  Dl_info info;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
      !dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP))
    return symbol;
  return holder == own ? symbol : nullptr;
}

}  // namespace

// A library stays mapped once dlopen has run its static constructors: channel objects, the
// type record and whatever the library registered elsewhere (crowd behaviour factories) point
// into its code, and may outlive the registry that opened it.
std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load '" + path + "': " + (why ? why : "unknown error");
    return nullptr;
  }
  auto getType = reinterpret_cast<GetTypeFunction>(OwnSymbol(handle, "GetType"));
  auto initDll = reinterpret_cast<InitDLLFunction>(OwnSymbol(handle, "InitDLL"));
  if (!getType || !initDll) {
    error = "'" + path + "' is not a channel plug-in: it lacks " +
            std::string(!getType ? "GetType" : "InitDLL");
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
  // One channel made and deleted at once, so a library that cannot make its channel is
  // refused when it loads rather than in the middle of a scene.
  std::string why;
  R3o_Channel* probe = lib->CreateChannel(why);
  if (!probe) {
    error = why;
    return nullptr;
  }
  delete probe;
  return lib;
}

PluginLibrary::~PluginLibrary() = default;

ChannelType* PluginLibrary::Type() const {
  ChannelType* type = _getType();
  // The name is read as a C text everywhere: never past the record.
  if (type) type->name[sizeof(type->name) - 1] = '\0';
  return type;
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

namespace {

// Loads the library (it stays mapped, as every library does) and tells whether it has
// neither entry point. One that cannot be loaded is left to Load, which reports why.
bool IsRegistrationLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  return !OwnSymbol(handle, "GetType") && !OwnSymbol(handle, "InitDLL");
}

}  // namespace

bool PluginRegistry::Load(const std::string& path, std::string& error) {
  auto lib = PluginLibrary::Open(path, error);
  if (!lib) return false;
  // Scenes name types by GUID: a second library of one GUID could never be reached.
  const GUID& type = lib->Type()->typeGuid;
  if (BuiltinChannelType(type)) {
    error = "'" + path + "': type " + GuidToString(type) + " is a built-in type";
    return false;
  }
  if (PluginLibrary* other = Find(type)) {
    error = "'" + path + "': type " + GuidToString(type) + " is already registered by '" + other->Path() + "'";
    return false;
  }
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
    const std::string path = folder + "/" + name;
    if (IsRegistrationLibrary(path)) {
      _registrations.push_back(path);
      continue;
    }
    std::string error;
    if (!Load(path, error)) errors.push_back(error);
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
