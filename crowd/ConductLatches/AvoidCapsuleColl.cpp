// "AvoidCapsuleColl": bends and shortens each member's wanted movement so that it does not
// approach the members to avoid faster than allowed.
#include "CapsuleQueries.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 0;
LATCH_RECORD(capsule, OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(prevCapsAvoidPos, OWNER_MEMBER, TYPE_VECTOR, "PrevCapsAvoidPos", SCOPE_2,
             Latches::VectorDefault(9999.0f, 9999.0f, 9999.0f));
LATCH_RECORD(membersToAvoid, OWNER_BOUND, TYPE_COHORTPICK, "Members to avoid", SCOPE_0, nullptr);
LATCH_RECORD(stopRange, OWNER_BOUND, TYPE_FLOAT, "Stop Range", SCOPE_0, nullptr);
LATCH_RECORD(influenceRange, OWNER_BOUND, TYPE_FLOAT, "Influence Range", SCOPE_0, nullptr);
LATCH_RECORD(maxApproachSpeed, OWNER_BOUND, TYPE_FLOAT, "Max Approach Speed", SCOPE_0, nullptr);
LATCH_RECORD(avoidLineDist, OWNER_BOUND, TYPE_FLOAT, "AvoidLine Dist (CONST)", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class AvoidCapsuleColl : public Latches::LatchBehaviour<AvoidCapsuleColl> {
 public:
  enum {
    kCapsule,
    kPosition,
    kPrevCapsAvoidPos,
    kMembersToAvoid,
    kStopRange,
    kInfluenceRange,
    kMaxApproachSpeed,
    kAvoidLineDist,
    kTimeElapsed
  };
  static Parameter* const records[9];

  AvoidCapsuleColl() : LatchBehaviour("AvoidCapsuleColl") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const AvoidCapsuleColl::records[9] = {&capsule,          &position,      &prevCapsAvoidPos,
                                                 &membersToAvoid,   &stopRange,     &influenceRange,
                                                 &maxApproachSpeed, &avoidLineDist, &timeElapsed};

LATCH_FACTORY(AvoidCapsuleColl)

// ---- The computation ----------------------------------------------------------------------
void AvoidCapsuleColl::Compute(std::vector<Member>&, Member&) {}
