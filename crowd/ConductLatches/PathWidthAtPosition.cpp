// "PathWidthAtPosition": the width of a path at each member's position.
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 5;
Parameter position LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault{{0.0f, 0.0f, 0.0f}});
Parameter nodeIndex LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_MEMBER, TYPE_FLOAT, "NodeIndex", SCOPE_1, &Latches::zeroDefault);
Parameter path LATCH_STATIC(Latches::RecordPriority(kOrder))(OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
Parameter outWidth LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "out: Width (Radius)", SCOPE_0, nullptr);
}  // namespace

class PathWidthAtPosition : public Latches::LatchBehaviour<PathWidthAtPosition> {
 public:
  enum { kPosition, kNodeIndex, kPath, kOutWidth };
  static Parameter* const records[4];

  PathWidthAtPosition() : LatchBehaviour("PathWidthAtPosition") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const PathWidthAtPosition::records[4] = {&position, &nodeIndex, &path, &outWidth};

class PathWidthAtPositionBehaviourFactory : public Latches::LatchFactory<PathWidthAtPosition> {
 public:
  PathWidthAtPositionBehaviourFactory() : LatchFactory("PathWidthAtPosition") {}
};

namespace {
PathWidthAtPositionBehaviourFactory factory LATCH_STATIC(Latches::FactoryPriority(kOrder));
}  // namespace

// ---- The computation ----------------------------------------------------------------------
void PathWidthAtPosition::Compute(std::vector<Member>&, Member&) {}
