// Property channels: a host channel that stands for one property of a crowd pool. LiveProperty
// is the crowd property the engine hands to behaviours, bound to a host channel;
// PropertyChannel holds the reference to the property, its path and the live property.
#pragma once
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Crowd.h"
#include "Defines/FloatToInt.h"
#include "Engine.h"
#include "FileIO.h"
#include "MersenneTwister.h"
#include "R3o_Channel.h"

template <class T, class P>
class LiveProperty : public P {
 public:
  LiveProperty() : P() {}
  // For crowd properties that are made from their declaration (a value, a vector, a text).
  explicit LiveProperty(const Crowd::Parameter& parameter) : P(parameter) {}
  // P's copy, then the four members.
  LiveProperty(const LiveProperty& other) = default;
  LiveProperty& operator=(const LiveProperty& other) = default;

  // The value new members and pools are made with, and the property's own value.
  void SetDefaultData(const void* data) {
    if (!data) return;
    if (this->_type == Crowd::TYPE_TEXT)
      this->_defaultText = *static_cast<const Util::String*>(data);
    else if (this->_dataSize > 0 && this->_dataSize <= static_cast<int>(sizeof(this->_default)))
      std::memcpy(this->_default, data, static_cast<size_t>(this->_dataSize));
    this->SetData(data);
  }

  void ConnectToChannel(T* c, T* o, int link) {
    linkIndex = link;
    channel = c;
    owner = o;
    isPropertyChannel = IsPropertyChannelGUID(c);
  }

  // Follows the channel on the owner's link.
  virtual void Update() {
    if (!owner) return;
    // A child of another class than T is no channel this property can stand for.
    T* c = dynamic_cast<T*>(owner->GetChildFromLinkPosition(linkIndex, 0));
    if (c != channel) channel = c;
  }
  virtual void NotifyPathChanged(Crowd::Path&) {}
  virtual bool IsPropertyChannelGUID(T*) { return false; }

  T* channel = nullptr;
  bool isPropertyChannel = false;
  T* owner = nullptr;
  int linkIndex = 0;
};

template <class T, class L>
class PropertyChannel : public T {
 public:
  // The longest path text a load takes.
  static constexpr int32_t kMaxPathText = 2047;

  explicit PropertyChannel(int indexLink) : liveProperty(new L), indexLink(indexLink) {
    Crowd::ContextManager::GetMainContext().RegisterPropertyID(liveProperty->GetPropertyID());
    liveProperty->ConnectToChannel(this, nullptr, 0);
    liveProperty->SetOwner(2);
    property.SetDefaultProperty(Util::RefCountPtr<Crowd::Property>(liveProperty));
  }

  // T's copy; the property copied, the live property shared (count + 1), path and link copied.
  PropertyChannel(const PropertyChannel& other) = default;
  PropertyChannel& operator=(const PropertyChannel& other) = default;

  virtual ~PropertyChannel() {
    Crowd::ContextManager::GetMainContext().UnregisterPropertyID(property.GetPropertyID());
    liveProperty->ConnectToChannel(nullptr, nullptr, 0);
  }

  const Util::RefCountPtr<Crowd::Property>& GetProperty() const { return property.GetProperty(); }

  Util::RefCountPtr<Crowd::Property> GetPropertyForBehaviourParam() {
    if (this->GetChildLinkPositionCount(indexLink) < 1) return path.GetDestinationPropertyIncludingCohortPicks();
    return property.GetProperty();
  }

  void SetPropertyNameToChannelName() {
    Util::String name(this->GetChannelName());
    property.SetPropertyName(name);
    this->SetChannelName(name.GetText());
  }

  Util::String GetPropertyName() const { return property.GetPropertyName(); }
  Util::String GetOwnerPoolName() const { return property.GetOwnerPoolName(); }
  Crowd::CohortStore* GetOwnerPool() const { return property.GetOwnerPool(); }

  void SetOwnerPoolID(Util::ShortID id) {
    property.SetOwnerPoolID(id);
    path.MakeShortestPossiblePathToProperty(Util::RefCountPtr<Crowd::Property>(property.GetProperty()));
    liveProperty->NotifyPathChanged(path);
  }

  void SetPropertyName(const Util::String& name) {
    property.SetPropertyName(name);
    this->SetChannelName(name.GetText());
  }

  void SetPathToProperty(const Crowd::Path& newPath) {
    path = newPath;
    liveProperty->NotifyPathChanged(path);
    this->SetChannelName(path.GetPathName().GetText());
  }

  Crowd::Path& GetPathToProperty() { return path; }

  // Where a value channel's value lives: the pool's own property when the path leads to a pool
  // property, otherwise the live property (the default new members are made with).
  Crowd::Property& ValueProperty() {
    Util::RefCountPtr<Crowd::Property> destination = path.GetDestinationProperty();
    if (!destination.IsNull() && destination->GetPool() && !destination->IsMemberProperty()) return *destination;
    return *liveProperty;
  }
  void SetValueData(const void* data) {
    Crowd::Property& destination = ValueProperty();
    if (&destination == liveProperty.Get())
      liveProperty->SetDefaultData(data);
    else
      destination.SetData(data);
  }

  // The path's index count, not the link's: extra positions are ignored, missing ones give 0.
  void FillPathIndices() {
    std::vector<uint32_t>& indices = path.GetIndicesForManipulation();
    for (size_t i = 0; i < indices.size(); ++i) {
      Daz_FloatChannel* c = dynamic_cast<Daz_FloatChannel*>(this->GetChildFromLinkPosition(indexLink, static_cast<int>(i)));
      indices[i] = c ? static_cast<uint32_t>(CoreFramework::FloatToInt(c->GetFloat())) : 0u;
    }
  }

  void* GetDefaultPropertyData() {
    if (this->GetChildLinkPositionCount(indexLink) >= 1) {
      FillPathIndices();
      return path.GetDestinationPropertyDataUsingIndices();
    }
    if (property.ContainsValidData()) return path.GetDestinationPropertyDataNoIndices();
    return nullptr;
  }

  bool CommonSaveChannel(R3oFileSaver& saver) {
    if (!this->R3o_Channel::SaveChannel(saver)) return false;
    uint32_t owner = property.GetOwnerPoolID();
    const Util::String& name = property.GetPropertyName();
    uint32_t id = property.GetPropertyID();
    std::ostringstream text;
    path.SaveToStream(text);
    std::string pathText = text.str();
    int32_t length = static_cast<int32_t>(std::strlen(pathText.c_str()));
    return SaveBlock(saver, "MSEI", &owner, 4) &&
           SaveBlock(saver, "MSEC", name.GetText(), static_cast<unsigned long>(name.GetLength()) + 1) &&
           SaveBlock(saver, "MPID", &id, 4) && saver.SaveTag("MSPT") &&
           saver.SaveBlockSize(static_cast<unsigned long>(length) + 4) && saver.SaveDataToFile(&length, 4) &&
           saver.SaveDataToFile(pathText.data(), static_cast<unsigned long>(length));
  }

  bool CommonLoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
    if (!this->R3o_Channel::LoadChannel(loader, group)) return false;
    // The owner pool and name are read past: the pool sets them again when it is built.
    if (loader.GetInfoIfTag("MSEI")) loader.SkipCurrentTag();
    if (loader.GetInfoIfTag("MSEC")) loader.SkipCurrentTag();
    if (loader.GetInfoIfTag("MPID")) LoadPropertyID(loader);
    if (loader.GetInfoIfTag("MSPT")) LoadPath(loader);
    return true;
  }

  void CommonDependencyInit(R3o_List* list) { this->AddDLLDepend("Crowd.dll", list); }

 protected:
  Crowd::PropertyReference property;
  Util::RefCountPtr<L> liveProperty;
  Crowd::Path path;
  int indexLink;

 private:
  static bool SaveBlock(R3oFileSaver& saver, const char* tag, const void* data, unsigned long size) {
    return saver.SaveTag(tag) && saver.SaveBlockSize(size) && saver.SaveDataToFile(data, size);
  }

  static void Refuse(const char* tag) {
    std::string message = std::string("Property channel: the block \"") + tag + "\" is damaged and was not applied.";
    ShowDebugMessage(message.c_str(), 1);
  }

  void LoadPropertyID(R3oFileLoader& loader) {
    if (loader.GetSizeDataBlock(true) != 4) {
      Refuse("MPID");
      loader.SkipCurrentTag();
      return;
    }
    uint32_t id = 0;
    loader.CopyTagDataToPointer(&id);
    Crowd::Context& context = Crowd::ContextManager::GetMainContext();
    // Another library seeded in the same second draws the same sequence: a draw that is taken
    // is drawn again.
    if (context.IsPropertyIDUsed(id)) {
      do {
        id = MersenneTwister::Next();
      } while (id == 0 || context.IsPropertyIDUsed(id));
    }
    property->SetPropertyID(id);
    context.RegisterPropertyID(id);
  }

  void LoadPath(R3oFileLoader& loader) {
    unsigned long size = loader.GetSizeDataBlock(true);
    std::vector<uint8_t> block(size);
    if (size < 4) {
      Refuse("MSPT");
      loader.SkipCurrentTag();
      return;
    }
    loader.CopyTagDataToPointer(block.data());
    int32_t length;
    std::memcpy(&length, block.data(), 4);
    if (length < 0 || length > kMaxPathText || static_cast<unsigned long>(length) > size - 4) {
      Refuse("MSPT");
      return;
    }
    char text[kMaxPathText + 1];
    std::memcpy(text, block.data() + 4, static_cast<size_t>(length));
    text[length] = '\0';
    std::istringstream in{std::string(text)};
    path.LoadFromStream(in);
    liveProperty->NotifyPathChanged(path);
  }
};
