/*
 * Owns one surface and passes every copy and destruction of it to the scene's service. Service()
 * refreshes the _service pointer as it returns it, so the code calls it in the condition just
 * before using _service.
 */
#include "Daz_Facets.h"

Daz_Facets::Daz_Facets() : _service(Daz_GTS::Find(GetEngine())) { SetChannelName("Tessel Surface"); }

Daz_Facets::Daz_Facets(const Daz_Facets& other) : R3o_Channel(other), _service(other._service) {
  if (other._surface && Service()) _surface = _service->CopySurface(other._surface);
}

Daz_Facets& Daz_Facets::operator=(const Daz_Facets& other) {
  // Self-assignment must stop here: the held surface is destroyed before the other one is copied,
  // so the source would be gone.
  if (this == &other) return *this;
  R3o_Channel::operator=(other);
  Daz_GTS* service = Service();
  if (_surface && service) service->DestroySurface(_surface);
  _surface = other._surface && service ? service->CopySurface(other._surface) : nullptr;
  return *this;
}

Daz_Facets::~Daz_Facets() {
  if (_surface && Service()) _service->DestroySurface(_surface);
  _surface = nullptr;
}

Daz_GTS* Daz_Facets::Service() { return _service = Daz_GTS::Find(GetEngine()); }

void Daz_Facets::CallChannel() { GetSurface(); }

void Daz_Facets::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_GTS::TypeGuid(), list); }

GtsSurface* Daz_Facets::GetSurface() { return _surface; }

void Daz_Facets::SetSurface(GtsSurface* surface) {
  // Setting the held surface again must not destroy it, as the pointer stored next would dangle.
  if (_surface && _surface != surface && Service()) _service->DestroySurface(_surface);
  _surface = surface;
  SetTimeStamp();
}

CHANNEL_PLUGIN_ENTRY(Daz_Facets, "Tessel Surface", Daz_Facets::TypeGuid(), Daz_Facets::TypeGuid())
