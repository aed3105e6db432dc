// The radial shard generator: a sphere around the centre, cut into one pyramid shard per
// face, each reaching from its face to just off the centre.
#pragma once
#include "Daz_Kestrel_Generator.h"

class Daz_Kestrel_Radial : public Daz_Kestrel_Generator {
 public:
  // D7860EE1-4786-44B6-8B3B-43DC207038F1
  static GUID TypeGuid() { return {0xD7860EE1, 0x4786, 0x44B6, {0x8B, 0x3B, 0x43, 0xDC, 0x20, 0x70, 0x38, 0xF1}}; }
  // Each level has four times the faces of the one below: 7 gives 81,920 shards.
  static constexpr int kMaxLevel = 7;

  Daz_Kestrel_Radial();

  void DoDependencyInit(R3o_List* list) override;
  // Null, creating nothing, without a collection or with a level above kMaxLevel.
  GtsSurface* GenerateSurfaces(D3DXVECTOR3 centre, D3DXVECTOR3 second, float base, float random,
                               Daz_FacetBag* out) override;

 private:
  // The level from link 0: 1 unlinked, below 1 or not a number; otherwise truncated; 0 when
  // refused.
  int Level();
};
