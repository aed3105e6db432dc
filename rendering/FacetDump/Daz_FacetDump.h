// Writes the triangle list of a linked object-data channel to a text .x file each time it is
// called.
#pragma once
#include "PluginExport.h"
#include "R3o_Channel.h"

class PLUGIN_EXPORT Daz_FacetDump : public R3o_Channel {
 public:
  enum Link { ObjectDataLink = 0, PathLink = 1 };
  // 8F8CF97A-7517-4FDC-8302-D13CE41421FF, its own base.
  static GUID TypeGuid() { return {0x8F8CF97A, 0x7517, 0x4FDC, {0x83, 0x02, 0xD1, 0x3C, 0xE4, 0x14, 0x21, 0xFF}}; }

  Daz_FacetDump();
  ~Daz_FacetDump() override = default;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
};
