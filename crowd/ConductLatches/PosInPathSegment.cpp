// "PosInPathSegment": where a position lies in the path segment that starts at a node: the
// path's width there and the position's offsets across and along the segment.
#include "Defines/FloatToInt.h"
#include "LatchFrame.h"
#include "PathNodes.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 6;
LATCH_RECORD(position, OWNER_BOUND, TYPE_VECTOR, "Position", SCOPE_0, nullptr);
LATCH_RECORD(nodeIndex, OWNER_BOUND, TYPE_FLOAT, "NodeIndex", SCOPE_0, nullptr);
LATCH_RECORD(path, OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
LATCH_RECORD(outPathWidth, OWNER_BOUND, TYPE_FLOAT, "out: PathWidth (Radius)", SCOPE_0, nullptr);
LATCH_RECORD(outHorizontalOffset, OWNER_BOUND, TYPE_FLOAT, "out: Horizontal Offset", SCOPE_0, nullptr);
LATCH_RECORD(outLongitudinalOffset, OWNER_BOUND, TYPE_FLOAT, "out: Longitudinal Offset", SCOPE_0, nullptr);
}  // namespace

class PosInPathSegment : public Latches::LatchBehaviour<PosInPathSegment> {
 public:
  // These values index records below, and the Read and Output calls take them as slots, so both
  // lists must keep the same order.
  enum { kPosition, kNodeIndex, kPath, kOutPathWidth, kOutHorizontalOffset, kOutLongitudinalOffset };
  static Parameter* const records[6];

  PosInPathSegment() : LatchBehaviour("PosInPathSegment") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const PosInPathSegment::records[6] = {&position,     &nodeIndex,           &path,
                                                 &outPathWidth, &outHorizontalOffset, &outLongitudinalOffset};

LATCH_FACTORY(PosInPathSegment)

// ---- The computation ----------------------------------------------------------------------
void PosInPathSegment::Compute(std::vector<Member>&, Member&) {
  const Latches::PathNodes nodes(*this, kPath, Selection(kPath));
  // Leaving here, or at a later return, leaves the three outputs as they were.
  if (!nodes.Usable()) return;
  const Math::Vec3 p = ReadLiveVec3(kPosition);
  const float index = ReadLiveValue(kNodeIndex);
  // Compared as a float: -0.5 is no node here.
  if (!(index >= 0.0f && index < static_cast<float>(nodes.Count()))) return;
  // The negated test above also turns away NaN, for which both comparisons are false, so only an
  // index from 0 up to but not including Count is converted.
  const int i = CoreFramework::FloatToInt(index);
  Math::Vec3 a, b;
  float sa = 0.0f, sb = 0.0f;
  if (!nodes.PositionOf(i, a) || !nodes.SizeOf(i, sa)) return;
  // Node 0 has no node before it, so the second end starts as a copy of the first and the segment
  // shrinks to a point of one size.
  b = a;
  sb = sa;
  // The segment joins node i to the one before it: index 3 uses nodes 3 and 2. The order of the
  // tests keeps i - 1 from being looked up when it is negative.
  if (i - 1 >= 0 && (!nodes.PositionOf(i - 1, b) || !nodes.SizeOf(i - 1, sb))) return;
  const Latches::SegmentPlace place = Latches::PlaceOnSegment(p, a, sa, b, sb);
  // Outputs are written only after all reads have succeeded, so a step sets all three or none.
  Output(kOutLongitudinalOffset, place.longitudinal);
  Output(kOutPathWidth, place.width);
  Output(kOutHorizontalOffset, place.horizontal);
}
