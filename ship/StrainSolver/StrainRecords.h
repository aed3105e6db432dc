// Thruster and ship records of the thrust allocator, and the force/moment record. Angles are
// radians in [0, 2pi) with the allocator's own constants for pi and 2pi, which every stored
// limit and every angle written to the table are computed with.
#pragma once
#include <cstdint>
#include <vector>

namespace strain {
constexpr double kPi = 3.14159265358;
constexpr double kTwoPi = 6.28318530717;
constexpr double kHalfPi = 1.57079632679;
constexpr double kThreeHalfPi = 4.71238898037;
}  // namespace strain

struct forceMom {
  double Fwd = 0.0;
  double Swd = 0.0;
  double Rot = 0.0;
  // Summed force magnitudes of a result; of a demand handed to the solvers, the relaxation mode.
  double energy = 0.0;
  forceMom() = default;
  forceMom(double fwd, double swd, double rot, double e) : Fwd(fwd), Swd(swd), Rot(rot), energy(e) {}
};

double angleOf(double x, double y);
// The solver-frame direction of a table angle: 2pi - a, wrapped into [0, 2pi). A table angle of
// 2pi as a 32-bit float lies above 2pi; unwrapped, its direction would be negative, which the
// solvers read as a free thruster.
double solverDirection(double a);
double wrapAngle(double v, double m);
double blend(double a, double b);

class Thrusterobj {
 public:
  Thrusterobj();
  Thrusterobj(int8_t index, double posFwd, double posSwd, uint8_t type, double maxForce, double force,
              double reversePenalty, double angle, double startAngle, double maxRotation);

  // Clamps to the maximum force; returns the clamp factor, 1.0 when nothing was clamped.
  double setForce(double fx, double fy);
  void MaxRotation(double r);
  double scaleFactor(double f) const;
  // 1 force inside the sector (widened by margin), -1 its reverse inside, 0 neither.
  int sectorCheck(double margin) const;
  bool isAngleAllowed(double a) const;
  double nearestLimit() const;
  double outputAngle() const;
  bool updateUsable();

  double getMaxForce() const { return maxForce; }
  double getPosFwd() const { return posFwd; }
  double getPosSwd() const { return posSwd; }
  uint8_t getType() const { return type; }
  int8_t getIndex() const { return index; }
  double getLowerLimit() const { return lowerLimit; }
  double getUpperLimit() const { return upperLimit; }
  double getForceFwd() const { return forceFwd; }
  double getForceSwd() const { return forceSwd; }
  double getMagnitude() const { return magnitude; }
  bool overMax() const { return magnitude > maxForce; }

  int8_t index;
  double posFwd;
  double posSwd;
  uint8_t type;
  double maxForce;
  double maxForceSq;
  double reversePenalty;
  double angle;
  double startAngle;
  double maxRotation;
  double lowerLimit;
  double upperLimit;
  double forceFwd;
  double forceSwd;
  double magnitude;
  double forceAngle;
  bool usable;
};

class Shipobj {
 public:
  Shipobj() = default;
  void clear();
  void addThruster(const Thrusterobj& t);
  double adjustforceThruster(int i, double fx, double fy);
  Thrusterobj getThruster(int i) const;
  // List positions of the sector-restricted thrusters now pushing outside their sector.
  std::vector<int> barredList() const;
  forceMom generated() const;

  int count = 0;
  std::vector<Thrusterobj> thrusters;
  bool barred = false;
};
