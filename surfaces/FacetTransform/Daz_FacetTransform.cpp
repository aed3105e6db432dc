/*
 * Gives the bounding box of a linked surface as a matrix. The first read of a pass fetches the
 * surface over link 0 and has the service write the box into the stored matrix; later reads in
 * that pass return the stored value.
 */
#include "Daz_FacetTransform.h"

#include <cstring>

#include "Daz_Facets.h"
#include "SurfaceLinks.h"

Daz_FacetTransform::Daz_FacetTransform() : _service(Daz_GTS::Find(GetEngine())) {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Surface", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
}

D3DXMATRIX Daz_FacetTransform::GetMatrix() {
  if (CheckRenderCount()) {
    auto* facets = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
    GtsSurface* surface = facets ? facets->GetSurface() : nullptr;
    _service = Daz_GTS::Find(GetEngine());
    if (surface && _service) {
      _service->GetSurfaceBoundingBox(surface, &_matrix);
    } else {
      // Without a surface or a service, readers get sixteen zeros, not an identity matrix. The
      // base class's setter stores them, because the override here only reports a message.
      D3DXMATRIX zero;
      std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
      Daz_MatrixChannel::SetMatrix(zero);
    }
  }
  return _matrix;
}

void Daz_FacetTransform::SetMatrix(D3DXMATRIX) { SurfaceMessage("Cannot set matrix."); }

void Daz_FacetTransform::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_GTS::TypeGuid(), list);
  AddChannelGuidDepend(Daz_Facets::TypeGuid(), list);
}

CHANNEL_PLUGIN_ENTRY(Daz_FacetTransform, "Tessel Surface Matrix", Daz_FacetTransform::TypeGuid(), HostTypes::Matrix)
