// Pieces of the worker channel and its two commands: the saved command (one 4-byte
// little-endian int under a tag, after the host's own channel data) and link records.
#pragma once
#include <cstdint>

#include "FileIO.h"
#include "PluginExport.h"

namespace ordercommand {

inline bool Save(R3oFileSaver& saver, const char* tag, int32_t command) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(command) >> (8 * i));
  return saver.SaveTag(tag) && saver.SaveBlockSize(4) && saver.SaveDataToFile(bytes, 4);
}

// 0 when the tag is absent or its block is not 4 bytes long (that block is skipped).
inline int32_t Load(R3oFileLoader& loader, const char* tag) {
  if (!loader.GetInfoIfTag(tag)) return 0;
  uint8_t bytes[4];
  if (loader.GetSizeDataBlock() != 4 || !loader.CopyTagDataToPointer(bytes)) {
    loader.SkipCurrentTag();
    return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// A link record from the defaults: the accepted type, its text, the link's name and its
// create index (its position, or -1 for a list).
inline ChildCreation Link(const char* name, const GUID& type, const char* typeName, int createIndex = 0) {
  return LinkFromDefaults(name, type, typeName, createIndex);
}

}  // namespace ordercommand
