// "SpriteCloneOrder": fills, resizes and empties the buffers of a linked billboard channel,
// one command per call with the values of the command's links.
#pragma once
#include "CommandChannel/CommandChannelInterface.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_SpriteCloneOrder : public CommandChannelInterface<Daz_SpriteCloneOrder> {
 public:
  static const GUID& TypeGuid();
  Daz_SpriteCloneOrder();
  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

  // Components in 0..1 times 255, truncated, shifted in whole: a component outside 0..1
  // spills into its neighbours' bytes.
  static uint32_t PackColour(const D3DXVECTOR3& rgb, float alpha);

 private:
  ChildCreation _record;
};
