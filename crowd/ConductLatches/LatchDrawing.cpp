#include "LatchDrawing.h"

#include "DebugRender.h"

namespace Latches {

Math::Vec3 SpineEnd(const Math::Capsule2D& c, float x) { return Math::Vec3(x, 0.0f, c.slope * x + c.intercept); }

void DrawSpineEnds(const Math::Capsule2D& c, const Math::Vec3& colour, float alpha) {
  DebugRender::AddSphere(SpineEnd(c, c.xMin), c.radius, colour, alpha);
  DebugRender::AddSphere(SpineEnd(c, c.xMax), c.radius, colour, alpha);
}

}  // namespace Latches
