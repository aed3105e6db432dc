/*
 * Computes a boolean combination of two linked surfaces when asked for it, and keeps the result in
 * the base class. GetSurface works at most once a pass and calls the service only if an input's
 * stamp moved or SetOperation chose another operation; otherwise the held surface is returned. The
 * operation is saved as a number and checked against the table just before use.
 */
#include "Daz_FacetCsg.h"

#include "SurfaceLinks.h"

namespace {

// The region classes for the faces of the first and of the second surface, by operation.
const GtsBooleanOperation kClasses[4][2] = {
    {GTS_1_OUT_2, GTS_2_OUT_1},  // union
    {GTS_1_OUT_2, GTS_2_IN_1},   // first minus second
    {GTS_1_IN_2, GTS_2_OUT_1},   // second minus first
    {GTS_1_IN_2, GTS_2_IN_1},    // intersection
};

}  // namespace

Daz_FacetCsg::Daz_FacetCsg() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "First surface", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
  SetChildCreateType(SurfaceLink(1, "Second surface", "Tessel Surface", Daz_Facets::TypeGuid()), 1);
}

GtsSurface* Daz_FacetCsg::GetSurface() {
  if (!CheckRenderCount()) return _surface;
  auto* first = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  auto* second = LinkedAs<Daz_Facets>(this, 1, Daz_Facets::TypeGuid());
  // Both surfaces are fetched before the stamps are compared, since an input may compute its
  // surface, and so move its stamp, inside GetSurface.
  GtsSurface* a = first ? first->GetSurface() : nullptr;
  GtsSurface* b = second ? second->GetSurface() : nullptr;
  if (!a || !b || first == second) {
    // Zeroed stamps make the result be computed again once both inputs are back.
    _firstStamp = _secondStamp = 0;
    // The base class is called by name because this class's own SetSurface only refuses.
    Daz_Facets::SetSurface(nullptr);
    return _surface;
  }
  if (first->GetTimeStamp() == _firstStamp && second->GetTimeStamp() == _secondStamp && !_changed) return _surface;
  _firstStamp = first->GetTimeStamp();
  _secondStamp = second->GetTimeStamp();
  _changed = false;
  Daz_GTS* service = Service();
  // A loaded operation outside the table gives no surface.
  const bool known = _operation >= BooleanUnion && _operation <= BooleanIntersection;
  Daz_Facets::SetSurface(service && known
                             ? service->ApplyBooleanOperation(a, b, kClasses[_operation][0], kClasses[_operation][1])
                             : nullptr);
  return _surface;
}

void Daz_FacetCsg::SetSurface(GtsSurface*) { SurfaceMessage("Can't set surface."); }

BooleanOperation Daz_FacetCsg::GetOperation() { return _operation; }

void Daz_FacetCsg::SetOperation(BooleanOperation operation) {
  if (operation == _operation) return;
  _operation = operation;
  _changed = true;
}

bool Daz_FacetCsg::SaveChannel(R3oFileSaver& saver) {
  return Daz_Facets::SaveChannel(saver) && SaveInt32Block(saver, "BLOP", _operation);
}

bool Daz_FacetCsg::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_Facets::LoadChannel(loader, group)) return false;
  int32_t operation = 0;
  // Without the block the operation stays as it was; a number outside the enum is kept as loaded.
  if (LoadInt32Block(loader, "BLOP", operation)) _operation = static_cast<BooleanOperation>(operation);
  return true;
}

void Daz_FacetCsg::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

CHANNEL_PLUGIN_ENTRY(Daz_FacetCsg, "Tessel Boolean Operation", Daz_FacetCsg::TypeGuid(), Daz_Facets::TypeGuid())
