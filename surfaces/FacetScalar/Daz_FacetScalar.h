// The surface value: a count, the area or the volume of a linked surface, measured on the
// first call of a pass when the surface changed. It refuses to be set.
#pragma once
#include <cstdint>

#include "PluginExport.h"
#include "VaraRavu.h"

enum SurfaceValue : int32_t {
  SurfacePresent = 0,
  SurfaceFaces = 1,
  SurfaceEdges = 2,
  SurfaceVertices = 3,
  SurfaceArea = 4,
  SurfaceVolume = 5,
};

class PLUGIN_EXPORT Daz_FacetScalar : public Daz_FloatChannel {
 public:
  // 90366A28-F09A-4D3F-8BC1-FE3B61004192
  static GUID TypeGuid() { return {0x90366A28, 0xF09A, 0x4D3F, {0x8B, 0xC1, 0xFE, 0x3B, 0x61, 0x00, 0x41, 0x92}}; }

  Daz_FacetScalar();

  float GetFloat() override;
  void SetFloat(float value) override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  SurfaceValue GetSurfaceValue();
  // A new selection is measured at once, unless this pass has read the channel already.
  void SetSurfaceValue(SurfaceValue value);

 private:
  SurfaceValue _measure = SurfacePresent;
  DWORD _surfaceStamp = 0;
};
