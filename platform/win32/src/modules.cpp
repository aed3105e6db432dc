// Modules over dlopen: a table of the modules loaded through this library, by their Windows
// file name in lower case, with their reference counts and export lists.
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// Keeps one table entry per loaded shared object, and hands out the entry's own address as the
// HMODULE. A load first turns the name into a key, then reuses the table entry or searches this
// library's folder, opens the file and copies the export list it reports. Symbol lookups read that
// copied list, not the dynamic linker. The last release takes the entry out of the table, closes
// the library and deletes the entry. One mutex guards the table, the hidden names and the counts,
// and the public functions hold it throughout; the helpers take no lock themselves.
struct Module {
  std::string key;
  void* library = nullptr;  // null for the built-in User32
  int references = 0;
  std::vector<Win32Export> exports;
};

std::mutex lock;
std::map<std::string, Module*> modules;  // by key
// Keys that lookups by name report as not found, even when the module is loaded.
std::set<std::string> hidden;

// Null becomes an empty key. "Zoom.DLL" and "zoom" both give "zoom", while a bare ".dll" keeps its
// text because something must stand before the suffix.
std::string Key(LPCSTR fileName) {
  std::string key = fileName ? fileName : "";
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".dll") == 0) key.resize(key.size() - 4);
  return key;
}

// Goes through an integer because C++ supports a direct cast from an object pointer to a function
// pointer only conditionally.
FARPROC AsProc(void* function) { return reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(function)); }

// Built on first use and never deleted, so its address stays valid as a handle. It is not in the
// table, which is why the functions that look up a module test for it separately.
Module& User32() {
  static Module* user32 = [] {
    auto* m = new Module;
    m->key = "user32";
    m->references = 1;  // always loaded
    m->exports = {{"GetGestureInfo", 0, AsProc(reinterpret_cast<void*>(&Win32GetGestureInfo))},
                  {"CloseGestureInfoHandle", 0, AsProc(reinterpret_cast<void*>(&Win32CloseGestureInfoHandle))},
                  {"SetGestureConfig", 0, AsProc(reinterpret_cast<void*>(&Win32SetGestureConfig))}};
    return m;
  }();
  return *user32;
}

// The folder this library was loaded from.
std::string LibraryFolder() {
  Dl_info info;
  // The address of a function defined here makes dladdr report the shared object that holds this
  // code, wherever it was installed.
  if (!dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// lib<key>.so or <key>.so in the folder, compared without letter case.
std::string FindFile(const std::string& key) {
  const std::string folder = LibraryFolder();
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The file's real spelling goes into the path, as file names may be case-sensitive: key
      // "zoom" accepts "libZoom.so" and returns that name. If several files match, the first one
      // readdir yields wins. The result is empty when nothing matches or the folder cannot be
      // opened.
      if (Key(name.c_str()) == "lib" + key + ".so" || Key(name.c_str()) == key + ".so") {
        found = folder + "/" + name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

// Compares addresses without reading through the handle, so a value that is no current module
// gives null instead of a bad access. Callers hold the lock.
Module* Find(HMODULE handle) {
  auto* m = reinterpret_cast<Module*>(handle);
  if (m == &User32()) return m;
  for (auto& entry : modules)
    if (entry.second == m) return m;
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
  std::lock_guard<std::mutex> hold(lock);
  const std::string key = Key(fileName);
  // The hidden test comes before the table lookup, so hiding also blocks another load of a module
  // that is already open.
  if (key.empty() || hidden.count(key)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (key == "user32") {
    ++User32().references;
    return reinterpret_cast<HMODULE>(&User32());
  }
  auto found = modules.find(key);
  if (found != modules.end()) {
    ++found->second->references;
    return reinterpret_cast<HMODULE>(found->second);
  }
  const std::string path = FindFile(key);
  // RTLD_NOW makes unresolved functions fail the load here instead of at their first call;
  // RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded later.
  void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  using ListExports = const Win32Export* (*)(size_t*);
  auto list = library ? reinterpret_cast<ListExports>(dlsym(library, "Win32ModuleExports")) : nullptr;
  // A library without the listing function is refused and closed again, and the caller gets the
  // same error as for a missing file.
  if (!list) {
    if (library) dlclose(library);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto* m = new Module;
  m->key = key;
  m->library = library;
  m->references = 1;
  size_t count = 0;
  const Win32Export* exports = list(&count);
  // The records are copied, but the functions they point to live in the library, so they are
  // usable only until its dlclose.
  m->exports.assign(exports, exports + count);
  modules[key] = m;
  return reinterpret_cast<HMODULE>(m);
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  const std::string key = Key(moduleName);
  if (hidden.count(key)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  Module* m = key == "user32" ? &User32() : nullptr;
  if (!m) {
    auto found = modules.find(key);
    if (found != modules.end()) m = found->second;
  }
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // With the unchanged-refcount flag the caller gets a borrowed handle and must not free it;
  // otherwise it owes one FreeLibrary.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++m->references;
  *module = reinterpret_cast<HMODULE>(m);
  return TRUE;
}

BOOL FreeLibrary(HMODULE handle) {
  std::lock_guard<std::mutex> hold(lock);
  Module* m = Find(handle);
  if (!m || m->references <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m == &User32()) {
    if (m->references > 1) --m->references;  // the process's own reference stays
    return TRUE;
  }
  // After two loads the first release leaves 1 and the module stays open; the second reaches 0.
  // The table entry goes first, because its key is read from the module about to be deleted.
  if (--m->references == 0) {
    modules.erase(m->key);
    dlclose(m->library);
    delete m;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName) {
  std::lock_guard<std::mutex> hold(lock);
  Module* m = Find(handle);
  if (!m || !procName) {
    // A null name with a good handle counts as a missing procedure, not as a bad handle.
    SetLastError(m ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A small integer in place of a pointer is an ordinal and must not be read as text; the pointer
  // value 7 asks for ordinal 7.
  const bool byOrdinal = IS_INTRESOURCE(procName);
  const WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(procName));
  for (const Win32Export& e : m->exports) {
    // An export with ordinal 0 can be found by name only. Names compare with letter case, unlike
    // module names.
    if (byOrdinal ? (e.ordinal != 0 && e.ordinal == ordinal) : (e.name && std::string(e.name) == procName))
      return e.function;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// Handles already given out keep working with GetProcAddress and FreeLibrary; only finding the
// module by name is blocked.
void Win32HideModule(LPCSTR fileName, bool hide) {
  std::lock_guard<std::mutex> hold(lock);
  if (hide)
    hidden.insert(Key(fileName));
  else
    hidden.erase(Key(fileName));
}

// Ignores hiding. The result is 0 for a module that is not loaded, and at least 1 for user32.
int Win32ModuleReferences(LPCSTR fileName) {
  std::lock_guard<std::mutex> hold(lock);
  const std::string key = Key(fileName);
  if (key == "user32") return User32().references;
  auto found = modules.find(key);
  return found == modules.end() ? 0 : found->second->references;
}
