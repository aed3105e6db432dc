// "GetPathNodeOffsetPosition": the position at an offset from a node of a path.
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 3;
LATCH_RECORD(path, OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
LATCH_RECORD(nodeIndex, OWNER_BOUND, TYPE_FLOAT, "NodeIndex", SCOPE_0, nullptr);
LATCH_RECORD(offset, OWNER_BOUND, TYPE_FLOAT, "Offset", SCOPE_0, nullptr);
LATCH_RECORD(outPos, OWNER_BOUND, TYPE_VECTOR, "out: Pos", SCOPE_0, nullptr);
}  // namespace

class GetPathNodeOffsetPosition : public Latches::LatchBehaviour<GetPathNodeOffsetPosition> {
 public:
  enum { kPath, kNodeIndex, kOffset, kOutPos };
  static Parameter* const records[4];

  GetPathNodeOffsetPosition() : LatchBehaviour("GetPathNodeOffsetPosition") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const GetPathNodeOffsetPosition::records[4] = {&path, &nodeIndex, &offset, &outPos};

LATCH_FACTORY(GetPathNodeOffsetPosition)

// ---- The computation ----------------------------------------------------------------------
void GetPathNodeOffsetPosition::Compute(std::vector<Member>&, Member&) {}
