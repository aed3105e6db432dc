/*
 * Owns a set of channels and takes them through creation, per-frame calls, saving, loading and
 * deletion. Channels from built-in types, plug-ins or the caller all pass through Register, which
 * enters them in _owned, the ownership, and in _order, the creation order. DeleteChannel takes a
 * channel out of both, and out of _initialized and the pool groups as well. Frame initialises new
 * channels before it calls the chosen ones. Load creates all channels first, then fills them, then
 * attaches their links.
 */
#include "Scene.h"

#include <algorithm>
#include <set>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "FileIO.h"

R3oScene::R3oScene(PluginRegistry* plugins) : _plugins(plugins) {}

R3oScene::~R3oScene() {
  // Channels go first, while the pool groups still exist, because DeleteChannel walks _poolGroups.
  // The engine then drops its pointers to the groups before the member's destructor frees them.
  Clear();
  for (auto& group : _poolGroups) globalEngine->RemovePoolGroup(group.get());
}

// Deletes from newest to oldest. The loop ends because DeleteChannel shortens _order, which needs
// every pointer in _order to be a key of _owned too.
void R3oScene::Clear() {
  while (!_order.empty()) DeleteChannel(_order.back());
}

R3o_Channel* R3oScene::Register(R3o_Channel* channel, ChannelType* type) {
  if (type) channel->SetChannelInterfaceType(type);
  // The scene's group only fills a gap: a channel that already has a group keeps it.
  if (_group && !channel->GetChannelGroup()) channel->SetChannelGroup(_group);
  _owned[channel].reset(channel);
  _order.push_back(channel);
  if (channel->GetEngine()) channel->GetEngine()->AddSceneChannel(channel);
  return channel;
}

R3o_Channel* R3oScene::CreateChannel(const GUID& type, std::string* error) {
  // Built-in types are tried first, so a plug-in with the same GUID is not reached. They are
  // registered with a null type, which leaves their interface type as it was created.
  if (R3o_Channel* builtin = CreateBuiltinChannel(type)) return Register(builtin, nullptr);
  if (_plugins) {
    if (PluginLibrary* lib = _plugins->Find(type)) {
      std::string why;
      R3o_Channel* channel = lib->CreateChannel(why);
      if (!channel) {
        if (error) *error = why;
        return nullptr;
      }
      return Register(channel, lib->Type());
    }
  }
  if (error) *error = "no channel type " + GuidToString(type);
  return nullptr;
}

R3o_Channel* R3oScene::CreateChannel(const std::string& typeNameOrGuid, std::string* error) {
  GUID guid;
  // Text that parses as a GUID is final: if no type has it, the text is not tried as a name. Among
  // names, built-in types win over plug-ins.
  if (GuidFromString(typeNameOrGuid.c_str(), guid)) return CreateChannel(guid, error);
  for (ChannelType* t : BuiltinChannelTypes())
    if (typeNameOrGuid == t->name) return CreateChannel(t->typeGuid, error);
  if (_plugins)
    if (PluginLibrary* lib = _plugins->FindByName(typeNameOrGuid)) return CreateChannel(lib->Type()->typeGuid, error);
  if (error) *error = "no channel type named '" + typeNameOrGuid + "'";
  return nullptr;
}

// Takes over ownership of the channel. For one the scene already owns, type is ignored.
R3o_Channel* R3oScene::Adopt(R3o_Channel* channel, ChannelType* type) {
  if (!channel) return nullptr;
  if (_owned.count(channel)) return channel;  // registering twice would delete it twice
  return Register(channel, type);
}

void R3oScene::DeleteChannel(R3o_Channel* channel) {
  auto it = _owned.find(channel);
  if (it == _owned.end()) return;
  // The other channels let go of this one while it is still alive, so none is left with a dangling
  // link.
  for (R3o_Channel* other : _order)
    if (other != channel) other->DropReferencesTo(channel);
  _order.erase(std::remove(_order.begin(), _order.end(), channel), _order.end());
  _initialized.erase(channel);
  for (auto& group : _poolGroups) group->RemoveChannel(channel);
  // Ownership moves to a local so that the map entry is gone before the channel's destructor runs.
  std::unique_ptr<R3o_Channel> owned = std::move(it->second);
  _owned.erase(it);
  owned.reset();  // through the virtual destructor
}

// Unnamed channels are skipped, and of several with the same name the earliest created wins.
R3o_Channel* R3oScene::FindByName(const std::string& name) const {
  for (R3o_Channel* c : _order)
    if (c->GetChannelName() && name == c->GetChannelName()) return c;
  return nullptr;
}

// A root is a channel that no channel of the scene links to. Two channels that link to each other
// are both left out, so Frame without a list does not call them directly.
std::vector<R3o_Channel*> R3oScene::Roots() const {
  std::set<R3o_Channel*> linked;
  for (R3o_Channel* c : _order)
    for (int i = 0; i < c->GetChildCount(); ++i)
      for (int p = 0; p < c->GetChildLinkPositionCount(i); ++p)
        if (R3o_Channel* child = c->GetChildFromLinkPosition(i, p)) linked.insert(child);
  std::vector<R3o_Channel*> roots;
  for (R3o_Channel* c : _order)
    if (!linked.count(c)) roots.push_back(c);
  return roots;
}

void R3oScene::Frame() { Frame(Roots()); }

void R3oScene::Frame(const std::vector<R3o_Channel*>& callOrder) { Frame(callOrder, nullptr); }

// The hook may be empty; otherwise it gets true before a channel's call and false after it.
// Initialisation walks a copy of _order, so a channel created by OneTimeInitialize cannot
// invalidate the loop and waits for the next Frame.
void R3oScene::Frame(const std::vector<R3o_Channel*>& callOrder, const std::function<void(R3o_Channel*, bool)>& around) {
  // Every channel gets its one-time initialisation before the first pass it takes part in.
  for (R3o_Channel* c : std::vector<R3o_Channel*>(_order))
    if (_initialized.insert(c).second) c->OneTimeInitialize();
  globalEngine->BeginRenderPass();
  for (R3o_Channel* c : callOrder) {
    if (around) around(c, true);
    c->CallChannel();
    if (around) around(c, false);
  }
  globalEngine->RunFrameEndHooks(_frameStep);
}

bool R3oScene::Save(const std::string& path, std::string& error) { return SaveChannelsToFile(_order, false, path, error); }

R3o_PoolGroup* R3oScene::AddPoolGroup(const std::string& name) {
  _poolGroups.push_back(std::make_unique<R3o_PoolGroup>(name.c_str()));
  // The engine gets a raw pointer. It stays valid when the vector grows, because the group itself
  // lives on the heap.
  globalEngine->AddPoolGroup(_poolGroups.back().get());
  return _poolGroups.back().get();
}

// Changes a live channel by writing the settings and its current state to an in-memory file, then
// loading that back into the same object. Links travel as positions in _order: one to the third
// channel is saved as 2 and resolved to _order[2], so _order must not change in between.
bool R3oScene::Reconfigure(R3o_Channel* channel, const std::vector<Setting>& settings, std::string& error) {
  if (!_owned.count(channel)) {
    error = "the channel is not in the scene";
    return false;
  }
  std::map<const R3o_Channel*, int32_t> ids;
  for (size_t i = 0; i < _order.size(); ++i) ids[_order[i]] = static_cast<int32_t>(i);
  ChannelType* type = channel->GetChannelType();
  R3oFileSaver saver;
  saver.BeginChannel(type ? type->typeGuid : GUID{}, &ids);
  for (const Setting& s : settings)
    if (!saver.SaveTag(s.tag.c_str()) || !saver.SaveBlockSize(static_cast<unsigned long>(s.data.size())) ||
        (!s.data.empty() && !saver.SaveDataToFile(s.data.data(), static_cast<unsigned long>(s.data.size())))) {
      error = saver.Error();
      return false;
    }
  bool saved = channel->SaveChannel(saver);
  std::vector<uint8_t> bytes;
  // EndChannel stands first so that the open channel is closed even when SaveChannel failed.
  if (!saver.EndChannel() || !saved || !saver.ToBytes(bytes, error)) {
    if (error.empty()) error = "the channel could not be saved" + (saver.Error().empty() ? "" : ": " + saver.Error());
    return false;
  }
  R3oFileLoader loader;
  if (!loader.Parse(bytes, error)) return false;
  loader.SetCurrentChannel(0);
  if (!channel->LoadChannel(loader, channel->GetChannelGroup())) {
    error = "the channel refused its settings";
    return false;
  }
  channel->ResolvePendingLinks([&](int32_t id) -> R3o_Channel* {
    // An id out of range resolves to null and does not make Reconfigure fail, unlike in Load.
    return id >= 0 && static_cast<size_t>(id) < _order.size() ? _order[static_cast<size_t>(id)] : nullptr;
  });
  return true;
}

// The old channels go before the file is read, so a failed load leaves the scene empty, not as it
// was.
bool R3oScene::Load(const std::string& path, std::string& error, R3o_ChannelGroup* group) {
  Clear();
  R3oFileLoader loader;
  if (!loader.ReadFile(path, error)) return false;
  std::vector<R3o_Channel*> created;
  for (size_t i = 0; i < loader.ChannelCount(); ++i) {
    std::string why;
    R3o_Channel* c = CreateChannel(loader.ChannelAt(i).type, &why);
    if (!c) {
      error = "channel " + std::to_string(i) + ": " + why;
      Clear();
      return false;
    }
    created.push_back(c);
  }
  for (size_t i = 0; i < created.size(); ++i) {
    loader.SetCurrentChannel(i);
    if (!created[i]->LoadChannel(loader, group)) {
      ChannelType* type = created[i]->GetChannelType();
      error = "channel " + std::to_string(i) + " (" + (type ? std::string(type->name) : "unknown type") +
              ") could not be loaded: its data is corrupt";
      Clear();
      return false;
    }
  }
  // Links are attached once every channel exists: a link may name a channel stored later.
  bool badLink = false;
  for (R3o_Channel* c : created)
    c->ResolvePendingLinks([&](int32_t id) -> R3o_Channel* {
      // The callback can only return a channel, so a bad id is noted here and fails the load after
      // the loop.
      if (id < 0 || static_cast<size_t>(id) >= created.size()) {
        badLink = true;
        return nullptr;
      }
      return created[static_cast<size_t>(id)];
    });
  if (badLink) {
    error = "a saved link names a channel that is not in the file";
    Clear();
    return false;
  }
  return true;
}
