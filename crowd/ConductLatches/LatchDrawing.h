// Debug drawing of footprints, through the crowd toolkit's debug render facade. Ground-plane
// points are drawn at height 0.
#pragma once
#include "CrowdGeometry.h"
#include "MathCore.h"

namespace Latches {

// The spine's point at x as a world point (x, 0, slope * x + intercept).
Math::Vec3 SpineEnd(const Math::Capsule2D& c, float x);
// One sphere of the capsule's radius at each end of its spine.
void DrawSpineEnds(const Math::Capsule2D& c, const Math::Vec3& colour, float alpha);

}  // namespace Latches
