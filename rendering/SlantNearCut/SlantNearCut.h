// A projection matrix whose near clipping plane is an arbitrary plane given in world space.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT SlantNearCut : public Daz_MatrixChannel {
 public:
  // B2607E14-A261-4B42-A4D5-43B8372BEE33; base the host's matrix type.
  static GUID TypeGuid() { return {0xB2607E14, 0xA261, 0x4B42, {0xA4, 0xD5, 0x43, 0xB8, 0x37, 0x2B, 0xEE, 0x33}}; }

  SlantNearCut();
  ~SlantNearCut() override;

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  D3DXMATRIX GetMatrix() override;

 private:
  static int sgn(float value);
};
