// Queries on a member's footprint (the spine y = slope * x + intercept for x in [xMin, xMax],
// swept by a circle of radius) and on lines held the same way. A spine whose ends share the
// same x is held with slope 10000 and xMin = xMax: it stands for its first point. Ground-plane
// points are (world x, world z). All arithmetic in float.
#pragma once
#include "CrowdGeometry.h"
#include "MathCore.h"

namespace Latches {

// y = slope * x + intercept; slope 10000 for a vertical line.
struct Line2D {
  float slope = 0.0f;
  float intercept = 0.0f;

  static Line2D FromPoints(const Math::Vec2& p, const Math::Vec2& q);
  static Math::Vec2 Intersection(const Line2D& a, const Line2D& b);
  // p.y above the line's y at p.x.
  static bool IsAbove(const Line2D& line, const Math::Vec2& p);
};

// Divided by its length; unchanged when the length is not above 0.
Math::Vec2 Normalised(const Math::Vec2& v);
Math::Vec3 Normalised(const Math::Vec3& v);

namespace Capsule2D {

// The spine's point at x.
Math::Vec2 SpinePoint(const Math::Capsule2D& c, float x);
// The spine from centre - direction * length / 2 to centre + direction * length / 2 (the
// direction is not normalised), radius width / 2.
void SetFromPose(Math::Capsule2D& c, const Math::Vec2& centre, const Math::Vec2& direction, float length, float width);
float DistanceSquaredToPoint(const Math::Capsule2D& c, const Math::Vec2& p);
// A capsule of radius 0 contains no point.
bool ContainsPoint(const Math::Capsule2D& c, const Math::Vec2& p);

struct AxisPair {
  float distanceSquared;
  float xA, xB;  // the x on each spine of the closest pair
};
AxisPair AxisDistanceSquared(const Math::Capsule2D& a, const Math::Capsule2D& b);

struct GapPair {
  float gap;  // negative when the capsules overlap
  Math::Vec2 pointA, pointB;
};
GapPair Gap(const Math::Capsule2D& a, const Math::Capsule2D& b);

// Unit direction from the spine's point at xMin to its point at xMax; (0, 0) for a collapsed one.
Math::Vec2 AxisDirection(const Math::Capsule2D& c);

}  // namespace Capsule2D
}  // namespace Latches
