// "PathWidthAtPosition": the width of a path at each member's position.
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 5;
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(nodeIndex, OWNER_MEMBER, TYPE_FLOAT, "NodeIndex", SCOPE_1, &Latches::zeroDefault);
LATCH_RECORD(path, OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
LATCH_RECORD(outWidth, OWNER_BOUND, TYPE_FLOAT, "out: Width (Radius)", SCOPE_0, nullptr);
}  // namespace

class PathWidthAtPosition : public Latches::LatchBehaviour<PathWidthAtPosition> {
 public:
  enum { kPosition, kNodeIndex, kPath, kOutWidth };
  static Parameter* const records[4];

  PathWidthAtPosition() : LatchBehaviour("PathWidthAtPosition") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const PathWidthAtPosition::records[4] = {&position, &nodeIndex, &path, &outWidth};

LATCH_FACTORY(PathWidthAtPosition)

// ---- The computation ----------------------------------------------------------------------
void PathWidthAtPosition::Compute(std::vector<Member>&, Member&) {}
