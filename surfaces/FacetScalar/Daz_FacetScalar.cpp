/*
 * Measures one figure of a linked surface and keeps it as a float. GetFloat does the work on the
 * first read of a pass, and only if the surface's stamp differs from the stored one; later reads
 * return the kept value. Storing 0 as the stamp is how the other paths ask for a new measurement.
 */
#include "Daz_FacetScalar.h"

#include "Daz_Facets.h"
#include "SurfaceLinks.h"

Daz_FacetScalar::Daz_FacetScalar() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Surface", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
}

float Daz_FacetScalar::GetFloat() {
  if (!CheckRenderCount()) return _value;
  auto* facets = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  GtsSurface* surface = facets ? facets->GetSurface() : nullptr;
  if (!surface) {
    _value = 0.0f;
    // Forgets the last surface, so the same one coming back is measured again instead of leaving
    // the 0.
    _surfaceStamp = 0;
    SetTimeStamp();
    return _value;
  }
  if (facets->GetTimeStamp() == _surfaceStamp) return _value;
  _surfaceStamp = facets->GetTimeStamp();
  switch (_measure) {
    case SurfacePresent: _value = 1.0f; break;
    case SurfaceFaces: _value = static_cast<float>(gts_surface_face_number(surface)); break;
    case SurfaceEdges: _value = static_cast<float>(gts_surface_edge_number(surface)); break;
    case SurfaceVertices: _value = static_cast<float>(gts_surface_vertex_number(surface)); break;
    case SurfaceArea: _value = static_cast<float>(gts_surface_area(surface)); break;
    case SurfaceVolume: _value = static_cast<float>(gts_surface_volume(surface)); break;
    default: break;  // a selection loaded from elsewhere keeps the stored value
  }
  return _value;
}

void Daz_FacetScalar::SetFloat(float) { SurfaceMessage("Cannot set value."); }

SurfaceValue Daz_FacetScalar::GetSurfaceValue() { return _measure; }

void Daz_FacetScalar::SetSurfaceValue(SurfaceValue value) {
  if (value == _measure) return;
  _measure = value;
  // The surface may be unchanged, so its stamp alone would not lead GetFloat to measure for the
  // new selection.
  _surfaceStamp = 0;
  SetTimeStamp();
  GetFloat();
}

bool Daz_FacetScalar::SaveChannel(R3oFileSaver& saver) {
  return Daz_FloatChannel::SaveChannel(saver) && SaveInt32Block(saver, "SFVL", _measure);
}

bool Daz_FacetScalar::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
  int32_t measure = 0;
  // Without the block the selection stays SurfacePresent on a new channel.
  if (LoadInt32Block(loader, "SFVL", measure)) _measure = static_cast<SurfaceValue>(measure);
  return true;
}

void Daz_FacetScalar::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_Facets::TypeGuid(), list); }

CHANNEL_PLUGIN_ENTRY(Daz_FacetScalar, "Tessel Surface Value", Daz_FacetScalar::TypeGuid(), HostTypes::Value)
