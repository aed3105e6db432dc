// The member footprint, the line helpers and the curve segment.
#include <gtest/gtest.h>

#include <cmath>

#include "CrowdGeometry.h"

using Math::Capsule2D;
using Math::Cubic3DBezierSegment;
using Math::Vec2;
using Math::Vec3;

namespace {

// Checks how two points become a line with an x range. In the first row both points have x = 1, so
// the slope is capped at 10000 and the intercept comes from the first point: 5 - 10000 * 1. The
// second row runs right to left and must still give xMin below xMax. The expected values are exact
// in float, so plain equality holds.
TEST(Capsule2D, SegmentsVerticalReversedAndFromCentre) {
  struct Case {
    Vec2 p0, p1;
    float slope, intercept, xMin, xMax;
  } cases[] = {
      {Vec2(1, 5), Vec2(1, 9), 10000.0f, 5.0f - 10000.0f, 1.0f, 1.0f},
      {Vec2(3, 0), Vec2(1, 0), 0.0f, 0.0f, 1.0f, 3.0f},
      {Vec2(0, 1), Vec2(2, 5), 2.0f, 1.0f, 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    Capsule2D capsule(c.p0, c.p1, 0.5f);
    EXPECT_EQ(capsule.slope, c.slope);
    EXPECT_EQ(capsule.intercept, c.intercept);
    EXPECT_EQ(capsule.xMin, c.xMin);
    EXPECT_EQ(capsule.xMax, c.xMax);
    EXPECT_EQ(capsule.radius, 0.5f);
  }
  Capsule2D capsule(Vec2(0, 1), Vec2(2, 5), 0.5f);
  capsule.SetSegment(Vec2(4, 4), Vec2(2, 2));  // radius left alone
  EXPECT_EQ(capsule.radius, 0.5f);
  // (4 - 2) / (4 - 2) = 1, and xMin is 2 although the first point has the larger x.
  EXPECT_EQ(capsule.slope, 1.0f);
  EXPECT_EQ(capsule.xMin, 2.0f);

  // The length 4 spreads 2 to either side of x = 5, giving 3 to 7, and the width 3 is halved into
  // the radius.
  Capsule2D centred(Vec2(5, 5), Vec2(1, 0), 4.0f, 3.0f);
  EXPECT_EQ(centred.xMin, 3.0f);
  EXPECT_EQ(centred.xMax, 7.0f);
  EXPECT_EQ(centred.slope, 0.0f);
  EXPECT_EQ(centred.intercept, 5.0f);
  EXPECT_EQ(centred.radius, 1.5f);

  // The other fields hold no set value after this, so the test must not read them.
  Capsule2D made;  // sets slope and intercept only
  EXPECT_EQ(made.slope, 0.0f);
  EXPECT_EQ(made.intercept, 0.0f);

  float slope, intercept;
  // Vertical again: 3 - 10000 * 2, taken from the first point and not from the one at y = 8.
  Math::LineThroughPoints(Vec2(2, 3), Vec2(2, 8), slope, intercept);
  EXPECT_EQ(slope, 10000.0f);
  EXPECT_EQ(intercept, 3.0f - 20000.0f);
  // 1 - 0.5 * 4 = -1.
  Math::LineThroughPoint(0.5f, Vec2(4, 1), intercept);
  EXPECT_EQ(intercept, -1.0f);
}

TEST(Cubic3DBezierSegment, PointsAndTangentsWithTheirFallBacks) {
  // At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8, so x is (0 + 3 + 9 + 4) / 8 = 2 and z
  // is (0 + 0 + 3 + 2) / 8 = 0.625.
  Cubic3DBezierSegment curve(Vec3(0, 0, 0), Vec3(1, 2, 0), Vec3(3, 2, 1), Vec3(4, 0, 2));
  struct Case {
    float t;
    Vec3 point;
  } cases[] = {{0.0f, Vec3(0, 0, 0)}, {0.5f, Vec3(2.0f, 1.5f, 0.625f)}, {1.0f, Vec3(4, 0, 2)}};
  for (const Case& c : cases) {
    Vec3 p = curve.GetPoint(c.t);
    EXPECT_EQ(p.x, c.point.x) << c.t;
    EXPECT_EQ(p.y, c.point.y) << c.t;
    EXPECT_EQ(p.z, c.point.z) << c.t;
  }
  Vec3 start = curve.GetTangent(0.0f);  // 3 (p1 - p0) = (3, 6, 0)
  // The tangent is normalised: (3, 6, 0) has length 3 * sqrt(5).
  EXPECT_FLOAT_EQ(start.x, 1.0f / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(start.y, 2.0f / std::sqrt(5.0f));
  EXPECT_EQ(start.z, 0.0f);

  Cubic3DBezierSegment onlyB;
  onlyB.b = Vec3(0, 3, 4);
  Vec3 fromB = onlyB.GetTangent(0.0f);  // D = c = 0: b normalised
  EXPECT_FLOAT_EQ(fromB.y, 0.6f);
  EXPECT_FLOAT_EQ(fromB.z, 0.8f);

  Cubic3DBezierSegment zero;
  EXPECT_EQ(zero.a.x, 0.0f);
  EXPECT_EQ(zero.d.z, 0.0f);
  // With no coefficient left to give a direction, the tangent falls back to +z instead of dividing
  // by a zero length.
  Vec3 up = zero.GetTangent(0.3f);
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_EQ(up.z, 1.0f);
}

}  // namespace
