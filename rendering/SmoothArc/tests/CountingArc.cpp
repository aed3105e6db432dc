// A curve class of another library that counts the distance queries made of it: the value and
// vector channels reach it through the curve's virtual operations only.
#include "Daz_SmoothArc.h"

namespace {
const GUID kCountingArcType = {0x04D17FD8, 0x3580, 0x4767, {0xAA, 0xAC, 0xB5, 0x48, 0xDA, 0xE7, 0x33, 0xC0}};
}

class PLUGIN_EXPORT CountingArc : public Daz_SmoothArc {
 public:
  D3DXVECTOR3 GetPositionAt(float d, D3DXVECTOR3* direction) override {
    ++ms_queries;
    return Daz_SmoothArc::GetPositionAt(d, direction);
  }
  static int ms_queries;
};

int CountingArc::ms_queries = 0;

extern "C" PLUGIN_EXPORT int CountingArcQueries() { return CountingArc::ms_queries; }

// Its own type, based on the curve's, so the curve links accept it.
CHANNEL_PLUGIN_ENTRY(CountingArc, "Counting Arc", kCountingArcType, Daz_SmoothArc::TypeGuid())
