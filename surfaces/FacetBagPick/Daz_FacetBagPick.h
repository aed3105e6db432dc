// The collection pick: a surface channel that lends the surface at an index of a linked
// collection. The lent surface stays the collection's: the pick never destroys it.
#pragma once
#include "Daz_Facets.h"

class Daz_FacetBagPick : public Daz_Facets {
 public:
  // EAE0216C-0658-440A-A461-6E89B9CE7EBF
  static GUID TypeGuid() { return {0xEAE0216C, 0x0658, 0x440A, {0xA4, 0x61, 0x6E, 0x89, 0xB9, 0xCE, 0x7E, 0xBF}}; }

  Daz_FacetBagPick();
  ~Daz_FacetBagPick() override;
  Daz_FacetBagPick(const Daz_FacetBagPick&) = delete;
  Daz_FacetBagPick& operator=(const Daz_FacetBagPick&) = delete;

  void DoDependencyInit(R3o_List* list) override;
  // Read anew on the first call of a pass, and later in the pass when the collection changed.
  GtsSurface* GetSurface() override;
  // Refused: the surface comes from the collection.
  void SetSurface(GtsSurface* surface) override;

 private:
  void Pick();

  DWORD _collectionStamp = 0;  // as last seen changing
  int _index = 0;
  DWORD _readStamp = 0;        // the collection's stamp when the pick last read it
  bool _read = false;
};
