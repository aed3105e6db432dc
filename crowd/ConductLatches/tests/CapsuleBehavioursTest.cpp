// The footprint behaviours over small pools, and their debug drawing read back from the debug
// renderer's default container.
#include "LatchTestSupport.h"

namespace {

using latchtest::PoolRun;
using Math::Vec3;

struct Sphere {
  Vec3 centre;
  float radius;
  D3DXVECTOR4 colour;
};

// Turns the drawn matrices back into spheres: the fourth row holds the centre and _11 the scale
// along x, taken as the radius. The order of drawing is kept, which the tests rely on when they
// pick spheres by index.
std::vector<Sphere> Spheres(const DebugPrimitivesContainer& c) {
  std::vector<Sphere> out;
  for (uint32_t i = 0; i < c.sphereCount; ++i) {
    const D3DXMATRIX& m = c.spheres[i].matrix;
    out.push_back(Sphere{Vec3(m._41, m._42, m._43), m._11, c.spheres[i].colour});
  }
  return out;
}

// Height is compared exactly because footprints are drawn at y = 0, while x and z come out of the
// line equation and get a tolerance.
void ExpectSphere(const Sphere& s, Vec3 centre, float radius, Vec3 colour, float alpha) {
  EXPECT_NEAR(s.centre.x, centre.x, 1e-5f);
  EXPECT_EQ(s.centre.y, 0.0f);
  EXPECT_NEAR(s.centre.z, centre.z, 1e-5f);
  EXPECT_FLOAT_EQ(s.radius, radius);
  EXPECT_EQ(s.colour.x, colour.x);
  EXPECT_EQ(s.colour.y, colour.y);
  EXPECT_EQ(s.colour.z, colour.z);
  EXPECT_EQ(s.colour.w, alpha);
}

class CapsuleBehaviours : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running without the library.
  void SetUp() override { ASSERT_NE(library.handle, nullptr) << dlerror(); }
  latchtest::Library library;
  // The container is shared by the whole process, but the fixture is built anew for each test, so
  // each starts with this call.
  DebugPrimitivesContainer& drawn = latchtest::EmptyDefaultContainer();
};

TEST_F(CapsuleBehaviours, UpdateCapsuleFromPoseLengthAndWidth) {
  PoolRun run("UpdateCapsule", 4);
  // Bind takes the slot number from the behaviour's own enum, so these numbers must follow any
  // change in its order.
  run.Bind(3, 3.0f);  // Length
  run.Bind(4, 2.0f);  // Width
  // The height of 5 must not show up in the footprint or in the spheres.
  run.Set("Position", 0, Vec3(0, 5, 0));
  run.Set("Direction", 0, Vec3(1, 0, 0));
  run.Set("Position", 1, Vec3(0, 0, 0));
  run.Set("Direction", 1, Vec3(1, 0, 0));
  run.Set("Position", 2, Vec3(5, 0, 7));
  run.Set("Direction", 2, Vec3(0, 0, 1));  // along z: a circle about the spine's first point
  run.Set("Position", 3, Vec3(1, 0, 1));
  run.Set("Direction", 3, Vec3(2, 0, 0));  // not normalised: twice the spine
  run.behaviour->SetDebugRenderEnabled(true);
  run.Step();

  Math::Capsule2D c = run.CapsuleOf(0);
  EXPECT_EQ(c.slope, 0.0f);
  EXPECT_EQ(c.intercept, 0.0f);
  EXPECT_EQ(c.xMin, -2.0f);  // segment 2 * 3 - 2 = 4
  EXPECT_EQ(c.xMax, 2.0f);
  EXPECT_EQ(c.radius, 1.0f);
  c = run.CapsuleOf(2);
  // A spine along z has no finite slope, so 10000 stands in for it, and xMin equal to xMax leaves
  // a single point.
  EXPECT_EQ(c.slope, 10000.0f);
  EXPECT_EQ(c.xMin, 5.0f);
  EXPECT_EQ(c.xMax, 5.0f);
  EXPECT_EQ(c.slope * 5.0f + c.intercept, 5.0f);  // 7 - 4 / 2
  c = run.CapsuleOf(3);
  EXPECT_EQ(c.xMin, -3.0f);
  // The spine of 4 is doubled by the direction to 8, half on each side of x = 1: from -3 to 5.
  EXPECT_EQ(c.xMax, 5.0f);
  EXPECT_EQ(c.intercept, 1.0f);

  std::vector<Sphere> s = Spheres(drawn);
  // Two spheres for each of the four members, in member order, so member k owns s[2k] and s[2k +
  // 1].
  ASSERT_EQ(s.size(), 8u);
  const Vec3 cyan(0, 1, 1);
  ExpectSphere(s[0], Vec3(-2, 0, 0), 1, cyan, 0.5f);
  ExpectSphere(s[1], Vec3(2, 0, 0), 1, cyan, 0.5f);
  ExpectSphere(s[4], Vec3(5, 0, 5), 1, cyan, 0.5f);
  ExpectSphere(s[7], Vec3(5, 0, 1), 1, cyan, 0.5f);
  EXPECT_EQ(drawn.lineCount, 0u);

  // Members with a length of their own: 1 raises the spine to the width. Without debug
  // drawing nothing is drawn.
  drawn.Clear();
  run.behaviour->SetDebugRenderEnabled(false);
  for (int i = 0; i < 4; ++i) {
    run.Set("Length", i, i == 1 ? 1.0f : 3.0f);
    // Member 3 gets 2 * 3 - 4 = 2, raised to its width of 4.
    run.Set("Width", i, i == 3 ? 4.0f : 2.0f);
  }
  run.Step();
  EXPECT_EQ(run.CapsuleOf(0).xMin, -2.0f);
  EXPECT_EQ(run.CapsuleOf(1).xMin, -1.0f);  // 2 * 1 - 2 = 0, raised to 2
  EXPECT_EQ(run.CapsuleOf(1).xMax, 1.0f);
  EXPECT_EQ(run.CapsuleOf(1).radius, 1.0f);
  EXPECT_EQ(run.CapsuleOf(3).radius, 2.0f);  // segment 4, raised to 4: direction 2 doubles it
  EXPECT_EQ(run.CapsuleOf(3).xMin, -3.0f);
  EXPECT_EQ(drawn.sphereCount, 0u);
}

TEST_F(CapsuleBehaviours, UpdateCapsule2PointsReadsEachMembersOwnValues) {
  PoolRun run("UpdateCapsule2Points", 2);
  run.Bind(1, Vec3(0, 5, 0));  // PosStart
  run.Bind(2, Vec3(4, 7, 0));  // PosEnd: the y components are ignored
  run.Bind(3, 1.5f);           // Radius, not halved
  run.Set("PosEnd", 1, Vec3(0, 0, 3));
  // Member 0 is given the bound values again as its own, so that only member 1 differs from them.
  run.Set("PosEnd", 0, Vec3(4, 7, 0));
  run.Set("Radius", 1, 3.0f);
  run.Set("Radius", 0, 1.5f);
  run.behaviour->SetDebugRenderEnabled(true);
  run.Step();
  Math::Capsule2D c = run.CapsuleOf(0);
  EXPECT_EQ(c.slope, 0.0f);
  EXPECT_EQ(c.intercept, 0.0f);
  EXPECT_EQ(c.xMin, 0.0f);
  EXPECT_EQ(c.xMax, 4.0f);
  EXPECT_EQ(c.radius, 1.5f);
  // Member 1 keeps the bound start and ends at (0, 0, 3). Both points have x = 0, so its spine is
  // a single point too, and its sphere is expected at the start.
  c = run.CapsuleOf(1);
  EXPECT_EQ(c.slope, 10000.0f);
  EXPECT_EQ(c.xMin, 0.0f);
  EXPECT_EQ(c.xMax, 0.0f);
  EXPECT_EQ(c.radius, 3.0f);
  std::vector<Sphere> s = Spheres(drawn);
  ASSERT_EQ(s.size(), 4u);
  ExpectSphere(s[1], Vec3(4, 0, 0), 1.5f, Vec3(0, 1, 1), 0.5f);
  ExpectSphere(s[2], Vec3(0, 0, 0), 3.0f, Vec3(0, 1, 1), 0.5f);

  drawn.Clear();
  run.behaviour->SetDebugRenderEnabled(false);
  // Only the radius of member 0 changes, and with drawing off the new value must still reach the
  // footprint.
  run.Set("Radius", 0, 0.75f);
  run.Step();
  EXPECT_EQ(run.CapsuleOf(0).radius, 0.75f);
  EXPECT_EQ(drawn.sphereCount, 0u);
}

TEST_F(CapsuleBehaviours, CapsuleIntersectionTestWritesOneOrZero) {
  // The pool has no members, as this behaviour is tested on bound values alone.
  PoolRun run("CapsuleIntersectionTest", 0);
  run.Bind(0, Vec3(0, 0, 0));
  run.Bind(1, Vec3(1, 0, 0));
  // Length 4 is the spine itself here, from x = -2 to 2, with radius 1 from the width.
  // UpdateCapsule would make a spine of 6 from the same two numbers.
  run.Bind(2, 4.0f);  // the whole spine
  run.Bind(3, 2.0f);
  // Starting at 0.5, neither of the two results, shows that the first step really writes. The
  // cases then alternate between 1 and 0, so each later step has to change the value as well.
  run.Bind(5, 0.5f);  // Intersect
  // Distances from the spine, against a radius of 1: 0.5 beside it, 1.2 past the right end, 0.9
  // past the left end and 1.1 beside it. The height of 9 in the first point must not matter.
  struct Case {
    Vec3 point;
    float intersect;
  } cases[] = {
      {Vec3(1, 9, 0.5f), 1.0f}, {Vec3(3.2f, 0, 0), 0.0f}, {Vec3(-2.9f, 0, 0), 1.0f}, {Vec3(0, 0, -1.1f), 0.0f}};
  for (const Case& k : cases) {
    run.Bind(4, k.point);
    run.Step();
    EXPECT_EQ(run.BoundFloat(5), k.intersect) << k.point.x << ", " << k.point.z;
  }
  EXPECT_EQ(drawn.sphereCount, 0u);
  run.behaviour->SetDebugRenderEnabled(true);
  run.Step();
  std::vector<Sphere> s = Spheres(drawn);
  ASSERT_EQ(s.size(), 2u);
  ExpectSphere(s[0], Vec3(-2, 0, 0), 1, Vec3(0, 0, 1), 1.0f);
  ExpectSphere(s[1], Vec3(2, 0, 0), 1, Vec3(0, 0, 1), 1.0f);
}

TEST_F(CapsuleBehaviours, RenderCapsuleDrawsEndsAndSidesOnlyWhileEnabled) {
  PoolRun run("RenderCapsule", 2);
  run.CapsuleOf(0) = Math::Capsule2D(Math::Vec2(0, 0), Math::Vec2(4, 0), 1.0f);
  // A 3-4-5 triangle, so that the direction (0.6, 0.8) and the side offsets are round numbers.
  run.CapsuleOf(1) = Math::Capsule2D(Math::Vec2(0, 0), Math::Vec2(3, 4), 0.5f);
  run.Step();
  EXPECT_EQ(drawn.sphereCount, 0u);
  EXPECT_EQ(drawn.lineCount, 0u);

  run.behaviour->SetDebugRenderEnabled(true);
  run.Step();
  std::vector<Sphere> s = Spheres(drawn);
  ASSERT_EQ(s.size(), 4u);
  ExpectSphere(s[0], Vec3(0, 0, 0), 1, Vec3(0, 1, 1), 0.7f);
  ExpectSphere(s[1], Vec3(4, 0, 0), 1, Vec3(0, 1, 1), 0.7f);
  ExpectSphere(s[3], Vec3(3, 0, 4), 0.5f, Vec3(0, 1, 1), 0.7f);
  ASSERT_EQ(drawn.lineCount, 4u);
  // Two lines per member, the one at the added offset first. For the spine along x that offset is
  // (0, 0, -1), which is why z = -1 comes before z = 1.
  struct Line {
    Vec3 from, to;
  } expected[] = {{Vec3(0, 0, -1), Vec3(4, 0, -1)},
                  {Vec3(0, 0, 1), Vec3(4, 0, 1)},
                  {Vec3(0.4f, 0, -0.3f), Vec3(3.4f, 0, 3.7f)},  // n = (0.8, -0.6) at radius 0.5
                  {Vec3(-0.4f, 0, 0.3f), Vec3(2.6f, 0, 4.3f)}};
  for (int i = 0; i < 4; ++i) {
    const DebugPrimitivesContainer::LineVertexPair& l = drawn.lines[i];
    EXPECT_NEAR(l.from.x, expected[i].from.x, 1e-5f) << i;
    EXPECT_EQ(l.from.y, 0.0f) << i;
    EXPECT_NEAR(l.from.z, expected[i].from.z, 1e-5f) << i;
    EXPECT_NEAR(l.to.x, expected[i].to.x, 1e-5f) << i;
    EXPECT_EQ(l.to.y, 0.0f) << i;
    EXPECT_NEAR(l.to.z, expected[i].to.z, 1e-5f) << i;
    // The alpha byte is cut off, not rounded: 0.7 * 255 = 178.5 becomes 178, or B2.
    EXPECT_EQ(l.from.colour, 0xB200FFFFu) << i;  // alpha 0.7, cyan
    EXPECT_EQ(l.to.colour, 0xB200FFFFu) << i;
  }
  EXPECT_EQ(run.CapsuleOf(0).xMax, 4.0f);  // drawn, not changed
}

TEST_F(CapsuleBehaviours, AnEmptyMemberVectorChangesAndDrawsNothing) {
  for (const char* name : {"UpdateCapsule", "UpdateCapsule2Points", "RenderCapsule"}) {
    PoolRun run(name, 1);
    run.Step();
    Math::Capsule2D& c = run.CapsuleOf(0);
    // Set after the ordinary step and through a reference into the pool, with values that step did
    // not produce, so that any later write to the footprint would be noticed.
    c = Math::Capsule2D(Math::Vec2(1, 2), Math::Vec2(3, 2), 0.25f);
    run.behaviour->SetDebugRenderEnabled(true);
    std::vector<Crowd::Member> none;
    Crowd::Member current;
    // The behaviour is called directly instead of through Step, to hand it an empty vector and a
    // null current member while the pool still holds one. Drawing is on, so a stray visit to that
    // member would show.
    run.behaviour->BindParameters(&run.pool);
    run.behaviour->ProcessMembers(none, current);
    EXPECT_EQ(run.CapsuleOf(0).xMin, 1.0f) << name;
    EXPECT_EQ(run.CapsuleOf(0).radius, 0.25f) << name;
    EXPECT_TRUE(current.IsNull()) << name;
    EXPECT_EQ(drawn.sphereCount, 0u) << name;
    EXPECT_EQ(drawn.lineCount, 0u) << name;
  }
}

}  // namespace
