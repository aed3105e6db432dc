// The surface matrix: the service's description of a linked surface's bounding box,
// recomputed on every pass. It refuses to be set.
#pragma once
#include "Daz_GTS.h"
#include "VaraRavu.h"

class Daz_FacetTransform : public Daz_MatrixChannel {
 public:
  // 3E03D4FC-B010-47F9-B92F-BA679336F47D
  static GUID TypeGuid() { return {0x3E03D4FC, 0xB010, 0x47F9, {0xB9, 0x2F, 0xBA, 0x67, 0x93, 0x36, 0xF4, 0x7D}}; }

  Daz_FacetTransform();

  D3DXMATRIX GetMatrix() override;
  void SetMatrix(D3DXMATRIX m) override;
  void DoDependencyInit(R3o_List* list) override;

 private:
  Daz_GTS* _service;
};
