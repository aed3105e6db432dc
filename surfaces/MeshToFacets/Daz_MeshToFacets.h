// A surface channel whose surface is the triangle list of a linked object-data channel, each
// position transformed by a matrix; converted again when the object data or the matrix changed.
#pragma once
#include "Daz_Facets.h"

class PLUGIN_EXPORT Daz_MeshToFacets : public Daz_Facets {
 public:
  // 8407FEFA-2B71-48B2-A0C1-289A48395887
  static GUID TypeGuid() { return {0x8407FEFA, 0x2B71, 0x48B2, {0xA0, 0xC1, 0x28, 0x9A, 0x48, 0x39, 0x58, 0x87}}; }

  Daz_MeshToFacets();
  Daz_MeshToFacets(const Daz_MeshToFacets&) = delete;
  Daz_MeshToFacets& operator=(const Daz_MeshToFacets&) = delete;

  GtsSurface* GetSurface() override;
  // Refused: the surface comes from the object data.
  void SetSurface(GtsSurface* surface) override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  virtual D3DXMATRIX GetTransformation();
  // Also sets the linked matrix channel; the next pass converts again.
  virtual void SetTransformation(D3DXMATRIX matrix);

 private:
  DWORD _convertedStamp = 0;
  D3DXMATRIX _matrix;
};
