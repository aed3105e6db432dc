// "UpdateCapsule": each member's footprint from its position and direction, "Length" and
// "Width".
#include "CapsuleQueries.h"
#include "LatchDrawing.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 9;
LATCH_RECORD(capsule, OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(direction, OWNER_MEMBER, TYPE_VECTOR, "Direction", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(length, OWNER_BOUND, TYPE_FLOAT, "Length", SCOPE_0, nullptr);
LATCH_RECORD(width, OWNER_BOUND, TYPE_FLOAT, "Width", SCOPE_0, nullptr);
}  // namespace

class UpdateCapsule : public Latches::LatchBehaviour<UpdateCapsule> {
 public:
  enum { kCapsule, kPosition, kDirection, kLength, kWidth };
  static Parameter* const records[5];

  UpdateCapsule() : LatchBehaviour("UpdateCapsule") {}

  void Compute(std::vector<Member>& members, Member& current) {
    // Read once ahead of the loop, these are the values handed to PerMember for members that have
    // no Length or Width of their own.
    const float lengthForAll = ReadFlexibleConstValue(kLength);
    const float widthForAll = ReadFlexibleConstValue(kWidth);
    ForEachMember(members, current, [&] {
      Math::Capsule2D* footprint = MemberCapsule(kCapsule);
      Math::Vec3 at, heading;
      // A member lacking its footprint, position or direction is skipped before anything is
      // written, so it keeps the footprint it had.
      if (!footprint || !LoadMember(kPosition, at) || !LoadMember(kDirection, heading)) return;
      float memberLength = PerMember(kLength, lengthForAll), memberWidth = PerMember(kWidth, widthForAll);
      // With its round ends the capsule spans 2 x Length.
      float segment = 2.0f * memberLength - memberWidth;
      // The spine is never shorter than the width. Length 3 and Width 2 give 4, which with a
      // radius of 1 at each end spans 6. Length 1 and Width 2 give 0, raised to 2, so that capsule
      // spans 4.
      if (segment < memberWidth) segment = memberWidth;
      // Height is dropped. The heading is passed on without being normalised, and its length
      // scales the spine: a heading of (2, 0, 0) doubles it.
      Latches::Capsule2D::SetFromPose(*footprint, Math::Vec2(at.x, at.z), Math::Vec2(heading.x, heading.z), segment,
                                      memberWidth);
      if (GetDebugRenderEnabled()) Latches::DrawSpineEnds(*footprint, Math::Vec3(0.0f, 1.0f, 1.0f), 0.5f);
    });
  }
};

Parameter* const UpdateCapsule::records[5] = {&capsule, &position, &direction, &length, &width};

LATCH_FACTORY(UpdateCapsule)
