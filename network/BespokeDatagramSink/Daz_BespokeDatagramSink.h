// The custom packet handler: the user message ids 100 to 255, each firing one position of
// its "CUSTOM_TRIGGER" list (id - 100).
#pragma once
#include "Daz_DatagramSink.h"

class PLUGIN_EXPORT Daz_BespokeDatagramSink : public Daz_DatagramSink {
 public:
  // E29F1A95-D459-479C-8C64-DEC43E304752
  static GUID TypeGuid() { return {0xE29F1A95, 0xD459, 0x479C, {0x8C, 0x64, 0xDE, 0xC4, 0x3E, 0x30, 0x47, 0x52}}; }
  enum { kCustomTrigger = 4 };

  Daz_BespokeDatagramSink();

  void HandlePacket(RakServerInterface* server, RakClient* client, Packet* packet) override;
};
