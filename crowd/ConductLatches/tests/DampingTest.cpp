// The damping behaviours over small pools.
#include <cmath>
#include <limits>

#include "LatchTestSupport.h"

namespace {

using latchtest::PoolRun;
using Math::Vec3;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares each component within 1e-5 without ending the test, so one run can report several
// mismatches. The last argument is only a label: some callers pass a member index in place of a
// step number.
void ExpectVec3(const Vec3& got, const Vec3& expected, const char* what, int step) {
  EXPECT_NEAR(got.x, expected.x, 1e-5f) << what << " step " << step;
  EXPECT_NEAR(got.y, expected.y, 1e-5f) << what << " step " << step;
  EXPECT_NEAR(got.z, expected.z, 1e-5f) << what << " step " << step;
}

// Loads the library anew for each test. A failed assertion in SetUp keeps the test body from
// running, so no behaviour is asked for without the library. The PoolRun objects are locals of the
// test bodies and are destroyed before the fixture unloads it.
class Damping : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(library.handle, nullptr) << dlerror(); }
  latchtest::Library library;
};

// Interface indexes of MovementDamping, as Bind expects them. They must follow the order of the
// behaviour's parameters.
enum { kPosition, kDampPosition, kDampAmount, kDisableDampDistance };

// The expected fraction of the remaining way is 1 / (1 + amount). With amount 3 it is a quarter:
// from 0 towards 8 the copy reaches 2, then 2 + 6 / 4 = 3.5. A way exactly as long as the distance
// is still damped; only a longer one jumps.
TEST_F(Damping, MovementDampingMovesAFractionAndJumpsBeyondTheDistance) {
  struct Case {
    const char* what;
    float amount, distance;
    Vec3 from, to;
    // The copy expected after each successive step, every one starting from the result before it.
    std::vector<Vec3> steps;
  } cases[] = {
      {"half way", 1, 10, Vec3(0, 0, 0), Vec3(4, 0, 0), {Vec3(2, 0, 0), Vec3(3, 0, 0), Vec3(3.5f, 0, 0)}},
      {"a quarter", 3, 10, Vec3(0, 0, 0), Vec3(0, 8, 0), {Vec3(0, 2, 0), Vec3(0, 3.5f, 0)}},
      {"beyond the distance", 1, 3, Vec3(0, 0, 0), Vec3(4, 0, 0), {Vec3(4, 0, 0), Vec3(4, 0, 0)}},
      {"at the distance", 1, 4, Vec3(0, 0, 0), Vec3(4, 0, 0), {Vec3(2, 0, 0)}},
      {"amount 0", 0, 10, Vec3(1, 1, 1), Vec3(4, 5, 1), {Vec3(4, 5, 1)}},
      {"negative amount", -2, 10, Vec3(0, 0, 0), Vec3(4, 0, 0), {Vec3(4, 0, 0)}},
      {"amount not a number", kNaN, 10, Vec3(0, 0, 0), Vec3(4, 0, 0), {Vec3(4, 0, 0)}},
      {"at the target", 1, 10, Vec3(2, 2, 2), Vec3(2, 2, 2), {Vec3(2, 2, 2)}},
  };
  for (const Case& k : cases) {
    // A fresh pool per case, so that no copy carries over from the case before.
    PoolRun run("MovementDamping", 1);
    run.Bind(kDampAmount, k.amount);
    run.Bind(kDisableDampDistance, k.distance);
    run.Set("Position", 0, k.to);
    run.Set("DampPosition", 0, k.from);
    for (size_t i = 0; i < k.steps.size(); ++i) {
      run.Step();
      ExpectVec3(run.Vec3Of("DampPosition", 0), k.steps[i], k.what, int(i));
      // The target is an input and must come out of the step unchanged.
      ExpectVec3(run.Vec3Of("Position", 0), k.to, k.what, int(i));
    }
  }
}

// DampPosition is deliberately not set here. Its default lies far more than 10 from the target, so
// the first step jumps instead of gliding in.
TEST_F(Damping, MovementDampingStartsFromItsDefaultFarAway) {
  PoolRun run("MovementDamping", 1);
  run.Bind(kDampAmount, 1.0f);
  run.Bind(kDisableDampDistance, 10.0f);
  run.Set("Position", 0, Vec3(1, 2, 3));
  run.Step();
  ExpectVec3(run.Vec3Of("DampPosition", 0), Vec3(1, 2, 3), "from (9999, 9999, 9999)", 0);
}

TEST_F(Damping, MembersOwnAmountsReplaceTheCallsButTheDistanceStaysConstant) {
  PoolRun run("MovementDamping", 5);
  run.Bind(kDampAmount, 1.0f);
  run.Bind(kDisableDampDistance, 10.0f);
  // Own amounts: 3 (a quarter), -0.5 (kept: twice the way), -1 and not-a-number (no finite
  // fraction: they jump), 1.
  const float own[] = {3.0f, -0.5f, -1.0f, kNaN, 1.0f};
  for (int i = 0; i < 5; ++i) {
    run.Set("Position", i, Vec3(4, 0, 0));
    run.Set("DampPosition", i, Vec3(0, 0, 0));
    run.Set("DampAmount", i, own[i]);
    // Never read per member.
    run.Set("DisableDampDistance (CONST)", i, 1.0f);
  }
  run.Step();
  // Worked from a way of 4: 4 / (1 + 3) = 1, and 4 / (1 - 0.5) = 8. Had the members' own distance
  // of 1 been read, every member would have jumped to 4.
  const Vec3 expected[] = {Vec3(1, 0, 0), Vec3(8, 0, 0), Vec3(4, 0, 0), Vec3(4, 0, 0), Vec3(2, 0, 0)};
  for (int i = 0; i < 5; ++i) ExpectVec3(run.Vec3Of("DampPosition", i), expected[i], "member", i);
  // The jumped copies stay finite and at the target.
  run.Step(3);
  // Once at the target the remaining way is 0, and an infinite fraction times 0 would be
  // not-a-number, so a single step would not show this.
  for (int i = 2; i < 4; ++i) ExpectVec3(run.Vec3Of("DampPosition", i), Vec3(4, 0, 0), "member after", i);
}

enum { kDirection, kDampDirection, kRotationAmount };

TEST_F(Damping, RotationalDampingStepsAndStaysOfUnitLength) {
  // Half way from (0, 0, 1) to (1, 0, 0) is (0.5, 0, 0.5), of length sqrt(0.5); scaled to unit
  // length both components become sqrt(0.5).
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    float amount;
    Vec3 from, to;
    std::vector<Vec3> steps;
  } cases[] = {
      {"half way", 1, Vec3(0, 0, 1), Vec3(1, 0, 0), {Vec3(h, 0, h)}},
      {"to nothing", 0, Vec3(0, 0, 1), Vec3(0, 0, 0), {Vec3(0, 0, 0), Vec3(0, 0, 0)}},
      {"negative amount", -3, Vec3(0, 0, 1), Vec3(0, 2, 0), {Vec3(0, 1, 0)}},
      {"amount not a number", kNaN, Vec3(0, 0, 1), Vec3(0, 2, 0), {Vec3(0, 1, 0)}},
  };
  // The targets of length 2 must come out with length 1, while a zero target gives a zero copy
  // that stays zero on the next step.
  for (const Case& k : cases) {
    PoolRun run("RotationalDamping", 1);
    run.Bind(kRotationAmount, k.amount);
    run.Set("Direction", 0, k.to);
    run.Set("DampDirection", 0, k.from);
    for (size_t i = 0; i < k.steps.size(); ++i) {
      run.Step();
      ExpectVec3(run.Vec3Of("DampDirection", 0), k.steps[i], k.what, int(i));
    }
  }

  // Its default (0, 0, 1) and members' own amounts, -1 among them.
  PoolRun run("RotationalDamping", 3);
  run.Bind(kRotationAmount, 1.0f);
  const float own[] = {1.0f, -1.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    run.Set("Direction", i, Vec3(1, 0, 0));
    run.Set("DampAmount", i, own[i]);
  }
  run.Step();
  ExpectVec3(run.Vec3Of("DampDirection", 0), Vec3(h, 0, h), "own 1", 0);
  ExpectVec3(run.Vec3Of("DampDirection", 1), Vec3(1, 0, 0), "own -1", 0);
  ExpectVec3(run.Vec3Of("DampDirection", 2), Vec3(1, 0, 0), "own 0", 0);
}

TEST_F(Damping, AnEmptyMemberVectorLeavesTheCopies) {
  for (const char* name : {"MovementDamping", "RotationalDamping"}) {
    const bool movement = std::string(name) == "MovementDamping";
    PoolRun run(name, 1);
    // Index 2 is the amount in both behaviours. With amount 0 a processed member would land on its
    // target at once, so an unchanged copy proves that nothing was processed.
    run.Bind(2, 0.0f);
    if (movement) run.Bind(3, 10.0f);
    const char* copy = movement ? "DampPosition" : "DampDirection";
    const char* target = movement ? "Position" : "Direction";
    run.Set(target, 0, Vec3(1, 0, 0));
    run.Set(copy, 0, Vec3(0, 1, 0));
    run.behaviour->BindParameters(&run.pool);
    std::vector<Crowd::Member> none;
    Crowd::Member current;
    // Called directly, because stepping the pool would pass its one member. That member still
    // exists, so the behaviour must go by the vector it is given and not by the pool.
    run.behaviour->ProcessMembers(none, current);
    ExpectVec3(run.Vec3Of(copy, 0), Vec3(0, 1, 0), name, 0);
  }
}

}  // namespace
