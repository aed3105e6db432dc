/*
 * Replaces the target's surface with a fresh copy of the source's on each new pass, without
 * comparing stamps first. With no source surface or no service the target is set to null, which
 * empties it.
 */
#include "Daz_FacetClone.h"

#include "Daz_Facets.h"
#include "SurfaceLinks.h"

Daz_FacetClone::Daz_FacetClone() : _service(Daz_GTS::Find(GetEngine())) {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Source", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
  SetChildCreateType(SurfaceLink(1, "Target (out)", "Tessel Surface", Daz_Facets::TypeGuid(), true), 1);
}

void Daz_FacetClone::CallChannel() {
  if (!CheckRenderCount()) return;
  auto* source = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  auto* target = LinkedAs<Daz_Facets>(this, 1, Daz_Facets::TypeGuid());
  if (!source || !target) return;
  _service = Daz_GTS::Find(GetEngine());
  GtsSurface* surface = source->GetSurface();
  GtsSurface* copy = surface && _service ? _service->CopySurface(surface) : nullptr;
  // Has to be read before SetSurface, because only a moved stamp tells that the target took the
  // copy over.
  const DWORD stamp = target->GetTimeStamp();
  target->SetSurface(copy);
  // A target that refused the copy (its stamp did not move) does not own it.
  if (copy && target->GetTimeStamp() == stamp) _service->DestroySurface(copy);
}

void Daz_FacetClone::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_GTS::TypeGuid(), list);
  AddChannelGuidDepend(Daz_Facets::TypeGuid(), list);
}

CHANNEL_PLUGIN_ENTRY(Daz_FacetClone, "Tessel Surface Copy", Daz_FacetClone::TypeGuid(), Daz_FacetClone::TypeGuid())
