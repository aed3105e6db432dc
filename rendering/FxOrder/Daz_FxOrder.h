// "FxOrder": creates the effect of a linked effect holder from a file and sets the effect's
// technique and parameters by name. Result: a creation gives the holder's code (0, 1, 3, 100);
// otherwise 1 the holder has no effect, 105 a link is missing or unreadable, and a setting
// that is made leaves the value as it was.
#pragma once
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "Daz_FxStore.h"
#include "PluginExport.h"

class Daz_FxOrder;
CHANNEL_CLASS_NAME(Daz_FxOrder);

class PLUGIN_EXPORT Daz_FxOrder : public CommandChannelInterface<Daz_FxOrder>, public ChannelExtension<Daz_FxOrder> {
 public:
  // 5DF695C5-BF43-403A-AFD2-874CFF9DF27F
  static GUID TypeGuid() { return {0x5DF695C5, 0xBF43, 0x403A, {0xAF, 0xD2, 0x87, 0x4C, 0xFF, 0x9D, 0xF2, 0x7F}}; }
  enum Link { StoreLink = 0, NameLink = 1, ValueLink = 2, WLink = 3 };

  Daz_FxOrder();

  void CallChannel() override;
  void DoDependencyInit(R3o_List*) override {}
  void CCI_CreateChildLinks() override;

 private:
  // Sets the parameter the mode names; false (the value set to 105) when a link is unreadable.
  bool SetParameter(ID3DXEffect* effect);

  ChildCreation _record;
};
