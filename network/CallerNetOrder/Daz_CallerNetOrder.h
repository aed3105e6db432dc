// The client command: one operation of the reliable-UDP client of the scene's client engine
// per mode, inputs and outputs on links.
#pragma once
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class Daz_CallerNetOrder;
CHANNEL_CLASS_NAME(Daz_CallerNetOrder);
class RakClient;

class PLUGIN_EXPORT Daz_CallerNetOrder : public CommandChannelInterface<Daz_CallerNetOrder>,
                                         public ChannelExtension<Daz_CallerNetOrder> {
 public:
  // C004DC28-014C-435C-A085-5D44892DE873
  static GUID TypeGuid() { return {0xC004DC28, 0x014C, 0x435C, {0xA0, 0x85, 0x5D, 0x44, 0x89, 0x2D, 0xE8, 0x73}}; }

  Daz_CallerNetOrder();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

 private:
  void RunConnect(RakClient* client);
  void RunSend(RakClient* client);
  void RunSetStaticData(RakClient* client, bool server);
  void RunGetStaticData(RakClient* client, bool server);
  void RunPing(RakClient* client);
  void Fail(float result, const char* message);

  ChildCreation _record;
};
