/*
 * Converts a linked surface into a linked object-data channel once per pass at most. The
 * conversion is skipped while the surface's stamp, the target's stamp and the smoothing choice all
 * match those remembered from the last one.
 */
#include "Daz_FacetsToMesh.h"

#include "Daz_Facets.h"
#include "SurfaceLinks.h"

Daz_FacetsToMesh::Daz_FacetsToMesh() : _service(Daz_GTS::Find(GetEngine())) {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Surface to convert", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
  SetChildCreateType(SurfaceLink(1, "Normal smoothing", "Value", HostTypes::Value), 1);
  SetChildCreateType(SurfaceLink(2, "Converted 3D ObjectData (out)", "3D ObjectData", HostTypes::ObjectData, true), 2);
}

void Daz_FacetsToMesh::CallChannel() {
  if (!CheckRenderCount()) return;
  auto* target = LinkedAs<Daz_DX8_ObjectDataChannel>(this, 2, HostTypes::ObjectData);
  if (!target) {
    // A target linked later then counts as changed and is filled, even if the surface stayed the
    // same.
    _targetStamp = 0;
    return;
  }
  auto* source = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  GtsSurface* surface = source ? source->GetSurface() : nullptr;
  _service = Daz_GTS::Find(GetEngine());
  if (!surface || !_service) {
    // With nothing to convert, the target is emptied, and the cleared stamp makes the same surface
    // convert again when it returns.
    _surfaceStamp = 0;
    target->Release();
    return;
  }
  bool smooth = true;
  // With no value linked, smoothing stays on; zero or less gives flat normals.
  if (auto* smoothing = LinkedAs<Daz_FloatChannel>(this, 1, HostTypes::Value))
    smooth = !(smoothing->GetFloat() <= 0.0f);  // not a number: on
  if (source->GetTimeStamp() == _surfaceStamp && target->GetTimeStamp() == _targetStamp && smooth == _smooth) return;
  _surfaceStamp = source->GetTimeStamp();
  _smooth = smooth;
  _service->ConvertFromFacets(surface, target, smooth);
  target->CreateVertexBuffer();
  // Read after the conversion and the buffer creation, so that a stamp change they make is not
  // taken for an outside change on the next pass.
  _targetStamp = target->GetTimeStamp();
}

void Daz_FacetsToMesh::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_Facets::TypeGuid(), list);
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(HostTypes::ObjectData, list);
}

CHANNEL_PLUGIN_ENTRY(Daz_FacetsToMesh, "Tessel Surface2ObjectData", Daz_FacetsToMesh::TypeGuid(),
                     Daz_FacetsToMesh::TypeGuid())
