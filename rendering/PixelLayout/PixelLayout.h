// "PixelLayout": the choice of a texture pixel format, made by picking a command, as a number
// other channels read as a value. No links; calling it does nothing.
#pragma once
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class PLUGIN_EXPORT PixelLayout : public CommandChannelInterface<PixelLayout> {
 public:
  // 3704A1FC-EFE6-4833-990C-AF602A96048B
  static GUID TypeGuid() { return {0x3704A1FC, 0xEFE6, 0x4833, {0x99, 0x0C, 0xAF, 0x60, 0x2A, 0x96, 0x04, 0x8B}}; }

  PixelLayout();
  void CallChannel() override {}
  void DoDependencyInit(R3o_List*) override {}
  void CCI_CreateChildLinks() override;
};
