// Surface channels for the surface tests.
#pragma once
#include "Daz_Facets.h"

namespace gtstest {

// A surface channel that counts the reads of its surface.
class ReadCounter : public Daz_Facets {
 public:
  GtsSurface* GetSurface() override {
    ++reads;
    return Daz_Facets::GetSurface();
  }
  int reads = 0;
};

}  // namespace gtstest
