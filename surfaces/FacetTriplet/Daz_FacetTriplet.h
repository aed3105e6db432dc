// The surface vector: the centre of area or of mass of a linked surface, measured on the
// first call of a pass when the surface changed. It refuses to be set.
#pragma once
#include <cstdint>

#include "PluginExport.h"
#include "VaraRavu.h"

enum SurfaceVector : int32_t {
  SurfaceCenterOfArea = 0,
  SurfaceCenterOfMass = 1,
};

class PLUGIN_EXPORT Daz_FacetTriplet : public Daz_VectorChannel {
 public:
  // B277C353-8FBC-45D9-A866-35A5468208CE
  static GUID TypeGuid() { return {0xB277C353, 0x8FBC, 0x45D9, {0xA8, 0x66, 0x35, 0xA5, 0x46, 0x82, 0x08, 0xCE}}; }

  Daz_FacetTriplet();

  D3DXVECTOR3 GetVector() override;
  void SetVector(D3DXVECTOR3 v) override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  virtual void SetSurfaceVector(SurfaceVector selection);
  virtual SurfaceVector GetSurfaceVector();

 private:
  SurfaceVector _selection = SurfaceCenterOfArea;
  DWORD _surfaceStamp = 0;
};
