// The server command: one operation of a reliable-UDP server of the scene's server engine
// (addressed by its index) or of the engine's server set per mode; a few modes work on
// player ids alone.
#pragma once
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class Daz_HostNetOrder;
CHANNEL_CLASS_NAME(Daz_HostNetOrder);
class RakServerInterface;

class PLUGIN_EXPORT Daz_HostNetOrder : public CommandChannelInterface<Daz_HostNetOrder>,
                                       public ChannelExtension<Daz_HostNetOrder> {
 public:
  // 4909668F-7C83-43BB-8008-A26A3463CCD6
  static GUID TypeGuid() { return {0x4909668F, 0x7C83, 0x43BB, {0x80, 0x08, 0xA2, 0x6A, 0x34, 0x63, 0xCC, 0xD6}}; }

  Daz_HostNetOrder();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

 private:
  bool RunWithoutServer();
  void RunOnServer(RakServerInterface* server);
  void RunStart(RakServerInterface* server);
  void RunSend(RakServerInterface* server);
  void RunGetStaticData(RakServerInterface* server, bool ofServer);
  void RunOfflineResponse(RakServerInterface* server);

  ChildCreation _record;
};
