// "MovementDamping": a damped copy of each member's position follows it, and jumps to it when
// it is farther than the "DisableDampDistance (CONST)".
#include "Damping.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 4;
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(dampPosition, OWNER_MEMBER, TYPE_VECTOR, "DampPosition", SCOPE_1,
             Latches::VectorDefault(9999.0f, 9999.0f, 9999.0f));
LATCH_RECORD(dampAmount, OWNER_BOUND, TYPE_FLOAT, "DampAmount", SCOPE_0, nullptr);
LATCH_RECORD(disableDampDistance, OWNER_BOUND, TYPE_FLOAT, "DisableDampDistance (CONST)", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class MovementDamping : public Latches::LatchBehaviour<MovementDamping> {
 public:
  enum { kPosition, kDampPosition, kDampAmount, kDisableDampDistance, kTimeElapsed };
  static Parameter* const records[5];

  MovementDamping() : LatchBehaviour("MovementDamping") {}

  void Compute(std::vector<Member>& members, Member& current) {
    const float amountForAll = Latches::CallDampAmount(ReadFlexibleConstValue(kDampAmount));
    const float jumpBeyond = ReadFlexibleConstValue(kDisableDampDistance);
    ForEachMember(members, current, [&] {
      Math::Vec3 target, copy;
      if (!LoadMember(kPosition, target) || !LoadMember(kDampPosition, copy)) return;
      float amount = amountForAll;
      if (LoadMember(kDampAmount, amount)) amount = Latches::MemberDampAmount(amount);
      Math::Vec3 d(target.x - copy.x, target.y - copy.y, target.z - copy.z);
      float len = Latches::Length(d);
      if (len <= 0.0f) return;
      StoreMember(kDampPosition, len > jumpBeyond ? target : Latches::DampedStep(copy, d, len, amount));
    });
  }
};

Parameter* const MovementDamping::records[5] = {&position, &dampPosition, &dampAmount, &disableDampDistance,
                                                &timeElapsed};

LATCH_FACTORY(MovementDamping)
