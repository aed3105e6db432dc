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
