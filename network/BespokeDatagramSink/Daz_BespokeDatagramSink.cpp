/*
 * Turns custom network messages into channel calls: the base class handles each packet first and
 * returns its id, the matching child is fired, and the payload is kept last.
 */
#include "Daz_BespokeDatagramSink.h"

#include "Shared.Zurad.h"

Daz_BespokeDatagramSink::Daz_BespokeDatagramSink() {
  SetChannelName("BespokeDatagramSink");
  SetChildCreationCount(0);
  const int index = CreateGenericChildLinks();
  SetChildCreateType(LinkRecordFor("CUSTOM_TRIGGER", "supported types", HostTypes::AnyType, -1, 0), index);
}

void Daz_BespokeDatagramSink::HandlePacket(RakServerInterface*, RakClient*, Packet* packet) {
  const unsigned char id = UpdateGenericChildLinks(packet, 0);
  // The id is one byte, so positions run from 0 to 155.
  if (id >= 100) {
    if (R3o_Channel* child = GetChildFromLinkPosition(kCustomTrigger, id - 100)) child->CallChannel();
  }
  KeepPayload(packet);
}

CHANNEL_PLUGIN_ENTRY(Daz_BespokeDatagramSink, "BespokeDatagramSink", Daz_BespokeDatagramSink::TypeGuid(),
                     Daz_DatagramSink::TypeGuid())
