/*
 * Fits projector parameters one at a time, each within its own bounds, by writing trial values
 * through a pointer and asking GetCost how good they are. A coarse scan finds the best tenth of
 * the range and repeated halving narrows the interval around it. The derived search first records
 * where the camera sees the shifted reference points, then looks for parameters that bring the
 * unshifted points there. GetCost places the projector anew from the current values before
 * measuring, so trial values must be written before it is called. Invalid ranges end in
 * exceptions, which the caller has to catch.
 */
#include "ParameterTweaker.h"

#include <cmath>
#include <stdexcept>

#include "Daz_WarpGrid.h"

namespace {
constexpr float kPi = 3.14159274f;
// Ten steps of a tenth give 11 samples; the twelfth is for rounding that leaves the tenth step
// just short of the maximum.
constexpr int kMostSamples = 12;
constexpr int kMostHalvings = 64;
}  // namespace

float DegreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

// Angle 0 looks along positive z. The projector stands back from its look-at point, by default
// straight towards the axis: with radius 3, distance 2, height h and all angles 0 it looks at (0,
// h, 3) from (0, h, 1). Angle X swings it sideways, angle Y lifts it.
CylinderPlacement ConvertCylinderParameters(float lookAtAngle, float lookAtHeight, float projectionAngleX,
                                            float projectionAngleY, float distance, float cameraLookAtAngle,
                                            float cameraLookAtHeight, float radius) {
  CylinderPlacement out;
  const D3DXVECTOR3 lookAt(radius * std::sin(lookAtAngle), lookAtHeight, radius * std::cos(lookAtAngle));
  D3DXVECTOR3 in(-lookAt.x, 0.0f, -lookAt.z);
  D3DXVec3Normalize(&in, &in);
  const D3DXVECTOR3 side(-in.z, 0.0f, in.x);
  out.projectorLookAt = lookAt;
  out.projectorPosition = lookAt +
                          distance * std::cos(projectionAngleY) *
                              (in * std::cos(projectionAngleX) + side * std::sin(projectionAngleX)) +
                          D3DXVECTOR3(0.0f, distance * std::sin(projectionAngleY), 0.0f);
  out.cameraLookAt =
      D3DXVECTOR3(radius * std::sin(cameraLookAtAngle), cameraLookAtHeight, radius * std::cos(cameraLookAtAngle));
  return out;
}

// Keeps the pointer, not the value, so what it points to must stay in place while the entry is
// listed.
void ParameterTweaker::AddParameter(float minimum, float maximum, float* value) {
  m_parameters.push_back({minimum, maximum, value});
}

void ParameterTweaker::ClearParameters() { m_parameters.clear(); }

// An index outside the list throws std::out_of_range, here and in SetValue.
float ParameterTweaker::GetValue(size_t index) const { return *m_parameters.at(index).value; }

void ParameterTweaker::SetValue(size_t index, float value) { *m_parameters.at(index).value = value; }

void ParameterTweaker::Optimize() {
  // Each parameter is fitted with the others at their present values, so later entries build on
  // earlier results and the order matters.
  for (ParameterRange& range : m_parameters) OptimizeParameter(range);
}

float ParameterTweaker::OptimizeParameter(ParameterRange& range) {
  const float lo0 = range.minimum, hi0 = range.maximum;
  const float step = (hi0 - lo0) / 10.0f;
  const float bestX = ScanParameter(range, step);
  // The best sample's neighbours bound the minimum: range 0 to 10 with best 4 gives 3 to 5, and
  // best 0 gives 0 to 1 after clamping.
  float lo = bestX - step, hi = bestX + step;
  if (lo < lo0) lo = lo0;
  if (hi > hi0) hi = hi0;
  return RefineParameter(range, lo, hi);
}

float ParameterTweaker::ScanParameter(ParameterRange& range, float step) {
  // Written as a negation so that NaN is refused too. A range whose minimum equals its maximum has
  // step 0 and ends here.
  if (!(step > 0.0f)) throw std::invalid_argument("invalid interval size");
  const float hi0 = range.maximum;
  float x = range.minimum, best = 1e9f, bestX = 0.0f;
  // At most 12 samples: after 11 steps the maximum, also when a step no longer moves the sample.
  for (int taken = 1;; ++taken) {
    *range.value = x;
    const float cost = GetCost();
    // The second test lets the first sample in even if its cost is above the starting 1e9.
    if (cost < best || best == 1e9f) {
      best = cost;
      bestX = x;
    }
    if (x == hi0) break;
    float next = x + step;
    if (next > hi0 || next == x || taken >= kMostSamples - 1) next = hi0;
    x = next;
  }
  return bestX;
}

float ParameterTweaker::RefineParameter(ParameterRange& range, float lo, float hi) {
  if (range.minimum > lo || hi > range.maximum || hi < lo) throw std::invalid_argument("invalid interval");
  float m = (lo + hi) / 2.0f;
  *range.value = lo;
  float costLo = GetCost();
  *range.value = hi;
  float costHi = GetCost();
  float a = lo, b = hi;
  // Bounded: a midpoint equal to an end no longer narrows the interval.
  for (int halvings = 0; b - a > 0.001f && halvings < kMostHalvings && m != a && m != b; ++halvings) {
    // Keeps the half next to the cheaper end, the upper one on a tie: 3 to 5 with costs 4 and 1
    // becomes 4 to 5. Only the replaced end needs a new cost.
    if (costHi <= costLo) {
      a = m;
      *range.value = m;
      costLo = GetCost();
    } else {
      b = m;
      *range.value = m;
      costHi = GetCost();
    }
    m = (a + b) / 2.0f;
  }
  *range.value = m;
  return m;
}

TweakParameter::TweakParameter(float minimum_, float maximum_, float start)
    : minimum(minimum_), maximum(maximum_), value(&own), own(start) {
  if (maximum < minimum) throw std::invalid_argument("minVal bigger than maxVal");
  // A start that is not a number is kept; one outside the range takes the middle.
  if (!std::isnan(start) && !(minimum <= start && start <= maximum)) own = (minimum + maximum) / 2.0f;
}

// A default copy would leave value pointing into the other object, and the search would then
// change that one.
TweakParameter::TweakParameter(const TweakParameter& other)
    : minimum(other.minimum), maximum(other.maximum), value(&own), own(other.own) {}

TweakParameter& TweakParameter::operator=(const TweakParameter& other) {
  minimum = other.minimum;
  maximum = other.maximum;
  own = other.own;
  value = &own;
  return *this;
}

// Clockwise from the middle of the top edge, with v downward. Element k must be the point that
// shift k moves; shift 2, for one, is the middle of the right edge.
const D3DXVECTOR2 DistortionParameterTweaker::kReference[8] = {{0.5f, 0}, {1, 0},   {1, 0.5f}, {1, 1},
                                                               {0.5f, 1}, {0, 1},   {0, 0.5f}, {0, 0}};

DistortionParameterTweaker::DistortionParameterTweaker(D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt,
                                                       D3DXVECTOR3 cameraFov, float radius,
                                                       const D3DXVECTOR2* shifts, const float* minimums,
                                                       const float* maximums, const float* starts)
    : m_radius(radius), m_cameraPosition(cameraPosition), m_cameraFov(cameraFov), m_cameraLookAt(cameraLookAt) {
  m_parameters9.reserve(kParameters);  // the records stay where they are: the list points into them
  for (int i = 0; i < kParameters; ++i) m_parameters9.emplace_back(minimums[i], maximums[i], starts[i]);
  for (int k = 0; k < 8; ++k) m_shifts[k] = shifts[k];
  // Seen uses the placed projector, so this comes before the targets. They are taken at the start
  // parameters and stay fixed during the search.
  PlaceProjector();
  for (int k = 0; k < 8; ++k) m_targets[k] = Seen(kReference[k] + m_shifts[k]);
}

// Covers parameters 0 to 4 only; Seen reads the fields of view, keystone and roll directly. The
// zeros are for the camera look-at, which is not used here.
void DistortionParameterTweaker::PlaceProjector() {
  const CylinderPlacement placed = ConvertCylinderParameters(
      DegreesToRadians(m_parameters9[0].own), m_parameters9[1].own, DegreesToRadians(m_parameters9[2].own),
      DegreesToRadians(m_parameters9[3].own), m_parameters9[4].own, 0.0f, 0.0f, m_radius);
  m_projectorPosition = placed.projectorPosition;
  m_projectorLookAt = placed.projectorLookAt;
}

D3DXVECTOR2 DistortionParameterTweaker::Seen(D3DXVECTOR2 uv) const {
  const D3DXVECTOR3 projectorFov(m_parameters9[5].own, m_parameters9[6].own, 0.0f);
  return Daz_WarpGrid::ProjUV2CamUV(uv, m_projectorPosition, m_projectorLookAt, m_cameraPosition, m_cameraLookAt,
                                    projectorFov, m_cameraFov, m_radius, m_parameters9[7].own,
                                    m_parameters9[8].own);
}

// Sum of squared distances over the eight points. With all shifts zero it is 0 at the start
// parameters.
float DistortionParameterTweaker::GetCost() {
  PlaceProjector();
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const D3DXVECTOR2 s = Seen(kReference[k]);
    sum += (m_targets[k].x - s.x) * (m_targets[k].x - s.x) + (m_targets[k].y - s.y) * (m_targets[k].y - s.y);
  }
  return sum;
}

// Bit i frees parameter i: mask 33 fits 0 and 5 and leaves the others at their start. Mask 0
// changes nothing.
void DistortionParameterTweaker::SelectParameters(unsigned mask) {
  ClearParameters();
  for (int i = 0; i < kParameters; ++i)
    if (mask & (1u << i)) AddParameter(m_parameters9[i].minimum, m_parameters9[i].maximum, m_parameters9[i].value);
  Optimize();
}
