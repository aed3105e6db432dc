// Fixed-size blocks of a channel's saved settings, read and written whole: a tag, the block's
// size and its bytes. For channels that take no framework template.
#pragma once
#include <cstdint>

#include "FileIO.h"

namespace CoreFramework {

inline bool SaveFixedBlock(R3oFileSaver& saver, const char* tag, const void* data, uint32_t size) {
  return saver.SaveTag(tag) && saver.SaveBlockSize(size) && (size == 0 || saver.SaveDataToFile(data, size));
}

// True with the bytes copied when the file holds the tag with a block of exactly that size; a
// block of another size is passed over and the destination left as it was.
inline bool LoadFixedBlock(R3oFileLoader& loader, const char* tag, void* data, uint32_t size) {
  if (!loader.GetInfoIfTag(tag)) return false;
  if (loader.GetSizeDataBlock(false) != size) {
    loader.SkipCurrentTag();
    return false;
  }
  return loader.CopyTagDataToPointer(data);
}

}  // namespace CoreFramework
