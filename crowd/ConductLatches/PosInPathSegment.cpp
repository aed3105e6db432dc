// "PosInPathSegment": where a position lies in the path segment that starts at a node: the
// path's width there and the position's offsets across and along the segment.
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 6;
Parameter position LATCH_STATIC(Latches::RecordPriority(kOrder))(OWNER_BOUND, TYPE_VECTOR, "Position", SCOPE_0, nullptr);
Parameter nodeIndex LATCH_STATIC(Latches::RecordPriority(kOrder))(OWNER_BOUND, TYPE_FLOAT, "NodeIndex", SCOPE_0, nullptr);
Parameter path LATCH_STATIC(Latches::RecordPriority(kOrder))(OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
Parameter outPathWidth LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "out: PathWidth (Radius)", SCOPE_0, nullptr);
Parameter outHorizontalOffset LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "out: Horizontal Offset", SCOPE_0, nullptr);
Parameter outLongitudinalOffset LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "out: Longitudinal Offset", SCOPE_0, nullptr);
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

class PosInPathSegmentBehaviourFactory : public Latches::LatchFactory<PosInPathSegment> {
 public:
  PosInPathSegmentBehaviourFactory() : LatchFactory("PosInPathSegment") {}
};

namespace {
PosInPathSegmentBehaviourFactory factory LATCH_STATIC(Latches::FactoryPriority(kOrder));
}  // namespace

// ---- The computation ----------------------------------------------------------------------
void PosInPathSegment::Compute(std::vector<Member>&, Member&) {}
