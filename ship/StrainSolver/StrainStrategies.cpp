// The checks of a result and the strategies for barred thrusters and unreachable demands.
// Directions handed to the solvers are in the solver frame (solverDirection of the table's angle).
#include <algorithm>
#include <cmath>

#include "Daz_StrainSolver.h"

using namespace strain;

bool Daz_StrainSolver::checkresult(double d, double g, double absolute, double relative) {
  // Large demands are compared by relative error, small ones by plain difference, which avoids
  // dividing by a zero demand when absolute is positive. Demand 100 against 99 gives 0.01. A NaN
  // result fails the check.
  double e = std::fabs(d) >= absolute ? std::fabs((d - g) / d) : std::fabs(d - g);
  return e < relative;
}

bool Daz_StrainSolver::checkresult(forceMom& d, forceMom& g, double absolute, double relative) {
  return checkresult(d.Fwd, g.Fwd, absolute, relative) && checkresult(d.Swd, g.Swd, absolute, relative) &&
         checkresult(d.Rot, g.Rot, absolute, relative);
}

// Energy is left out because a demand carries the relaxation mode in that field.
double Daz_StrainSolver::getDiff(forceMom a, forceMom b) {
  return std::fabs(a.Fwd - b.Fwd) + std::fabs(a.Swd - b.Swd) + std::fabs(a.Rot - b.Rot);
}

void Daz_StrainSolver::processBarred(forceMom d) {
  if (!ship.barredList().empty()) result = barThruster(d, ship, fixedDirections);
}

// Recursive search: each level fixes one free barred thruster and solves again, until none is
// barred or the barred ones are all fixed. On return s holds the forces belonging to the returned
// totals. A level can start twelve searches below it, so the cost multiplies with depth.
forceMom Daz_StrainSolver::barThruster(forceMom d, Shipobj& s, std::vector<double> directions) {
  std::vector<int> list = s.barredList();
  if (list.empty()) return Funcs::solve(directions, d, solverState, s);
  if (list.size() == 2 && list[0] == 0 && list[1] == 1) {
    barMainThrusters(d, s);
    // The mains as barMainThrusters fixed them; the rest as this level has them.
    directions[0] = fixedDirections[0];
    directions[1] = fixedDirections[1];
    return Funcs::solve(directions, d, solverState, s);
  }
  int b = -1;
  for (int i : list)
    if (directions[static_cast<size_t>(i)] == -1.0) {
      b = i;
      break;
    }
  if (b < 0) return Funcs::solve(directions, d, solverState, s);

  Thrusterobj t = s.getThruster(b);
  const Shipobj saved = s;
  double lo = t.lowerLimit, hi = t.upperLimit;
  // Unwraps a sector crossing 0 so the steps run upwards: limits 6.0 and 0.4 become 6.0 to about
  // 6.68.
  if (hi <= lo) hi += kTwoPi;
  double step = (hi - lo) / 10.0;

  directions[static_cast<size_t>(b)] = solverDirection(lo);
  s.adjustforceThruster(b, 0.0, 0.0);
  // The lower limit is tried before the loop so that a cancelled search still has a result to
  // return.
  forceMom best = barThruster(d, s, directions);
  // Differences below 0.001 count as equal, so 0.0004 and 0.0009 tie and the lower energy decides.
  double bestDiff = std::max(getDiff(best, d), 0.001);
  Shipobj bestShip = s;

  for (int k = 0; k <= 10 && !_cancel.load(); ++k) {
    double a = lo + k * step;
    if (a > kTwoPi) a -= kTwoPi;
    // Each trial starts from the same forces, not from those left by the previous direction.
    s = saved;
    directions[static_cast<size_t>(b)] = solverDirection(a);
    forceMom r = barThruster(d, s, directions);
    double diff = std::max(getDiff(r, d), 0.001);
    if (diff < bestDiff || (diff == bestDiff && r.energy < best.energy)) {
      best = r;
      bestDiff = diff;
      bestShip = s;
    }
  }
  // The last trial need not be the best, so the matching ship is put back.
  s = bestShip;
  return best;
}

void Daz_StrainSolver::barMainThrusters(forceMom d, Shipobj& s) {
  // Takes away what thrusters 2 and up generate, with the signs of Shipobj::generated reversed.
  // The energy field is untouched, so the relaxation mode carries over to the two-thruster solve.
  forceMom remaining = d;
  for (int i = 2; i < s.count; ++i) {
    const Thrusterobj& t = s.thrusters[static_cast<size_t>(i)];
    remaining.Fwd -= t.forceFwd;
    remaining.Swd += t.forceSwd;
    remaining.Rot += t.forceSwd * t.posFwd + t.forceFwd * t.posSwd;
  }
  Shipobj two;
  two.addThruster(s.getThruster(0));
  two.addThruster(s.getThruster(1));
  Funcs::solve(fixedDirections, remaining, solverState, two);
  // outputAngle moves a direction outside the sector to its nearest limit, so the whole ship is
  // then solved with both mains fixed at reportable angles.
  fixedDirections[0] = solverDirection(two.thrusters[0].outputAngle());
  fixedDirections[1] = solverDirection(two.thrusters[1].outputAngle());
  s.adjustforceThruster(0, two.thrusters[0].forceFwd, two.thrusters[0].forceSwd);
  s.adjustforceThruster(1, two.thrusters[1].forceFwd, two.thrusters[1].forceSwd);
  Funcs::solve(fixedDirections, d, solverState, s);
}

// Chooses between two ways of scaling down: each thruster by its own factor, or all by the
// smallest one, which preserves the direction of the total.
void Daz_StrainSolver::rescale() {
  const size_t n = ship.thrusters.size();
  std::vector<double> k(n, 1.0);
  double kmin = 1.0, F = 0.0, S = 0.0, R = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Thrusterobj& t = ship.thrusters[i];
    if (t.magnitude > t.maxForce) k[i] = t.maxForce / t.magnitude;
    kmin = std::min(kmin, k[i]);
    double fwd = k[i] * t.forceFwd, swd = k[i] * t.forceSwd;
    F += fwd;
    S -= swd;
    R += -(t.posSwd * fwd + t.posFwd * swd);
  }
  // Totals at 0.50, 0.52 and 0.55 of the demand differ by less than 0.1, so own factors are used.
  // A zero demand component gives an infinite or NaN ratio, which fails the test and selects the
  // common factor.
  bool proportional = std::fabs(F / demand.Fwd - S / demand.Swd) < 0.1 && std::fabs(F / demand.Fwd - R / demand.Rot) < 0.1;
  for (size_t i = 0; i < n; ++i) {
    const Thrusterobj& t = ship.thrusters[i];
    double f = proportional ? k[i] : kmin;
    ship.adjustforceThruster(static_cast<int>(i), f * t.forceFwd, f * t.forceSwd);
  }
  // The totals as the thrusters now stand.
  result = ship.generated();
}
