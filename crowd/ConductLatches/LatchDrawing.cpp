/*
 * Marks a capsule's two spine ends with debug spheres, lifting each plane point into the world by
 * using its y as world z.
 */
#include "LatchDrawing.h"

#include "CapsuleQueries.h"
#include "DebugRender.h"

namespace Latches {

Math::Vec3 SpineEnd(const Math::Capsule2D& c, float x) {
  Math::Vec2 p = Capsule2D::SpinePoint(c, x);
  return Math::Vec3(p.x, 0.0f, p.y);
}

void DrawSpineEnds(const Math::Capsule2D& c, const Math::Vec3& colour, float alpha) {
  DebugRender::AddSphere(SpineEnd(c, c.xMin), c.radius, colour, alpha);
  DebugRender::AddSphere(SpineEnd(c, c.xMax), c.radius, colour, alpha);
}

}  // namespace Latches
