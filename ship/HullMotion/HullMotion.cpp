/*
 * Runs one ship-motion calculation per call, chosen by the channel's mode. Selecting a mode
 * decides which child links exist, and CallChannel then sends control to the one method for that
 * mode, which reads its inputs from the links by number and writes its results back to links of
 * the same channel. The link numbers are therefore a contract between CCI_CreateChildLinks and the
 * five command methods. Nothing is kept in the class between calls: the propeller's running state
 * lives in its own linked channels, which are read at the start of a step and overwritten at its
 * end.
 */
#include "HullMotion.h"

#include <cmath>

#include "Daz_BuoyBlock.h"
#include "Math/MathCore.h"

namespace {
// These texts are the mode's identity: they are registered, compared in IsCurrMode, appended to
// the channel name and written to the MODE block of a saved scene. Rewording one would cut off
// scenes saved with the old text.
const char* const kWetted = "Wetted Surface Area";
const char* const kBuoyancy = "Buoyancy";
const char* const kAnchor = "Inelastic Anchor Force";
const char* const kRope = "Elastic Rope";
const char* const kPropulsion = "CPP Propulsion update";

// A name's position here is its link number, and Propulsion reads the same 20 positions into in[],
// so in[5] is "TargetRPM". Insert or reorder names only together with that method.
const char* const kPropellerLinks[] = {"RPM",        "Pitch",        "EngineDir",      "Thrust",
                                       "SlipRatio",  "TargetRPM",    "IdleRPM",        "RPMInc",
                                       "RPMDec",     "Reversible",   "GearRatio",      "Diameter",
                                       "WakeFraction", "targetPitch", "PitchInc",      "PitchDec",
                                       "ThrustCoefficient", "AdvanceVelocity", "ReverseThrustMultiplier",
                                       "elapsedTime"};

Math::Vec3 V(const D3DXVECTOR3& v) { return Math::Vec3(v.x, v.y, v.z); }
D3DXVECTOR3 D(const Math::Vec3& v) { return D3DXVECTOR3(v.x, v.y, v.z); }
float Dot(const Math::Vec3& a, const Math::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const Math::Vec3& v) { return std::sqrt(Dot(v, v)); }
}  // namespace

HullMotion::HullMotion() {
  CE_SetSelf(this);
  SetChannelName("HullMotion");
  CCI_SetPrefix("HULL_");
  // "UndefinedMode" goes first so that it takes entry 0, the one CCI_SetMode refuses; a new
  // channel has no links until a real mode is set.
  for (const char* mode : {"UndefinedMode", kWetted, kBuoyancy, kAnchor, kRope, kPropulsion}) CCI_AddMode(mode, mode);
}

void HullMotion::CCI_CreateChildLinks() {
  SetChildCreationCount(0);
  // The lambdas never advance index themselves. They hand it to the CCI_ calls and rely on those
  // to move it on, so the order of the calls below fixes the link numbers.
  unsigned index = 0;
  auto value = [&](const char* name) {
    InitChildCreation(&_record);
    CCI_CreateValueChildLink(index, &_record, name, true, false, false);
  };
  auto vector = [&](const char* name) {
    InitChildCreation(&_record);
    CCI_CreateVectorChildLink(index, &_record, name, true, false, false);
  };
  auto box = [&] {
    InitChildCreation(&_record);
    CCI_CreateChildLink(Daz_BuoyBlock::TypeGuid(), "BuoyBlock", index, &_record, "Buoy Block", true, false, false);
  };
  if (IsCurrMode(kWetted)) {
    box();
    value("Area");
    value("WaveForceUp");
    vector("Center of WaveForceUp");
    value("WaveForceDown");
    vector("Center of WaveForceDown");
  } else if (IsCurrMode(kBuoyancy)) {
    box();
    value("Displaced Volume");
    vector("Center of Buoyancy");
  } else if (IsCurrMode(kAnchor)) {
    vector("Anchor point");
    vector("Suspension point");
    value("Chain length (m)");
    value("Chain weight per unit (kg/m)");
    vector("out: Anchor force");
  } else if (IsCurrMode(kRope)) {
    vector("Connection Point1");
    vector("Connection Point2");
    for (const char* name : {"Rope Length", "Rope Elasticity", "Mass Object 1", "Mass Object 2"}) value(name);
    for (const char* name : {"Position Object 1", "Position Object 2", "Velocity Object 1", "Velocity Object 2",
                             "Angular Velocity Object 1", "Angular Velocity Object 2"})
      vector(name);
    value("Elapsed Time");
    vector("out: Force on Object 1");
  } else if (IsCurrMode(kPropulsion)) {
    for (const char* name : kPropellerLinks) value(name);
  }
}

// The host's data, then the template's (which holds the host's data again, then "MODE").
bool HullMotion::SaveChannel(R3oFileSaver& saver) {
  if (!Daz_FloatChannel::SaveChannel(saver)) return false;
  return CommandChannelInterface<HullMotion>::SaveChannel(saver);
}

// Reads in the order SaveChannel writes: host data, then the template's part with its second copy
// of the host data. Dropping either call would leave the reader out of step with the blocks.
bool HullMotion::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
  return CommandChannelInterface<HullMotion>::LoadChannel(loader, group);
}

void HullMotion::CallChannel() {
  if (IsCurrMode(kWetted))
    WettedSurface();
  else if (IsCurrMode(kBuoyancy))
    Buoyancy();
  else if (IsCurrMode(kAnchor))
    AnchorForce();
  else if (IsCurrMode(kRope))
    ElasticRope();
  else if (IsCurrMode(kPropulsion))
    Propulsion();
}

// Needs the box and the area output linked; without both, no output is touched. The remaining
// outputs are optional, and a child 0 of another type is ignored through the failed cast.
void HullMotion::WettedSurface() {
  if (!CE_IsChildLinked(0) || !CE_IsChildLinked(1)) return;
  auto* box = dynamic_cast<Daz_BuoyBlock*>(GetChild(0));
  if (!box) return;
  float up = 0, down = 0;
  D3DXVECTOR3 upCentre, downCentre;
  const float area = box->CalculateWetSurface(up, upCentre, down, downCentre);
  CE_SetValue(area, 1);
  CE_SetValue(up, 2);
  CE_SetVector(upCentre, 3);
  CE_SetValue(down, 4);
  CE_SetVector(downCentre, 5);
}

void HullMotion::Buoyancy() {
  if (!CE_IsChildLinked(0) || !CE_IsChildLinked(1)) return;
  auto* box = dynamic_cast<Daz_BuoyBlock*>(GetChild(0));
  if (!box) return;
  float volume = 0;
  D3DXVECTOR3 centre;
  box->CalculateBuoyancy(volume, centre);
  CE_SetValue(volume, 1);
  CE_SetVector(centre, 2);
}

// Gives the chain's pull on the suspension point. It treats the chain as part lying level from the
// anchor and part rising straight to S, and yields zero when S is level with the anchor or below
// it.
void HullMotion::AnchorForce() {
  const D3DXVECTOR3 zero(0, 0, 0);
  const Math::Vec3 A = V(CE_GetVector(0, zero)), S = V(CE_GetVector(1, zero));
  float L = CE_GetValue(2u, 0.0f);
  const float w = CE_GetValue(3u, 0.0f);
  const Math::Vec3 d(S.x - A.x, S.y - A.y, S.z - A.z);
  // The chain doesn't stretch: one shorter than the straight distance is taken as exactly that
  // long. This also keeps m from exceeding h below.
  if (Dot(d, d) > L * L) L = Len(d);
  Math::Vec3 force(0, 0, 0);
  if (d.y > 0.0f) {
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    const float s = L - h;
    // m is the level run of the rising part, solved so that (h - m) + sqrt(d.y² + m²) = L. With
    // d.y 10, h 10, L 19: s is 9, m is 1.0556, 8.9444 lies flat and 10.0556 rises, 19 in all. When
    // s is 0 or less, nothing lies flat and the division is avoided.
    float m = s > 0.0f ? (d.y * d.y / s - s) * 0.5f : h;
    // A negative m means more chain than the drop and the level run can use (s > d.y), so the
    // rising part hangs vertically.
    if (m < 0.0f) m = 0.0f;
    const float o = (h - m) * 0.5f;
    const float t = std::sqrt(d.y * d.y + (m + o) * (m + o));
    // The pull aims at P, halfway along the lying stretch, which makes the distance from S to P
    // equal t. With h of 0 there is no level direction to divide by, so the anchor itself is used.
    const Math::Vec3 P = h > 0.0f ? Math::Vec3(A.x + d.x / h * o, A.y, A.z + d.z / h * o) : A;
    Math::Vec3 dir(P.x - S.x, P.y - S.y, P.z - S.z);
    const float length = Len(dir);
    if (length > 0.0f) dir = Math::Vec3(dir.x / length, dir.y / length, dir.z / length);
    // Dividing by the slope d.y / t makes the downward part of the force exactly t * w * 9.81; the
    // sideways part follows from the direction.
    const float magnitude = t > 0.0f ? t / d.y * (t * w * 9.81f) : 0.0f;
    force = Math::Vec3(dir.x * magnitude, dir.y * magnitude, dir.z * magnitude);
  }
  CE_SetVector(D(force), 4);
}

// Gives the force on object 1, pointing to object 2. It is zero when the rope is slack or the
// connection points are closing in on each other.
void HullMotion::ElasticRope() {
  const D3DXVECTOR3 zero(0, 0, 0);
  const Math::Vec3 C1 = V(CE_GetVector(0, zero)), C2 = V(CE_GetVector(1, zero));
  const float L = CE_GetValue(2u, 0.0f), E = CE_GetValue(3u, 0.0f);
  const float m1 = CE_GetValue(4u, 0.0f), m2 = CE_GetValue(5u, 0.0f);
  const Math::Vec3 P1 = V(CE_GetVector(6, zero)), P2 = V(CE_GetVector(7, zero));
  const Math::Vec3 V1 = V(CE_GetVector(8, zero)), V2 = V(CE_GetVector(9, zero));
  const Math::Vec3 W1 = V(CE_GetVector(10, zero)), W2 = V(CE_GetVector(11, zero));
  const float dt = CE_GetValue(12u, 0.0f);
  const Math::Vec3 d(C1.x - C2.x, C1.y - C2.y, C1.z - C2.z);
  const float b = Len(d), s = b - L;
  Math::Vec3 force(0, 0, 0);
  if (s > 0.0f) {
    const Math::Vec3 n(d.x / b, d.y / b, d.z / b);
    const Math::Vec3 r1 = Math::Vec3::Cross(W1, Math::Vec3(C1.x - P1.x, C1.y - P1.y, C1.z - P1.z));
    const Math::Vec3 r2 = Math::Vec3::Cross(W2, Math::Vec3(C2.x - P2.x, C2.y - P2.y, C2.z - P2.z));
    const Math::Vec3 u1(r1.x + V1.x, r1.y + V1.y, r1.z + V1.z), u2(r2.x + V2.x, r2.y + V2.y, r2.z + V2.z);
    // Speed at which the connection points separate along the rope, with the turning of both
    // objects included; n points from 2 to 1, so positive means moving apart.
    const float w = Dot(Math::Vec3(u1.x - u2.x, u1.y - u2.y, u1.z - u2.z), n);
    if (w >= 0.0f) {
      const float k = s / E;
      // The two branches meet at k = 0.2, where both give 1. The cap of 10 also bounds the
      // infinite k that a zero E produces.
      float f = k < 0.2f ? 5.0f * k : k + 0.8f;
      if (f > 10.0f) f = 10.0f;
      // Limits the force by what the lighter mass can take in one step; the 0.2 keeps some pull at
      // zero speed. A dt of 0 makes this bound infinite, leaving the stretch bound to decide.
      const float first = std::fmin(m1, m2) * (std::fabs(w) + 0.2f) / dt;
      const float magnitude = std::fmin(first, (m1 + m2) * f);
      force = Math::Vec3(-n.x * magnitude, -n.y * magnitude, -n.z * magnitude);
    }
  }
  CE_SetVector(D(force), 13);
}

float HullMotion::RateLimit(float v, float target, float idle, float rate, float dt, float* actualRate) {
  float next = v + rate * dt;
  if ((rate > 0.0f && v <= target && next > target) || (rate < 0.0f && v >= target && next < target)) next = target;
  // Applied after the target hold, so idle wins over a target smaller than it. Zero counts as
  // negative and becomes -idle.
  if (std::fabs(next) < idle) next = next > 0.0f ? idle : -idle;
  // Reports the rate after both limits, so dt must not be 0 when actualRate is passed.
  if (actualRate) *actualRate = (next - v) / dt;
  return next;
}

void HullMotion::Propulsion() {
  float in[20];
  for (unsigned i = 0; i < 20; ++i) in[i] = CE_GetValue(i, 0.0f);
  float rpm = in[0], pitch = in[1], dir = in[2];
  const float target = in[5], idle = in[6], inc = in[7], dec = in[8];
  const bool reversible = in[9] != 0.0f;
  const float gear = in[10], diameter = in[11], wake = in[12], targetPitch = in[13];
  const float pitchInc = in[14], pitchDec = in[15], coefficient = in[16], advance = in[17];
  const float reverseMultiplier = in[18], dt = in[19];

  // Speed and direction become one signed number, so that crossing zero needs no special handling
  // in RateLimit.
  float r = rpm * dir;
  if (r != target) {
    float rate;
    // Running astern, a reversible engine uses RPMInc to gain speed and RPMDec to lose it.
    // Otherwise RPMInc applies to any signed rise: from -50 toward -100 with 20 and 30 over 0.5,
    // the results are -60 and -65.
    if (reversible && r <= 0.0f)
      rate = r < target ? dec : -inc;
    else
      rate = r < target ? inc : -dec;
    r = RateLimit(r, target, idle, rate, dt);
  }
  // Jumps across the idle band when the target lies on the other side. Without it, a step smaller
  // than idle would be pushed back to the same idle speed on each call and the shaft would never
  // reverse.
  if (target * r < 0.0f && std::fabs(r) <= idle) r = -r;
  dir = r > 0.0f ? 1.0f : (r < 0.0f ? -1.0f : 0.0f);
  rpm = std::fabs(r);

  if (pitch < targetPitch) {
    // PitchInc moves the blades away from zero pitch and PitchDec back toward it, on both sides;
    // the test on pitch picks the side.
    pitch += (pitch > 0.0f ? pitchInc : pitchDec) * dt;
    if (pitch > targetPitch) pitch = targetPitch;
  } else if (pitch > targetPitch) {
    pitch -= (pitch >= 0.0f ? pitchDec : pitchInc) * dt;
    if (pitch < targetPitch) pitch = targetPitch;
  }
  const float va = (1.0f - wake) * advance;
  const float n = gear * rpm / 60.0f;
  float nP = n * pitch;
  // Keeps the slip division defined when the shaft stands still or the pitch is zero.
  if (nP == 0.0f) nP = 0.01f;
  const float slip = 1.0f - va / nP;
  float thrust = coefficient * n * n * 999.0f * diameter * diameter * diameter * diameter;
  // The sign comes from comparing nP with the inflow speed, not from dir. At nP 1 and va 5, slip
  // is -4 and the thrust is turned negative, then scaled by the reverse multiplier.
  if (nP < va) thrust = -thrust;
  if (thrust < 0.0f) thrust *= reverseMultiplier;

  CE_SetValue(rpm, 0);
  CE_SetValue(pitch, 1);
  CE_SetValue(dir, 2);
  CE_SetValue(thrust, 3);
  CE_SetValue(slip, 4);
}

CHANNEL_PLUGIN_ENTRY(HullMotion, "HullMotion", HullMotion::TypeGuid(), HullMotion::TypeGuid())
