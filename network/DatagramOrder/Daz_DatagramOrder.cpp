/*
 * Carries data between a packet and the channels linked as children, or empties the packet or
 * reports its size, depending on the current mode. CCI_CreateChildLinks sets up the links a mode
 * needs, and CallChannel counts on that layout: it takes the packet from its link and hands the
 * data children, in link order, to the packet's own Write or Read. Sender and receiver therefore
 * need children of the same kinds in the same order.
 */
#include "Daz_DatagramOrder.h"

#include "Daz_Datagram.h"
#include "Daz_ParticipantTag.h"
#include "Daz_WireClock.h"
#include "Shared.Zurad.h"

Daz_DatagramOrder::Daz_DatagramOrder() {
  CE_SetSelf(this);
  SetChannelName("DatagramOrder");
  CCI_SetPrefix("DGO_");
  CCI_AddMode("Undefined", "Undefined");
  CCI_AddMode("Write", "write data into the packet");
  CCI_AddMode("Read", "read data from the packet");
  CCI_AddMode("Reset", "reset packet content");
  CCI_AddMode("GetBytesUsed", "get bytes used");
}

void Daz_DatagramOrder::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_Datagram::TypeGuid(), list);
  AddChannelGuidDepend(TypeGuid(), list);
}

void Daz_DatagramOrder::CCI_CreateChildLinks() {
  SetChildCreationCount(0);
  const bool write = IsCurrMode("Write"), read = IsCurrMode("Read");
  // The "Undefined" mode ends here with no links at all.
  if (!write && !read && !IsCurrMode("Reset") && !IsCurrMode("GetBytesUsed")) return;
  unsigned index = 0;
  InitChildCreation(&_record);
  _record.argument = write ? 0 : 1;
  CCI_CreateChildLink(Daz_Datagram::TypeGuid(), "Datagram", index, &_record, "packet", 1, 0, 0);
  if (write || read) {
    InitChildCreation(&_record);
    CCI_CreateChildLink(HostTypes::AnyType, "supported types", index, &_record, "data", 1, 0, 1);
  } else if (IsCurrMode("GetBytesUsed")) {
    InitChildCreation(&_record);
    _record.argument = 0;
    CCI_CreateValueChildLink(index, &_record, "bytes used", 1, 0, 0);
  }
}

template <class Step>
void Daz_DatagramOrder::WalkData(Step step) {
  // The first empty position ends the walk, so children behind a gap would not be reached. Each
  // cast hands step a concrete channel type, which lets the generic lambdas below pick the
  // matching overload; a child of some other kind is passed over.
  for (int p = 0;; ++p) {
    R3o_Channel* child = GetChildFromLinkPosition(kData, p);
    if (!child) return;
    if (auto* v = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value))
      step(v);
    else if (auto* t = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text))
      step(t);
    else if (auto* vec = LinkedChannelAs<Daz_VectorChannel>(child, HostTypes::ValueVector))
      step(vec);
    else if (ChannelBaseGuidMatch(child, Daz_ParticipantTag::TypeGuid()))
      continue;  // addresses never travel in a packet
    else if (auto* m = LinkedChannelAs<Daz_MatrixChannel>(child, HostTypes::Matrix))
      step(m);
    else if (auto* clock = LinkedChannelAs<Daz_WireClock>(child, Daz_WireClock::TypeGuid()))
      step(clock);
  }
}

// Returns 105 without a packet, 1 for writing to a read-only one and 0 otherwise.
void Daz_DatagramOrder::CallChannel() {
  auto* packet = LinkedChannelAs<Daz_Datagram>(GetChild(kPacket), Daz_Datagram::TypeGuid());
  if (!packet) {
    CCI_SetReturnValue(105);
    return;
  }
  int result = 0;
  if (IsCurrMode("GetBytesUsed")) {
    if (VerifyLink(kBytesUsed, HostTypes::Value)) CE_SetValue(packet->BitStream().GetNumberOfBytesUsed(), kBytesUsed);
  } else if (IsCurrMode("Reset")) {
    packet->Reset();
  } else if (IsCurrMode("Write")) {
    // Asked once before the walk, because the results of the single writes are not kept.
    if (packet->IsReadOnly())
      result = 1;
    else
      WalkData([packet](auto* child) { packet->Write(child); });
  } else if (IsCurrMode("Read")) {
    WalkData([packet](auto* child) { packet->Read(child); });
  }
  CCI_SetReturnValue(result);
}

CHANNEL_PLUGIN_ENTRY(Daz_DatagramOrder, "DatagramOrder", Daz_DatagramOrder::TypeGuid(), HostTypes::Value)
