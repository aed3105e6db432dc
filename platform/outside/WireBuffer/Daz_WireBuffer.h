// Stand-in for the newer network channels' bit-stream channel: each call empties its stream
// and writes the floats of its "Values" list into it.
#pragma once
#include "BitStream.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_WireBuffer : public R3o_Channel {
 public:
  // 26E79069-CFD4-4EB1-B557-5BE43755B0FE
  static GUID TypeGuid() { return {0x26E79069, 0xCFD4, 0x4EB1, {0xB5, 0x57, 0x5B, 0xE4, 0x37, 0x55, 0xB0, 0xFE}}; }

  Daz_WireBuffer();

  void CallChannel() override;

  RakNet::BitStream& GetBitStream() { return _stream; }
  int GetNumberOfBitsUsed() const { return static_cast<int>(_stream.GetNumberOfBitsUsed()); }
  int GetNumberOfBytesUsed() const { return static_cast<int>(_stream.GetNumberOfBytesUsed()); }
  int GetReadOffset() const { return static_cast<int>(_stream.GetReadOffset()); }

 private:
  RakNet::BitStream _stream;
};
