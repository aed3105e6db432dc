/*
 * Checks the thruster and ship records on their own, without a solver: how a force is clamped,
 * which directions a thruster's sector admits, which angle is written out, and how a ship adds up
 * its thrusters. Storing a force comes first, because the sector check, the nearest limit and the
 * output angle all read the stored force. Sector checks answer 1 for a force inside, -1 for one
 * whose reverse is inside and 0 for one outside both. The angle helpers underneath are tested
 * through tables that include the wrap at 2pi.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "StrainRecords.h"

using namespace strain;

namespace {

// A free thruster at the origin with the given limits.
Thrusterobj Sector(uint8_t type, double startAngle, double maxRotation, double angle = 0.0, double force = 0.0) {
  // The constructor takes the current angle before the start angle, the reverse of this helper's
  // order. The sector is centred on the start angle, while the current angle is what an idle
  // thruster reports.
  return Thrusterobj(0, 0.0, 0.0, type, 1000.0, force, 0.5, angle, startAngle, maxRotation);
}

// Returns the exception's text, or an empty string when the value is accepted.
std::string MaxRotationError(double r) {
  Thrusterobj t;
  try {
    t.MaxRotation(r);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(StrainRecords, SetForceClampsToTheMaximum) {
  Thrusterobj t(3, 1.0, 2.0, 0, -2.5, 0.0, 0.5, 0.3, 0.0, 1.0);
  EXPECT_EQ(t.maxForce, 2.5);
  EXPECT_EQ(t.maxForceSq, 6.25);
  EXPECT_EQ(t.forceAngle, 0.3) << "no force: the set angle";
  // (3, 4) has length 5 against a maximum of 2.5, so both components are halved and the factor 0.5
  // is returned. A force within the maximum returns 1 and is stored unchanged.
  EXPECT_DOUBLE_EQ(t.setForce(3.0, 4.0), 0.5);
  EXPECT_DOUBLE_EQ(t.forceFwd, 1.5);
  EXPECT_DOUBLE_EQ(t.forceSwd, 2.0);
  EXPECT_DOUBLE_EQ(t.magnitude, 2.5);
  EXPECT_FALSE(t.overMax());
  EXPECT_EQ(t.setForce(1.0, 1.0), 1.0);
  EXPECT_NEAR(t.forceAngle, M_PI / 4, 1e-12);
  // Removing the force brings back the set angle, 0.3, instead of keeping the pi/4 of the previous
  // force.
  EXPECT_EQ(t.setForce(0.0, 0.0), 1.0);
  EXPECT_EQ(t.forceAngle, 0.3);

  // The constructor's force is along its angle.
  Thrusterobj s(1, 0, 0, 0, 100.0, 10.0, 0.5, kHalfPi, 0.0, 0.0);
  EXPECT_NEAR(s.forceFwd, 0.0, 1e-9);
  EXPECT_NEAR(s.forceSwd, 10.0, 1e-9);
  Thrusterobj wide(1, 0, 0, 0, 5.0, 10.0, 0.5, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(wide.forceFwd, 5.0);
}

TEST(StrainRecords, AngleHelpers) {
  // No force at all counts as pi/2, not 0. The bracket in the row for (1, -1) is the difference
  // between kTwoPi and twice kPi, so the expected value holds even if the two constants are
  // rounded differently.
  struct {
    double x, y, want;
  } angles[] = {{0, 0, kHalfPi},      {0, 2, kHalfPi},  {0, -1, kThreeHalfPi}, {-1, 0, kPi},
                {1, -1, 7 * kPi / 4 + (kTwoPi - 2 * kPi)}, {1, 1, kPi / 4}, {-1, -1, kPi + kPi / 4}, {1, 0, 0}};
  for (auto& a : angles) EXPECT_NEAR(angleOf(a.x, a.y), a.want, 1e-10) << a.x << "," << a.y;

  // Results lie from 0 up to but not including the modulus, so 2pi and -2pi both give 0, and -7
  // gives 4pi - 7, about 5.57. A modulus of zero or below gives 0.
  struct {
    double v, m, want;
  } wraps[] = {{-0.5, kTwoPi, kTwoPi - 0.5}, {kTwoPi, kTwoPi, 0}, {1, 0, 0}, {1, -2, 0},
               {0, kTwoPi, 0},               {7.0, kTwoPi, 7.0 - kTwoPi}, {-7.0, kTwoPi, 2 * kTwoPi - 7.0},
               {-kTwoPi, kTwoPi, 0}};
  for (auto& w : wraps) EXPECT_NEAR(wrapAngle(w.v, w.m), w.want, 1e-12) << w.v << " mod " << w.m;

  EXPECT_EQ(blend(-1.0, 0.3), 0.3);
  // The factor is not capped at 1: 0.5 + 2 * 0.5 = 1.5. A caller that wants full thrust from one
  // unit on has to test for that itself.
  EXPECT_DOUBLE_EQ(blend(2.0, 0.5), 1.5);
}

TEST(StrainRecords, MaxRotationRefusesOutOfRange) {
  const std::string text = "Error in Class:Thrusterobj Function:MaxRotation. Incorrect input value.";
  EXPECT_EQ(MaxRotationError(-0.1), text);
  // NaN compares false with both bounds, so a test for "too small or too large" alone would let it
  // through.
  EXPECT_EQ(MaxRotationError(NAN), text);
  EXPECT_EQ(MaxRotationError(6.28318530718), text);
  EXPECT_EQ(MaxRotationError(double(float(2 * M_PI))), text) << "2pi as a float lies above the limit";
  EXPECT_EQ(MaxRotationError(6.28318530717), "");
  EXPECT_EQ(MaxRotationError(0.0), "");
  // The constructor takes the absolute value.
  Thrusterobj t = Sector(2, 1.0, -0.5);
  EXPECT_EQ(t.maxRotation, 0.5);
  EXPECT_THROW(Sector(2, 1.0, -7.0), std::runtime_error);
}

TEST(StrainRecords, ZeroRotationAllowsEverything) {
  Thrusterobj t = Sector(2, 1.0, 0.0);
  EXPECT_EQ(t.lowerLimit, t.upperLimit);
  for (double a : {0.0, 1.0, 2.5, 4.0, 6.2}) {
    EXPECT_TRUE(t.isAngleAllowed(a)) << a;
    t.setForce(std::cos(a), std::sin(a));
    EXPECT_EQ(t.sectorCheck(0.0), 1) << a;
  }
}

TEST(StrainRecords, EqualLimitsRestrictNothingWhateverTheMargin) {
  Thrusterobj t = Sector(2, 1.0, 0.0);
  for (double a : {0.0, 2.0, 4.5}) {
    t.setForce(std::cos(a), std::sin(a));
    // Equal limits have to be recognized before the margin is applied; widened first, they would
    // become a sector of just 0.001 to each side and bar these directions.
    EXPECT_EQ(t.sectorCheck(0.001), 1) << a;
    EXPECT_EQ(t.sectorCheck(0.1), 1) << a;
  }
}

TEST(StrainRecords, SolverDirections) {
  EXPECT_NEAR(solverDirection(kHalfPi), kThreeHalfPi, 1e-10);
  EXPECT_EQ(solverDirection(0.0), 0.0);
  // 2pi as a float is just above the allocator's 2pi: still a direction, not "free".
  double d = solverDirection(double(float(2 * M_PI)));
  EXPECT_GE(d, 0.0);
  EXPECT_NEAR(std::cos(d), 1.0, 1e-12);
}

TEST(StrainRecords, SectorThroughZero) {
  Thrusterobj t = Sector(2, 0.1, 0.3);
  // 0.1 - 0.3 wraps to about 6.08, so the lower limit is numerically above the upper one. Inside
  // then means above the lower or below the upper limit, as for 6.2 and 0.3.
  EXPECT_NEAR(t.lowerLimit, kTwoPi - 0.2, 1e-12);
  EXPECT_NEAR(t.upperLimit, 0.4, 1e-12);
  struct {
    double angle;
    int check;
    bool allowed;
  } cases[] = {{6.2, 1, true}, {0.0, 1, true},   {0.3, 1, true},  {kPi + 0.1, -1, true}, {kPi, -1, true},
               {kHalfPi, 0, false}, {0.5, 0, false}, {5.9, 0, false}, {kPi + 0.5, 0, false}};
  for (auto& c : cases) {
    t.setForce(std::cos(c.angle), std::sin(c.angle));
    EXPECT_EQ(t.sectorCheck(0.0), c.check) << c.angle;
    EXPECT_EQ(t.isAngleAllowed(c.angle), c.allowed) << c.angle;
  }
  // The margin widens the sector.
  t.setForce(std::cos(0.45), std::sin(0.45));
  // 0.45 lies past the upper limit of 0.4; a margin of 0.1 moves that limit to 0.5.
  EXPECT_EQ(t.sectorCheck(0.0), 0);
  EXPECT_EQ(t.sectorCheck(0.1), 1);
  // A half width of pi or more is no restriction.
  Thrusterobj wide = Sector(2, 0.0, kPi);
  wide.setForce(0.0, 1.0);
  EXPECT_EQ(wide.sectorCheck(0.0), 1);
  EXPECT_TRUE(wide.isAngleAllowed(2.0));
}

TEST(StrainRecords, OutputAngle) {
  // Type 1 writes its start angle whatever its force; no force writes the set angle.
  Thrusterobj fixed = Sector(1, 0.7, 0.01, 0.7, 10.0);
  fixed.setForce(-3.0, 1.0);
  EXPECT_EQ(fixed.outputAngle(), 0.7);
  Thrusterobj idle = Sector(2, 1.0, 0.2, 2.0, 0.0);
  // The set angle 2.0 lies outside the sector of 0.8 to 1.2 and is still returned as it is:
  // without a force, no limit is applied.
  EXPECT_EQ(idle.outputAngle(), 2.0);

  Thrusterobj t = Sector(2, 1.0, 0.2);
  t.setForce(std::cos(1.1), std::sin(1.1));
  EXPECT_NEAR(t.outputAngle(), 1.1, 1e-12);
  t.setForce(std::cos(1.1 + kPi), std::sin(1.1 + kPi));
  EXPECT_NEAR(t.outputAngle(), 1.1, 1e-9) << "a reversed force writes its reverse";
  t.setForce(std::cos(1.5), std::sin(1.5));
  EXPECT_NEAR(t.outputAngle(), 1.2, 1e-12) << "outside: the nearest limit";
  t.setForce(std::cos(0.5), std::sin(0.5));
  EXPECT_NEAR(t.outputAngle(), 0.8, 1e-12);
  // Outside near the reverse of a limit.
  t.setForce(std::cos(1.2 + kPi + 0.2), std::sin(1.2 + kPi + 0.2));
  // The force points 0.2 past the reverse of the upper limit; turned round it is at 1.4, and the
  // nearest limit is 1.2.
  EXPECT_NEAR(t.outputAngle(), 1.2, 1e-12);
}

TEST(StrainRecords, NearestLimitOnTheCircle) {
  // Forces just outside each edge, directly or reversed: the edge they are at on the circle.
  // A raw difference of angles takes the far edge for a reverse just past the upper one.
  Thrusterobj t = Sector(2, kHalfPi, 0.6);
  // The comparison below is exact, so the stored limit itself must come back, not a value computed
  // from the force's angle. Offsets of 1e-11 already count as outside when the margin is 0.
  double lo = t.lowerLimit, hi = t.upperLimit;
  struct {
    double force, want;
  } cases[] = {{hi + 1e-6, hi}, {lo - 1e-6, lo}, {hi + M_PI + 1e-6, hi}, {lo + M_PI - 1e-6, lo},
               {hi + M_PI + 1e-11, hi}, {lo + M_PI - 1e-11, lo}};
  for (auto& c : cases) {
    t.setForce(std::cos(c.force), std::sin(c.force));
    EXPECT_EQ(t.sectorCheck(0.0), 0) << c.force;
    EXPECT_EQ(t.nearestLimit(), c.want) << c.force;
  }
  // Across 0: lower limit 6.0, upper 0.5, force at 0.55 is nearest to the upper limit.
  Thrusterobj z = Sector(2, wrapAngle(0.5 - (0.5 + kTwoPi - 6.0) / 2, kTwoPi), (0.5 + kTwoPi - 6.0) / 2);
  z.setForce(std::cos(0.55), std::sin(0.55));
  EXPECT_NEAR(z.nearestLimit(), z.upperLimit, 1e-12);
  z.setForce(std::cos(5.95), std::sin(5.95));
  EXPECT_NEAR(z.nearestLimit(), z.lowerLimit, 1e-12);
}

TEST(StrainRecords, ShipListsAndTotals) {
  Shipobj ship;
  ship.addThruster(Thrusterobj(0, -10, 2, 0, 100, 0, 0.5, 0, 0, 0));
  EXPECT_FALSE(ship.barred);
  ship.addThruster(Thrusterobj(1, 5, 0, 3, 100, 0, 0.5, 0, 1.0, 6.0));
  EXPECT_TRUE(ship.barred) << "type 3 is always restricted";
  ship.addThruster(Thrusterobj(2, 8, -1, 2, 100, 0, 0.5, 0, 1.0, 0.2));
  EXPECT_EQ(ship.count, 3);

  EXPECT_EQ(ship.adjustforceThruster(0, 10.0, 5.0), 1.0);
  ship.adjustforceThruster(1, 0.0, 20.0);
  // Reversed, this force points to pi/2, about 1.57, which is also outside 0.8 to 1.2. Thruster 1
  // has a half width of 6.0, more than pi, so its force is not barred although its type marks the
  // ship as restricted.
  ship.adjustforceThruster(2, 0.0, -30.0);  // reverse of 1.0 is 4.14; -pi/2 is outside
  forceMom g = ship.generated();
  EXPECT_DOUBLE_EQ(g.Fwd, 10.0);
  EXPECT_DOUBLE_EQ(g.Swd, -(5.0 + 20.0 - 30.0));
  // The moments are 50 - 20 = 30, -100 and 240, together 170, with -forceSwd as the sideways
  // force. The energy is the plain sum of the magnitudes, not of their squares.
  EXPECT_DOUBLE_EQ(g.Rot, (-5.0 * -10 - 10.0 * 2) + (-20.0 * 5) + (30.0 * 8));
  EXPECT_DOUBLE_EQ(g.energy, std::hypot(10.0, 5.0) + 20.0 + 30.0);

  ship.thrusters[2].usable = true;
  std::vector<int> barred = ship.barredList();
  ASSERT_EQ(barred.size(), 1u);
  EXPECT_EQ(barred[0], 2);
  EXPECT_TRUE(ship.thrusters[2].usable) << "the list leaves the stored flags";
  EXPECT_FALSE(ship.thrusters[2].updateUsable());

  // 3 equals the count, the first index past the end.
  for (int bad : {3, -1}) {
    try {
      ship.getThruster(bad);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Error in Class:Shipobj Function:getThruster. Index out of bounds.");
    }
    try {
      ship.adjustforceThruster(bad, 1, 1);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Error in Class:Shipobj Function:adjustforceThruster. Index out of bounds.");
    }
  }
  // The copy owns its thrusters, so clearing the original leaves it whole.
  Shipobj copy = ship;
  ship.clear();
  EXPECT_EQ(ship.count, 0);
  EXPECT_FALSE(ship.barred);
  EXPECT_EQ(copy.count, 3);
  EXPECT_TRUE(copy.barred);
}

TEST(StrainRecords, IndexWrapsAboveRow127) {
  // The index is a signed 8-bit value: 200 becomes 200 - 256 = -56.
  Thrusterobj t(static_cast<int8_t>(static_cast<uint8_t>(200)), 0, 0, 0, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(t.getIndex(), -56);
}

}  // namespace
