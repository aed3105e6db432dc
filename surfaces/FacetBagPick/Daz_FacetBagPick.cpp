/*
 * Lends one surface of a linked collection, chosen by the value on link 1. GetSurface decides
 * whether to read the links again and returns the kept pointer; Pick does the reading and moves
 * the pick's own time stamp when it looks a surface up anew or has none to lend. The collection's
 * stamp ties the two together, since it shows that a kept pointer may be stale.
 */
#include "Daz_FacetBagPick.h"

#include "Daz_FacetBag.h"
#include "Defines/FloatToInt.h"
#include "SurfaceLinks.h"

Daz_FacetBagPick::Daz_FacetBagPick() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Collection", "Tessel Collection", Daz_FacetBag::TypeGuid()), 0);
  SetChildCreateType(SurfaceLink(1, "Index", "Value", HostTypes::Value), 1);
}

// The lent surface is the collection's.
Daz_FacetBagPick::~Daz_FacetBagPick() { _surface = nullptr; }

void Daz_FacetBagPick::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_FacetBag::TypeGuid(), list);
  AddChannelGuidDepend(HostTypes::Value, list);
}

GtsSurface* Daz_FacetBagPick::GetSurface() {
  if (CheckRenderCount()) {
    Pick();
  } else {
    auto* collection = LinkedAs<Daz_FacetBag>(this, 0, Daz_FacetBag::TypeGuid());
    if (collection && (!_read || collection->GetTimeStamp() != _readStamp)) Pick();
  }
  return _surface;
}

void Daz_FacetBagPick::Pick() {
  auto* collection = LinkedAs<Daz_FacetBag>(this, 0, Daz_FacetBag::TypeGuid());
  // While this is false no stamp has been taken, so a collection linked later in the pass is read
  // whatever its stamp.
  _read = collection != nullptr;
  if (collection) _readStamp = collection->GetTimeStamp();
  if (!collection || collection->GetSize() == 0) {
    _surface = nullptr;
    SetTimeStamp();
    return;
  }
  bool changed = false;
  if (collection->GetTimeStamp() != _collectionStamp) {
    _collectionStamp = collection->GetTimeStamp();
    SetTimeStamp();
    changed = true;
  }
  auto* index = LinkedAs<Daz_FloatChannel>(this, 1, HostTypes::Value);
  if (!index) {
    _surface = nullptr;
    SetTimeStamp();
    return;
  }
  const float value = index->GetFloat();
  const int position = CoreFramework::FloatToInt(value);
  // A changed collection forces a new lookup even at the same index, because the old surface may
  // be destroyed. A null one is looked up again too, so linking the index anew lends again.
  if (position != _index || changed || !_surface) {
    // The float decides, not the truncated index: -0.5 lends nothing.
    _surface = value >= 0.0f ? collection->GetSurface(static_cast<unsigned>(position)) : nullptr;
    _index = position;
    SetTimeStamp();
  }
}

void Daz_FacetBagPick::SetSurface(GtsSurface*) { SurfaceMessage("Can't set surface."); }

CHANNEL_PLUGIN_ENTRY(Daz_FacetBagPick, "Tessel Collection GetSurface", Daz_FacetBagPick::TypeGuid(),
                     Daz_Facets::TypeGuid())
