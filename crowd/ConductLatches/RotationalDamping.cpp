// "RotationalDamping": a damped copy of each member's direction follows it and stays of unit
// length.
#include "CapsuleQueries.h"
#include "Damping.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 8;
LATCH_RECORD(direction, OWNER_MEMBER, TYPE_VECTOR, "Direction", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(dampDirection, OWNER_MEMBER, TYPE_VECTOR, "DampDirection", SCOPE_1,
             Latches::VectorDefault(0.0f, 0.0f, 1.0f));
LATCH_RECORD(dampAmount, OWNER_BOUND, TYPE_FLOAT, "DampAmount", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class RotationalDamping : public Latches::LatchBehaviour<RotationalDamping> {
 public:
  enum { kDirection, kDampDirection, kDampAmount, kTimeElapsed };
  static Parameter* const records[4];

  RotationalDamping() : LatchBehaviour("RotationalDamping") {}

  void Compute(std::vector<Member>& members, Member& current) {
    const float amountForAll = Latches::CallDampAmount(ReadFlexibleConstValue(kDampAmount));
    ForEachMember(members, current, [&] {
      Math::Vec3 target, copy;
      if (!LoadMember(kDirection, target) || !LoadMember(kDampDirection, copy)) return;
      float amount = amountForAll;
      if (LoadMember(kDampAmount, amount)) amount = Latches::MemberDampAmount(amount);
      Math::Vec3 d(target.x - copy.x, target.y - copy.y, target.z - copy.z);
      float len = Latches::Length(d);
      if (len <= 0.0f) return;
      StoreMember(kDampDirection, Latches::Normalised(Latches::DampedStep(copy, d, len, amount)));
    });
  }
};

Parameter* const RotationalDamping::records[4] = {&direction, &dampDirection, &dampAmount, &timeElapsed};

LATCH_FACTORY(RotationalDamping)
