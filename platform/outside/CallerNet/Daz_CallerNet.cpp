/*
 * Creates its network client lazily and drains the waiting packets on each call.
 */
#include "Daz_CallerNet.h"

#include "Daz_DatagramSink.h"
#include "NetEngineLinks.h"

Daz_CallerNet::Daz_CallerNet() {
  SetChannelName("CallerNet");
  DeclareHandlerLink(this);
}

Daz_CallerNet::~Daz_CallerNet() = default;

void Daz_CallerNet::CallChannel() {
  if (!_client) _client.reset(new RakClient);
  while (Packet* packet = _client->Receive()) {
    ForEachHandler(this, [&](Daz_DatagramSink* handler) { handler->HandlePacket(nullptr, _client.get(), packet); });
    // Freed once all handlers have returned, so a handler must copy whatever it needs to keep from
    // the packet.
    _client->DeallocatePacket(packet);
  }
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_CallerNet, "CallerNet", Daz_CallerNet::TypeGuid(), Daz_CallerNet::TypeGuid(), 7, 1)
