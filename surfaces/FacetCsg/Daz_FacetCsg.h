// A surface channel whose surface is a boolean combination of two linked surfaces, computed
// again when an input or the operation changed.
#pragma once
#include <cstdint>

#include "Daz_Facets.h"

enum BooleanOperation : int32_t {
  BooleanUnion = 0,
  BooleanFirstMinusSecond = 1,
  BooleanSecondMinusFirst = 2,
  BooleanIntersection = 3,
};

class PLUGIN_EXPORT Daz_FacetCsg : public Daz_Facets {
 public:
  // BA164A40-CF45-4A9E-A225-5D055FD34B1F
  static GUID TypeGuid() { return {0xBA164A40, 0xCF45, 0x4A9E, {0xA2, 0x25, 0x5D, 0x05, 0x5F, 0xD3, 0x4B, 0x1F}}; }

  Daz_FacetCsg();
  Daz_FacetCsg(const Daz_FacetCsg&) = delete;
  Daz_FacetCsg& operator=(const Daz_FacetCsg&) = delete;

  GtsSurface* GetSurface() override;
  // Refused: the surface comes from the inputs.
  void SetSurface(GtsSurface* surface) override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  virtual BooleanOperation GetOperation();
  virtual void SetOperation(BooleanOperation operation);

 private:
  BooleanOperation _operation = BooleanUnion;
  DWORD _firstStamp = 0;
  DWORD _secondStamp = 0;
  bool _changed = false;
};
