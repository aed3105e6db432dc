/*
 * Supplies the do-nothing base for generators: it seeds the random numbers that derived classes
 * draw, declares the dependencies and finds the service.
 */
#include "Daz_Kestrel_Generator.h"

#include <ctime>

#include "crt.h"

Daz_Kestrel_Generator::Daz_Kestrel_Generator() : _service(Daz_GTS::Find(GetEngine())) {
  // The seed changes once a second, so generators constructed within the same second restart the
  // same sequence.
  crt::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Copying does not seed again; it takes over the service pointer, which this class does not own.
Daz_Kestrel_Generator::Daz_Kestrel_Generator(const Daz_Kestrel_Generator& other) = default;
Daz_Kestrel_Generator& Daz_Kestrel_Generator::operator=(const Daz_Kestrel_Generator& other) = default;
Daz_Kestrel_Generator::~Daz_Kestrel_Generator() = default;

void Daz_Kestrel_Generator::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_GTS::TypeGuid(), list);
  AddChannelGuidDepend(Daz_FacetBag::TypeGuid(), list);
}

GtsSurface* Daz_Kestrel_Generator::GenerateSurfaces(D3DXVECTOR3, D3DXVECTOR3, float, float, Daz_FacetBag*) {
  return nullptr;
}

Daz_GTS* Daz_Kestrel_Generator::Service() { return _service = Daz_GTS::Find(GetEngine()); }

CHANNEL_PLUGIN_ENTRY(Daz_Kestrel_Generator, "Kestrel Generator", Daz_Kestrel_Generator::TypeGuid(),
                     Daz_Kestrel_Generator::TypeGuid())
