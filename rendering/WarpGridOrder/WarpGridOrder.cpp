/*
 * Runs one of three calibration jobs on its linked channels, chosen by the current mode. One
 * derives an eye's look-at point and field of view that cover what several projectors light on the
 * cylinder, one searches projector parameters that reproduce manual point shifts, and one converts
 * cylinder terms into world points. The mode also decides which links exist, and the jobs address
 * them by number, so the creation order and those numbers must change together. Results go back
 * out through linked channels, and a job does nothing while a link it requires is empty.
 */
#include "WarpGridOrder.h"

#include <cmath>
#include <exception>
#include <string>

#include "Daz_WarpGrid.h"
#include "Defines/FloatToInt.h"
#include "ParameterTweaker.h"
#include "Shared.Zurad.h"

namespace {

constexpr float kPi = 3.14159274f;

// One row per parameter, in the order the search numbers them: minimum, maximum, value, and the
// switch that frees it.
const char* const kParameterNames[9][4] = {
    {"ProjLookatAngXMin", "ProjLookatAngXMax", "ProjLookatAngX", "Tweak ProjLookatAngX"},
    {"ProjLookatHeightMin", "ProjLookatHeightMax", "ProjLookatHeight", "Tweak ProjLookatHeight"},
    {"ProjectionAngXMin", "ProjectionAngXMax", "ProjectionAngX", "Tweak ProjectionAngX"},
    {"ProjectionAngYMin", "ProjectionAngYMax", "ProjectionAngY", "Tweak ProjectionAngY"},
    {"ProjDistMin", "ProjDistMax", "ProjDist", "Tweak ProjDist"},
    {"ProjFovXMin", "ProjFovXMax", "ProjFovX", "Tweak ProjFovX"},
    {"ProjFovYMin", "ProjFovYMax", "ProjFovY", "Tweak ProjFovY"},
    {"ProjKeystoneMin", "ProjKeystoneMax", "ProjKeystone", "Tweak ProjKeystone"},
    {"ProjRollMin", "ProjRollMax", "ProjRoll", "Tweak ProjRoll"},
};

// The eight screen points of a projector's outline, in sampling order.
const float kOutline[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0}, {1, 0.5f}, {0, 0.5f}, {0.5f, 1}};

}  // namespace

WarpGridOrder::WarpGridOrder() {
  SetChannelName("WarpGridOrder");
  CCI_SetPrefix("WGOC_");
  CCI_AddMode("UndefinedMode", "this is undefined mode");
  CCI_AddMode("CalcCameraParameters", "CalcCameraParameters");
  CCI_AddMode("AutoConfigParameters", "AutoConfigParameters");
  CCI_AddMode("ConvertParameters", "ConvertParameters");
}

WarpGridOrder::~WarpGridOrder() = default;

void WarpGridOrder::DoDependencyInit(R3o_List*) {}

bool WarpGridOrder::SaveChannel(R3oFileSaver& saver) {
  // The base part comes first and the command part second; LoadChannel reads in the same order and
  // has to keep doing so.
  return R3o_Channel::SaveChannel(saver) && CommandChannelInterface<WarpGridOrder>::SaveChannel(saver);
}

bool WarpGridOrder::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group) && CommandChannelInterface<WarpGridOrder>::LoadChannel(loader, group);
}

// Numbers are given in order of creation. A link inserted in the middle shifts the later ones, and
// with them the numbers used in the job functions.
void WarpGridOrder::CCI_CreateChildLinks() {
  SetChildCreationCount(0);
  if (IsCurrMode("UndefinedMode")) return;
  unsigned index = 0;
  InitChildCreation(&_record);
  auto value = [&](const char* name) { CCI_CreateValueChildLink(index, &_record, name, 1, 1, 0); };
  auto vector = [&](const char* name) { CCI_CreateVectorChildLink(index, &_record, name, 1, 1, 0); };
  if (IsCurrMode("CalcCameraParameters")) {
    vector("Projector Position");
    vector("Projector LookAt");
    vector("Projector Field of View");
    vector("Camera Position");
    value("Cylinder Radius");
    value("Projector Keystone");
    value("Projector Roll Angle");
    value("Projector Count");
    value("Projector Index");
    vector("Eye Lookat");
    vector("Eye Field of View");
  } else if (IsCurrMode("AutoConfigParameters")) {
    vector("Camera Position");
    vector("Camera Lookat");
    vector("Camera Field of View");
    // Parameter i takes links 3 + 3 * i to 5 + 3 * i, so the nine end at 29. Radius, shift array
    // and shift index follow as 30, 31 and 32, and the switches as 33 to 41.
    for (const auto& names : kParameterNames) {
      value(names[0]);
      value(names[1]);
      value(names[2]);
    }
    value("Cylinder Radius");
    vector("DistortionPoint Array");
    value("DistortionPoint Index");
    for (const auto& names : kParameterNames) value(names[3]);
  } else {
    for (const char* name : {"Projector Lookat Angle X", "Projector Lookat Height", "Projection Angle X",
                             "Projection Angle Y", "Projector Distance", "Camera Lookat Angle",
                             "Camera Lookat Height", "Cylinder Radius"})
      value(name);
    vector("out: Projector Position");
    vector("out: Projector Lookat");
    vector("out: Camera Lookat");
  }
}

// The undefined mode matches no branch and does nothing.
void WarpGridOrder::CallChannel() {
  if (IsCurrMode("CalcCameraParameters"))
    CalcCameraParameters();
  else if (IsCurrMode("AutoConfigParameters"))
    AutoConfigParameters();
  else if (IsCurrMode("ConvertParameters"))
    ConvertParameters();
}

// Looks at the first count links only, so optional ones can follow after them.
bool WarpGridOrder::AllLinked(int count) {
  for (int i = 0; i < count; ++i)
    if (!GetChild(i)) return false;
  return true;
}

// A link that does not yield a value channel reads as 0, as Vector gives the zero vector; SetValue
// and SetVector then write nothing.
float WarpGridOrder::Value(int link) {
  auto* channel = LinkedChannelAs<Daz_FloatChannel>(GetChild(link), HostTypes::Value);
  return channel ? channel->GetFloat() : 0.0f;
}

D3DXVECTOR3 WarpGridOrder::Vector(int link) {
  auto* channel = LinkedChannelAs<Daz_VectorChannel>(GetChild(link), HostTypes::ValueVector);
  return channel ? channel->GetVector() : D3DXVECTOR3(0, 0, 0);
}

void WarpGridOrder::SetValue(int link, float value) {
  if (auto* channel = LinkedChannelAs<Daz_FloatChannel>(GetChild(link), HostTypes::Value)) channel->SetFloat(value);
}

void WarpGridOrder::SetVector(int link, D3DXVECTOR3 value) {
  if (auto* channel = LinkedChannelAs<Daz_VectorChannel>(GetChild(link), HostTypes::ValueVector))
    channel->SetVector(value);
}

// Adds or takes off one turn at most, which is enough for differences of angles between 0 and 2
// pi: 3.5 becomes -2.78.
float WarpGridOrder::Wrap(float x) {
  if (x < -kPi) x += 2.0f * kPi;
  if (x > kPi) x -= 2.0f * kPi;
  return x;
}

// The third matrix row is the turned z axis: yaw 0 and pitch 0 give (0, 0, 1). The pitch is
// negated so that a positive one points up.
D3DXVECTOR3 WarpGridOrder::DirectionFromYawPitch(float yaw, float pitch) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, yaw, -pitch, 0.0f);
  return D3DXVECTOR3(m._31, m._32, m._33);
}

// Azimuth runs from positive z towards positive x within one turn, matching the yaw of
// DirectionFromYawPitch. An offset of (1, 0, -1) gives atan(-1) + pi, or 135 degrees; (-1, 0, 1)
// gives 315.
D3DXVECTOR2 WarpGridOrder::PointToAngles(const D3DXVECTOR3& point, const D3DXVECTOR3& from) {
  const D3DXVECTOR3 d = point - from;
  float azimuth = std::atan(d.x / d.z);
  if (d.z < 0.0f) azimuth += kPi;
  if (azimuth < 0.0f) azimuth += 2.0f * kPi;
  const float elevation = std::atan(d.y / std::sqrt(d.x * d.x + d.z * d.z));
  return D3DXVECTOR2(azimuth, elevation);
}

// Grows an interval on the circle, so lo may be the larger number: 350 and then 10 degrees give lo
// = 350, hi = 10, a span of 20. An empty list leaves both bounds untouched.
void WarpGridOrder::GetAngularBounds(const std::vector<D3DXVECTOR2>& angles, D3DXVECTOR2& lo, D3DXVECTOR2& hi) {
  if (angles.empty()) return;
  lo = hi = angles[0];
  for (size_t i = 1; i < angles.size(); ++i) {
    float* low[2] = {&lo.x, &lo.y};
    float* high[2] = {&hi.x, &hi.y};
    const float q[2] = {angles[i].x, angles[i].y};
    for (int c = 0; c < 2; ++c) {
      // Both differences before either bound moves.
      const float dLo = Wrap(q[c] - *low[c]);
      const float dHi = Wrap(q[c] - *high[c]);
      // A point outside moves the bound it is nearer to. A point inside has dLo > 0 and dHi < 0
      // and moves neither.
      if (std::fabs(dHi) >= std::fabs(dLo) && dLo < 0.0f) *low[c] = q[c];
      if (std::fabs(dLo) >= std::fabs(dHi) && dHi > 0.0f) *high[c] = q[c];
    }
  }
}

void WarpGridOrder::CalcCameraParameters() {
  if (!AllLinked(11)) return;
  const float r = Value(4);
  const D3DXVECTOR3 c = Vector(3);
  const int n = CoreFramework::FloatToInt(Value(7));
  // Without a projector there would be no points, and the bounds below would never be set.
  if (n < 1) return;
  std::vector<D3DXVECTOR3> points;
  for (int i = 0; i < n; ++i) {
    // Written before the projector links are read, so that channels depending on the index answer
    // for projector i.
    SetValue(8, static_cast<float>(i));
    for (const auto& uv : kOutline) {
      const D3DXVECTOR3 position = Vector(0);
      const D3DXVECTOR3 fov = Vector(2);
      const D3DXVECTOR3 lookAt = Vector(1);
      const float roll = Value(6);
      const float keystone = Value(5);
      const D3DXVECTOR3 ray =
          Daz_WarpGrid::GetRayFromScreenCoordinates(position, lookAt, uv[0], uv[1], fov.x, fov.y, keystone, roll);
      points.push_back(Daz_WarpGrid::GetIntersectionPointOfRayAndCylinder(r, position, ray));
    }
  }
  std::vector<D3DXVECTOR2> angles;
  for (const D3DXVECTOR3& p : points) angles.push_back(PointToAngles(p, c));
  D3DXVECTOR2 lo, hi;
  GetAngularBounds(angles, lo, hi);
  float mu = (lo.x + hi.x) / 2.0f;
  // The plain mean is half a turn off when the interval crosses zero: 350 and 10 degrees give 180,
  // from which the bounds lie 170 + 170 away. That exceeds 180, so half a turn is added and the
  // middle becomes 360.
  if (std::fabs(Wrap(lo.x - mu)) + std::fabs(Wrap(hi.x - mu)) > kPi) mu += kPi;
  if (mu < 0.0f) mu += 2.0f * kPi;
  if (mu > 2.0f * kPi) mu -= 2.0f * kPi;
  const float apertureH = 2.0f * std::fabs(Wrap(lo.x - mu));

  // Onto the vertical plane through c that holds the mid direction.
  const D3DXVECTOR3 dir = DirectionFromYawPitch(mu, 0.0f);
  // Horizontal and at right angles to the mid direction, so it measures how far a point lies to
  // the side.
  const D3DXVECTOR3 normal(-dir.z, 0.0f, dir.x);
  angles.clear();
  for (const D3DXVECTOR3& p : points) {
    const D3DXVECTOR3 offset = p - c;
    // Takes out the sideways part so that elevation is measured in the mid plane. A point 1 up, 1
    // ahead and 1 aside has 35 degrees before and 45 after; without this the vertical field would
    // come out too small for it.
    const D3DXVECTOR3 moved = p - normal * D3DXVec3Dot(&normal, &offset);
    angles.push_back(PointToAngles(moved, c));
  }
  // Only the y bounds are used from here on; the azimuth results are already held in mu and
  // apertureH.
  GetAngularBounds(angles, lo, hi);
  const float epsilon = (lo.y + hi.y) / 2.0f;
  const float apertureV = 2.0f * std::fabs(Wrap(lo.y - epsilon));
  // The look-at point is where the middle direction from the camera position meets the cylinder.
  SetVector(9, Daz_WarpGrid::GetIntersectionPointOfRayAndCylinder(r, c, DirectionFromYawPitch(mu, epsilon)));
  SetVector(10, D3DXVECTOR3(apertureH * 180.0f / kPi, apertureV * 180.0f / kPi, 0.0f));
}

void WarpGridOrder::ConvertParameters() {
  // Covers the three output links too, so a missing output stops the conversion.
  if (!AllLinked(11)) return;
  const CylinderPlacement placed =
      ConvertCylinderParameters(DegreesToRadians(Value(0)), Value(1), DegreesToRadians(Value(2)),
                                DegreesToRadians(Value(3)), Value(4), DegreesToRadians(Value(5)), Value(6), Value(7));
  SetVector(8, placed.projectorPosition);
  SetVector(9, placed.projectorLookAt);
  SetVector(10, placed.cameraLookAt);
}

void WarpGridOrder::AutoConfigParameters() {
  // Leaves out the switches from 33 on: an unlinked switch just keeps its parameter fixed.
  if (!AllLinked(33)) return;
  D3DXVECTOR2 shifts[8] = {};
  // Steps this channel's own link 32 and reads link 31. The array was cleared above because
  // nothing is written if those links do not serve.
  Daz_WarpGrid::ReadPointShifts(this, 31, 32, shifts);
  const D3DXVECTOR3 cameraFov = Vector(2);
  const D3DXVECTOR3 cameraLookAt = Vector(1);
  const D3DXVECTOR3 cameraPosition = Vector(0);
  float minimums[9], maximums[9], starts[9];
  for (int i = 0; i < 9; ++i) {
    minimums[i] = Value(3 + 3 * i);
    maximums[i] = Value(4 + 3 * i);
    starts[i] = Value(5 + 3 * i);
  }
  const float radius = Value(30);
  unsigned mask = 0;
  // A switch counts as on from 1.0 upward; bit i stands for parameter i, as SelectParameters
  // expects.
  for (int i = 0; i < 9; ++i)
    if (GetChild(33 + i) && Value(33 + i) >= 1.0f) mask |= 1u << i;
  // The constructor throws for a maximum below its minimum, the scan for a freed parameter whose
  // bounds are equal. Results are written only after the whole search, so such a failure leaves
  // the value links as they were.
  try {
    DistortionParameterTweaker search(cameraPosition, cameraLookAt, cameraFov, radius, shifts, minimums, maximums,
                                      starts);
    search.SelectParameters(mask);
    // Fixed parameters are written back too: with their start value, or with the middle of the
    // range if the start lay outside it.
    for (int i = 0; i < 9; ++i) SetValue(5 + 3 * i, search.Value(i));
  } catch (const std::exception& failure) {
    // The search ends, nothing is written back; the text goes to the debug messages.
    const std::string text = std::string(GetPrefix()) + GetCurrModeName() + ": " + failure.what();
    ShowDebugMessage(text.c_str(), 1);
  }
}

CHANNEL_PLUGIN_ENTRY(WarpGridOrder, "WarpGridOrder", WarpGridOrder::TypeGuid(), WarpGridOrder::TypeGuid())
