// "PosInPathSegment": where a position lies in the path segment that starts at a node: the
// path's width there and the position's offsets across and along the segment.
#include "LatchFrame.h"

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
  enum { kPosition, kNodeIndex, kPath, kOutPathWidth, kOutHorizontalOffset, kOutLongitudinalOffset };
  static Parameter* const records[6];

  PosInPathSegment() : LatchBehaviour("PosInPathSegment") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const PosInPathSegment::records[6] = {&position,     &nodeIndex,           &path,
                                                 &outPathWidth, &outHorizontalOffset, &outLongitudinalOffset};

LATCH_FACTORY(PosInPathSegment)

// ---- The computation ----------------------------------------------------------------------
void PosInPathSegment::Compute(std::vector<Member>&, Member&) {}
