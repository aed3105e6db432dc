// The two link helpers every channel shares with the host: the base-type test and the
// channel's group name.
#pragma once
#include "Defines/UsefulDefines.h"
#include "R3o_Channel.h"

// True when the base-type GUID of the channel's type equals type in all 16 bytes. Reports
// nothing on a mismatch: the caller does.
static inline bool ChannelBaseGuidMatch(R3o_Channel* ch, const GUID& type) {
  if (!ch) {
    AssertReport("ChannelBaseGuidMatch", "ch", __FILE__, __LINE__);
    return false;
  }
  ChannelType* channelType = ch->GetChannelType();
  return channelType && std::memcmp(&channelType->baseGuid, &type, sizeof(GUID)) == 0;
}

// The name of the channel's group, "" for a channel without one; null only for a null channel.
static inline const char* GetChannelGroupName(R3o_Channel* ch) {
  if (!ch) {
    AssertReport("GetChannelGroupName", "ch", __FILE__, __LINE__);
    return nullptr;
  }
  R3o_ChannelGroup* group = ch->GetChannelGroup();
  return group ? group->GetName() : "";
}

// The channel as the class C when its type's base GUID is type, else null. The test is
// silent; a channel whose type claims a base it does not derive from counts as absent.
template <class C>
C* LinkedChannelAs(R3o_Channel* ch, const GUID& type) {
  if (!ch) return nullptr;
  ChannelType* channelType = ch->GetChannelType();
  if (!channelType || std::memcmp(&channelType->baseGuid, &type, sizeof(GUID)) != 0) return nullptr;
  return dynamic_cast<C*>(ch);
}

// A link record for one child (createIndex its position) or a list (-1), accepting type.
inline ChildCreation LinkRecordFor(const char* linkName, const char* typeName, const GUID& type, int createIndex,
                                   int argument = 1) {
  ChildCreation link;
  InitChildCreation(&link);
  CopyPlainText(link.acceptedType.name, sizeof(link.acceptedType.name), typeName);
  link.acceptedType.typeGuid = type;
  link.createIndex = createIndex;
  CopyPlainText(link.linkName, sizeof(link.linkName), linkName);
  link.argument = argument;
  return link;
}
