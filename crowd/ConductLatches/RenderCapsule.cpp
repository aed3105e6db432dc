// "RenderCapsule": draws each member's footprint while debug drawing is on: a sphere at each
// end of the spine and the two side lines.
#include "CapsuleQueries.h"
#include "DebugRender.h"
#include "LatchDrawing.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 7;
LATCH_RECORD(capsule, OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
}  // namespace

class RenderCapsule : public Latches::LatchBehaviour<RenderCapsule> {
 public:
  enum { kCapsule };
  static Parameter* const records[1];

  RenderCapsule() : LatchBehaviour("RenderCapsule") {}

  void Compute(std::vector<Member>& members, Member& current) {
    const Math::Vec3 colour(0.0f, 1.0f, 1.0f);
    const float alpha = 0.7f;
    ForEachMember(members, current, [&] {
      const Math::Capsule2D* footprint = MemberCapsule(kCapsule);
      // This return leaves only the lambda, so a member without a footprint is skipped and the
      // others are still drawn.
      if (!footprint || !GetDebugRenderEnabled()) return;
      const float r = footprint->radius;
      Latches::DrawSpineEnds(*footprint, colour, alpha);
      Math::Vec3 p0 = Latches::SpineEnd(*footprint, footprint->xMin),
                 p1 = Latches::SpineEnd(*footprint, footprint->xMax);
      // The spine's direction on the ground: the second component of the Vec2 holds z, not height.
      Math::Vec2 d = Latches::Normalised(Math::Vec2(p1.x - p0.x, p1.z - p0.z));
      // The direction turned by a quarter and scaled to the radius. A spine from (0, 0) to (3, 4)
      // with radius 0.5 has d = (0.6, 0.8), which gives side = (0.4, 0, -0.3). Adding it to both
      // ends gives one side line and subtracting it the other, each as long as the spine.
      Math::Vec3 side(d.y * r, 0.0f, -d.x * r);
      DebugRender::AddLine(Math::Vec3(p0.x + side.x, 0.0f, p0.z + side.z),
                           Math::Vec3(p1.x + side.x, 0.0f, p1.z + side.z), colour, alpha);
      DebugRender::AddLine(Math::Vec3(p0.x - side.x, 0.0f, p0.z - side.z),
                           Math::Vec3(p1.x - side.x, 0.0f, p1.z - side.z), colour, alpha);
    });
  }
};

Parameter* const RenderCapsule::records[1] = {&capsule};

LATCH_FACTORY(RenderCapsule)
