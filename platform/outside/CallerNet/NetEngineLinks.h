// The engines' one link: the list of packet handlers, called in list order.
#pragma once
#include "Daz_DatagramSink.h"
#include "Shared.Zurad.h"

inline void DeclareHandlerLink(R3o_Channel* engine) {
  engine->SetChildCreationCount(0);
  engine->SetChildCreateType(LinkRecordFor("Packet handlers", "DatagramSink", Daz_DatagramSink::TypeGuid(), -1), 0);
}

// Each linked handler (the custom one too: its base type is the generic one).
template <class Call>
void ForEachHandler(R3o_Channel* engine, Call call) {
  for (int p = 0; p < engine->GetChildLinkPositionCount(0); ++p)
    if (auto* handler = LinkedChannelAs<Daz_DatagramSink>(engine->GetChildFromLinkPosition(0, p),
                                                          Daz_DatagramSink::TypeGuid()))
      call(handler);
}
