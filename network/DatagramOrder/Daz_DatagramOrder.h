// The packet command: writes a list of linked channels into a linked packet, reads such a
// list back, empties the packet or reports its size. Result: 0 done, 1 write to a read-only
// packet, 105 no packet linked.
#pragma once
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class Daz_DatagramOrder;
CHANNEL_CLASS_NAME(Daz_DatagramOrder);

class PLUGIN_EXPORT Daz_DatagramOrder : public CommandChannelInterface<Daz_DatagramOrder>,
                                        public ChannelExtension<Daz_DatagramOrder> {
 public:
  // 5EEF3143-2008-434A-A290-B26675AF0645
  static GUID TypeGuid() { return {0x5EEF3143, 0x2008, 0x434A, {0xA2, 0x90, 0xB2, 0x66, 0x75, 0xAF, 0x06, 0x45}}; }
  enum { kPacket = 0, kData = 1, kBytesUsed = 1 };

  Daz_DatagramOrder();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

 private:
  // Writes (or reads) each child of the data list by its kind, up to the first empty position.
  template <class Step>
  void WalkData(Step step);

  ChildCreation _record;
};
