// The collision avoidance over small pools of the crowd engine: one member's step bent against
// one obstacle, per-member ranges, an avoided pool without footprints, the debug drawing, and
// two members walking head-on.
#include <cmath>
#include <memory>

#include "CapsuleQueries.h"
#include "LatchTestSupport.h"

namespace {

using Math::Vec3;

enum { kCapsule, kPosition, kPrev, kAvoid, kStop, kInfluence, kSpeed, kLineDistance };

Math::Capsule2D Bar(float x0, float x1, float z, float r) {
  Math::Capsule2D c;
  c.slope = 0.0f;
  c.intercept = z;
  c.xMin = x0;
  c.xMax = x1;
  c.radius = r;
  return c;
}
Math::Capsule2D Circle(float x, float z, float r) { return Bar(x, x, z, r); }
Math::Capsule2D Spine(Math::Vec2 a, Math::Vec2 b, float r) {
  Math::Capsule2D c;
  c.SetSegment(a, b);
  c.radius = r;
  return c;
}

// A pool whose members avoid the selection given (by default the whole pool), at a step of 0.1 s.
class Avoidance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(library.handle, nullptr) << dlerror();
    Crowd::ContextManager::GetMainContext().SetFixedTimeStep(0.1f);
  }
  void TearDown() override { Crowd::ContextManager::GetMainContext().SetFixedTimeStep(1.0f / 60.0f); }

  void Start(int members, float stop, float influence, float speed, float lineDistance) {
    run = std::make_unique<latchtest::PoolRun>("AvoidCapsuleColl", members);
    run->Bind(kStop, stop);
    run->Bind(kInfluence, influence);
    run->Bind(kSpeed, speed);
    run->Bind(kLineDistance, lineDistance);
    Avoid(&run->pool);
  }
  void Avoid(Crowd::CohortPick* selection) {
    avoided = selection;
    pick = Util::RefCountPtr<Crowd::Property>(new Crowd::CohortPickProperty(Util::String("Members to avoid")));
    pick->SetData(&avoided);
    run->behaviour->BindParameterProperty(kAvoid, pick);
  }
  void Place(int member, const Math::Capsule2D& footprint, Vec3 position) {
    run->CapsuleOf(member) = footprint;
    run->Set("Position", member, position);
  }
  Vec3 Position(int member) { return run->Vec3Of("Position", member); }

  latchtest::Library library;
  std::unique_ptr<latchtest::PoolRun> run;
  Crowd::CohortPick* avoided = nullptr;
  Util::RefCountPtr<Crowd::Property> pick;
};

void ExpectNear(Vec3 got, Vec3 want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Member 0 stands as a circle of radius 0.5 at `at` and wants to reach `wanted`; member 1 is the
// obstacle, standing still. dt = 0.1.
struct Case {
  const char* what;
  Vec3 at;
  Math::Capsule2D obstacle;
  Vec3 wanted;
  float stop, influence, speed, lineDistance;
  Vec3 expected;
};

TEST_F(Avoidance, OneObstacleBendsTheStep) {
  const Vec3 origin(0, 0, 0);
  const Case cases[] = {
      {"beyond the influence range and not crossed: unchanged", origin, Circle(10, 0, 0.5f), Vec3(1, 7, 1), 1, 4, 2, 0,
       Vec3(1, 0, 1)},
      {"gap equal to the stop range: the approach goes, the side stays", origin, Circle(3, 0, 0.5f), Vec3(1, 0, 1), 2,
       4, 2, 0, Vec3(0, 0, 1)},
      {"gap between the ranges: approach dt * speed * (gap - stop) / (influence - stop)", origin, Circle(4, 0, 0.5f),
       Vec3(1, 0, 0), 2, 4, 2, 0, Vec3(0.1f, 0, 0)},
      {"moving away is never changed", origin, Circle(3, 0, 0.5f), Vec3(-1, 0, 0.5f), 2, 4, 2, 0, Vec3(-1, 0, 0.5f)},
      {"equal ranges, gap below them: no approach", origin, Circle(1.2f, 0, 0.5f), Vec3(1, 0, 1), 1, 1, 2, 0,
       Vec3(0, 0, 1)},
      // The straight step crosses the obstacle's spine: f = (gap - 1) / 0 = 1, allowed = 0.2, along
      // u = (2, -1) / sqrt 5. The side component is clamped to the room the wanted step had: z = 0.
      {"equal ranges, crossing beyond them: the full allowed approach", origin, Spine({2, -2}, {4, 2}, 0.5f),
       Vec3(5, 0, 0), 1, 1, 2, 0, Vec3(0.2f * 0.894427f + 2.236068f * 0.447214f, 0, 0)},
      // gap = 2 - 1 = 1 exactly: f = 0 / 0, and min(a, NaN) keeps a, so the gap bound gives a = 0.
      {"equal ranges, crossing at the stop range: no approach", origin, Bar(-5, 5, 2, 0.5f), Vec3(1, 0, 3), 1, 1, 2, 0,
       Vec3(1, 0, 0)},
      // Above and beside a wall's end at (-1, 0): towards that end (diagonally), or, nearer than
      // the line distance, straight at the wall's line.
      {"beside a wall's end: towards its nearest point", Vec3(0, 0, 1), Bar(-10, -1, 0, 0.5f), Vec3(0, 0, 0), 0, 2, 1,
       0, Vec3(0, 0, 1 - 0.5146447f)},
      {"nearer than the line distance: straight at the wall's line", Vec3(0, 0, 1), Bar(-10, -1, 0, 0.5f),
       Vec3(0, 0, 0), 0, 2, 1, 1, Vec3(0, 0, 1 - 0.0207107f)},
  };
  for (const Case& c : cases) {
    Start(2, c.stop, c.influence, c.speed, c.lineDistance);
    Place(0, Circle(c.at.x, c.at.z, 0.5f), c.wanted);
    const Math::Vec2 still = Latches::Capsule2D::SpinePoint(c.obstacle, (c.obstacle.xMin + c.obstacle.xMax) * 0.5f);
    Place(1, c.obstacle, Vec3(still.x, 0, still.y));
    run->Step();
    ExpectNear(Position(0), c.expected, 2e-4f, c.what);
    ExpectNear(run->Vec3Of("PrevCapsAvoidPos", 0), c.expected, 2e-4f, c.what);
  }
}

TEST_F(Avoidance, ASelectionOfItselfOnlyLeavesTheStepAndDropsTheHeight) {
  Start(2, 1, 4, 2, 0);
  Crowd::CohortPick self(&run->pool);
  self.AddMember(run->pool.GetMemberByIndex(0));
  Avoid(&self);
  Place(0, Circle(0, 0, 0.5f), Vec3(0.5f, 3, 0.25f));
  Place(1, Circle(0.6f, 0, 0.5f), Vec3(0.6f, 0, 0));  // overlapping, but not to be avoided
  run->Step();
  EXPECT_EQ(Position(0).x, 0.5f);
  EXPECT_EQ(Position(0).y, 0.0f);
  EXPECT_EQ(Position(0).z, 0.25f);
  EXPECT_EQ(run->Vec3Of("PrevCapsAvoidPos", 0).x, 0.5f);
}

TEST_F(Avoidance, AnAvoidedPoolWithoutFootprintsChangesNothing) {
  // No "Capsule" at all, or one that holds no footprint: a float, or a data reference of pointer
  // size. Read as footprints, those would run past the end of each member's block.
  const Crowd::PropertyType kinds[] = {Crowd::TYPE_NONE, Crowd::TYPE_FLOAT, Crowd::TYPE_DATAREFERENCE};
  for (Crowd::PropertyType kind : kinds) {
    Start(2, 1, 4, 2, 0);
    Crowd::CohortStore bare(Crowd::ContextManager::GetMainContext());
    const float zero[3] = {0, 0, 0};
    if (kind == Crowd::TYPE_FLOAT)
      bare.CreateMemberPropertyFromParameter(
          Crowd::Parameter(Crowd::OWNER_MEMBER, kind, "Capsule", Crowd::SCOPE_1, (void*)zero), 0);
    if (kind == Crowd::TYPE_DATAREFERENCE)
      bare.CreateMemberPropertyFromParameter(Crowd::Parameter(Crowd::OWNER_MEMBER, kind, "Capsule", Crowd::SCOPE_1, nullptr),
                                             0);
    bare.CreateMember();
    Avoid(&bare);
    Place(0, Circle(0, 0, 0.5f), Vec3(1, 3, 1));
    run->Step();
    EXPECT_EQ(Position(0).y, 3.0f) << kind;
    EXPECT_EQ(run->Vec3Of("PrevCapsAvoidPos", 0).x, 9999.0f) << kind;
  }
}

TEST_F(Avoidance, AMembersOwnSelectionFromAnotherPoolIsNotReadAsFootprints) {
  // The call finds "Capsule" in the pool of the bound selection; member 0 holds a selection of
  // its own from a pool of small blocks, which the footprint's offset would run past.
  Start(2, 1, 4, 2, 0);
  Crowd::CohortStore other(Crowd::ContextManager::GetMainContext());
  const float zero = 0;
  other.CreateMemberPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_FLOAT, "Size", Crowd::SCOPE_1, (void*)&zero), 0);
  other.CreateMember();
  auto own = run->pool.CreateMemberPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_COHORTPICK, "Members to avoid", Crowd::SCOPE_1, nullptr), 0);
  Crowd::CohortPick* elsewhere = &other;
  Crowd::CohortPick* same = &run->pool;
  own->SetDataToCohortPick(&run->pool, 0, &elsewhere);
  own->SetDataToCohortPick(&run->pool, 1, &same);
  Place(0, Circle(0, 0, 0.5f), Vec3(1, 3, 1));
  Place(1, Circle(10, 0, 0.5f), Vec3(10, 3, 1));
  run->Step();
  EXPECT_EQ(Position(0).y, 3.0f);
  EXPECT_EQ(run->Vec3Of("PrevCapsAvoidPos", 0).x, 9999.0f);
  // Its own selection from the pool itself is used.
  ExpectNear(Position(1), Vec3(10, 0, 1), 1e-6f, "member 1");
}

TEST_F(Avoidance, RangesAndSpeedPerMemberButNeverTheLineDistance) {
  // Two pairs far apart, each member's obstacle 3 away (gap 2) straight ahead. The call's
  // values would stop nobody.
  Start(4, 0, 100, 100, 0);
  Place(0, Circle(0, 0, 0.5f), Vec3(1, 0, 0));
  Place(1, Circle(3, 0, 0.5f), Vec3(3, 0, 0));
  Place(2, Circle(0, 50, 0.5f), Vec3(1, 0, 50));
  Place(3, Circle(3, 50, 0.5f), Vec3(3, 0, 50));
  const float stop[] = {1, 1, 0.5f, 1}, influence[] = {3, 3, 4, 3}, speed[] = {2, 2, 3, 2};
  for (int i = 0; i < 4; ++i) {
    run->Set("Stop Range", i, stop[i]);
    run->Set("Influence Range", i, influence[i]);
    run->Set("Max Approach Speed", i, speed[i]);
    // Read per member, 5 would turn the step towards a circle's spine direction, (0, 0), and
    // nothing would be avoided.
    run->Set("AvoidLine Dist (CONST)", i, 5.0f);
  }
  run->Step();
  EXPECT_NEAR(Position(0).x, 0.1f * 2 * (2 - 1) / (3 - 1), 1e-6f);
  EXPECT_NEAR(Position(2).x, 0.1f * 3 * (2 - 0.5f) / (4 - 0.5f), 1e-6f);
}

TEST_F(Avoidance, ObstaclesActInSelectionOrderOnWhatIsLeft) {
  // Alone, the obstacle ahead would leave (0, 1) and the one to the side (1, 0); the second works
  // on what the first left, so nothing is left.
  Start(3, 2, 2.5f, 0, 0);
  Place(0, Circle(0, 0, 0.5f), Vec3(1, 0, 1));
  Place(1, Circle(3, 0, 0.5f), Vec3(3, 0, 0));
  Place(2, Circle(0, 3, 0.5f), Vec3(0, 0, 3));
  run->Step();
  ExpectNear(Position(0), Vec3(0, 0, 0), 1e-6f, "both approaches removed");
}

TEST_F(Avoidance, DebugDrawingFromTheFootprintCentre) {
  DebugPrimitivesContainer& drawn = latchtest::EmptyDefaultContainer();
  Start(2, 2, 4, 2, 0);
  Place(0, Circle(0, 0, 0.5f), Vec3(3, 0, 0));
  Place(1, Circle(4, 0, 0.5f), Vec3(4, 0, 0));  // still: not approaching member 0
  run->behaviour->SetDebugRenderEnabled(true);
  // The arrows are not scaled by the crowd's setting.
  const float scale = Crowd::Behaviour::debugRenderScale;
  Crowd::Behaviour::debugRenderScale = 5.0f;
  run->Step();
  Crowd::Behaviour::debugRenderScale = scale;
  // Member 0: wanted step, nearest point of 1, direction to it, final step; member 1: wanted
  // step and nearest point of 0, and its final step (it does not move, so nothing bends).
  ASSERT_EQ(drawn.arrowCount, 5u);
  ASSERT_EQ(drawn.sphereCount, 2u);
  EXPECT_EQ(drawn.spheres[0].matrix._41, 4.0f);
  EXPECT_EQ(drawn.spheres[0].matrix._11, 1.0f);
  EXPECT_EQ(drawn.spheres[0].colour, D3DXVECTOR4(1, 1, 0, 0.7f));
  EXPECT_EQ(drawn.arrows[0].colour, D3DXVECTOR4(0, 1, 0, 1));
  // allowed = 0.1 * 2 * 0.5 = 0.1 of 2
  EXPECT_EQ(drawn.arrows[1].colour.x, 1.0f);
  EXPECT_EQ(drawn.arrows[1].colour.y, 0.0f);
  EXPECT_NEAR(drawn.arrows[1].colour.w, 1.0f - 0.1f / 2.0f, 1e-6f);
  EXPECT_EQ(drawn.arrows[2].colour, D3DXVECTOR4(1, 1, 0, 1));
  // Length 1 (tips at c + M and c + T), head length 2, head radius 1: shafts end 2 short of the
  // tips of the arrows longer than their heads, (3, 0) and (4, 0).
  ASSERT_EQ(drawn.lineCount, 2u);
  EXPECT_EQ(drawn.lines[0].to.x, 1.0f);
  EXPECT_EQ(drawn.lines[1].to.x, 2.0f);
  const D3DXMATRIX& head = drawn.arrows[0].matrix;
  EXPECT_FLOAT_EQ(std::sqrt(head._11 * head._11 + head._12 * head._12 + head._13 * head._13), 1.0f);
  EXPECT_FLOAT_EQ(std::sqrt(head._31 * head._31 + head._32 * head._32 + head._33 * head._33), 2.0f);
  drawn.Clear();
}

TEST_F(Avoidance, TwoMembersHeadOnStopAtTheStopRange) {
  // Each step the footprints are set where the members stand, then each walks towards the
  // other's start and the avoidance bends the step. 2 * speed * dt = 0.4 < influence - stop = 1.5,
  // dt * max approach speed = 0.3 <= 0.75.
  const float stop = 0.5f, influence = 2.0f, approach = 3.0f, speed = 2.0f, dt = 0.1f;
  Start(2, stop, influence, approach, 0);
  Vec3 at[2] = {Vec3(-5, 0, 0), Vec3(5, 0, 0)};
  const Vec3 goal[2] = {at[1], at[0]};
  float smallest = 1e9f;
  for (int step = 0; step < 120; ++step) {
    for (int i = 0; i < 2; ++i) {
      Math::Vec2 c(at[i].x, at[i].z), d(goal[i].x - at[i].x, goal[i].z - at[i].z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y);
      Math::Capsule2D footprint;
      Latches::Capsule2D::SetFromPose(footprint, c, Math::Vec2(1, 0), 1.0f, 0.8f);
      Vec3 wanted = at[i];
      if (length > 0) wanted = at[i] + Vec3(d.x / length, 0, d.y / length) * std::fmin(speed * dt, length);
      Place(i, footprint, wanted);
    }
    run->Step();
    for (int i = 0; i < 2; ++i) at[i] = Position(i);
    ASSERT_LT(at[0].x, at[1].x) << "passed through each other at step " << step;
    Math::Capsule2D a, b;
    Latches::Capsule2D::SetFromPose(a, Math::Vec2(at[0].x, at[0].z), Math::Vec2(1, 0), 1.0f, 0.8f);
    Latches::Capsule2D::SetFromPose(b, Math::Vec2(at[1].x, at[1].z), Math::Vec2(1, 0), 1.0f, 0.8f);
    smallest = std::fmin(smallest, Latches::Capsule2D::Gap(a, b).gap);
  }
  EXPECT_GE(smallest, stop - 1e-4f);
  // And they did come close: stopped near the stop range, not short of the influence range.
  EXPECT_LT(smallest, stop + 0.3f);
}

}  // namespace
