// "FindSegmentOfSufficientBreadth": the offset along a path, between "StartOffset" and
// "EndOffset", from which the path is broad enough for a ship of the given length and breadth.
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 2;
LATCH_RECORD(startOffset, OWNER_BOUND, TYPE_FLOAT, "StartOffset", SCOPE_0, nullptr);
LATCH_RECORD(endOffset, OWNER_BOUND, TYPE_FLOAT, "EndOffset", SCOPE_0, nullptr);
LATCH_RECORD(shipLength, OWNER_BOUND, TYPE_FLOAT, "ShipLength", SCOPE_0, nullptr);
LATCH_RECORD(shipBreadth, OWNER_BOUND, TYPE_FLOAT, "ShipBreadth", SCOPE_0, nullptr);
LATCH_RECORD(outOffset, OWNER_BOUND, TYPE_FLOAT, "out: Offset", SCOPE_0, nullptr);
LATCH_RECORD(inBreadthAtOffset, OWNER_BOUND, TYPE_FLOAT, "in: Breadth at Offset", SCOPE_0, nullptr);
LATCH_RECORD(calcBreadthAtOffset, OWNER_BOUND, TYPE_BEHAVIOUR, "Calc Breadth at Offset", SCOPE_0, nullptr);
}  // namespace

class FindSegmentOfSufficientBreadth : public Latches::LatchBehaviour<FindSegmentOfSufficientBreadth> {
 public:
  enum { kStartOffset, kEndOffset, kShipLength, kShipBreadth, kOutOffset, kInBreadthAtOffset, kCalcBreadthAtOffset };
  static Parameter* const records[7];

  FindSegmentOfSufficientBreadth() : LatchBehaviour("FindSegmentOfSufficientBreadth") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const FindSegmentOfSufficientBreadth::records[7] = {
    &startOffset, &endOffset, &shipLength, &shipBreadth, &outOffset, &inBreadthAtOffset, &calcBreadthAtOffset};

LATCH_FACTORY(FindSegmentOfSufficientBreadth)

// ---- The computation ----------------------------------------------------------------------
void FindSegmentOfSufficientBreadth::Compute(std::vector<Member>&, Member&) {}
