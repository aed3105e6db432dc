// Footprint and line queries, and the spine distance against Boost.Geometry's segment distance.
#include <gtest/gtest.h>

// Boost.Geometry still includes a header Boost deprecated; nothing of ours uses it.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <cmath>
#include <random>

#include "CapsuleQueries.h"

namespace {

using Math::Vec2;
namespace C = Latches::Capsule2D;
using Latches::Line2D;

Math::Capsule2D Spine(Vec2 p0, Vec2 p1, float radius = 0.0f) { return Math::Capsule2D(p0, p1, radius); }

TEST(CapsuleQueries, SetFromPoseAndContainment) {
  Math::Capsule2D c;
  C::SetFromPose(c, Vec2(0, 0), Vec2(1, 0), 4, 2);
  EXPECT_EQ(c.slope, 0.0f);
  EXPECT_EQ(c.intercept, 0.0f);
  EXPECT_EQ(c.xMin, -2.0f);
  EXPECT_EQ(c.xMax, 2.0f);
  EXPECT_EQ(c.radius, 1.0f);
  struct Case {
    Vec2 p;
    bool inside;
  } cases[] = {{{0, 0.5f}, true}, {{0, 0.9f}, true},     {{0, 1.1f}, false},  {{3.1f, 0}, false},
               {{2.9f, 0}, true}, {{-2.5f, 0.8f}, true}, {{0, -0.99f}, true}, {{-2.8f, 0.7f}, false}};
  for (const Case& k : cases) EXPECT_EQ(C::ContainsPoint(c, k.p), k.inside) << k.p.x << ", " << k.p.y;

  // The direction is taken as given: twice its length, twice the spine.
  C::SetFromPose(c, Vec2(1, 1), Vec2(2, 0), 4, 2);
  EXPECT_EQ(c.xMin, -3.0f);
  EXPECT_EQ(c.xMax, 5.0f);

  // Along the other axis: a circle about centre - direction * length / 2.
  C::SetFromPose(c, Vec2(1, 2), Vec2(0, 1), 4, 2);
  EXPECT_EQ(c.slope, 10000.0f);
  EXPECT_EQ(c.xMin, 1.0f);
  EXPECT_EQ(c.xMax, 1.0f);
  EXPECT_EQ(c.radius, 1.0f);
  EXPECT_TRUE(C::ContainsPoint(c, Vec2(1, 0.5f)));
  EXPECT_TRUE(C::ContainsPoint(c, Vec2(1.9f, 0)));
  EXPECT_FALSE(C::ContainsPoint(c, Vec2(1, 2)));  // the centre lies outside
  EXPECT_FALSE(C::ContainsPoint(c, Vec2(1, 1.2f)));

  // Radius 0 holds nothing, not even the spine's own points.
  C::SetFromPose(c, Vec2(0, 0), Vec2(1, 0), 4, 0);
  EXPECT_FALSE(C::ContainsPoint(c, Vec2(0, 0)));
  EXPECT_FALSE(C::ContainsPoint(c, Vec2(1, 0.1f)));
}

TEST(CapsuleQueries, DistanceToPointIsClampedToTheSpine) {
  Math::Capsule2D horizontal = Spine(Vec2(0, 0), Vec2(4, 0));
  EXPECT_NEAR(C::DistanceSquaredToPoint(horizontal, Vec2(1, 2)), 4.0f, 1e-6f);
  EXPECT_FLOAT_EQ(C::DistanceSquaredToPoint(horizontal, Vec2(6, 0)), 4.0f);
  EXPECT_FLOAT_EQ(C::DistanceSquaredToPoint(horizontal, Vec2(-3, 4)), 25.0f);
  Math::Capsule2D diagonal = Spine(Vec2(0, 0), Vec2(2, 2));
  EXPECT_NEAR(C::DistanceSquaredToPoint(diagonal, Vec2(0, 2)), 2.0f, 1e-6f);
  EXPECT_NEAR(C::DistanceSquaredToPoint(diagonal, Vec2(3, 3)), 2.0f, 1e-6f);
}

TEST(CapsuleQueries, AxisDistanceCrossingParallelAndEndPairs) {
  // Crossing spines: 0, at the crossing on both.
  C::AxisPair crossing = C::AxisDistanceSquared(Spine(Vec2(0, 0), Vec2(4, 4)), Spine(Vec2(0, 2), Vec2(4, 0)));
  EXPECT_EQ(crossing.distanceSquared, 0.0f);
  EXPECT_FLOAT_EQ(crossing.xA, 4.0f / 3.0f);
  EXPECT_EQ(crossing.xA, crossing.xB);

  // Parallel horizontal spines 3 apart: the feet use the slope -10000.
  Math::Capsule2D low = Spine(Vec2(0, 0), Vec2(4, 0), 1), high = Spine(Vec2(1, 3), Vec2(3, 3), 0.5f);
  C::AxisPair parallel = C::AxisDistanceSquared(low, high);
  EXPECT_NEAR(parallel.distanceSquared, 9.0f, 1e-6f);
  EXPECT_NEAR(parallel.xA, 1.0f, 1e-3f);
  EXPECT_EQ(parallel.xB, 1.0f);  // the first candidate kept against equal later ones

  // Lines that cross beyond the spines: the nearest ends.
  C::AxisPair ends = C::AxisDistanceSquared(Spine(Vec2(0, 0), Vec2(2, 0)), Spine(Vec2(5, 1), Vec2(6, 3)));
  EXPECT_NEAR(ends.distanceSquared, 10.0f, 1e-5f);
  EXPECT_EQ(ends.xA, 2.0f);
  EXPECT_EQ(ends.xB, 5.0f);

  // Gap: the spine distance less both radii, with the closest points; negative on overlap.
  C::GapPair gap = C::Gap(low, high);
  EXPECT_NEAR(gap.gap, 1.5f, 1e-6f);
  EXPECT_NEAR(gap.pointA.x, 1.0f, 1e-3f);
  EXPECT_EQ(gap.pointA.y, 0.0f);
  EXPECT_EQ(gap.pointB.x, 1.0f);
  EXPECT_EQ(gap.pointB.y, 3.0f);
  EXPECT_NEAR(C::Gap(low, Spine(Vec2(1, 1), Vec2(3, 1), 0.5f)).gap, -0.5f, 1e-6f);
}

TEST(CapsuleQueries, DirectionsAndLines) {
  Vec2 d = C::AxisDirection(Spine(Vec2(3, 4), Vec2(0, 0)));
  EXPECT_FLOAT_EQ(d.x, 0.6f);
  EXPECT_FLOAT_EQ(d.y, 0.8f);
  Vec2 collapsed = C::AxisDirection(Spine(Vec2(1, 0), Vec2(1, 5)));
  EXPECT_EQ(collapsed.x, 0.0f);
  EXPECT_EQ(collapsed.y, 0.0f);
  Vec2 zero = Latches::Normalised(Vec2(0, 0));
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  Math::Vec3 zero3 = Latches::Normalised(Math::Vec3(0, 0, 0));
  EXPECT_EQ(zero3.z, 0.0f);

  Line2D line = Line2D::FromPoints(Vec2(0, 1), Vec2(2, 5));
  EXPECT_EQ(line.slope, 2.0f);
  EXPECT_EQ(line.intercept, 1.0f);
  EXPECT_EQ(Line2D::FromPoints(Vec2(1, 1), Vec2(1, 3)).slope, 10000.0f);
  Line2D falling = Line2D::FromPoints(Vec2(0, 4), Vec2(4, 0));
  Vec2 at = Line2D::Intersection(line, falling);
  EXPECT_FLOAT_EQ(at.x, 1.0f);
  EXPECT_FLOAT_EQ(at.y, 3.0f);
  EXPECT_TRUE(Line2D::IsAbove(line, Vec2(0, 2)));
  EXPECT_FALSE(Line2D::IsAbove(line, Vec2(0, 1)));  // on the line
  EXPECT_FALSE(Line2D::IsAbove(line, Vec2(1, 0)));
}

namespace bg = boost::geometry;
using Point = bg::model::d2::point_xy<double>;
using Segment = bg::model::segment<Point>;

TEST(CapsuleQueries, AxisDistanceMatchesTheSegmentDistanceOnRandomPairs) {
  std::mt19937 random(51u);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f), run(0.5f, 8.0f), slope(-4.0f, 4.0f);
  std::bernoulli_distribution flip(0.5), collapse(0.1);
  auto spine = [&](Vec2& p0, Vec2& p1, bool& collapsed) {
    p0 = Vec2(coordinate(random), coordinate(random));
    collapsed = collapse(random);
    float dx = collapsed ? 0.0f : (flip(random) ? run(random) : -run(random));
    p1 = Vec2(p0.x + dx, collapsed ? p0.y + run(random) : p0.y + dx * slope(random));
  };
  // A collapsed spine stands for its first point; its point is rebuilt through the slope 10000.
  auto geometry = [](const Vec2& p0, const Vec2& p1, bool collapsed) {
    return collapsed ? Segment(Point(p0.x, p0.y), Point(p0.x, p0.y)) : Segment(Point(p0.x, p0.y), Point(p1.x, p1.y));
  };
  for (int i = 0; i < 3000; ++i) {
    Vec2 a0, a1, b0, b1;
    bool aCollapsed, bCollapsed;
    spine(a0, a1, aCollapsed);
    spine(b0, b1, bCollapsed);
    Math::Capsule2D a = Spine(a0, a1), b = Spine(b0, b1);
    C::AxisPair got = C::AxisDistanceSquared(a, b);
    double expected = bg::distance(geometry(a0, a1, aCollapsed), geometry(b0, b1, bCollapsed));
    double tolerance = aCollapsed || bCollapsed ? 2e-2 : 1e-3 * (1.0 + expected);
    ASSERT_NEAR(std::sqrt(double(got.distanceSquared)), expected, tolerance)
        << i << ": (" << a0.x << ", " << a0.y << ")-(" << a1.x << ", " << a1.y << ") and (" << b0.x << ", " << b0.y
        << ")-(" << b1.x << ", " << b1.y << ")";
    EXPECT_GE(got.xA, a.xMin);
    EXPECT_LE(got.xA, a.xMax);
    EXPECT_GE(got.xB, b.xMin);
    EXPECT_LE(got.xB, b.xMax);
  }
}

}  // namespace
