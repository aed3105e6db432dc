// What a deliverable exports: its GetType/InitDLL entry points and the members other
// deliverables use. Plug-ins are built with hidden visibility, so anything without
// PLUGIN_EXPORT stays inside its library, as in a Windows DLL.
#pragma once
#include <cstdint>
#include <new>

#include "ChannelType.h"
#include "Defines/UsefulDefines.h"
#include "R3o_Channel.h"

#define PLUGIN_EXPORT __attribute__((visibility("default")))

// Fills the library's static type record: cleared, then the display name (at most 78
// characters: the copy's bound is 79 including the terminator), the GUIDs, the type field
// and the flags.
inline ChannelType* FillChannelType(ChannelType& record, const char* displayName, const GUID& typeGuid,
                                    const GUID& baseGuid, int32_t typeField = 7, uint32_t flags = 0) {
  record = ChannelType();
  CopyPlainText(record.name, 79, displayName);
  record.typeGuid = typeGuid;
  record.baseGuid = baseGuid;
  record.type = typeField;
  record.flags = flags;
  record.reserved = 0;
  return &record;
}

// The entry points of a deliverable whose channel class is Class:
//   CHANNEL_PLUGIN_ENTRY(Daz_VovEzada, "LED Board", kVovEzadaType, HostTypes::Value)
// GetType fills its static record on every call; InitDLL returns a new channel (null when it
// cannot be allocated), which the host owns from then on.
#define CHANNEL_PLUGIN_ENTRY_EX(Class, displayName, typeGuid, baseGuid, typeField, flags)           \
  extern "C" PLUGIN_EXPORT ChannelType* GetType() {                                                \
    static ChannelType s_channelType;                                                              \
    return FillChannelType(s_channelType, (displayName), (typeGuid), (baseGuid), (typeField), (flags)); \
  }                                                                                                \
  extern "C" PLUGIN_EXPORT R3o_Channel* InitDLL() { return new (std::nothrow) Class(); }

#define CHANNEL_PLUGIN_ENTRY(Class, displayName, typeGuid, baseGuid) \
  CHANNEL_PLUGIN_ENTRY_EX(Class, displayName, typeGuid, baseGuid, 7, 0)
