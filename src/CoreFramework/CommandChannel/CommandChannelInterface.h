// Base of the command channels: a value channel with a list of named commands, chosen by
// their description, whose links the plug-in declares for the current command. The value is
// the command's result code; the chosen command's name is kept in the scene.
#pragma once
#include <cstring>
#include <vector>

#include "VaraRavu.h"
#include "windows.h"

// Plain fixed-size texts of at most 127 characters and a terminator, so that entries can be copied
// freely within the list.
struct CommandMode {
  char name[128];
  char desc[128];
};

// A derived channel sets its prefix and adds its modes. Choosing a mode or loading the channel
// then sets the current name and calls CCI_CreateChildLinks, which declares the links one by one
// through CCI_CreateChildLink. Entry 0 of the mode list can never be chosen, so real commands
// start at index 1.
template <class T>
class CommandChannelInterface : public Daz_FloatChannel {
 public:
  // The text size includes the terminator and has to agree with the arrays in CommandMode, because
  // the length checks use this value.
  enum { kTextSize = 128, kExistingLinkCount = 64 };

  CommandChannelInterface();
  CommandChannelInterface(const CommandChannelInterface& other);
  CommandChannelInterface& operator=(const CommandChannelInterface& other);
  ~CommandChannelInterface() override;

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
  float GetOldFloat() override;
  void SetFloat(float value) override;

  // The plug-in declares the links of the current command here.
  virtual void CCI_CreateChildLinks() = 0;

  int CCI_SetPrefix(const char* prefix);
  int CCI_AddMode(const char* name, const char* desc);
  // The number of modes that can be chosen, which is also the highest valid index: entry 0 is not
  // counted.
  unsigned CCI_GetModes() const;
  // An index past the list gives an empty text.
  const char* GetModeName(unsigned index) const;
  const char* GetModeDesc(unsigned index) const;
  const char* GetPrefix() const { return _prefix; }
  const char* GetCurrModeName() const { return _currModeName; }
  int IsCurrMode(const char* name) const;
  // Returns 0 when the mode was changed, 1 when nothing matches and 2 when that mode is already
  // current.
  int CCI_SetMode(const char* desc);

  // The index is read and, when advance is set, moved on, so a derived class can pass the same
  // variable and the same record through a series of calls.
  void CCI_CreateChildLink(GUID type, const char* typeName, unsigned& index, ChildCreation* record,
                           const char* linkName, int advance, int flag, int noCreateIndex);
  // The typed forms: the link accepts the built-in type of their name.
  void CCI_CreateGenericChildLink(unsigned& index, ChildCreation* record, const char* linkName,
                                  int advance, int flag, int noCreateIndex) {
    CCI_CreateChildLink(HostTypes::AnyType, "all types are accepted", index, record, linkName, advance, flag,
                        noCreateIndex);
  }
  void CCI_CreateValueChildLink(unsigned& index, ChildCreation* record, const char* linkName,
                                int advance, int flag, int noCreateIndex) {
    CCI_CreateChildLink(HostTypes::Value, "Value", index, record, linkName, advance, flag, noCreateIndex);
  }
  void CCI_CreateVectorChildLink(unsigned& index, ChildCreation* record, const char* linkName,
                                 int advance, int flag, int noCreateIndex) {
    CCI_CreateChildLink(HostTypes::ValueVector, "Value Vector", index, record, linkName, advance, flag,
                        noCreateIndex);
  }
  void CCI_CreateStringChildLink(unsigned& index, ChildCreation* record, const char* linkName,
                                 int advance, int flag, int noCreateIndex) {
    CCI_CreateChildLink(HostTypes::Text, "Text", index, record, linkName, advance, flag, noCreateIndex);
  }
  void CCI_CreateMatrixChildLink(unsigned& index, ChildCreation* record, const char* linkName,
                                 int advance, int flag, int noCreateIndex) {
    CCI_CreateChildLink(HostTypes::Matrix, "Matrix", index, record, linkName, advance, flag, noCreateIndex);
  }

  // A float holds whole numbers exactly only up to 16777216; a code of 16777217 would come back as
  // 16777216.
  void CCI_SetReturnValue(unsigned value) { SetFloat(static_cast<float>(value)); }
  void CCI_SetReturnValue(int value) { SetFloat(static_cast<float>(value)); }
  void CCI_SetReturnValue(float value) { SetFloat(value); }
  float CCI_GetReturnValue() { return GetFloat(); }

  // The mode chooser: a combo box listing the commands' descriptions.
  void FillModesList(HWND& combo);
  // Applies the chooser's selection; 1 when nothing is selected or the text cannot be read.
  int SetNewMode(HWND& combo);

 protected:
  char _prefix[kTextSize];
  char _currModeName[kTextSize];
  std::vector<CommandMode> _modeList;
  // Borrowed pointers, one for each of the first 64 links, null where there is no information.
  // They are never freed here.
  ChildInfo* _existingLinks[kExistingLinkCount];
  // The value that GetFloat and GetOldFloat return. SetFloat keeps it in step with the base
  // channel.
  float _returnValue;

 private:
  // Copies at most size - 1 characters and terminates.
  static void CopyBounded(char* dest, size_t size, const char* src) {
    // The size must be at least 1: with 0 the subtraction below would wrap round and the limit
    // would be lost. The source must be terminated and must not overlap the target.
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
  }
  void ClearExistingLinks() {
    for (ChildInfo*& info : _existingLinks) info = nullptr;
  }
};

template <class T>
CommandChannelInterface<T>::CommandChannelInterface() : Daz_FloatChannel(), _returnValue(0.0f) {
  std::memset(_prefix, 0, sizeof(_prefix));
  std::memset(_currModeName, 0, sizeof(_currModeName));
  ClearExistingLinks();
  CopyBounded(_prefix, sizeof(_prefix), "NO_PREFIX_");
  // No links exist until a mode is set. The constructor cannot declare any, since
  // CCI_CreateChildLinks is not yet implemented at this stage of construction.
  SetChildCreationCount(0);
}

// The existing-link information belongs to the channel it was taken from (and lives only
// until that channel's next load), so a copy starts without it.
template <class T>
CommandChannelInterface<T>::CommandChannelInterface(const CommandChannelInterface& other)
    : Daz_FloatChannel(other), _modeList(other._modeList), _returnValue(other._returnValue) {
  std::memcpy(_prefix, other._prefix, sizeof(_prefix));
  std::memcpy(_currModeName, other._currModeName, sizeof(_currModeName));
  ClearExistingLinks();
}

template <class T>
CommandChannelInterface<T>& CommandChannelInterface<T>::operator=(const CommandChannelInterface& other) {
  // On self-assignment the links' information would otherwise be cleared although the channel is
  // still its owner.
  if (this != &other) {
    Daz_FloatChannel::operator=(other);
    std::memcpy(_prefix, other._prefix, sizeof(_prefix));
    std::memcpy(_currModeName, other._currModeName, sizeof(_currModeName));
    _modeList = other._modeList;
    ClearExistingLinks();
    _returnValue = other._returnValue;
  }
  return *this;
}

template <class T>
CommandChannelInterface<T>::~CommandChannelInterface() {
  _modeList.clear();
}

template <class T>
int CommandChannelInterface<T>::CCI_SetPrefix(const char* prefix) {
  // Only a null pointer is reported as an error. An empty or overlong prefix is replaced by a
  // telling text and still returns 0; 127 characters are accepted, 128 are not.
  if (!prefix) return 1;
  size_t n = std::strlen(prefix);
  if (n == 0)
    CopyBounded(_prefix, sizeof(_prefix), "ZERO_LENGTH_PREFIX_");
  else if (n > kTextSize - 1)
    CopyBounded(_prefix, sizeof(_prefix), "TOO_LONG_PREFIX_");
  else
    CopyBounded(_prefix, sizeof(_prefix), prefix);
  return 0;
}

template <class T>
int CommandChannelInterface<T>::CCI_AddMode(const char* name, const char* desc) {
  if (!name || !desc) return 1;
  CommandMode mode;
  std::memset(&mode, 0, sizeof(mode));
  // Chooses the text to store: an overlong one is replaced as a whole rather than cut, so that two
  // long descriptions with the same start do not turn into a misleading match.
  auto pick = [](const char* text, const char* undefined, const char* tooLong) {
    size_t n = std::strlen(text);
    if (n == 0) return undefined;
    if (n > kTextSize - 1) return tooLong;
    return text;
  };
  CopyBounded(mode.name, sizeof(mode.name), pick(name, "MODE_NAME_UNDEFINED", "MODE_NAME_TOO_LONG"));
  CopyBounded(mode.desc, sizeof(mode.desc), pick(desc, "MODE_DESC_UNDEFINED", "MODE_DESC_TOO_LONG"));
  // Duplicates are not refused. A search by description takes the first match, so a later entry
  // with the same description cannot be reached.
  _modeList.push_back(mode);
  return 0;
}

template <class T>
unsigned CommandChannelInterface<T>::CCI_GetModes() const {
  // Four entries give 3. The empty list is handled apart because its size minus one would wrap
  // round to a huge number.
  return _modeList.empty() ? 0u : static_cast<unsigned>(_modeList.size() - 1);
}

template <class T>
const char* CommandChannelInterface<T>::GetModeName(unsigned index) const {
  return index < _modeList.size() ? _modeList[index].name : "";
}

template <class T>
const char* CommandChannelInterface<T>::GetModeDesc(unsigned index) const {
  return index < _modeList.size() ? _modeList[index].desc : "";
}

template <class T>
int CommandChannelInterface<T>::IsCurrMode(const char* name) const {
  return name && std::strcmp(name, _currModeName) == 0 ? 1 : 0;
}

template <class T>
int CommandChannelInterface<T>::CCI_SetMode(const char* desc) {
  // A list that holds only entry 0 has nothing to choose, so it fails like a null description.
  if (CCI_GetModes() == 0 || !desc) return 1;
  const CommandMode* found = nullptr;
  for (size_t i = 1; i < _modeList.size(); ++i)
    if (std::strcmp(_modeList[i].desc, desc) == 0) {
      found = &_modeList[i];
      break;
    }
  if (!found) return 1;
  // The comparison is by name, not by description. When the mode is already current, the links and
  // the result value stay untouched.
  if (std::strcmp(found->name, _currModeName) == 0) return 2;
  // The name has to be stored before the links are declared, since CCI_CreateChildLinks declares
  // those of the current mode.
  CopyBounded(_currModeName, sizeof(_currModeName), found->name);
  // Prefix and name together are cut to 127 characters.
  char channelName[kTextSize];
  CopyBounded(channelName, sizeof(channelName), _prefix);
  size_t used = std::strlen(channelName);
  // The name gets the space the prefix leaves: after the ten characters of "NO_PREFIX_" there is
  // room for 117 more. A prefix of 127 characters leaves one byte, which takes just the
  // terminator.
  CopyBounded(channelName + used, sizeof(channelName) - used, _currModeName);
  SetChannelName(channelName);
  // The old result code belonged to the previous command.
  SetFloat(0.0f);
  CCI_CreateChildLinks();
  return 0;
}

template <class T>
void CommandChannelInterface<T>::CCI_CreateChildLink(GUID type, const char* typeName, unsigned& index,
                                                     ChildCreation* record, const char* linkName,
                                                     int advance, int flag, int noCreateIndex) {
  if (!record) return;
  record->acceptedType.typeGuid = type;
  // Without a type name no link is declared and the index does not move, though the record already
  // holds the new type.
  if (!typeName) return;
  CopyBounded(record->acceptedType.name, sizeof(record->acceptedType.name), typeName);
  record->createIndex = noCreateIndex ? -1 : static_cast<int32_t>(index);
  // With a null name the record keeps the name it had, which may be that of the link declared
  // before.
  if (linkName) CopyBounded(record->linkName, sizeof(record->linkName), linkName);
  record->flag2 = static_cast<uint8_t>(flag);
  // The record is reused from link to link: information of an earlier link must not carry over.
  record->hasExistingInfo = 0;
  record->existingInfo = nullptr;
  // The range check comes first because links from 64 on have no slot in the array; they are
  // declared without existing information.
  if (index < kExistingLinkCount && _existingLinks[index]) {
    record->existingInfo = _existingLinks[index];
    record->hasExistingInfo = 1;
  }
  SetChildCreateType(*record, static_cast<int>(index));
  // Without advance the next call declares at the same index again.
  if (advance) ++index;
}

template <class T>
float CommandChannelInterface<T>::GetFloat() {
  return _returnValue;
}

template <class T>
float CommandChannelInterface<T>::GetOldFloat() {
  // No earlier value is kept, so the old value equals the current one.
  return _returnValue;
}

template <class T>
void CommandChannelInterface<T>::SetFloat(float value) {
  // Both copies are set: the getters here read the member, while the base class keeps its own
  // value.
  _returnValue = value;
  Daz_FloatChannel::SetFloat(value);
}

template <class T>
void CommandChannelInterface<T>::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
}

template <class T>
bool CommandChannelInterface<T>::SaveChannel(R3oFileSaver& saver) {
  if (!Daz_FloatChannel::SaveChannel(saver)) return false;
  // The length leaves out the terminator, so loading has to add it. With no mode chosen the tag is
  // written with size 0 and no data.
  unsigned long size = static_cast<unsigned long>(std::strlen(_currModeName));
  if (!saver.SaveTag("MODE") || !saver.SaveBlockSize(size)) return false;
  if (size > 0 && !saver.SaveDataToFile(_currModeName, size)) return false;
  return true;
}

template <class T>
bool CommandChannelInterface<T>::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  // The information taken at the previous load dies with the host's load below.
  ClearExistingLinks();
  // The base class must load first, because the links' information fetched further down comes from
  // what it has read.
  if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
  // Without this tag the current mode name stays as it was before the load.
  if (loader.GetInfoIfTag("MODE")) {
    // The loader copies the whole block: read it into a buffer of its size, then keep what
    // fits the name.
    std::vector<char> block(loader.GetSizeDataBlock());
    // An empty block stands for a channel saved without a mode. It is skipped, as there is nothing
    // to copy, and the name is cleared.
    if (block.empty()) {
      loader.SkipCurrentTag();
      _currModeName[0] = '\0';
    } else if (loader.CopyTagDataToPointer(block.data())) {
      // The block has no terminator, so at most 127 characters are taken and the end is set by
      // hand. A longer block is cut rather than refused.
      size_t n = block.size() < kTextSize - 1 ? block.size() : kTextSize - 1;
      std::memcpy(_currModeName, block.data(), n);
      _currModeName[n] = '\0';
    }
  }
  // Fetched before the link count is reset, so that CCI_CreateChildLink can attach the information
  // to the links declared anew below.
  for (int i = 0; i < kExistingLinkCount; ++i) _existingLinks[i] = GetChildInfo(i);
  SetChildCreationCount(0);
  // The result code is not carried over from the file; a loaded channel starts at 0.
  SetFloat(0.0f);
  CCI_CreateChildLinks();
  return true;
}

template <class T>
void CommandChannelInterface<T>::FillModesList(HWND& combo) {
  // With fewer than two entries there is no command to list, and the combo box is left as it is.
  if (_modeList.size() < 2) return;
  for (size_t i = 1; i < _modeList.size(); ++i)
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(_modeList[i].desc));
  for (size_t i = 1; i < _modeList.size(); ++i)
    if (std::strcmp(_modeList[i].name, _currModeName) == 0) {
      // The list in the box starts with entry 1, so its positions are one lower: mode 3 is
      // selected as item 2. This holds only while the box keeps the order of insertion.
      SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i - 1), 0);
      break;
    }
}

template <class T>
int CommandChannelInterface<T>::SetNewMode(HWND& combo) {
  // The answer is negative when nothing is selected.
  LRESULT selection = SendMessage(combo, CB_GETCURSEL, 0, 0);
  if (selection < 0) return 1;
  // A description never exceeds 127 characters; a longer text matches no command.
  LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
  // CB_GETLBTEXT takes no buffer size, so the length must be checked before the text is fetched.
  // It excludes the terminator, so 127 just fits.
  if (length < 0 || length > kTextSize - 1) return 1;
  char text[kTextSize];
  std::memset(text, 0, sizeof(text));
  if (SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text)) < 0)
    return 1;
  text[kTextSize - 1] = '\0';
  // Goes by the text and not by the position. The result can also be 2, when the selected mode is
  // already the current one.
  return CCI_SetMode(text);
}
