/*
 * Turns the linked Values children into one run of 32-bit floats, in link order.
 */
#include "Daz_WireBuffer.h"

#include "Shared.Zurad.h"

Daz_WireBuffer::Daz_WireBuffer() {
  SetChannelName("WireBuffer");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Values", "Value", HostTypes::Value, -1), 0);
}

void Daz_WireBuffer::CallChannel() {
  // Reset also rewinds the read offset, so readers start again at the first float.
  _stream.Reset();
  for (int p = 0; p < GetChildLinkPositionCount(0); ++p)
    if (auto* value = LinkedChannelAs<Daz_FloatChannel>(GetChildFromLinkPosition(0, p), HostTypes::Value))
      _stream.Write(value->GetFloat());
}

CHANNEL_PLUGIN_ENTRY(Daz_WireBuffer, "WireBuffer", Daz_WireBuffer::TypeGuid(), Daz_WireBuffer::TypeGuid())
