// The step shared by the damping behaviours: a damped copy moves 1 / (A + 1) of the way to
// its target on each call.
#pragma once
#include <cmath>
#include <vector>

#include "LatchFrame.h"
#include "MathCore.h"

namespace Latches {

// The call's damping amount: 0 when not above 0 (a value that is not a number among them).
inline float CallDampAmount(float a) { return a > 0.0f ? a : 0.0f; }

// A member's own amount is taken as it is, except where 1 / (A + 1) has no value: -1 and a
// value that is not a number count as 0, so the copy jumps to the target instead of becoming
// infinite and then not a number for good.
inline float MemberDampAmount(float a) { return std::isnan(a) || a + 1.0f == 0.0f ? 0.0f : a; }

// copy + (d / len) * (len / (amount + 1)), d = target - copy, len = |d| > 0.
inline Math::Vec3 DampedStep(const Math::Vec3& copy, const Math::Vec3& d, float len, float amount) {
  float step = len / (amount + 1.0f);
  return Math::Vec3(copy.x + d.x / len * step, copy.y + d.y / len * step, copy.z + d.z / len * step);
}

inline float Length(const Math::Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

template <class Derived>
class DampingBehaviour : public LatchBehaviour<Derived> {
 protected:
  using Base = LatchBehaviour<Derived>;
  using Base::Base;

  // For each member whose copy differs from its target: copy = next(target, copy, d, len,
  // amount), with d = target - copy and len = |d|. The amount parameter is read once per call
  // and replaced by the member's own.
  template <class Next>
  void DampEach(std::vector<Crowd::Member>& members, Crowd::Member& current, int target, int copy, int amount,
                Next next) {
    const float amountForAll = CallDampAmount(this->ReadFlexibleConstValue(amount));
    this->ForEachMember(members, current, [&] {
      Math::Vec3 to, from;
      if (!Base::LoadMember(target, to) || !Base::LoadMember(copy, from)) return;
      float a = amountForAll;
      if (Base::LoadMember(amount, a)) a = MemberDampAmount(a);
      Math::Vec3 d(to.x - from.x, to.y - from.y, to.z - from.z);
      float len = Length(d);
      if (len <= 0.0f) return;
      Base::StoreMember(copy, next(to, from, d, len, a));
    });
  }
};

}  // namespace Latches
