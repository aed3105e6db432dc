// "FindSegmentOfSufficientBreadth": the offset along a path, between "StartOffset" and
// "EndOffset", from which the path is broad enough for a ship of the given length and breadth.
#include <cmath>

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
// Probes at a quarter of the ship's length apart; the first offset from which four probes in a row
// find the breadth is the result, else -1.
void FindSegmentOfSufficientBreadth::Compute(std::vector<Member>&, Member&) {
  const float start = ReadLiveValue(kStartOffset), end = ReadLiveValue(kEndOffset);
  const float length = ReadLiveValue(kShipLength), breadth = ReadLiveValue(kShipBreadth);
  const float step = length * 0.25f;
  // A step of 0 or less, or a range that is not finite, would probe for ever.
  if (!(end > start) || !(length > 0.0f) || !std::isfinite(start) || !std::isfinite(end) || !std::isfinite(length)) {
    Output(kOutOffset, -1.0f);
    return;
  }
  float pos = start, candidate = start;
  int count = 0;
  bool ok = false;
  while (count < 4) {
    candidate = pos;
    count = 0;
    do {
      Output(kOutOffset, pos);
      Trigger(kCalcBreadthAtOffset);
      ok = ReadLiveValue(kInBreadthAtOffset) >= breadth;
      ++count;
      pos = pos + step;
    } while (ok && pos < end && count < 4);
    // Far beyond the step's precision the position no longer moves: the search would start the
    // same failing run again for ever.
    if (!ok && !(pos > candidate)) break;
    if (!(pos < end)) break;
  }
  Output(kOutOffset, ok && count == 4 ? candidate : -1.0f);
}
