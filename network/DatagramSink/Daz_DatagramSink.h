// The generic packet handler: for every received packet the client and server engines call
// HandlePacket, which publishes the sender, its index, the payload and the age of a time
// stamp on links 0 to 3 and fires the trigger link of the library's message id (16 to 33).
#pragma once
#include "PluginExport.h"
#include "RakNetTypes.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_DatagramSink : public R3o_Channel {
 public:
  // 8E33CCFA-7310-438C-B5E3-65F3EE8987B5
  static GUID TypeGuid() { return {0x8E33CCFA, 0x7310, 0x438C, {0xB5, 0xE3, 0x65, 0xF3, 0xEE, 0x89, 0x87, 0xB5}}; }
  // Links 0 to 3, then the triggers.
  enum { kOutID = 0, kOutIndex = 1, kOutPacket = 2, kOutTimeDifference = 3, kFirstTrigger = 4 };
  enum { kTimeStampTrigger = 14 };

  Daz_DatagramSink();
  Daz_DatagramSink(const Daz_DatagramSink& other);
  Daz_DatagramSink& operator=(const Daz_DatagramSink& other);
  ~Daz_DatagramSink() override;

  void DoDependencyInit(R3o_List* list) override;

  // The engines' call, on the host thread; the packet is valid for the call only.
  virtual void HandlePacket(RakServerInterface* server, RakClient* client, Packet* packet);

 protected:
  // Declares links 0 to 3; returns 4, the next link.
  int CreateGenericChildLinks();
  // Fills links 0 to 3 from the packet; returns its message id (the one behind a time-stamp
  // header), or 0 when the packet is too short to hold one.
  unsigned char UpdateGenericChildLinks(Packet* packet, int fireTimeStamp);
  // The packet channel of link 2 takes its own copy of the packet's bytes, which the engine
  // releases after the call.
  void KeepPayload(Packet* packet);
};
