// Solver dispatch and the two-thruster solver. Both work in the solver frame (y = -forceSwd)
// and convert where a thruster's record is written; thruster 0's sector directions (table
// frame) become 2pi - direction.
#include <cmath>

#include "Defines/FloatToInt.h"
#include "StrainFuncs.h"

using namespace strain;

namespace {
constexpr double kSweepStep = 0.157079632679;  // pi / 20
constexpr double kSweepWrap = 6.28318530716;

bool Finite(const forceMom& f) {
  return std::isfinite(f.Fwd) && std::isfinite(f.Swd) && std::isfinite(f.Rot) && std::isfinite(f.energy);
}
}  // namespace

namespace Funcs {

// A solve starts with no thruster marked saturated and writes the forces into ship on the way. The
// returned totals are read back from the ship, so they reflect the stored records rather than the
// solver's own variables.
forceMom solve(const std::vector<double>& fixedDirections, const forceMom& demand, SolverState& state,
               Shipobj& ship) {
  state.demand = demand;
  state.fixedDirections = fixedDirections;
  state.count = ship.count;
  state.saturated.assign(static_cast<size_t>(ship.count > 0 ? ship.count : 0), 0);
  // The closed form knows no fixed direction and no relaxation: two free thrusters in a
  // normal solve only.
  bool twoFree = ship.count == 2 && fixedDirections.size() >= 2 && fixedDirections[0] < 0.0 &&
                 fixedDirections[1] < 0.0;
  if (twoFree && CoreFramework::DoubleToInt(demand.energy) == 0)
    solveTwo(state, ship);
  else
    solveGeneral(state, ship);
  forceMom g = ship.generated();
  if (!Finite(g)) StrainFail("Error in Class:Funcs Function:solve. Result is not finite.");
  return g;
}

// Finds the least sum of squared forces for two thrusters. B takes what A leaves, so the moment
// balance becomes C = d * yA + e * xA; putting that into the sum and setting its derivative to
// zero gives one component of A. This is A's Fwd force when the Fwd distance is at least 0.01,
// else its Swd force. Example: A at Fwd 10, B at Fwd -10, both at Swd 0, demand Swd 10: C = 100, d
// = 20, the result is 0, and solveTwo then gets yA = 100 / 20 = 5.
std::pair<bool, double> twoClosedForm(const Thrusterobj& A, const Thrusterobj& B, const forceMom& demand) {
  double a1 = A.posFwd, a2 = A.posSwd, b1 = B.posFwd, b2 = B.posSwd;
  double F = demand.Fwd, S = demand.Swd, R = demand.Rot;
  // Thrusters this close together have almost no lever arm between them, so neither d nor e is fit
  // to divide by.
  if (std::fabs(a2 - b2) < 0.01 && std::fabs(a1 - b1) < 0.01) return {false, 0.0};
  double C = R + b2 * F - b1 * S;
  double d = a1 - b1;
  double e = b2 - a2;
  if (std::fabs(d) >= 0.01) {
    double t = e / d;
    return {true, (4.0 * C * t / d + 2.0 * F - 2.0 * S * e / d) / (4.0 * t * t + 4.0)};
  }
  double t = (b1 - a1) / e;
  return {true, (2.0 * F * t + 2.0 * S - 4.0 * C * t / e) / (4.0 * t * t + 4.0)};
}

bool solveWithDirection(double d, const Thrusterobj& T0, const Thrusterobj& T1, const forceMom& demand,
                        TwoSolution& solution) {
  double c = std::cos(d), s = std::sin(d);
  double q1 = T1.posFwd, q2 = T1.posSwd, p1 = T0.posFwd, p2 = T0.posSwd;
  double den = (q2 - p2) * c - (q1 - p1) * s;
  // The direction then runs along the line through both thrusters, so T0's force cannot change the
  // moment balance. The solution keeps its old values.
  if (den == 0.0) return false;
  double F0 = (demand.Rot + q2 * demand.Fwd - q1 * demand.Swd) / den;
  solution.x0 = F0 * c;
  solution.y0 = F0 * s;
  solution.x1 = demand.Fwd - solution.x0;
  solution.y1 = demand.Swd - solution.y0;
  return true;
}

void addCandidate(const TwoSolution& s, std::vector<double>& list) {
  double cost = std::sqrt(s.x0 * s.x0 + s.x1 * s.x1 + s.y0 * s.y0 + s.y1 * s.y1);
  // Five numbers per candidate with the cost first; copyCandidate and the search in solveTwo rely
  // on this order.
  list.insert(list.end(), {cost, s.x0, s.x1, s.y0, s.y1});
}

void copyCandidate(const std::vector<double>& list, int k, TwoSolution& solution) {
  size_t at = static_cast<size_t>(k) * 5;
  if (k < 0 || at + 5 > list.size()) StrainFail("Error in Class:Funcs Function:copyCandidate. Index out of bounds.");
  solution.x0 = list[at + 1];
  solution.x1 = list[at + 2];
  solution.y0 = list[at + 3];
  solution.y1 = list[at + 4];
}

std::vector<double> sweepCandidates(const SolverState& state, const Thrusterobj& T0, const Thrusterobj& T1,
                                    TwoSolution& solution) {
  std::vector<double> list;
  int N = CoreFramework::DoubleToInt(std::ceil(T0.maxRotation / kSweepStep));
  bool reverse = T0.reversePenalty > 0.0;
  for (int k = 0; k < N; ++k) {
    // The last step lands exactly on the limit: a range of 0.5 gives ceil(3.18) = 4 steps, at 0,
    // 0.157, 0.314 and 0.5.
    double delta = k < N - 1 ? k * kSweepStep : T0.maxRotation;
    double directions[4] = {T0.startAngle + delta, T0.startAngle - delta, T0.startAngle + delta + kPi,
                            T0.startAngle - delta + kPi};
    for (int j = 0; j < (reverse ? 4 : 2); ++j) {
      // T0's directions come from its own range, so the test below is made on T1, which has to
      // take the remainder.
      double table = wrapAngle(directions[j], kSweepWrap);
      if (solveWithDirection(solverDirection(table), T0, T1, state.demand, solution) &&
          T1.isAngleAllowed(angleOf(solution.x1, -solution.y1)))
        addCandidate(solution, list);
    }
  }
  return list;
}

void solveTwo(SolverState& state, Shipobj& ship) {
  TwoSolution sol;
  Thrusterobj T0 = ship.getThruster(0);
  Thrusterobj T1 = ship.getThruster(1);
  const forceMom& demand = state.demand;
  // T1 goes in as A, so the returned component belongs to T1 and T0 takes the rest. The test on b1
  // - a1 below must match the one in twoClosedForm, or a Fwd force would be read as a Swd force.
  std::pair<bool, double> closed = twoClosedForm(T1, T0, demand);
  if (closed.first) {
    double a1 = T1.posFwd, a2 = T1.posSwd, b1 = T0.posFwd, b2 = T0.posSwd;
    double C = demand.Rot + b2 * demand.Fwd - b1 * demand.Swd;
    double d = a1 - b1, e = b2 - a2;
    if (std::fabs(b1 - a1) < 0.01) {
      sol.y1 = closed.second;
      sol.y0 = demand.Swd - sol.y1;
      sol.x1 = C / e + ((b1 - a1) / e) * sol.y1;
      sol.x0 = demand.Fwd - sol.x1;
    } else {
      sol.x1 = closed.second;
      sol.x0 = demand.Fwd - sol.x1;
      sol.y1 = (C - e * sol.x1) / d;
      sol.y0 = demand.Swd - sol.y1;
    }
    ship.adjustforceThruster(0, sol.x0, -sol.y0);
    ship.adjustforceThruster(1, sol.x1, -sol.y1);
    // An unrestricted optimum that bars no thruster is final; otherwise the code below overwrites
    // both forces.
    if (ship.barredList().empty()) return;
  }
  std::vector<double> candidates = sweepCandidates(state, T0, T1, sol);
  // No tested pair of directions is allowed, so both forces are zeroed rather than left at the
  // closed-form values.
  if (candidates.empty()) {
    ship.adjustforceThruster(0, 0.0, 0.0);
    ship.adjustforceThruster(1, 0.0, 0.0);
    return;
  }
  int best = 0;
  // The strict comparison keeps the earlier candidate when two cost the same.
  for (int k = 1; k < static_cast<int>(candidates.size() / 5); ++k)
    if (candidates[static_cast<size_t>(k) * 5] < candidates[static_cast<size_t>(best) * 5]) best = k;
  copyCandidate(candidates, best, sol);
  ship.adjustforceThruster(0, sol.x0, -sol.y0);
  ship.adjustforceThruster(1, sol.x1, -sol.y1);
}

}  // namespace Funcs
