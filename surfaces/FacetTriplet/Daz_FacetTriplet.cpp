/*
 * Measures one point of a linked surface, its centre of area or its centre of mass, and serves it
 * as a vector. GetVector does the work at most once per pass, and only if the surface's time stamp
 * differs from the one remembered at the last measurement. Changing the selection clears that
 * remembered stamp. The selection is saved in a block of its own after the base channel's data,
 * and loading reads the two in the same order.
 */
#include "Daz_FacetTriplet.h"

#include "Daz_Facets.h"
#include "SurfaceLinks.h"

Daz_FacetTriplet::Daz_FacetTriplet() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Surface", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
}

D3DXVECTOR3 Daz_FacetTriplet::GetVector() {
  if (!CheckRenderCount()) return _vector;
  auto* facets = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  GtsSurface* surface = facets ? facets->GetSurface() : nullptr;
  if (!surface) {
    _vector = D3DXVECTOR3(0, 0, 0);
    // Forgetting the stamp makes a surface that is linked again later count as changed, even if it
    // is the one measured before.
    _surfaceStamp = 0;
    SetTimeStamp();
    return _vector;
  }
  if (facets->GetTimeStamp() == _surfaceStamp) return _vector;
  _surfaceStamp = facets->GetTimeStamp();
  GtsVector centre = {0, 0, 0};
  if (_selection == SurfaceCenterOfArea)
    gts_surface_center_of_area(surface, centre);
  else if (_selection == SurfaceCenterOfMass)
    gts_surface_center_of_mass(surface, centre);
  else
    return _vector;  // a selection loaded from elsewhere keeps the stored vector
  _vector = D3DXVECTOR3(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
  return _vector;
}

void Daz_FacetTriplet::SetVector(D3DXVECTOR3) { SurfaceMessage("Cannot set vector."); }

void Daz_FacetTriplet::SetSurfaceVector(SurfaceVector selection) {
  if (selection == _selection) return;
  _selection = selection;
  // Without this, GetVector would find the surface's stamp unchanged and keep the centre of the
  // former selection.
  _surfaceStamp = 0;
  SetTimeStamp();
  GetVector();
}

SurfaceVector Daz_FacetTriplet::GetSurfaceVector() { return _selection; }

bool Daz_FacetTriplet::SaveChannel(R3oFileSaver& saver) {
  return Daz_VectorChannel::SaveChannel(saver) && SaveInt32Block(saver, "SVEC", _selection);
}

bool Daz_FacetTriplet::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_VectorChannel::LoadChannel(loader, group)) return false;
  int32_t selection = 0;
  // A missing or wrongly sized block does not fail the load: the selection stays as it was, which
  // is the centre of area in a fresh channel.
  if (LoadInt32Block(loader, "SVEC", selection)) _selection = static_cast<SurfaceVector>(selection);
  return true;
}

void Daz_FacetTriplet::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_Facets::TypeGuid(), list); }

CHANNEL_PLUGIN_ENTRY(Daz_FacetTriplet, "Tessel Surface Vector", Daz_FacetTriplet::TypeGuid(), HostTypes::ValueVector)
