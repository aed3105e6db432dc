// The time-stamp marker: linked into a packet command's data list it stands for the packet's
// time-stamp header. Its class offers the millisecond clock that headers carry.
#pragma once
#include <cstdint>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_WireClock : public R3o_Channel {
 public:
  // 1C2D6E6D-4EF5-4FAA-97C0-BE0BFAEC8024
  static GUID TypeGuid() { return {0x1C2D6E6D, 0x4EF5, 0x4FAA, {0x97, 0xC0, 0xBE, 0x0B, 0xFA, 0xEC, 0x80, 0x24}}; }

  Daz_WireClock();

  // Milliseconds of the performance counter, cut to 32 bits.
  static uint32_t GetTime();
};
