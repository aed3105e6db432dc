// One peer address of the reliable-UDP library. It can show the address on two detail links
// (a text and a value) and be pinned to the unassigned address. The switches are saved, the
// address is not.
#pragma once
#include "PluginExport.h"
#include "RakNetTypes.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_ParticipantTag : public R3o_Channel {
 public:
  // 989F93E0-EDA1-47BB-9134-4DF808ADE8F1
  static GUID TypeGuid() { return {0x989F93E0, 0xEDA1, 0x47BB, {0x91, 0x34, 0x4D, 0xF8, 0x08, 0xAD, 0xE8, 0xF1}}; }

  Daz_ParticipantTag();

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

  PlayerID GetPlayerID() const { return _playerId; }
  // Stores nothing while pinned to the unassigned address.
  void SetPlayerID(PlayerID id);
  int HasDetailsOn() const { return _detailsOn; }
  void SetDetailsOn(int on);
  int IsUnassignedPlayerID() const { return _unassigned; }
  void SetUnassigned(int on);

 protected:
  void CreateChildLinks();
  void SetDetails();

 private:
  PlayerID _playerId = UNASSIGNED_PLAYER_ID;
  int _detailsOn = 0;
  int _unassigned = 0;
};
