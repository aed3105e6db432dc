/*
 * Implements what channels have in common: a type record, a name, a time stamp and the links to
 * child channels. A link is a row of positions, each holding a channel or, after loading, the
 * scene-file index of one still to be connected. A non-negative createIndex marks a single-child
 * link, a negative one a list. SaveChannel and LoadChannel write and read the same byte layout, so
 * they must change together. Children are plain pointers that are not deleted here, so
 * DropReferencesTo must clear them when a channel goes away.
 */
#include "R3o_Channel.h"

#include <algorithm>

#include "Engine.h"
#include "FileIO.h"

namespace {
// One record shared by all channels without a type of their own. Being a function static, it
// exists by the time the first constructor asks for it, even during static initialisation.
ChannelType& PlainChannelType() {
  static ChannelType type = [] {
    ChannelType t;
    std::strncpy(t.name, "Channel", sizeof(t.name) - 1);
    return t;
  }();
  return type;
}
}  // namespace

R3o_Channel::R3o_Channel() : _type(&PlainChannelType()), _engine(globalEngine) {}

// The copy points to the same children as the original; they are not cloned. Saved links and
// handed-out ChildInfo snapshots stay with the original.
R3o_Channel::R3o_Channel(const R3o_Channel& other)
    : _type(other._type),
      _engine(other._engine),
      _name(other._name),
      _hasName(other._hasName),
      _group(other._group),
      _links(other._links),
      _timeStamp(other._timeStamp) {}

R3o_Channel& R3o_Channel::operator=(const R3o_Channel& other) {
  if (this != &other) {
    _type = other._type;
    _engine = other._engine;
    _name = other._name;
    _hasName = other._hasName;
    _group = other._group;
    _links = other._links;
    _timeStamp = other._timeStamp;
  }
  return *this;
}

R3o_Channel::~R3o_Channel() {
  if (_engine) _engine->UnregisterChannel(this);
}

void R3o_Channel::CallChannel() {}
void R3o_Channel::OneTimeInitialize() {}
void R3o_Channel::DoEvent(int, unsigned long) {}
ChannelType* R3o_Channel::GetChannelType() { return _type; }

// The host's own part: the channel name, then every link's positions as scene-file indices.
bool R3o_Channel::SaveChannel(R3oFileSaver& saver) {
  std::vector<uint8_t>& out = saver.HostData();
  out.clear();
  // The length 0xFFFFFFFF stands for no name at all, which differs from an empty name of length 0.
  // A channel named "Cam" with one link to channel 5 is written as 3, Cam, 1, 1, 5.
  if (_hasName) {
    PutU32(out, static_cast<uint32_t>(_name.size()));
    out.insert(out.end(), _name.begin(), _name.end());
  } else {
    PutU32(out, 0xFFFFFFFFu);
  }
  PutU32(out, static_cast<uint32_t>(_links.size()));
  for (const Link& link : _links) {
    PutU32(out, static_cast<uint32_t>(link.slots.size()));
    for (const LinkSlot& slot : link.slots) {
      int32_t id = saver.IdOf(slot.channel);
      // A child the file does not hold would come back as an empty position: refused, unless
      // the saver saves a part of a scene on purpose.
      if (slot.channel && id < 0 && !saver.OutsideLinksEmpty())
        return saver.ReportError("a link holds a channel that is not saved with the scene");
      // An id of -1 becomes 0xFFFFFFFF, which LoadChannel reads as an empty position.
      PutU32(out, static_cast<uint32_t>(id));
    }
  }
  return true;
}

bool R3o_Channel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  const std::vector<uint8_t>& in = loader.HostData();
  size_t pos = 0;
  uint32_t nameLength = 0;
  if (!GetU32(in, pos, nameLength)) return false;
  if (nameLength == 0xFFFFFFFFu) {
    _hasName = false;
    _name.clear();
  } else {
    // Compared with the bytes left rather than by adding to pos, so a huge length cannot wrap
    // round and pass.
    if (nameLength > in.size() - pos) return false;
    _name.assign(reinterpret_cast<const char*>(in.data() + pos), nameLength);
    _hasName = true;
    pos += nameLength;
  }
  uint32_t linkCount = 0;
  if (!GetU32(in, pos, linkCount)) return false;
  // Each link needs at least its 4-byte position count.
  if (linkCount > (in.size() - pos) / 4) return false;
  // Parsed into a local table first, so data that proves malformed leaves the present links
  // untouched.
  std::vector<std::vector<LinkSlot>> saved(linkCount);
  for (uint32_t i = 0; i < linkCount; ++i) {
    uint32_t positions = 0;
    if (!GetU32(in, pos, positions)) return false;
    // Checked before the resize, so a damaged count cannot ask for a huge allocation. It also
    // guarantees that the reads in the loop below succeed.
    if (positions > (in.size() - pos) / 4) return false;
    saved[i].resize(positions);
    for (uint32_t p = 0; p < positions; ++p) {
      uint32_t id = 0;
      GetU32(in, pos, id);
      if (id != 0xFFFFFFFFu && id > 0x7FFFFFFFu) return false;  // neither a channel nor empty
      saved[i][p].pendingId = id == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(id);
    }
  }
  // Leftover bytes mean the data does not have this layout, so it is refused.
  if (pos != in.size()) return false;
  // Ends the life of every ChildInfo handed out by GetChildInfo so far.
  _childInfos.clear();
  // Only adds what is lacking. Links already declared keep their records and get the saved
  // positions, and links beyond the saved count stay as they are.
  AddUndeclaredLinks(linkCount);
  for (uint32_t i = 0; i < linkCount; ++i) _links[i].slots = saved[i];
  _savedLinks = std::move(saved);
  if (group) _group = group;
  return true;
}

void R3o_Channel::SetChannelInterfaceType(ChannelType* type) {
  if (type) _type = type;
}
R3o_Channel* R3o_Channel::GetChannelFromChannel(int) { return this; }
DWORD R3o_Channel::GetTimeStamp() { return _timeStamp; }
// Without an engine the stamp just counts up, so a change still shows as a different value.
void R3o_Channel::SetTimeStamp() { _timeStamp = _engine ? _engine->NextTimeStamp() : _timeStamp + 1; }
void R3o_Channel::SetTimeStamp(DWORD stamp) { _timeStamp = stamp; }
void R3o_Channel::DoDependencyInit(R3o_List*) {}
bool R3o_Channel::CheckIndexNrRemoval(int) { return true; }
R3o_Channel* R3o_Channel::GetInternalChild(int) { return nullptr; }
bool R3o_Channel::CheckPublicChannelInstanceRemoval(R3o_Channel*) { return true; }
void R3o_Channel::AddMetaData(const char*, const char*) {}
void R3o_Channel::SetChannelGroup(R3o_ChannelGroup* group) { _group = group; }
void* R3o_Channel::GetFeedbackClass() { return nullptr; }
void R3o_Channel::SetContextRenderCountName(const char* name) { _renderCountName = name ? name : ""; }
const char* R3o_Channel::GetContextRenderCountName() { return _renderCountName.c_str(); }

void R3o_Channel::SetChildCreationCount(int count) {
  if (count < 0) count = 0;
  _links.resize(static_cast<size_t>(count));
}

void R3o_Channel::SetChildCreateType(ChildCreation record, int index) {
  if (index < 0) return;
  if (_links.size() <= static_cast<size_t>(index)) _links.resize(static_cast<size_t>(index) + 1);
  Link& link = _links[static_cast<size_t>(index)];
  link.declared = true;
  // A record carrying existing-link information keeps the children it describes.
  if (record.existingInfo) {
    link.slots = record.existingInfo->slots;
  } else {
    link.slots.clear();
  }
  // A single-child link keeps only the first position of the children it took over.
  if (record.createIndex >= 0 && link.slots.size() > 1) link.slots.resize(1);
  link.record = record;
  // The information was copied above and belongs to whoever supplied it, so the stored record must
  // not keep a pointer that may go stale.
  link.record.existingInfo = nullptr;
  link.record.hasExistingInfo = 0;
}

int R3o_Channel::GetChildCount() const { return static_cast<int>(_links.size()); }

R3o_Channel* R3o_Channel::GetChild(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= _links.size()) return nullptr;
  // Gives the first filled position, so a list that starts with empty ones still yields a child.
  for (const LinkSlot& slot : _links[static_cast<size_t>(index)].slots)
    if (slot.channel) return slot.channel;
  return nullptr;
}

// Returns a snapshot of the link that later changes to the link do not alter, except that
// DropReferencesTo clears deleted channels in it too. The channel owns it, and each call adds
// another one. Separate allocation keeps earlier pointers valid as the list grows.
ChildInfo* R3o_Channel::GetChildInfo(int index) {
  if (index < 0 || static_cast<size_t>(index) >= _links.size()) return nullptr;
  _childInfos.push_back(std::make_unique<ChildInfo>());
  _childInfos.back()->slots = _links[static_cast<size_t>(index)].slots;
  return _childInfos.back().get();
}

int R3o_Channel::GetChildLinkPositionCount(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= _links.size()) return 0;
  return static_cast<int>(_links[static_cast<size_t>(index)].slots.size());
}

R3o_Channel* R3o_Channel::GetChildFromLinkPosition(int index, int position) const {
  if (index < 0 || static_cast<size_t>(index) >= _links.size()) return nullptr;
  const auto& slots = _links[static_cast<size_t>(index)].slots;
  if (position < 0 || static_cast<size_t>(position) >= slots.size()) return nullptr;
  return slots[static_cast<size_t>(position)].channel;
}

void R3o_Channel::AddUndeclaredLinks(size_t count) {
  while (_links.size() < count) {
    Link link;
    // A non-negative index makes this a single-child link, so SetChild accepts only position 0 on
    // it.
    link.record.createIndex = static_cast<int32_t>(_links.size());
    link.declared = false;
    _links.push_back(link);
  }
}

// Puts a child, or null to empty the position, into a link. Links that do not exist yet are
// created on demand up to a limit, and only for position 0. False means the index or position is
// not allowed; the child's type is not checked here, as that is AcceptsChild's job.
bool R3o_Channel::SetChild(R3o_Channel* child, int index, int position) {
  if (index < 0 || position < 0) return false;
  if (static_cast<size_t>(index) >= _links.size()) {
    if (index >= kUndeclaredLinkLimit || position > 0) return false;
    if (!child) return true;  // already empty
    AddUndeclaredLinks(static_cast<size_t>(index) + 1);
  }
  Link& link = _links[static_cast<size_t>(index)];
  if (link.record.createIndex >= 0 && position > 0) return false;  // a single-child link
  if (link.slots.size() <= static_cast<size_t>(position)) link.slots.resize(static_cast<size_t>(position) + 1);
  // Also cancels a saved index still waiting at this position, so the new choice wins.
  link.slots[static_cast<size_t>(position)] = LinkSlot{child, -1};
  // A list link drops empty positions at its end.
  while (!link.slots.empty() && !link.slots.back().channel && link.slots.back().pendingId < 0 &&
         link.record.createIndex < 0)
    link.slots.pop_back();
  // Undeclared links left empty at the end go.
  auto empty = [](const Link& l) {
    for (const LinkSlot& slot : l.slots)
      if (slot.channel || slot.pendingId >= 0) return false;
    return true;
  };
  while (!_links.empty() && !_links.back().declared && empty(_links.back())) _links.pop_back();
  return true;
}

const ChildCreation* R3o_Channel::GetChildCreateType(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= _links.size()) return nullptr;
  return &_links[static_cast<size_t>(index)].record;
}

// A child fits if its own type or its direct base type is the accepted one; no longer chain of
// bases is followed.
bool R3o_Channel::AcceptsChild(int index, R3o_Channel* child) const {
  const ChildCreation* record = GetChildCreateType(index);
  if (!record || !child) return false;
  const GUID& accepted = record->acceptedType.typeGuid;
  if (accepted == HostTypes::AnyType) return true;
  const ChannelType* type = child->GetChannelType();
  return type && (type->typeGuid == accepted || type->baseGuid == accepted);
}

void R3o_Channel::SetChannelName(const char* name) {
  _hasName = name != nullptr;
  _name = name ? name : "";
}

const char* R3o_Channel::GetChannelName() const { return _hasName ? _name.c_str() : nullptr; }
R3o_ChannelGroup* R3o_Channel::GetChannelGroup() const { return _group; }

// True the first time it is asked within one render count and false after that, so work shared by
// several parents can be done once per render. Asking uses up the answer.
bool R3o_Channel::CheckRenderCount() {
  uint64_t now = _engine ? _engine->GetRenderCount() : 0;
  if (_lastRenderCount == now) return false;
  _lastRenderCount = now;
  return true;
}

void R3o_Channel::AddChannelGuidDepend(GUID type, R3o_List* list) {
  if (!list) return;
  // Each type is listed once, however many channels report it.
  if (std::find(list->typeDependencies.begin(), list->typeDependencies.end(), type) ==
      list->typeDependencies.end())
    list->typeDependencies.push_back(type);
}

void R3o_Channel::AddDLLDepend(const char* library, R3o_List* list) {
  if (!list || !library) return;
  std::string name(library);
  if (std::find(list->libraryDependencies.begin(), list->libraryDependencies.end(), name) ==
      list->libraryDependencies.end())
    list->libraryDependencies.push_back(name);
}

// Clears the pointers but keeps the positions, so the remaining children keep their numbers.
void R3o_Channel::DropReferencesTo(R3o_Channel* channel) {
  for (Link& link : _links)
    for (LinkSlot& slot : link.slots)
      if (slot.channel == channel) slot.channel = nullptr;
  for (auto& info : _childInfos)
    for (LinkSlot& slot : info->slots)
      if (slot.channel == channel) slot.channel = nullptr;
}

R3o_ChannelGroup::R3o_ChannelGroup(const char* name, const char* fileName)
    : _name(name ? name : ""), _fileName(fileName ? fileName : "") {}
