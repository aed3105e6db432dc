// The scene's command interface to the virtual-human library: hands out a core reference to
// the world entity of a virtual human's head, once per render pass.
#pragma once
#include "CoreRef.h"
#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_AvatarBridge;
CHANNEL_CLASS_NAME(Daz_AvatarBridge);

class PLUGIN_EXPORT Daz_AvatarBridge : public MultiModeChannel<Daz_FloatChannel, Daz_AvatarBridge> {
 public:
  enum Mode { GetHeadEntity = 0, GetOvisAgent = 1 };

  // 6E76163C-77F2-11DF-B8F8-C976DFD72085; its base is the value type.
  static GUID TypeGuid() { return {0x6E76163C, 0x77F2, 0x11DF, {0xB8, 0xF8, 0xC9, 0x76, 0xDF, 0xD7, 0x20, 0x85}}; }

  Daz_AvatarBridge();
  ~Daz_AvatarBridge() override;

  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
  void InitializeModes() override;
  void ModeIsSet() override {}

 private:
  float End(float result);
  float HandOutHead();
};
