// The host's channel base class, with the virtual operations in the host's order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "ChannelType.h"
#include "windows.h"

class R3oFileSaver;
class R3oFileLoader;
class R3o_ChannelGroup;
class R3o_List;
class EngineInterface;

// One position of a link: a channel, or a reference to one that a loaded scene will attach.
struct LinkSlot {
  R3o_Channel* channel = nullptr;
  int32_t pendingId = -1;  // scene-file index of the child still to attach, -1 for none
};

// Existing-link information: the children a link holds (or will hold once the scene has
// attached its saved links). A ChildCreation that carries it keeps these children.
struct ChildInfo {
  std::vector<LinkSlot> slots;
};

class R3o_Channel {
 public:
  R3o_Channel();
  R3o_Channel(const R3o_Channel& other);
  R3o_Channel& operator=(const R3o_Channel& other);

  virtual ~R3o_Channel();
  virtual void CallChannel();
  virtual void OneTimeInitialize();
  virtual void DoEvent(int event, unsigned long param);
  virtual ChannelType* GetChannelType();
  virtual bool SaveChannel(R3oFileSaver& saver);
  virtual bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group);
  virtual void SetChannelInterfaceType(ChannelType* type);
  virtual R3o_Channel* GetChannelFromChannel(int which);
  virtual DWORD GetTimeStamp();
  virtual void SetTimeStamp();
  virtual void DoDependencyInit(R3o_List* list);
  virtual bool CheckIndexNrRemoval(int index);
  virtual R3o_Channel* GetInternalChild(int index);
  virtual bool CheckPublicChannelInstanceRemoval(R3o_Channel* channel);
  virtual void AddMetaData(const char* key, const char* value);
  virtual void SetChannelGroup(R3o_ChannelGroup* group);
  virtual void* GetFeedbackClass();
  virtual void SetContextRenderCountName(const char* name);
  virtual const char* GetContextRenderCountName();

  // Links.
  void SetChildCreationCount(int count);
  void SetChildCreateType(ChildCreation record, int index);
  int GetChildCount() const;
  R3o_Channel* GetChild(int index) const;
  ChildInfo* GetChildInfo(int index);
  int GetChildLinkPositionCount(int index) const;
  R3o_Channel* GetChildFromLinkPosition(int index, int position) const;
  // Links a child at a position of a link (position 0 for a single-child link); a null child
  // empties the position. At an index past the declared links (below kUndeclaredLinkLimit)
  // the channel holds one child of any type at position 0, counted, saved and loaded with its
  // links; emptying the last such link drops it again. Declaring a link at that index
  // replaces it.
  bool SetChild(R3o_Channel* child, int index, int position = 0);
  static constexpr int kUndeclaredLinkLimit = 256;
  const ChildCreation* GetChildCreateType(int index) const;
  // True when the link accepts the channel: any type, or the child's type or base-type GUID
  // is the link's accepted type GUID.
  bool AcceptsChild(int index, R3o_Channel* child) const;

  // Identity.
  void SetChannelName(const char* name);
  const char* GetChannelName() const;
  R3o_ChannelGroup* GetChannelGroup() const;

  // Render passes and change stamps.
  bool CheckRenderCount();
  void SetTimeStamp(DWORD stamp);

  // Dependencies.
  void AddChannelGuidDepend(GUID type, R3o_List* list);
  void AddDLLDepend(const char* library, R3o_List* list);

  EngineInterface* GetEngine() const { return _engine; }

  // Scene runtime, once every channel of a file has loaded: gives each link that the channel
  // left empty the children saved for it, then swaps scene-file references for channels.
  template <class Resolve>
  void ResolvePendingLinks(Resolve resolve);

 private:
  struct Link {
    ChildCreation record;
    std::vector<LinkSlot> slots;  // one slot for a single-child link
    bool declared = true;         // false: a link the channel never declared
  };
  // Grows the links to count with undeclared ones: any type, one child each.
  void AddUndeclaredLinks(size_t count);

  void DropReferencesTo(R3o_Channel* channel);

  ChannelType* _type = nullptr;
  EngineInterface* _engine = nullptr;
  std::string _name;
  bool _hasName = false;
  R3o_ChannelGroup* _group = nullptr;
  std::vector<Link> _links;
  std::vector<std::unique_ptr<ChildInfo>> _childInfos;  // valid until the next load
  // The links as the file holds them, until the scene attaches them: a channel that declares
  // its links again while loading still gets its children.
  std::vector<std::vector<LinkSlot>> _savedLinks;
  DWORD _timeStamp = 0;
  uint64_t _lastRenderCount = ~uint64_t(0);
  std::string _renderCountName;

  friend class R3oScene;
};

template <class Resolve>
void R3o_Channel::ResolvePendingLinks(Resolve resolve) {
  for (size_t i = 0; i < _savedLinks.size() && i < _links.size(); ++i) {
    Link& link = _links[i];
    bool empty = true;
    for (const LinkSlot& slot : link.slots)
      if (slot.channel || slot.pendingId >= 0) empty = false;
    if (!empty) continue;
    link.slots = _savedLinks[i];
    if (link.record.createIndex >= 0 && link.slots.size() > 1) link.slots.resize(1);
  }
  _savedLinks.clear();
  for (Link& link : _links)
    for (LinkSlot& slot : link.slots)
      if (slot.pendingId >= 0) {
        slot.channel = resolve(slot.pendingId);
        slot.pendingId = -1;
      }
  for (auto& info : _childInfos)
    for (LinkSlot& slot : info->slots)
      if (slot.pendingId >= 0) {
        slot.channel = resolve(slot.pendingId);
        slot.pendingId = -1;
      }
}

class R3o_ChannelGroup {
 public:
  R3o_ChannelGroup(const char* name, const char* fileName);
  const char* GetName() const { return _name.c_str(); }
  const char* GetFileName() const { return _fileName.c_str(); }

 private:
  std::string _name;
  std::string _fileName;
};

// Dependency list a channel fills in DoDependencyInit, and the host's ordered list of
// pointers that channels keep their own entries in.
class R3o_List {
 public:
  std::vector<GUID> typeDependencies;
  std::vector<std::string> libraryDependencies;

  void Add(void* entry) { _entries.push_back(entry); }
  // The later entries move one place forward; a position outside the list changes nothing.
  void RemoveAt(int position) {
    if (position >= 0 && static_cast<size_t>(position) < _entries.size()) _entries.erase(_entries.begin() + position);
  }
  int GetCount() const { return static_cast<int>(_entries.size()); }
  // Null outside the list.
  void* GetAt(int position) const {
    return position >= 0 && static_cast<size_t>(position) < _entries.size() ? _entries[static_cast<size_t>(position)]
                                                                           : nullptr;
  }
  void Clear() { _entries.clear(); }

 private:
  std::vector<void*> _entries;
};

typedef R3o_Channel DllInterface;
