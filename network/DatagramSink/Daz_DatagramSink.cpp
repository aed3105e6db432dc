/*
 * Turns one received packet into scene outputs and trigger calls. HandlePacket lets
 * UpdateGenericChildLinks fill the sender, index, time difference and payload links and hand back
 * a message id, then fires the trigger link for that id and finally has KeepPayload secure the
 * bytes. The order matters: the id's trigger runs after the outputs are set, while the trigger for
 * a time stamp runs in the middle, before the age and payload change. An output that is unlinked
 * or of another type is passed over, and the rest still works.
 */
#include "Daz_DatagramSink.h"

#include "Daz_Datagram.h"
#include "Daz_ParticipantTag.h"
#include "Defines/UsefulDefines.h"
#include "GetTime.h"
#include "Shared.Zurad.h"

namespace {

// The engines' types, loaded with the handler.
const GUID kCallerNetType = {0xA9D23034, 0x44BE, 0x4F27, {0x98, 0x16, 0x9D, 0x5C, 0x9A, 0x8E, 0x2A, 0x1C}};
const GUID kHostNetType = {0x52EE08FB, 0x5DF5, 0x47B0, {0xAF, 0x19, 0xDA, 0x82, 0xC0, 0xB9, 0xCE, 0x3D}};

// The order is fixed by the message ids: entry i belongs to id 16 + i and to link 4 + i.
// TRIGGER_TIMESTAMP is entry 10, so id 26 and link 14. Moving an entry would put its name on
// another id's link.
const char* const kTriggerNames[] = {
    "TRIGGER_CONNECTION_REQUEST_ACCEPTED",   "TRIGGER_CONNECTION_ATTEMPT_FAILED",
    "TRIGGER_NEW_INCOMING_CONNECTION",       "TRIGGER_NO_FREE_INCOMING_CONNECTIONS",
    "TRIGGER_DISCONNECTION_NOTIFICATION",    "TRIGGER_CONNECTION_LOST",
    "TRIGGER_RSA_PUBLIC_KEY_MISMATCH",       "TRIGGER_CONNECTION_BANNED",
    "TRIGGER_INVALID_PASSWORD",              "TRIGGER_MODIFIED_PACKET",
    "TRIGGER_TIMESTAMP",                     "TRIGGER_PONG",
    "TRIGGER_RECEIVED_STATIC_DATA",          "TRIGGER_REMOTE_DISCONNECTION_NOTIFICATION",
    "TRIGGER_REMOTE_CONNECTION_LOST",        "TRIGGER_REMOTE_NEW_INCOMING_CONNECTION",
    "TRIGGER_REMOTE_EXISTING_CONNECTION",    "TRIGGER_REMOTE_STATIC_DATA",
};

ChildCreation OutputLink(const char* name, const char* typeName, const GUID& type, int index) {
  return LinkRecordFor(name, typeName, type, index, 0);
}

// Builds the number byte by byte, so the address needs no alignment and the host's byte order
// plays no part: 0D 0C 0B 0A gives 0x0A0B0C0D.
uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Fire(R3o_Channel* child) {
  if (child) child->CallChannel();
}

}  // namespace

Daz_DatagramSink::Daz_DatagramSink() {
  SetChannelName("DatagramSink");
  SetChildCreationCount(0);
  // The triggers are numbered on from the returned 4, so the 18 names take links 4 to 21.
  int index = CreateGenericChildLinks();
  for (const char* name : kTriggerNames) {
    SetChildCreateType(OutputLink(name, "/0", HostTypes::AnyType, index), index);
    ++index;
  }
}

Daz_DatagramSink::Daz_DatagramSink(const Daz_DatagramSink& other) = default;
Daz_DatagramSink& Daz_DatagramSink::operator=(const Daz_DatagramSink& other) = default;
Daz_DatagramSink::~Daz_DatagramSink() = default;

void Daz_DatagramSink::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(kCallerNetType, list);
  AddChannelGuidDepend(kHostNetType, list);
  AddChannelGuidDepend(Daz_Datagram::TypeGuid(), list);
}

int Daz_DatagramSink::CreateGenericChildLinks() {
  SetChildCreateType(OutputLink("[out] ID", "ParticipantTag", Daz_ParticipantTag::TypeGuid(), kOutID), kOutID);
  SetChildCreateType(OutputLink("[out] index", "Value", HostTypes::Value, kOutIndex), kOutIndex);
  SetChildCreateType(OutputLink("[out] packet data", "Datagram", Daz_Datagram::TypeGuid(), kOutPacket), kOutPacket);
  SetChildCreateType(OutputLink("[out] time difference [ms]", "Value", HostTypes::Value, kOutTimeDifference),
                     kOutTimeDifference);
  return kFirstTrigger;
}

// Sender and index are set even for a packet without bytes; everything after that depends on the
// length. A fireTimeStamp of 0 leaves out the time-stamp trigger but still sets the age.
unsigned char Daz_DatagramSink::UpdateGenericChildLinks(Packet* packet, int fireTimeStamp) {
  if (!packet) return 0;
  if (auto* id = LinkedChannelAs<Daz_ParticipantTag>(GetChild(kOutID), Daz_ParticipantTag::TypeGuid()))
    id->SetPlayerID(packet->playerId);
  if (auto* index = LinkedChannelAs<Daz_FloatChannel>(GetChild(kOutIndex), HostTypes::Value))
    index->SetFloat(static_cast<float>(packet->playerIndex));
  // Nothing is read beyond the packet: its length in bytes is what the data holds.
  const uint32_t length = packet->data ? packet->length : 0;
  if (length == 0) return 0;
  const unsigned char* data = packet->data;
  const unsigned char b0 = data[0];
  if (b0 == ID_TIMESTAMP || b0 == ID_PONG) {
    // A stamp without the id behind it fires nothing.
    if (b0 == ID_TIMESTAMP && fireTimeStamp && length >= 6) Fire(GetChild(kTimeStampTrigger));
    auto* difference = LinkedChannelAs<Daz_FloatChannel>(GetChild(kOutTimeDifference), HostTypes::Value);
    if (difference && length >= 5) {
      const uint32_t t = LittleEndian32(data + 1), now = RakNet::GetTime();
      // A time ahead of the local clock counts as age 0. Plain unsigned subtraction of 1040 from
      // 1000 would give 4294967256.
      difference->SetFloat(static_cast<float>(now >= t ? now - t : 0u));
    }
  }
  if (auto* payload = LinkedChannelAs<Daz_Datagram>(GetChild(kOutPacket), Daz_Datagram::TypeGuid())) {
    // The bit count is capped by the byte length: 30 bits claimed for 3 bytes become 24.
    payload->SetData(packet->data, packet->bitSize <= length * 8u ? packet->bitSize : length * 8u);
    // In bits, the place where the user data begins: behind id, time and second id (6 bytes),
    // behind id and time (5 bytes), or behind the id alone.
    const uint32_t offset = b0 == ID_TIMESTAMP ? 48u : b0 == ID_PONG ? 40u : 8u;
    payload->BitStream().SetReadOffset(offset);
  }
  if (b0 == ID_TIMESTAMP) return length >= 6 ? data[5] : 0;
  return b0;
}

// Runs after the triggers and before HandlePacket returns, which is the last moment at which the
// engine's bytes may be used.
void Daz_DatagramSink::KeepPayload(Packet* packet) {
  if (!packet) return;
  if (auto* payload = LinkedChannelAs<Daz_Datagram>(GetChild(kOutPacket), Daz_Datagram::TypeGuid()))
    payload->KeepOwnCopyOf(packet->data);
}

void Daz_DatagramSink::HandlePacket(RakServerInterface*, RakClient*, Packet* packet) {
  const unsigned char id = UpdateGenericChildLinks(packet, 1);
  // Id 16 fires link 4 and id 33 fires link 21. Other ids, among them the 0 for a packet without a
  // usable id, fire nothing here.
  if (id >= ID_CONNECTION_REQUEST_ACCEPTED && id <= ID_REMOTE_STATIC_DATA) Fire(GetChild(id - 12));
  KeepPayload(packet);
}

CHANNEL_PLUGIN_ENTRY(Daz_DatagramSink, "DatagramSink", Daz_DatagramSink::TypeGuid(), Daz_DatagramSink::TypeGuid())
