// "RotationalDamping": a damped copy of each member's direction follows it and stays of unit
// length.
#include "CapsuleQueries.h"
#include "Damping.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 8;
LATCH_RECORD(direction, OWNER_MEMBER, TYPE_VECTOR, "Direction", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
// Unlike the direction's default, this one has length 1, so the copy meets the unit length rule
// before it has been damped at all.
LATCH_RECORD(dampDirection, OWNER_MEMBER, TYPE_VECTOR, "DampDirection", SCOPE_1,
             Latches::VectorDefault(0.0f, 0.0f, 1.0f));
LATCH_RECORD(dampAmount, OWNER_BOUND, TYPE_FLOAT, "DampAmount", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class RotationalDamping : public Latches::DampingBehaviour<RotationalDamping> {
 public:
  enum { kDirection, kDampDirection, kDampAmount, kTimeElapsed };
  static Parameter* const records[4];

  RotationalDamping() : DampingBehaviour("RotationalDamping") {}

  void Compute(std::vector<Member>& members, Member& current) {
    // The loop over the members is left to DampEach; the lambda only says how a new copy is made
    // from the old one. The live direction goes unnamed because the step needs no more than the
    // other four arguments.
    DampEach(members, current, kDirection, kDampDirection, kDampAmount,
             [](const Math::Vec3&, const Math::Vec3& copy, const Math::Vec3& d, float len, float amount) {
               // A point between two unit vectors is shorter than 1: halfway from (0, 0, 1) to (1,
               // 0, 0) lies (0.5, 0, 0.5), of length about 0.71. Normalising after the step
               // restores the length.
               return Latches::Normalised(Latches::DampedStep(copy, d, len, amount));
             });
  }
};

Parameter* const RotationalDamping::records[4] = {&direction, &dampDirection, &dampAmount, &timeElapsed};

LATCH_FACTORY(RotationalDamping)
