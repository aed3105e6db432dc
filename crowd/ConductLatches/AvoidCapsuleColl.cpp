// "AvoidCapsuleColl": bends and shortens each member's wanted movement so that it does not
// approach the members to avoid faster than allowed.
#include "CapsuleQueries.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 0;
Parameter capsule LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
Parameter position LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault{{0.0f, 0.0f, 0.0f}});
Parameter prevCapsAvoidPos LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_MEMBER, TYPE_VECTOR, "PrevCapsAvoidPos", SCOPE_2, Latches::VectorDefault{{9999.0f, 9999.0f, 9999.0f}});
Parameter membersToAvoid LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_COHORTPICK, "Members to avoid", SCOPE_0, nullptr);
Parameter stopRange LATCH_STATIC(Latches::RecordPriority(kOrder))(OWNER_BOUND, TYPE_FLOAT, "Stop Range", SCOPE_0, nullptr);
Parameter influenceRange LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "Influence Range", SCOPE_0, nullptr);
Parameter maxApproachSpeed LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "Max Approach Speed", SCOPE_0, nullptr);
Parameter avoidLineDist LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_BOUND, TYPE_FLOAT, "AvoidLine Dist (CONST)", SCOPE_0, nullptr);
Parameter timeElapsed LATCH_STATIC(Latches::RecordPriority(kOrder))(
    OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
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

Parameter* const AvoidCapsuleColl::records[9] = {&capsule,        &position,         &prevCapsAvoidPos,
                                                 &membersToAvoid, &stopRange,        &influenceRange,
                                                 &maxApproachSpeed, &avoidLineDist, &timeElapsed};

class AvoidCapsuleCollBehaviourFactory : public Latches::LatchFactory<AvoidCapsuleColl> {
 public:
  AvoidCapsuleCollBehaviourFactory() : LatchFactory("AvoidCapsuleColl") {}
};

namespace {
AvoidCapsuleCollBehaviourFactory factory LATCH_STATIC(Latches::FactoryPriority(kOrder));
}  // namespace

// ---- The computation ----------------------------------------------------------------------
void AvoidCapsuleColl::Compute(std::vector<Member>&, Member&) {}
