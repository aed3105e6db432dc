/*
 * Keeps a list of surfaces and mirrors its length to the value channel on link 0. AddSurface and
 * Clear change the list, then move the time stamp, which tells readers to fetch their surface
 * pointers again, and publish the size at once. CallChannel publishes it again when the render
 * count check passes.
 */
#include "Daz_FacetBag.h"

#include "SurfaceLinks.h"

Daz_FacetBag::Daz_FacetBag() : _service(Daz_GTS::Find(GetEngine())) {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Size (out)", "Value", HostTypes::Value, true), 0);
}

// The host has emptied the links to channels deleted before this one.
Daz_FacetBag::~Daz_FacetBag() { Clear(); }

void Daz_FacetBag::CallChannel() {
  if (CheckRenderCount()) UpdateSize();
}

void Daz_FacetBag::DoDependencyInit(R3o_List* list) {
  for (const char* library : {"libglib-2.0-0.dll", "iconv.dll", "intl.dll", "gts-0.7.6.dll"})
    AddDLLDepend(library, list);
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(Daz_GTS::TypeGuid(), list);
}

void Daz_FacetBag::AddSurface(GtsSurface* surface) {
  if (!surface) return;
  _surfaces.push_back(surface);
  SetTimeStamp();
  UpdateSize();
}

GtsSurface* Daz_FacetBag::GetSurface(unsigned index) { return index < _surfaces.size() ? _surfaces[index] : nullptr; }

unsigned Daz_FacetBag::GetSize() { return static_cast<unsigned>(_surfaces.size()); }

void Daz_FacetBag::Clear() {
  // Looked up afresh, so the pointer found at construction is not relied on.
  _service = Daz_GTS::Find(GetEngine());
  if (_service)
    for (GtsSurface* s : _surfaces) _service->DestroySurface(s);
  _surfaces.clear();
  SetTimeStamp();
  UpdateSize();
}

void Daz_FacetBag::UpdateSize() {
  // Without a value channel on link 0 nothing is published.
  if (auto* size = LinkedAs<Daz_FloatChannel>(this, 0, HostTypes::Value)) size->SetFloat(static_cast<float>(GetSize()));
}

CHANNEL_PLUGIN_ENTRY(Daz_FacetBag, "Tessel Collection", Daz_FacetBag::TypeGuid(), Daz_FacetBag::TypeGuid())
