// The address of a peer's i-th connected system, as a system-address channel: recomputed at
// most once a frame, refusing to be set from outside.
#pragma once
#include "Daz_HostLocator.h"
#include "MultiModeChannel.h"

class Daz_PeerAddrProbe;
CHANNEL_CLASS_NAME(Daz_PeerAddrProbe);

class PLUGIN_EXPORT Daz_PeerAddrProbe : public MultiModeChannel<Daz_HostLocator, Daz_PeerAddrProbe> {
 public:
  // D9CFFF56-EE78-4276-8C8C-2E007B6D5EDB
  static GUID TypeGuid() { return {0xD9CFFF56, 0xEE78, 0x4276, {0x8C, 0x8C, 0x2E, 0x00, 0x7B, 0x6D, 0x5E, 0xDB}}; }
  enum { GetSystemAddressFromIndex = 0 };
  enum { kPeer = 0, kIndex = 1 };

  Daz_PeerAddrProbe();

  void InitializeModes() override;
  void DoDependencyInit(R3o_List* list) override;
  // Called by the host, it evaluates the address, so readers of the held one see this frame's.
  void CallChannel() override { GetSystemAddress(); }
  const SystemAddress* GetSystemAddress() override;
  // Refused: the address comes from the peer.
  void SetSystemAddress(const SystemAddress* address) override;
};
