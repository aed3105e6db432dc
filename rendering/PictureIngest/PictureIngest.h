// "PictureIngest": makes a linked texture channel load its texture from the picture file a
// linked text names; a relative name stands beside the scene file.
#pragma once
#include <string>

#include "PluginExport.h"
#include "R3o_Channel.h"

class PLUGIN_EXPORT PictureIngest : public R3o_Channel {
 public:
  enum Link { TextureLink = 0, FileLink = 1 };
  // AF4FAFF5-10BE-4DCD-AEC9-33B1E9A14253, its own base.
  static GUID TypeGuid() { return {0xAF4FAFF5, 0x10BE, 0x4DCD, {0xAE, 0xC9, 0x33, 0xB1, 0xE9, 0xA1, 0x42, 0x53}}; }
  static constexpr size_t kMaxPath = 255;

  PictureIngest();
  ~PictureIngest() override = default;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List*) override {}

  // The path a name loads from, given the group's file (null: none); empty when too long.
  static std::string ResolvePath(const char* name, const char* groupFile);
};
