/*
 * Looks up one connected system of a linked peer by index and keeps its address in the base class,
 * which serves as the cache for the rest of the frame. A missing peer or index clears it.
 */
#include "Daz_PeerAddrProbe.h"

#include "Daz_NetNode.h"
#include "Defines/FloatToInt.h"

Daz_PeerAddrProbe::Daz_PeerAddrProbe() {
  SetChannelName("PeerAddrProbe");
  SetModeDescription("SystemAddress:");
  SetNamePrefix("RakPeer_");
  SetCurrentMode(GetSystemAddressFromIndex);
}

void Daz_PeerAddrProbe::InitializeModes() {
  // The links are made in the order of kPeer and kIndex, by which GetSystemAddress reads them.
  InitMode(GetSystemAddressFromIndex);
  CreateLink(Daz_NetNode::TypeGuid(), "NetNode", "Peer", 1, false);
  CreateValueLink("Index", 1, false);
  AddMode(GetSystemAddressFromIndex, "GetSystemAddressFromIndex", "Get System Address from Index");
}

void Daz_PeerAddrProbe::DoDependencyInit(R3o_List* list) {
  AddDLLDepend("RakNet3DLL.dll", list);
  AddChannelGuidDepend(Daz_NetNode::TypeGuid(), list);
}

const SystemAddress* Daz_PeerAddrProbe::GetSystemAddress() {
  if (CheckRenderCount()) {
    auto* peer = LinkedChannelAs<Daz_NetNode>(GetChild(kPeer), Daz_NetNode::TypeGuid());
    auto* index = LinkedChannelAs<Daz_FloatChannel>(GetChild(kIndex), HostTypes::Value);
    if (!peer || GetCurrentMode() != GetSystemAddressFromIndex || !index) {
      Daz_HostLocator::SetSystemAddress(nullptr);
    } else {
      boost::shared_ptr<SystemAddress> found =
          peer->GetSystemAddressFromIndex(CoreFramework::FloatToInt(index->GetFloat()));
      // The base's setter is named outright because this class's own override only reports a
      // refusal. An index that yields nothing stores null, so an old address does not linger.
      Daz_HostLocator::SetSystemAddress(found.get());
      found.reset();
    }
  }
  return Daz_HostLocator::GetSystemAddress();
}

void Daz_PeerAddrProbe::SetSystemAddress(const SystemAddress*) {
  ShowDebugMessage("PeerAddrProbe->SetSystemAddress: No can do, bub.", 1);
}

CHANNEL_PLUGIN_ENTRY(Daz_PeerAddrProbe, "PeerAddrProbe", Daz_PeerAddrProbe::TypeGuid(), Daz_HostLocator::TypeGuid())
