// Link records and typed access to linked channels, shared by the surface channels.
#pragma once
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "VaraRavu.h"

// A single-child link at a position, accepting a type; out links set the record's second flag.
inline ChildCreation SurfaceLink(int position, const char* linkName, const char* typeName, const GUID& type,
                                 bool out = false) {
  ChildCreation link;
  InitChildCreation(&link);
  CopyPlainText(link.acceptedType.name, sizeof(link.acceptedType.name), typeName);
  link.acceptedType.typeGuid = type;
  link.acceptedType.baseGuid = type;
  link.createIndex = position;
  link.flag2 = out ? 1 : 0;
  CopyPlainText(link.linkName, sizeof(link.linkName), linkName);
  return link;
}

// The channel on a link as the class of a type, once its base type is that type; else null.
template <class T>
T* LinkedAs(R3o_Channel* self, int link, const GUID& type) {
  R3o_Channel* child = self->GetChild(link);
  if (!child || !ChannelBaseGuidMatch(child, type)) return nullptr;
  return static_cast<T*>(child);
}

// Every message of the surface channels goes to the level-1 sink.
inline void SurfaceMessage(const char* text) { ShowDebugMessage(text, 1); }

// A 4-byte little-endian integer block after the channel's own data.
inline bool SaveInt32Block(R3oFileSaver& saver, const char* tag, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  return saver.SaveTag(tag) && saver.SaveBlockSize(4) && saver.SaveDataToFile(bytes, 4);
}

// False, and the value unchanged, when the block is missing or not 4 bytes long.
inline bool LoadInt32Block(R3oFileLoader& loader, const char* tag, int32_t& value) {
  if (!loader.GetInfoIfTag(tag)) return false;
  if (loader.GetSizeDataBlock(false) != 4) {
    loader.SkipCurrentTag();
    return false;
  }
  uint8_t bytes[4];
  if (!loader.CopyTagDataToPointer(bytes)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}
