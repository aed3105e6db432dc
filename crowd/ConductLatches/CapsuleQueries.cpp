/*
 * Answers distance, containment and gap queries on capsules by treating each spine as a line with
 * a limited x range. A query drops a perpendicular onto that line, clamps its foot to the range,
 * turns the x back into a point and compares squared distances. Gap builds on AxisDistanceSquared
 * and takes the root and the radii into account only at the end. The functions share no state
 * beyond the capsule they are given.
 */
#include "CapsuleQueries.h"

#include <cmath>

namespace Latches {

namespace {

// The slope of the perpendiculars; a horizontal line has no finite one.
float PerpendicularSlope(float slope) { return slope == 0.0f ? -10000.0f : -1.0f / slope; }

// A value that is not a number fails both comparisons and is returned unchanged.
float Clamp(float x, const Math::Capsule2D& c) {
  if (x < c.xMin) return c.xMin;
  if (x > c.xMax) return c.xMax;
  return x;
}

// The x on the spine of c of the perpendicular through q.
float Foot(const Math::Vec2& q, const Math::Capsule2D& c, float k) {
  // d is the intercept of the perpendicular through q. For the spine y = x, k = -1 and q = (0, 2),
  // d is 2 and the foot is (0 - 2) / (-1 - 1) = 1.
  float d = q.y - k * q.x;
  return (c.intercept - d) / (k - c.slope);
}

float DistanceSquared(const Math::Vec2& p, const Math::Vec2& q) {
  float dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy;
}

}  // namespace

Line2D Line2D::FromPoints(const Math::Vec2& p, const Math::Vec2& q) {
  Line2D line;
  Math::LineThroughPoints(p, q, line.slope, line.intercept);
  return line;
}

Math::Vec2 Line2D::Intersection(const Line2D& a, const Line2D& b) {
  // Equal slopes divide by zero, so the lines must not be parallel if a finite point is needed.
  float x = (b.intercept - a.intercept) / (a.slope - b.slope);
  return Math::Vec2(x, a.slope * x + a.intercept);
}

bool Line2D::IsAbove(const Line2D& line, const Math::Vec2& p) { return p.y > line.slope * p.x + line.intercept; }

Math::Vec2 Normalised(const Math::Vec2& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (!(length > 0.0f)) return v;
  return Math::Vec2(v.x / length, v.y / length);
}

Math::Vec3 Normalised(const Math::Vec3& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0f)) return v;
  return Math::Vec3(v.x / length, v.y / length, v.z / length);
}

namespace Capsule2D {

Math::Vec2 SpinePoint(const Math::Capsule2D& c, float x) { return Math::Vec2(x, c.slope * x + c.intercept); }

void SetFromPose(Math::Capsule2D& c, const Math::Vec2& centre, const Math::Vec2& direction, float length, float width) {
  c = Math::Capsule2D(centre, direction, length, width);
}

float DistanceSquaredToPoint(const Math::Capsule2D& c, const Math::Vec2& p) {
  // On a horizontal spine the foot is slightly off: for y = 0 and p = (3, 2) it is 30002 / 10000 =
  // 3.0002 instead of 3. Clamping turns a foot beyond the spine into its nearer end.
  float x = Clamp(Foot(p, c, PerpendicularSlope(c.slope)), c);
  return DistanceSquared(SpinePoint(c, x), p);
}

bool ContainsPoint(const Math::Capsule2D& c, const Math::Vec2& p) {
  // 0 / 0 and d / 0 both fail the test: a capsule of radius 0 holds nothing.
  return DistanceSquaredToPoint(c, p) / (c.radius * c.radius) <= 1.0f;
}

AxisPair AxisDistanceSquared(const Math::Capsule2D& a, const Math::Capsule2D& b) {
  // Parallel spines give no finite crossing and fall through.
  float xi = (b.intercept - a.intercept) / (a.slope - b.slope);
  // The lines may cross outside the spines, so the crossing counts only when it lies in both x
  // ranges.
  if (a.xMin <= xi && xi <= a.xMax && b.xMin <= xi && xi <= b.xMax) return AxisPair{0.0f, xi, xi};

  float kA = PerpendicularSlope(a.slope), kB = PerpendicularSlope(b.slope);
  float fA0 = Clamp(Foot(SpinePoint(b, b.xMin), a, kA), a);
  float fA1 = Clamp(Foot(SpinePoint(b, b.xMax), a, kA), a);
  float fB0 = Clamp(Foot(SpinePoint(a, a.xMin), b, kB), b);
  float fB1 = Clamp(Foot(SpinePoint(a, a.xMax), b, kB), b);

  // When the spines do not cross, the closest pair includes an end of one of them, so each end is
  // paired with its clamped foot on the other spine.
  const float candidates[4][2] = {{fA0, b.xMin}, {fA1, b.xMax}, {a.xMin, fB0}, {a.xMax, fB1}};
  AxisPair best{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    float xA = candidates[i][0], xB = candidates[i][1];
    float d2 = DistanceSquared(SpinePoint(a, xA), SpinePoint(b, xB));
    // The first pair replaces the placeholder zeros; on a tie the earlier pair stays.
    if (i == 0 || d2 < best.distanceSquared) best = AxisPair{d2, xA, xB};
  }
  return best;
}

GapPair Gap(const Math::Capsule2D& a, const Math::Capsule2D& b) {
  AxisPair axis = AxisDistanceSquared(a, b);
  // Spines 5 apart with radii 2 and 1 give a gap of 2. Crossing spines give minus the sum of the
  // radii.
  return GapPair{std::sqrt(axis.distanceSquared) - (a.radius + b.radius), SpinePoint(a, axis.xA),
                 SpinePoint(b, axis.xB)};
}

Math::Vec2 AxisDirection(const Math::Capsule2D& c) {
  Math::Vec2 from = SpinePoint(c, c.xMin), to = SpinePoint(c, c.xMax);
  return Normalised(Math::Vec2(to.x - from.x, to.y - from.y));
}

}  // namespace Capsule2D
}  // namespace Latches
