// "CapsuleIntersectionTest": whether "Point" lies in the capsule of "Pos1", "Dir1",
// "Length1" (the whole spine) and "Width1"; 1 or 0 into "Intersect".
#include "CapsuleQueries.h"
#include "LatchDrawing.h"
#include "LatchFrame.h"

using namespace Crowd;

namespace {
// Gives the records priority 1002 and the factory 1003, so the factory is built only after the six
// records its behaviours point to.
constexpr int kOrder = 1;
LATCH_RECORD(pos1, OWNER_BOUND, TYPE_VECTOR, "Pos1", SCOPE_0, nullptr);
LATCH_RECORD(dir1, OWNER_BOUND, TYPE_VECTOR, "Dir1", SCOPE_0, nullptr);
LATCH_RECORD(length1, OWNER_BOUND, TYPE_FLOAT, "Length1", SCOPE_0, nullptr);
LATCH_RECORD(width1, OWNER_BOUND, TYPE_FLOAT, "Width1", SCOPE_0, nullptr);
LATCH_RECORD(point, OWNER_BOUND, TYPE_VECTOR, "Point", SCOPE_0, nullptr);
LATCH_RECORD(intersect, OWNER_BOUND, TYPE_FLOAT, "Intersect", SCOPE_0, nullptr);
}  // namespace

class CapsuleIntersectionTest : public Latches::LatchBehaviour<CapsuleIntersectionTest> {
 public:
  // These values index the interface built from records, so both lists must keep the same order.
  enum { kPos1, kDir1, kLength1, kWidth1, kPoint, kIntersect };
  static Parameter* const records[6];

  CapsuleIntersectionTest() : LatchBehaviour("CapsuleIntersectionTest") {}

  void Compute(std::vector<Member>&, Member&) {
    Math::Vec3 centre = ReadLiveVec3(kPos1), heading = ReadLiveVec3(kDir1);
    Math::Capsule2D capsule;
    // World height is dropped: x and z become the plane's x and y. The heading's length scales the
    // spine, so a heading of length 2 with Length1 10 gives a spine of 20.
    Latches::Capsule2D::SetFromPose(capsule, Math::Vec2(centre.x, centre.z), Math::Vec2(heading.x, heading.z),
                                    ReadLiveValue(kLength1), ReadLiveValue(kWidth1));
    Math::Vec3 p = ReadLiveVec3(kPoint);
    // Height plays no part in the test, so a point far above the capsule still gives 1.
    Output(kIntersect, Latches::Capsule2D::ContainsPoint(capsule, Math::Vec2(p.x, p.z)) ? 1.0f : 0.0f);
    if (GetDebugRenderEnabled()) Latches::DrawSpineEnds(capsule, Math::Vec3(0.0f, 0.0f, 1.0f), 1.0f);
  }
};

Parameter* const CapsuleIntersectionTest::records[6] = {&pos1, &dir1, &length1, &width1, &point, &intersect};

LATCH_FACTORY(CapsuleIntersectionTest)
