// "UpdateCapsule2Points": each member's footprint on the spine from "PosStart" to "PosEnd",
// with "Radius" as its radius.
#include "LatchDrawing.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 10;
LATCH_RECORD(capsule, OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
LATCH_RECORD(posStart, OWNER_BOUND, TYPE_VECTOR, "PosStart", SCOPE_0, nullptr);
LATCH_RECORD(posEnd, OWNER_BOUND, TYPE_VECTOR, "PosEnd", SCOPE_0, nullptr);
LATCH_RECORD(radius, OWNER_BOUND, TYPE_FLOAT, "Radius", SCOPE_0, nullptr);
}  // namespace

class UpdateCapsule2Points : public Latches::LatchBehaviour<UpdateCapsule2Points> {
 public:
  enum { kCapsule, kPosStart, kPosEnd, kRadius };
  static Parameter* const records[4];

  UpdateCapsule2Points() : LatchBehaviour("UpdateCapsule2Points") {}

  void Compute(std::vector<Member>& members, Member& current) {
    ForEachMember(members, current, [&] {
      Math::Capsule2D* footprint = MemberCapsule(kCapsule);
      // With no footprint to write to, the member is skipped and the loop goes on.
      if (!footprint) return;
      // The bound value is the fallback for a member without its own. Each of the three inputs
      // falls back separately, so a member may have its own end point and share the start.
      Math::Vec3 from = PerMember(kPosStart, ReadFlexibleConstVec3(kPosStart));
      Math::Vec3 to = PerMember(kPosEnd, ReadFlexibleConstVec3(kPosEnd));
      float r = PerMember(kRadius, ReadFlexibleConstValue(kRadius));
      // Only x and z count, so points at different heights give the same footprint as points on
      // the ground.
      footprint->SetSegment(Math::Vec2(from.x, from.z), Math::Vec2(to.x, to.z));
      // The radius is set apart from the segment and used as it is, whereas UpdateCapsule takes a
      // full width: 1.5 here means a radius of 1.5.
      footprint->radius = r;
      // Drawn last, so that the spheres show the values just written.
      if (GetDebugRenderEnabled()) Latches::DrawSpineEnds(*footprint, Math::Vec3(0.0f, 1.0f, 1.0f), 0.5f);
    });
  }
};

Parameter* const UpdateCapsule2Points::records[4] = {&capsule, &posStart, &posEnd, &radius};

LATCH_FACTORY(UpdateCapsule2Points)
