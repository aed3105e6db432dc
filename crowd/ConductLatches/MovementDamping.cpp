// "MovementDamping": a damped copy of each member's position follows it, and jumps to it when
// it is farther than the "DisableDampDistance (CONST)".
#include "Damping.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 4;
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
// A copy still at this default is about 17319 from the origin, so near there it jumps straight to
// its target whenever the disabling distance is smaller, instead of gliding in from afar.
LATCH_RECORD(dampPosition, OWNER_MEMBER, TYPE_VECTOR, "DampPosition", SCOPE_1,
             Latches::VectorDefault(9999.0f, 9999.0f, 9999.0f));
LATCH_RECORD(dampAmount, OWNER_BOUND, TYPE_FLOAT, "DampAmount", SCOPE_0, nullptr);
LATCH_RECORD(disableDampDistance, OWNER_BOUND, TYPE_FLOAT, "DisableDampDistance (CONST)", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class MovementDamping : public Latches::DampingBehaviour<MovementDamping> {
 public:
  enum { kPosition, kDampPosition, kDampAmount, kDisableDampDistance, kTimeElapsed };
  static Parameter* const records[5];

  MovementDamping() : DampingBehaviour("MovementDamping") {}

  void Compute(std::vector<Member>& members, Member& current) {
    // Read once before the loop, so one distance applies to all members of the call.
    const float jumpBeyond = ReadFlexibleConstValue(kDisableDampDistance);
    // DampEach skips a member whose copy is already at its target, so the division by len in
    // DampedStep never meets zero.
    DampEach(members, current, kPosition, kDampPosition, kDampAmount,
             [&](const Math::Vec3& target, const Math::Vec3& copy, const Math::Vec3& d, float len, float amount) {
               // With len 8 and amount 3 the copy moves 8 / 4 = 2 if the distance is 10, but jumps
               // if it is 5. A len equal to the distance is still damped.
               return len > jumpBeyond ? target : Latches::DampedStep(copy, d, len, amount);
             });
  }
};

Parameter* const MovementDamping::records[5] = {&position, &dampPosition, &dampAmount, &disableDampDistance,
                                                &timeElapsed};

LATCH_FACTORY(MovementDamping)
