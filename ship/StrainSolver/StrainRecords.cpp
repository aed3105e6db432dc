/*
 * Holds the angle arithmetic and the thruster and ship state that an allocation reads and changes.
 * Forces enter through setForce, which clamps them and refreshes the magnitude and force angle
 * together; the sector methods then judge that stored angle against limits derived by MaxRotation.
 * A ship forwards force changes to its thrusters by list position and sums them into totals.
 * Sector limits are wrapped, so a lower limit above the upper one means a sector crossing angle 0.
 */
#include "StrainRecords.h"

#include <cmath>

#include "StrainAlgebra.h"

using namespace strain;

// The arctangent covers only half the circle, so the signs pick the quadrant: (-1, -1) gives pi/4
// + pi, and (1, -1) gives -pi/4 + 2pi. A zero vector yields pi/2, which is why setForce handles
// zero magnitude itself.
double angleOf(double x, double y) {
  if (x == 0.0) return y >= 0.0 ? kHalfPi : kThreeHalfPi;
  double a = std::atan(y / x);
  if (x < 0.0) return a + kPi;
  if (y < 0.0) return a + kTwoPi;
  return a;
}

// An exact multiple of m becomes 0, and -1 with m = 2pi becomes about 5.28. A NaN fails both sign
// tests and comes back as 0.
double wrapAngle(double v, double m) {
  if (m <= 0.0) return 0.0;
  if (v > 0.0) return v - std::floor(v / m) * m;
  if (v < 0.0) return v + std::ceil(std::fabs(v) / m) * m;
  return 0.0;
}

double solverDirection(double a) { return wrapAngle(kTwoPi - a, kTwoPi); }

double blend(double a, double b) { return a < 0.0 ? b : a * (1.0 - b) + b; }

namespace {
// Distance on the circle between two angles.
double CircleDistance(double a, double b) {
  // For 0.1 and 6.2 the raw gap is 6.1, but the way across 0 is about 0.18.
  double d = wrapAngle(std::fabs(a - b), kTwoPi);
  return std::min(d, kTwoPi - d);
}
}  // namespace

Thrusterobj::Thrusterobj()
    : index(0), posFwd(0), posSwd(0), type(0), maxForce(0), maxForceSq(0), reversePenalty(0), angle(0),
      startAngle(0), maxRotation(0), lowerLimit(0), upperLimit(0), forceFwd(0), forceSwd(0), magnitude(0),
      forceAngle(0), usable(true) {
  setForce(0.0, 0.0);
  MaxRotation(0.0);
}

Thrusterobj::Thrusterobj(int8_t index_, double posFwd_, double posSwd_, uint8_t type_, double maxForce_,
                         double force, double reversePenalty_, double angle_, double startAngle_,
                         double maxRotation_)
    : index(index_), posFwd(posFwd_), posSwd(posSwd_), type(type_), maxForce(std::fabs(maxForce_)),
      maxForceSq(maxForce_ * maxForce_), reversePenalty(reversePenalty_), angle(angle_),
      startAngle(startAngle_), maxRotation(0), lowerLimit(0), upperLimit(0), forceFwd(0), forceSwd(0),
      magnitude(0), forceAngle(angle_), usable(true) {
  // Runs after the initialisers because it needs maxForce for the clamp and angle for a zero
  // force.
  setForce(std::cos(angle) * force, std::sin(angle) * force);
  MaxRotation(std::fabs(maxRotation_));
}

double Thrusterobj::setForce(double fx, double fy) {
  forceFwd = fx;
  forceSwd = fy;
  magnitude = std::sqrt(fx * fx + fy * fy);
  double k = 1.0;
  if (magnitude > maxForce) {
    k = maxForce / magnitude;
    forceFwd *= k;
    forceSwd *= k;
    magnitude = std::sqrt(forceFwd * forceFwd + forceSwd * forceSwd);
  }
  // A thruster at rest has no force direction, so it keeps its table angle and the sector checks
  // stay meaningful.
  forceAngle = magnitude == 0.0 ? angle : angleOf(forceFwd, forceSwd);
  return k;
}

void Thrusterobj::MaxRotation(double r) {
  // Written as a negated range test so that NaN is rejected too.
  if (!(r >= 0.0 && r <= kTwoPi))
    StrainFail("Error in Class:Thrusterobj Function:MaxRotation. Incorrect input value.");
  maxRotation = r;
  // With startAngle 0.1 and r 0.3 the upper limit is 0.4 and the lower wraps to about 6.08.
  upperLimit = wrapAngle(r + startAngle, kTwoPi);
  lowerLimit = wrapAngle(startAngle - r, kTwoPi);
}

double Thrusterobj::scaleFactor(double f) const { return f > maxForce ? maxForce / f : 1.0; }

int Thrusterobj::sectorCheck(double margin) const {
  // Equal limits restrict nothing, as isAngleAllowed has it: a margin must not turn them into
  // a sector of its own width.
  if (maxRotation >= kPi || lowerLimit == upperLimit) return 1;
  double hi = upperLimit + margin;
  double lo = lowerLimit - margin;
  double rev = wrapAngle(forceAngle + kPi, kTwoPi);
  // When this fails the sector crosses 0, and an angle is inside if it passes either limit rather
  // than both.
  if (hi > lo) {
    if (lo <= forceAngle && forceAngle <= hi) return 1;
    if (lo <= rev && rev <= hi) return -1;
    return 0;
  }
  if (forceAngle >= lo || forceAngle <= hi) return 1;
  if (rev >= lo || rev <= hi) return -1;
  return 0;
}

bool Thrusterobj::isAngleAllowed(double a) const {
  if (maxRotation >= kPi) return true;
  double rev = wrapAngle(a + kPi, kTwoPi);
  if (lowerLimit < upperLimit)
    return (a >= lowerLimit && a <= upperLimit) || (rev >= lowerLimit && rev <= upperLimit);
  // Equal limits also land here, where one of the first two comparisons holds for any ordinary
  // angle, so nothing is restricted.
  return a >= lowerLimit || a <= upperLimit || rev >= lowerLimit || rev <= upperLimit;
}

double Thrusterobj::nearestLimit() const {
  // Nearest on the circle to the force or its reverse: a raw difference of angles would take
  // the far edge for a force a rounding step past the other one.
  double rev = wrapAngle(forceAngle + kPi, kTwoPi);
  double dLo = std::min(CircleDistance(lowerLimit, forceAngle), CircleDistance(lowerLimit, rev));
  double dHi = std::min(CircleDistance(upperLimit, forceAngle), CircleDistance(upperLimit, rev));
  return dLo <= dHi ? lowerLimit : upperLimit;
}

// Gives the angle to report without touching the stored force. A reverse match reports the
// opposite direction, and a force outside the sector both ways is moved to the nearest limit.
double Thrusterobj::outputAngle() const {
  if (type == 1) return startAngle;
  if (magnitude == 0.0) return angle;
  switch (sectorCheck(0.0)) {
    case 1: return forceAngle;
    case -1: return wrapAngle(forceAngle + kPi, kTwoPi);
    default: return nearestLimit();
  }
}

bool Thrusterobj::updateUsable() {
  // Other types keep whatever flag they already had.
  if (type == 2 || type == 3) usable = sectorCheck(0.0) != 0;
  return usable;
}

void Shipobj::clear() {
  count = 0;
  thrusters.clear();
  barred = false;
}

void Shipobj::addThruster(const Thrusterobj& t) {
  thrusters.push_back(t);
  // Kept in step with the list, since the index checks test both.
  count += 1;
  // Kept as the allocator has it: a type 3 sector compared against 90 is always restricted.
  if (t.type == 2 || (t.type == 3 && t.maxRotation < 90.0)) barred = true;
}

double Shipobj::adjustforceThruster(int i, double fx, double fy) {
  if (i < 0 || i >= count || i >= static_cast<int>(thrusters.size()))
    StrainFail("Error in Class:Shipobj Function:adjustforceThruster. Index out of bounds.");
  return thrusters[static_cast<size_t>(i)].setForce(fx, fy);
}

// Returns a copy, so changes to it do not reach the ship; use adjustforceThruster for that.
Thrusterobj Shipobj::getThruster(int i) const {
  if (i < 0 || i >= count || i >= static_cast<int>(thrusters.size()))
    StrainFail("Error in Class:Shipobj Function:getThruster. Index out of bounds.");
  return thrusters[static_cast<size_t>(i)];
}

std::vector<int> Shipobj::barredList() const {
  std::vector<int> list;
  for (size_t i = 0; i < thrusters.size(); ++i) {
    Thrusterobj copy = thrusters[i];
    if ((copy.type == 2 || copy.type == 3) && copy.sectorCheck(0.0) == 0) list.push_back(static_cast<int>(i));
  }
  return list;
}

// Sideways force counts negatively: forceSwd 5 at posFwd 10 and posSwd 0 gives Swd -5 and Rot -50.
// The energy here sums magnitudes, not their squares.
forceMom Shipobj::generated() const {
  forceMom g;
  for (const Thrusterobj& t : thrusters) {
    g.Fwd += t.forceFwd;
    g.Swd -= t.forceSwd;
    g.Rot += -t.forceSwd * t.posFwd - t.forceFwd * t.posSwd;
    g.energy += t.magnitude;
  }
  return g;
}
