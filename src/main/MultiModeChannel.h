// Channels with numbered modes, each with a short name, a name and its own child links. The
// mode table belongs to the plug-in class D and is built once, by D's InitializeModes, for all
// its channels; T is the host type the channel extends.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelExtension.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "VaraRavu.h"

// Keeps one table of modes for each plug-in class and turns the selected mode's list of links into
// the host channel's child declarations. InitializeModes fills the table through InitMode,
// CreateLink and AddMode, with links gathered in a working list until AddMode copies them into a
// mode. BuildModesList runs this on first need, and SetCurrentMode then looks up the number,
// redeclares the children and renames the channel. The table, order, build flag and channel count
// are static, while the current mode, prefix and naming flag belong to a channel. Saving writes
// the mode and naming flag, and loading applies them while keeping existing children.
struct ModeDescription {
  std::string name;       // shown to users
  std::string shortName;  // used in the channel name and messages
  std::vector<ChildCreation> Children;
  // Equals the mode's place in _modeOrder, so an index from here can be passed back to
  // GetModeFromIndex.
  unsigned index = 0;  // position in adding order
};

// The slots that follow the host type's operations. The later generation has a hook for the
// mode chooser's OK between InitializeModes and ModeIsSet.
template <class T, ChannelGeneration G>
class MultiModeSlots;

template <class T>
class MultiModeSlots<T, ChannelGeneration::Older> : public T {
 public:
  // The plug-in declares its modes: InitMode, the mode's links, AddMode.
  virtual void InitializeModes() = 0;
};

template <class T>
class MultiModeSlots<T, ChannelGeneration::Later> : public T {
 public:
  // Declaration order decides the order of the virtual slots, so swapping this with OnClickedOK
  // would make callers that use the existing layout reach the wrong one.
  virtual void InitializeModes() = 0;
  virtual void OnClickedOK() {}
};

template <class T, class D, ChannelGeneration G = ChannelGeneration::Older>
class MultiModeChannel : public MultiModeSlots<T, G>, public ChannelExtension<T, G> {
 public:
  typedef MultiModeSlots<T, G> Host;
  typedef ChannelExtension<T, G> Extension;
  static constexpr unsigned kNoMode = ~0u;

  MultiModeChannel();
  MultiModeChannel(const MultiModeChannel& other);
  MultiModeChannel& operator=(const MultiModeChannel& other);
  ~MultiModeChannel() override;

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

  // Called after every mode change.
  virtual void ModeIsSet() {}
  virtual void SetAutoChannelName();
  virtual std::string GetPrefixedMessage(const char* message);
  // Forwards to the virtual form, so an override of that form serves both. A class that declares
  // its own GetPrefixedMessage hides this overload unless it brings it in with a using
  // declaration.
  std::string GetPrefixedMessage(const std::string& message) { return GetPrefixedMessage(message.c_str()); }

  void BuildModesList(bool force);
  void ClearModes();
  void SetCurrentMode(unsigned mode);
  void SetCurrentModeFromIndex(unsigned orderIndex);
  unsigned GetCurrentMode() const { return _currentMode; }

  // Counts the table as it stands without building it, so the result is 0 until BuildModesList has
  // run.
  unsigned GetModeCount() const { return static_cast<unsigned>(_modes.size()); }
  bool IsModeValid(unsigned mode) const { return _modes.count(mode) != 0; }
  // Gives 0 for an unknown mode, which is also the index of the first mode added; check
  // IsModeValid first where the two must be told apart.
  unsigned GetIndexFromMode(unsigned mode) const;
  // kNoMode after reporting an index past the order.
  unsigned GetModeFromIndex(unsigned index);
  // The pointer leads into the shared map. Adding further modes leaves it valid, but ClearModes
  // ends its life.
  const ModeDescription* GetModeDescription(unsigned mode);
  void GetModeNames(std::vector<std::string>& names);

  const std::string& GetModeDescription() const { return _modeDescription; }
  void SetModeDescription(const std::string& text) { _modeDescription = text; }
  const std::string& GetNamePrefix() const { return _namePrefix; }
  void SetNamePrefix(const std::string& prefix) { _namePrefix = prefix; }
  bool GetUseAutoChannelName() const { return _useAutoChannelName; }
  void SetUseAutoChannelName(bool use) { _useAutoChannelName = use; }
  // Later generation only; nothing else reads the flag.
  bool GetApplySameMode() const {
    // The condition depends on G and is checked only when this member is used, so the class still
    // compiles for the older generation as long as nothing calls it.
    static_assert(G == ChannelGeneration::Later, "the older generation has no apply-same-mode flag");
    return _applySameMode;
  }
  void SetApplySameMode(bool apply) {
    static_assert(G == ChannelGeneration::Later, "the older generation has no apply-same-mode flag");
    _applySameMode = apply;
  }
  // Has an effect only if set before LoadChannel. When off, loading just stores the number in
  // _loadedMode and the plug-in has to set the mode itself.
  void SetAutoSetModeOnLoad(bool set) { _autoSetModeOnLoad = set; }

  // The link's name in the current mode.
  const char* GetChildLinkName(unsigned link) override;

 protected:
  // Collects the link for the mode being declared.
  void CreateLink(GUID type, const char* TypeName, const char* Name, int argument, bool noCreateIndex) override;
  void InitMode(unsigned mode);
  void AddMode(unsigned mode, const std::string& shortName, const std::string& name);

  unsigned _currentMode;
  unsigned _initMode;
  std::string _modeDescription;
  std::string _namePrefix;
  bool _useAutoChannelName;
  bool _applySameMode;  // used by the later generation; the older one leaves it in padding
  bool _autoSetModeOnLoad;
  unsigned _loadedMode;

  // One set of these statics exists for each combination of T, D and G, so two plug-in classes do
  // not see each other's modes.
  static std::map<unsigned, ModeDescription> _modes;
  static std::vector<unsigned> _modeOrder;
  // Indexed by mode number, not by adding order, and filled only while the modes are being
  // declared.
  static std::vector<std::vector<ChildCreation>> _tempLinks;
  static bool _bModesInitialized;
  static unsigned _refCount;

 private:
  // The assertion head, as the compiler spells the method of this instantiation.
  static std::string Head(const char* method) { return TemplateHead<T, D>("MultiModeChannel", method); }
  // Sets the mode; during a load the links keep the children the scene gave them.
  void ApplyMode(unsigned mode, const std::vector<ChildInfo*>* existing);
};

template <class T, class D, ChannelGeneration G>
std::map<unsigned, ModeDescription> MultiModeChannel<T, D, G>::_modes;
template <class T, class D, ChannelGeneration G>
std::vector<unsigned> MultiModeChannel<T, D, G>::_modeOrder;
template <class T, class D, ChannelGeneration G>
std::vector<std::vector<ChildCreation>> MultiModeChannel<T, D, G>::_tempLinks;
template <class T, class D, ChannelGeneration G>
bool MultiModeChannel<T, D, G>::_bModesInitialized = false;
template <class T, class D, ChannelGeneration G>
unsigned MultiModeChannel<T, D, G>::_refCount = 0;

// The mode table is not built here: InitializeModes is still pure virtual while this constructor
// runs, because the derived part does not exist yet. The channel starts with kNoMode and no
// children until a mode is set.
template <class T, class D, ChannelGeneration G>
MultiModeChannel<T, D, G>::MultiModeChannel()
    : Host(),
      Extension(),
      _currentMode(kNoMode),
      _initMode(0),
      _modeDescription("Mode:"),
      _namePrefix(),
      _useAutoChannelName(true),
      _applySameMode(true),
      _autoSetModeOnLoad(true),
      _loadedMode(kNoMode) {
  this->CE_SetSelf(this);
  this->SetChildCreationCount(0);
  ++_refCount;
}

// A copy is one more live channel of the class.
template <class T, class D, ChannelGeneration G>
MultiModeChannel<T, D, G>::MultiModeChannel(const MultiModeChannel& other)
    : Host(other),
      Extension(other),
      _currentMode(other._currentMode),
      _initMode(other._initMode),
      _modeDescription(other._modeDescription),
      _namePrefix(other._namePrefix),
      _useAutoChannelName(other._useAutoChannelName),
      _applySameMode(other._applySameMode),
      _autoSetModeOnLoad(other._autoSetModeOnLoad),
      _loadedMode(other._loadedMode) {
  // Matches the decrement in the destructor. Without it, destroying the original could clear the
  // table while the copy still uses it.
  ++_refCount;
}

// The reference count stays as it is, since both channels were already counted when they were
// constructed.
template <class T, class D, ChannelGeneration G>
MultiModeChannel<T, D, G>& MultiModeChannel<T, D, G>::operator=(const MultiModeChannel& other) {
  if (this != &other) {
    Host::operator=(other);
    Extension::operator=(other);
    _currentMode = other._currentMode;
    _initMode = other._initMode;
    _modeDescription = other._modeDescription;
    _namePrefix = other._namePrefix;
    _useAutoChannelName = other._useAutoChannelName;
    _applySameMode = other._applySameMode;
    _autoSetModeOnLoad = other._autoSetModeOnLoad;
    _loadedMode = other._loadedMode;
  }
  return *this;
}

template <class T, class D, ChannelGeneration G>
MultiModeChannel<T, D, G>::~MultiModeChannel() {
  CF_ASSERT(Head("~MultiModeChannel"), _refCount>0);
  // Testing for zero first keeps the unsigned count from wrapping round. With two channels alive,
  // the first destruction takes it from 2 to 1 and keeps the table; the second reaches 0 and
  // clears it.
  if (_refCount > 0 && --_refCount == 0) ClearModes();
}

// Makes the mode the target of the CreateLink calls that follow. The list only grows, so links
// already collected survive a second call: mode 3 on an empty list gives four entries, of which 0
// to 2 stay empty.
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::InitMode(unsigned mode) {
  _initMode = mode;
  if (_tempLinks.size() < static_cast<size_t>(mode) + 1) _tempLinks.resize(static_cast<size_t>(mode) + 1);
}

// Stores the link in the working list instead of declaring it on the host, because it belongs to a
// mode that may not be the current one. ApplyMode does the declaring later.
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::CreateLink(GUID type, const char* TypeName, const char* Name, int argument,
                                        bool noCreateIndex) {
  ChildCreation record = ChannelExtension<T, G>::LinkRecord(Head("CreateLink"), type, TypeName, Name, argument);
  // Only the sign counts at this stage: ApplyMode replaces 0 with the link's position and leaves
  // -1 alone.
  record.createIndex = noCreateIndex ? -1 : 0;
  // Indexing a vector is unchecked, so this stops a link that arrives before InitMode has made
  // room for its mode, for example outside InitializeModes when the working list is empty.
  if (_tempLinks.size() <= _initMode) throw std::out_of_range("invalid vector<T> subscript");
  unsigned count = static_cast<unsigned>(_tempLinks[_initMode].size());
  // The count before the push is the position this link is about to take, so the name is filed
  // under the same number.
  Extension::SetChildLinkName(count, Name ? Name : "");
  CF_ASSERT(Head("CreateLink"), _tempLinks.size() > _initMode);
  _tempLinks[_initMode].push_back(record);
}

template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::AddMode(unsigned mode, const std::string& shortName, const std::string& name) {
  CF_ASSERT(Head("AddMode"), shortName.size()>0);
  CF_ASSERT(Head("AddMode"), name.size()>0);
  // Lets a mode without links be added with no InitMode call of its own. For a mode that was
  // already started, the call keeps the links collected so far.
  if (_modes.find(mode) == _modes.end()) InitMode(mode);
  if (_tempLinks.size() <= mode) throw std::out_of_range("invalid vector<T> subscript");
  ModeDescription desc;
  desc.name = name;
  desc.shortName = shortName;
  desc.Children = _tempLinks[mode];
  // Taken before the insertion, so the first mode gets 0 and the second 1, in step with the push
  // to _modeOrder below.
  desc.index = static_cast<unsigned>(_modes.size());
  // Inserting leaves an existing entry untouched, and the order list is extended only after
  // success, so a rejected duplicate changes neither.
  if (!_modes.insert(std::make_pair(mode, desc)).second) {
    // The text of the report, not shown: adding a number twice is a programming error.
    AssertBufBegin(Head("AddMode").c_str());
    throw std::invalid_argument(AssertBufAppend("ModeAlreadyExists.Mode[%u]", mode));
  }
  _modeOrder.push_back(mode);
  if (_modes.size() == 1 && _currentMode == kNoMode) _currentMode = 0;
}

// The flag is shared, so the first channel to get here declares the modes for the whole class and
// later calls return at once.
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::BuildModesList(bool force) {
  if (force) _bModesInitialized = false;
  if (_bModesInitialized) return;
  _tempLinks.clear();
  // The flag is still false during this call, so InitializeModes must not call SetCurrentMode or
  // GetChildLinkName, which would start the build again.
  this->InitializeModes();
  _tempLinks.clear();
  // Set last, so that an exception from InitializeModes leaves the table marked as not built.
  _bModesInitialized = true;
}

// Empties the table for the whole class, but resets the mode and child count of this channel only.
// The dropped flag makes the next BuildModesList declare the modes anew.
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::ClearModes() {
  _bModesInitialized = false;
  _tempLinks.clear();
  _modes.clear();
  _modeOrder.clear();
  _currentMode = kNoMode;
  this->SetChildCreationCount(0);
}

template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::SetCurrentMode(unsigned mode) {
  ApplyMode(mode, nullptr);
}

template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::ApplyMode(unsigned mode, const std::vector<ChildInfo*>* existing) {
  BuildModesList(false);
  auto found = _modes.find(mode);
  // An unknown number is reported and leaves the current mode, the children and the name as they
  // were, because nothing has been changed yet.
  if (found == _modes.end()) {
    // Copied out of the message buffer: the prefixed message may report into it.
    AssertBufBegin(Head("SetCurrentMode").c_str());
    std::string report = AssertBufAppend("InvalidMode[%u]", mode);
    std::string message = GetPrefixedMessage(report.c_str());
    ShowDebugMessage(message.c_str(), 1);
    return;
  }
  this->SetChildCreationCount(0);
  const std::vector<ChildCreation>& children = found->second.Children;
  for (size_t i = 0; i < children.size(); ++i) {
    // The table is shared by the channels, so the position and existing-child details of this one
    // go into a copy.
    ChildCreation copy = children[i];
    // Links stored as 0, -1, 0 are declared with create indexes 0, -1, 2: a link without an index
    // still takes up a position.
    if (copy.createIndex >= 0) copy.createIndex = static_cast<int32_t>(i);
    // The list may be shorter than the mode's links or hold null entries; such links are declared
    // as new ones.
    if (existing && i < existing->size() && (*existing)[i]) {
      copy.existingInfo = (*existing)[i];
      copy.hasExistingInfo = 1;
    }
    this->SetChildCreateType(copy, static_cast<int>(i));
  }
  this->CE_SetSelf(this);
  // Must come before the two calls below, since SetAutoChannelName looks up the short name by
  // _currentMode and a ModeIsSet override may read it.
  _currentMode = mode;
  ModeIsSet();
  if (_useAutoChannelName) SetAutoChannelName();
}

// Works on the adding order: with modes 10 and 20 added in turn, index 1 selects mode 20. It does
// not build the table first, so before BuildModesList has run the order is empty and any index is
// turned away.
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::SetCurrentModeFromIndex(unsigned orderIndex) {
  CF_ASSERT(Head("SetCurrentModeFromIndex"), orderIndex < _modeOrder.size());
  if (orderIndex >= _modeOrder.size()) return;
  auto it = _modes.find(_modeOrder[orderIndex]);
  CF_ASSERT(Head("SetCurrentModeFromIndex"), it!=_modes.end());
  if (it == _modes.end()) return;
  SetCurrentMode(it->first);
}

template <class T, class D, ChannelGeneration G>
unsigned MultiModeChannel<T, D, G>::GetIndexFromMode(unsigned mode) const {
  auto found = _modes.find(mode);
  return found == _modes.end() ? 0u : found->second.index;
}

template <class T, class D, ChannelGeneration G>
unsigned MultiModeChannel<T, D, G>::GetModeFromIndex(unsigned index) {
  CF_ASSERT(Head("GetModeFromIndex"), index<_modeOrder.size());
  return index < _modeOrder.size() ? _modeOrder[index] : kNoMode;
}

template <class T, class D, ChannelGeneration G>
const ModeDescription* MultiModeChannel<T, D, G>::GetModeDescription(unsigned mode) {
  auto found = _modes.find(mode);
  if (found != _modes.end()) return &found->second;
  CF_ASSERT_MSG(Head("GetModeDescription"), "ModeNotRecognized.Mode[%u]", mode);
  return nullptr;
}

template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::GetModeNames(std::vector<std::string>& names) {
  CF_ASSERT(Head("GetModeNames"), _modes.size()>0);
  // Follows the adding order rather than the map's numeric one: if mode 7 was added before mode 2,
  // its name comes first. Names are appended, so whatever the caller's list already holds stays in
  // front.
  for (unsigned mode : _modeOrder) {
    auto it = _modes.find(mode);
    CF_ASSERT(Head("GetModeNames"), it!=_modes.end());
    if (it != _modes.end()) names.push_back(it->second.name);
  }
}

// With the prefix "A_" and the short name "B" the channel becomes "A_B"; for a number 9 not in the
// table it becomes "A_UnknownMode[9]".
template <class T, class D, ChannelGeneration G>
void MultiModeChannel<T, D, G>::SetAutoChannelName() {
  auto found = _modes.find(_currentMode);
  std::string name = _namePrefix;
  if (found != _modes.end())
    name += found->second.shortName;
  else
    name += FormatString("UnknownMode[%u]", _currentMode);
  this->SetChannelName(name.c_str());
}

// Builds text such as "A_B.CGR[group].Channel[name].message". Without a recognized current mode
// the leading "A_B." is left out, prefix included.
template <class T, class D, ChannelGeneration G>
std::string MultiModeChannel<T, D, G>::GetPrefixedMessage(const char* message) {
  CF_ASSERT(Head("GetPrefixedMessage"), message);
  std::string text;
  if (const ModeDescription* desc = GetModeDescription(_currentMode)) text = _namePrefix + desc->shortName + ".";
  const char* group = GetChannelGroupName(this);
  const char* channel = this->GetChannelName();
  text += "CGR[";
  // Appending a null pointer to a string is undefined behaviour, so a missing name is written as
  // the word null.
  text += group ? group : "null";
  text += "].Channel[";
  text += channel ? channel : "null";
  text += "].";
  if (message) text += message;
  return text;
}

template <class T, class D, ChannelGeneration G>
const char* MultiModeChannel<T, D, G>::GetChildLinkName(unsigned link) {
  // A link name can be asked for before any mode has been set, so the table is built here if
  // needed.
  BuildModesList(false);
  auto found = _modes.find(_currentMode);
  CF_ASSERT(Head("GetChildLinkName"), found != _modes.end());
  if (found == _modes.end()) return "[none]";
  const ModeDescription& desc = found->second;
  CF_ASSERT(Head("GetChildLinkName"), link < desc.Children.size());
  if (link >= desc.Children.size()) return "[none]";
  return desc.Children[link].linkName;
}

template <class T, class D, ChannelGeneration G>
bool MultiModeChannel<T, D, G>::SaveChannel(R3oFileSaver& saver) {
  if (!Host::SaveChannel(saver)) return false;
  uint8_t mode[4];
  // Written lowest byte first whatever the processor's own order: mode 258 becomes 2, 1, 0, 0.
  // LoadChannel puts the bytes together the same way.
  for (int i = 0; i < 4; ++i) mode[i] = static_cast<uint8_t>(_currentMode >> (8 * i));
  uint8_t flag = _useAutoChannelName ? 1 : 0;
  // The chain stops at the first failed write, and LoadChannel asks for the two tags in this same
  // order.
  return saver.SaveTag("MODE") && saver.SaveBlockSize(4) && saver.SaveDataToFile(mode, 4) &&
         saver.SaveTag("UACN") && saver.SaveBlockSize(1) && saver.SaveDataToFile(&flag, 1);
}

namespace multimode_detail {
// Reads the current channel's block of this tag whole (the loader copies every byte of it);
// false when the tag is absent or cannot be read.
inline bool ReadWholeBlock(R3oFileLoader& loader, const char* tag, std::vector<uint8_t>& block) {
  if (!loader.GetInfoIfTag(tag)) return false;
  block.assign(loader.GetSizeDataBlock(), 0);
  // An empty block has nothing to copy, so its tag is skipped and the read still counts as
  // successful. Callers therefore have to check the size before using any byte.
  if (block.empty()) {
    loader.SkipCurrentTag();
    return true;
  }
  return loader.CopyTagDataToPointer(block.data());
}
}  // namespace multimode_detail

template <class T, class D, ChannelGeneration G>
bool MultiModeChannel<T, D, G>::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Host::LoadChannel(loader, group)) return false;
  // A scene without a usable MODE block falls back to mode 0.
  _loadedMode = 0;
  std::vector<uint8_t> block;
  // A longer block gives its first bytes; a shorter one is not used.
  if (multimode_detail::ReadWholeBlock(loader, "MODE", block) && block.size() >= 4)
    _loadedMode = static_cast<unsigned>(block[0]) | static_cast<unsigned>(block[1]) << 8 |
                  static_cast<unsigned>(block[2]) << 16 | static_cast<unsigned>(block[3]) << 24;
  // Read before the mode is applied, because ApplyMode uses the flag to decide whether to replace
  // the channel's name. If the block is absent, the present setting stays.
  if (multimode_detail::ReadWholeBlock(loader, "UACN", block) && block.size() >= 1)
    _useAutoChannelName = block[0] != 0;
  if (_autoSetModeOnLoad) {
    // The scene attaches the saved children after every channel has loaded; declaring the
    // mode's links with their existing-link information keeps them.
    std::vector<ChildInfo*> existing;
    // Collected before ApplyMode resets the child count. Children are matched by position, so
    // child 2 goes to the mode's link 2.
    for (int i = 0; i < this->GetChildCount(); ++i) existing.push_back(this->GetChildInfo(i));
    ApplyMode(_loadedMode, &existing);
  }
  // A saved mode that the table does not know is reported by ApplyMode but does not make the load
  // fail.
  return true;
}
