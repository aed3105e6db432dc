/*
 * Builds a flat grid mesh that predistorts a picture, so that a projector shining onto a cylinder
 * shows it undistorted from a given eye point. CallChannel reads the linked values, compares them
 * with the cached ones and rebuilds the mesh only when something differs. For each grid point a
 * ray goes from the eye to the cylinder, and the point it hits is projected into the projector's
 * image; that becomes the vertex position, while the eye's image coordinates become the texture
 * coordinates. The local arrays are then copied into the base class, which streams them. The grid
 * size and the point shifts are members that must be set before the vertices are built.
 */
#include "Daz_WarpGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Defines/FloatToInt.h"
#include "MathCore.h"
#include "LinkTable.h"
#include "windows.h"

namespace {

constexpr float kPi = 3.14159274f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return Math::Vec3::Cross(a, b); }

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

// The viewing direction and the rolled right and up axes of a camera or projector.
void GetViewBasis(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt, float roll, D3DXVECTOR3& dir,
                  D3DXVECTOR3& right, D3DXVECTOR3& up) {
  // For a view along +z with no roll, right is +x and up is +y. A roll of 90 degrees, given in
  // radians, turns up to +x and right to -y. The view must not run straight along y, since the
  // cross product with the vertical would then have no length.
  dir = Normalized(lookAt - position);
  const D3DXVECTOR3 right0 = Normalized(Cross(D3DXVECTOR3(0, 1, 0), dir));
  const D3DXVECTOR3 up0 = Normalized(Cross(dir, right0));
  up = up0 * std::cos(roll) + right0 * std::sin(roll);
  right = Cross(up, dir);
}

// The position in this table is the link number that CallChannel passes to GetChild, so entries
// cannot be reordered without changing the numbers there.
const LinkDeclaration kLinks[13] = {
    {"Grid Resolution", "Value Vector", &HostTypes::ValueVector},
    {"Projector Position", "Value Vector", &HostTypes::ValueVector},
    {"Projector LookAt", "Value Vector", &HostTypes::ValueVector},
    {"Eye Position", "Value Vector", &HostTypes::ValueVector},
    {"Eye Lookat", "Value Vector", &HostTypes::ValueVector},
    {"Projector Field of View", "Value Vector", &HostTypes::ValueVector},
    {"Eye Field of View", "Value Vector", &HostTypes::ValueVector},
    {"Cylinder Radius (Position=0,0,0)", "Value", &HostTypes::Value},
    {"Projector Lookat Height Offset Angle", "Value", &HostTypes::Value},
    {"Projector Roll Angle", "Value", &HostTypes::Value},
    {"DistortionPoint Array", "Value Vector", &HostTypes::ValueVector},
    {"DistortionPoint Index", "Value", &HostTypes::Value},
    {"Lens Shift", "Value", &HostTypes::Value},
};

// A link that is empty or of another type reads as zeros, so callers need no check of their own.
// FloatOf follows the same rule.
D3DXVECTOR3 VectorOf(R3o_Channel* channel) {
  auto* vector = LinkedChannelAs<Daz_VectorChannel>(channel, HostTypes::ValueVector);
  return vector ? vector->GetVector() : D3DXVECTOR3(0, 0, 0);
}

float FloatOf(R3o_Channel* channel) {
  auto* value = LinkedChannelAs<Daz_FloatChannel>(channel, HostTypes::Value);
  return value ? value->GetFloat() : 0.0f;
}

}  // namespace

Daz_WarpGrid::Daz_WarpGrid() {
  SetChannelName("WarpGrid");
  SetChildCreationCount(1);
  DeclareLinkTable(this, kLinks, 13, true);
  // The shifts are compared byte by byte in CallChannel and read while vertices are built, so they
  // need defined values from the start.
  std::memset(m_vShifts, 0, sizeof(m_vShifts));
}

Daz_WarpGrid::~Daz_WarpGrid() { FreeArrays(); }

// Clearing the counts along with the pointers makes a repeated call harmless and stops CallChannel
// from streaming, since it tests the vertex count. The copy held by the base class is not touched;
// Release deals with that.
void Daz_WarpGrid::FreeArrays() {
  delete[] m_pIndices;
  m_pIndices = nullptr;
  delete[] m_pVertices;
  m_pVertices = nullptr;
  m_iIndexCount = 0;
  m_iVertexCount = 0;
}

// Turns image coordinates, with u = 0 at the left and v = 0 at the top, into a unit direction. The
// image plane lies one unit ahead, so a 90 degree field is 2 units wide, and u = v = 0.5 gives the
// viewing direction itself.
D3DXVECTOR3 Daz_WarpGrid::GetRayFromScreenCoordinates(D3DXVECTOR3 position, D3DXVECTOR3 lookAt, float u, float v,
                                                      float fovX, float fovY, float heightOffsetAngle,
                                                      float rollAngle) {
  const float w = 2.0f * std::tan(Radians(fovX) / 2.0f);
  const float h = 2.0f * std::tan(Radians(fovY) / 2.0f);
  D3DXVECTOR3 dir, right, up;
  GetViewBasis(position, lookAt, Radians(rollAngle), dir, right, up);
  const D3DXVECTOR3 centre = position + dir;
  const float offset = Radians(heightOffsetAngle);
  // Widens the image linearly towards one edge to follow a tilted projector. At 60 degrees 1/cos
  // is 2, so k is 1 and the scale runs from 2 at v = 0 to 1 at v = 1; a negative angle swaps the
  // ends. With no offset the scale is 1 everywhere.
  const float k = 1.0f / std::cos(offset) - 1.0f;
  const float m = offset < 0.0f ? 1.0f + k * v : 1.0f + k * (1.0f - v);
  const D3DXVECTOR3 p = centre + right * (w * m) * (u - 0.5f) + up * (h * m) * (0.5f - v);
  return Normalized(p - position);
}

// Gives the point where a ray meets the image plane, measured from the image centre with y
// pointing up. This differs from the 0 to 1 range that GetRayFromScreenCoordinates takes.
D3DXVECTOR3 Daz_WarpGrid::GetScreenCoordinatesFromRay(D3DXVECTOR3 position, D3DXVECTOR3 lookAt,
                                                      D3DXVECTOR3 rayOrigin, D3DXVECTOR3 rayDirection, float fovX,
                                                      float fovY, float heightOffsetAngle, float rollAngle) {
  const D3DXVECTOR3 forward = Normalized(lookAt - position);
  // At this distance the image is exactly one unit wide, so its left and right edges come out at x
  // = -0.5 and 0.5.
  const float distance = 0.5f / std::tan(Radians(fovX) / 2.0f);
  const D3DXVECTOR3 centre = position + forward * distance;
  D3DXVECTOR3 dir, right, up;
  GetViewBasis(position, lookAt, Radians(rollAngle), dir, right, up);
  // The image plane tilted by the height offset about the horizontal axis.
  const D3DXVECTOR3 axis(forward.z, 0.0f, -forward.x);
  D3DXMATRIX tilt;
  D3DXMatrixRotationAxis(&tilt, &axis, -Radians(heightOffsetAngle));
  D3DXVECTOR4 turned;
  D3DXVec3Transform(&turned, &forward, &tilt);
  const D3DXVECTOR3 normal(turned.x, turned.y, turned.z);
  D3DXVECTOR3 direction = rayDirection;
  const float along = Dot(direction, normal);
  // A ray that runs away from the plane would meet it behind the viewer and come out mirrored. Its
  // part along the normal is therefore replaced by 0.01: with along = -0.3, adding 0.31 normals
  // leaves 0.01. The hit then lies far out on the side the ray was heading for.
  if (along <= 0.0f) direction = direction - (along - 0.01f) * normal;
  const D3DXVECTOR3 hit = GetIntersectionOfPlaneAndLine(rayOrigin, direction, centre, normal);
  const D3DXVECTOR3 delta = hit - centre;
  return D3DXVECTOR3(Dot(right, delta), Dot(up, delta) * fovX / fovY, 0.0f);
}

// The cylinder stands upright around the origin and has no height limit. The larger root is taken,
// which for an origin inside is the hit ahead. With radius 5, origin z = -3 and direction +z, b is
// -6 and q is -16, so t = 5 + 3 = 8 and the hit is at z = 5. A line that misses the cylinder gives
// NaN.
D3DXVECTOR3 Daz_WarpGrid::GetIntersectionPointOfRayAndCylinder(float radius, D3DXVECTOR3 origin,
                                                               D3DXVECTOR3 direction) {
  const float a = direction.x * direction.x + direction.z * direction.z;
  const float b = 2.0f * (origin.x * direction.x + origin.z * direction.z) / a;
  const float q = (origin.x * origin.x + origin.z * origin.z - radius * radius) / a;
  const float t = std::sqrt(b * b / 4.0f - q) - b / 2.0f;
  return origin + direction * t;
}

// The shape is a half cylinder for positive z, continued by flat walls at x = radius and x =
// -radius. The origin must lie between the walls, or the divisors below change sign.
D3DXVECTOR3 Daz_WarpGrid::GetIntersectionPointOfRayAndUShape(float radius, D3DXVECTOR3 origin,
                                                             D3DXVECTOR3 direction) {
  const D3DXVECTOR3 wallNormal(1, 0, 0);
  if (direction.x > 0.0f) {
    // Compares the ray's slope with that of the line to the point where wall and curve join. With
    // radius 5 and origin z = -2 that slope is 0.4, so direction (1, 0, 1) meets the curve and (1,
    // 0, 0) the wall.
    if (-origin.z / (radius - origin.x) < direction.z / direction.x)
      return GetIntersectionPointOfRayAndCylinder(radius, origin, direction);
    return GetIntersectionOfPlaneAndLine(origin, direction, D3DXVECTOR3(radius, 0, 0), wallNormal);
  }
  if (direction.x < 0.0f) {
    if (-origin.z / (radius + origin.x) < direction.z / -direction.x)
      return GetIntersectionPointOfRayAndCylinder(radius, origin, direction);
    return GetIntersectionOfPlaneAndLine(origin, direction, D3DXVECTOR3(-radius, 0, 0), wallNormal);
  }
  // A ray with no x part never reaches a wall, and its slope would divide by zero.
  if (direction.x == 0.0f) return GetIntersectionPointOfRayAndCylinder(radius, origin, direction);
  // A direction that is not a number: the wall, as for any comparison that cannot be decided.
  return GetIntersectionOfPlaneAndLine(origin, direction, D3DXVECTOR3(radius, 0, 0), wallNormal);
}

// The normal need not have unit length, because its length cancels out in the quotient. The line
// must not be parallel to the plane, as the divisor would be zero; the 0.01 in
// GetScreenCoordinatesFromRay sees to that for its rays.
D3DXVECTOR3 Daz_WarpGrid::GetIntersectionOfPlaneAndLine(const D3DXVECTOR3& linePoint,
                                                        const D3DXVECTOR3& lineDirection,
                                                        const D3DXVECTOR3& planePoint,
                                                        const D3DXVECTOR3& planeNormal) {
  const float t = Dot(planeNormal, planePoint - linePoint) / Dot(lineDirection, planeNormal);
  return linePoint + lineDirection * t;
}

// Follows a projector pixel to the cylinder and from there into the camera image. Only the
// projector has a height offset and a roll, so the camera side passes zeros. The input runs from 0
// to 1 but the result is centred, so it cannot be fed straight into CamUV2ProjUV.
D3DXVECTOR2 Daz_WarpGrid::ProjUV2CamUV(D3DXVECTOR2 uv, D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt,
                                       D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt,
                                       D3DXVECTOR3 projectorFov, D3DXVECTOR3 cameraFov, float radius,
                                       float heightOffsetAngle, float rollAngle) {
  const D3DXVECTOR3 ray = GetRayFromScreenCoordinates(projectorPosition, projectorLookAt, uv.x, uv.y, projectorFov.x,
                                                      projectorFov.y, heightOffsetAngle, rollAngle);
  const D3DXVECTOR3 hit = GetIntersectionPointOfRayAndCylinder(radius, projectorPosition, ray);
  const D3DXVECTOR3 s = GetScreenCoordinatesFromRay(cameraPosition, cameraLookAt, cameraPosition,
                                                    hit - cameraPosition, cameraFov.x, cameraFov.y, 0.0f, 0.0f);
  return D3DXVECTOR2(s.x, s.y);
}

// Takes the opposite way, from the camera over the cylinder to the projector.
// CreateLocalVertexBuffer goes through the same steps for each vertex, with the lens shift added.
D3DXVECTOR2 Daz_WarpGrid::CamUV2ProjUV(D3DXVECTOR2 uv, D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt,
                                       D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt,
                                       D3DXVECTOR3 projectorFov, D3DXVECTOR3 cameraFov, float radius,
                                       float heightOffsetAngle, float rollAngle) {
  const D3DXVECTOR3 ray = GetRayFromScreenCoordinates(cameraPosition, cameraLookAt, uv.x, uv.y, cameraFov.x,
                                                      cameraFov.y, 0.0f, 0.0f);
  const D3DXVECTOR3 hit = GetIntersectionPointOfRayAndCylinder(radius, cameraPosition, ray);
  const D3DXVECTOR3 s =
      GetScreenCoordinatesFromRay(projectorPosition, projectorLookAt, projectorPosition, hit - projectorPosition,
                                  projectorFov.x, projectorFov.y, heightOffsetAngle, rollAngle);
  return D3DXVECTOR2(s.x, s.y);
}

// Reads eight values through one link by setting the index channel to 0 through 7 and reading the
// array channel after each step. The index channel is left at 7. When a link is missing the output
// is not written, so the caller must fill it beforehand.
void Daz_WarpGrid::ReadPointShifts(R3o_Channel* channel, int arrayLink, int indexLink, D3DXVECTOR2* shifts) {
  if (!channel || !shifts) return;
  R3o_Channel* array = channel->GetChild(arrayLink);
  R3o_Channel* index = channel->GetChild(indexLink);
  if (!array || !index) return;
  auto* indexValue = LinkedChannelAs<Daz_FloatChannel>(index, HostTypes::Value);
  for (int i = 0; i < 8; ++i) {
    if (indexValue) indexValue->SetFloat(static_cast<float>(i));
    const float x = VectorOf(array).x;
    const float y = VectorOf(array).y;
    shifts[i] = D3DXVECTOR2(x, y);
  }
}

// Blends the shifts of the two nearest of eight control points, spaced 45 degrees apart and
// counted clockwise from the top. Point (0.5, 0.5) lies exactly on control point 1 and gets only
// that shift, scaled by 0.25.
D3DXVECTOR2 Daz_WarpGrid::GetManualPointShiftDistortion(D3DXVECTOR2 point) {
  // The centre has no angle, and a NaN could not be turned into an array index further down.
  if ((point.x == 0.0f && point.y == 0.0f) || std::isnan(point.x) || std::isnan(point.y)) return D3DXVECTOR2(0, 0);
  float theta = std::atan(point.x / point.y);
  // The arctangent of x/y covers only the half where y is positive. Adding half a turn reaches the
  // lower half, and a full turn brings the upper left into range: (-0.5, 0.5) goes from -45 to 315
  // degrees, so s is 7.
  if (point.y < 0.0f) theta += kPi;
  if (theta < 0.0f) theta += 2.0f * kPi;
  float s = theta / (kPi / 4.0f);
  if (s >= 8.0f) s = 7.0f;
  const int g = static_cast<int>(std::floor(s));
  // Control point 7 has point 0 as its next neighbour, which closes the circle.
  const int h = g + 1 == 8 ? 0 : g + 1;
  const float m = std::fabs(s - static_cast<float>(g));
  const float o = std::fabs(s - static_cast<float>(g + 1));
  // This cubic falls from 1 at distance 0 to 0 at distance 1 and is level at both ends, so the
  // shift passes over a control point without a kink. Halfway it gives 0.5, and the two weights
  // add up to 1.
  auto weight = [](float t) { return 2.0f * t * t * t - 3.0f * t * t + 1.0f; };
  // The larger coordinate sets the strength, so it is the same all along a square around the
  // centre. Squared, it is 0.25 at the image edge and fades to nothing in the middle.
  const float d = std::max(std::fabs(point.x), std::fabs(point.y));
  return d * d * (weight(o) * m_vShifts[h] + weight(m) * m_vShifts[g]);
}

// Needs both grid sizes to be at least 1, since they are divisors below, and m_vShifts to hold the
// current values. The count stays 0 until the allocation has succeeded.
void Daz_WarpGrid::CreateLocalVertexBuffer(D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt,
                                           D3DXVECTOR3 eyePosition, D3DXVECTOR3 eyeLookAt,
                                           D3DXVECTOR3 projectorFov, D3DXVECTOR3 eyeFov, float radius,
                                           float heightOffsetAngle, float rollAngle, float lensShift) {
  delete[] m_pVertices;
  m_pVertices = nullptr;
  m_iVertexCount = 0;
  const int64_t count = int64_t(m_iGridA + 1) * int64_t(m_iGridB + 1);
  m_pVertices = new (std::nothrow) WarpVertex[static_cast<size_t>(count)];
  if (!m_pVertices) return;
  m_iVertexCount = static_cast<int32_t>(count);
  D3DXVECTOR3 dir, right, up;
  GetViewBasis(projectorPosition, projectorLookAt, Radians(rollAngle), dir, right, up);
  // Position and look-at point move by the same amount along the rolled up axis, so the viewing
  // direction is kept and only the viewpoint shifts.
  const D3DXVECTOR3 position = projectorPosition + up * lensShift;
  const D3DXVECTOR3 lookAt = projectorLookAt + up * lensShift;
  // Both loops include their upper limit, because a row of cells has one more point than cells: a
  // grid of 2 by 3 has 12 vertices.
  for (int a = 0; a <= m_iGridA; ++a)
    for (int b = 0; b <= m_iGridB; ++b) {
      const float u = static_cast<float>(b) / static_cast<float>(m_iGridB);
      const float v = static_cast<float>(a) / static_cast<float>(m_iGridA);
      const D3DXVECTOR3 ray = GetRayFromScreenCoordinates(eyePosition, eyeLookAt, u, v, eyeFov.x, eyeFov.y, 0, 0);
      const D3DXVECTOR3 hit = GetIntersectionPointOfRayAndCylinder(radius, eyePosition, ray);
      const D3DXVECTOR3 s = GetScreenCoordinatesFromRay(position, lookAt, position, hit - position, projectorFov.x,
                                                        projectorFov.y, heightOffsetAngle, rollAngle);
      const D3DXVECTOR2 shift = GetManualPointShiftDistortion(D3DXVECTOR2(s.x, s.y));
      // The row length m_iGridB + 1 must match the one used in CreateLocalIndexBuffer, or the
      // triangles would join the wrong points.
      WarpVertex& vertex = m_pVertices[a * (m_iGridB + 1) + b];
      vertex.position = D3DXVECTOR3(s.x + shift.x, s.y + shift.y, 0.0f);
      vertex.normal = D3DXVECTOR3(0, 0, -1);
      vertex.u = u;
      vertex.v = v;
    }
}

// Splits each cell into two triangles that share a diagonal. A single cell has w = 2 and n = 0,
// which gives the indices 2, 0, 1 and 2, 1, 3.
void Daz_WarpGrid::CreateLocalIndexBuffer() {
  delete[] m_pIndices;
  m_pIndices = nullptr;
  m_iIndexCount = 0;
  const int64_t count = int64_t(m_iGridA) * int64_t(m_iGridB) * 6;
  m_pIndices = new (std::nothrow) uint32_t[static_cast<size_t>(count)];
  if (!m_pIndices) return;
  m_iIndexCount = static_cast<int32_t>(count);
  const uint32_t w = static_cast<uint32_t>(m_iGridB + 1);
  size_t p = 0;
  for (int a = 0; a < m_iGridA; ++a)
    for (int b = 0; b < m_iGridB; ++b) {
      const uint32_t n = static_cast<uint32_t>(a) * w + static_cast<uint32_t>(b);
      for (uint32_t index : {n + w, n, n + 1, n + w, n + 1, n + w + 1}) m_pIndices[p++] = index;
    }
}

// Copies the local arrays into the base class and has it create its vertex buffer. Release comes
// first so that the old mesh is gone before the new counts are set.
void Daz_WarpGrid::ActivateLocalVertexAndIndexBuffer() {
  Release();
  SetVertexCount(m_iVertexCount);
  SetIndexCount(m_iIndexCount);
  for (int i = 0; i < m_iVertexCount; ++i) {
    SetVertexPosition(m_pVertices[i].position, i);
    SetVertexNormal(m_pVertices[i].normal, i);
    SetVertexTUCoord(0, D3DXVECTOR2(m_pVertices[i].u, m_pVertices[i].v), i);
  }
  for (int i = 0; i < m_iIndexCount; ++i) SetIndex(m_pIndices[i], i);
  if (!CreateVertexBuffer())
    MessageBoxA(nullptr, "the vertexbuffer for the distortionscreen could not be created!", "DistortionScreen",
                MB_ICONERROR);
}

// The inputs are read and compared only when CheckRenderCount allows it, but an existing mesh is
// streamed on every call.
void Daz_WarpGrid::CallChannel() {
  if (CheckRenderCount()) {
    const D3DXVECTOR3 resolution = VectorOf(GetChild(0));
    const D3DXVECTOR3 projectorPosition = VectorOf(GetChild(1));
    const D3DXVECTOR3 projectorLookAt = VectorOf(GetChild(2));
    const D3DXVECTOR3 eyePosition = VectorOf(GetChild(3));
    const D3DXVECTOR3 eyeLookAt = VectorOf(GetChild(4));
    const D3DXVECTOR3 projectorFov = VectorOf(GetChild(5));
    const D3DXVECTOR3 eyeFov = VectorOf(GetChild(6));
    const float radius = FloatOf(GetChild(7));
    const float heightOffset = FloatOf(GetChild(8));
    const float roll = FloatOf(GetChild(9));
    const float lensShift = FloatOf(GetChild(12));
    D3DXVECTOR2 shifts[8];
    std::memset(shifts, 0, sizeof(shifts));
    if (GetChild(10) && GetChild(11)) ReadPointShifts(this, 10, 11, shifts);

    // Both lists must keep the same order, since entries are compared pair by pair.
    const D3DXVECTOR3* vectors[7] = {&resolution, &projectorPosition, &projectorLookAt, &eyePosition,
                                     &eyeLookAt,  &projectorFov,      &eyeFov};
    const D3DXVECTOR3* cached[7] = {&m_vResolution, &m_vProjectorPosition, &m_vProjectorLookAt, &m_vEyePosition,
                                    &m_vEyeLookAt,  &m_vProjectorFov,      &m_vEyeFov};
    // Without a valid build the comparison is skipped and the mesh is made anew. A NaN among the
    // vectors or floats never equals itself, so it causes a rebuild on each pass.
    bool same = m_bBuilt;
    for (int i = 0; i < 7 && same; ++i)
      same = vectors[i]->x == cached[i]->x && vectors[i]->y == cached[i]->y && vectors[i]->z == cached[i]->z;
    same = same && radius == m_fRadius && heightOffset == m_fHeightOffsetAngle && roll == m_fRollAngle &&
           lensShift == m_fLensShift && std::memcmp(shifts, m_vShifts, sizeof(shifts)) == 0;
    if (!same) {
      m_vResolution = resolution;
      m_vProjectorPosition = projectorPosition;
      m_vProjectorLookAt = projectorLookAt;
      m_vEyePosition = eyePosition;
      m_vEyeLookAt = eyeLookAt;
      m_vProjectorFov = projectorFov;
      m_vEyeFov = eyeFov;
      m_fRadius = radius;
      m_fHeightOffsetAngle = heightOffset;
      m_fRollAngle = roll;
      m_fLensShift = lensShift;
      // This has to come before the build, because GetManualPointShiftDistortion reads the member
      // and not the local array.
      std::memcpy(m_vShifts, shifts, sizeof(shifts));
      // The x of the resolution gives the rows, which run along v, and the y gives the columns,
      // which run along u.
      m_iGridA = CoreFramework::FloatToInt(resolution.x);
      m_iGridB = CoreFramework::FloatToInt(resolution.y);
      // A grid below one cell, or one whose counts a 32-bit count cannot hold, gives no mesh.
      const bool fits = m_iGridA >= 1 && m_iGridB >= 1 &&
                        int64_t(m_iGridA + 1) * int64_t(m_iGridB + 1) <= INT32_MAX &&
                        int64_t(m_iGridA) * int64_t(m_iGridB) * 6 <= INT32_MAX;
      // The products are formed in 64 bits because a grid of 20000 by 20000 would need 2.4 billion
      // indices, more than INT32_MAX.
      if (fits) {
        CreateLocalVertexBuffer(projectorPosition, projectorLookAt, eyePosition, eyeLookAt, projectorFov, eyeFov,
                                radius, heightOffset, roll, lensShift);
        CreateLocalIndexBuffer();
      }
      if (fits && m_pVertices && m_pIndices) {
        ActivateLocalVertexAndIndexBuffer();
      } else {
        // Without this, a refused grid or a failed allocation would leave the previous mesh on
        // screen.
        FreeArrays();
        Release();
      }
      // Set even when no mesh came out, so an unusable resolution is not tried again until an
      // input changes.
      m_bBuilt = true;
    }
  }
  if (m_bBuilt && m_iVertexCount > 0) StreamVertexData();
}

void Daz_WarpGrid::InvalidateDeviceObjects() {
  Daz_DX8_ObjectDataChannel::InvalidateDeviceObjects();
  // Makes the next CallChannel rebuild the mesh and its device buffer even if no input has
  // changed. Until then nothing is streamed, although the local arrays still exist.
  m_bBuilt = false;
}

CHANNEL_PLUGIN_ENTRY(Daz_WarpGrid, "WarpGrid", Daz_WarpGrid::TypeGuid(), HostTypes::ObjectData)
