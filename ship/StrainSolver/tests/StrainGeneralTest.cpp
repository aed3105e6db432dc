// The least-energy solver against independent solutions: Eigen's least-norm and weighted
// least-norm solutions of the same force and moment equations, and the optimality conditions
// of the problem reduced by the clamped thrusters.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "StrainFuncs.h"

using namespace strain;

namespace {

// A solver state ready for one solve: no thruster is marked saturated and, without a list, the
// directions are all -1, the mark of a free thruster. A given list needs one entry per thruster,
// in ship order and in the solver's frame. The demand's fourth value travels along as the
// relaxation mode.
SolverState StateFor(const Shipobj& ship, const forceMom& demand, std::vector<double> fixed = {}) {
  SolverState s;
  s.demand = demand;
  s.count = ship.count;
  s.fixedDirections = fixed.empty() ? std::vector<double>(static_cast<size_t>(ship.count), -1.0) : fixed;
  s.saturated.assign(static_cast<size_t>(ship.count), 0);
  return s;
}

// Zero rotation gives equal sector limits, which restrict nothing, so the thruster may push in any
// direction. Cases that need clamping pass a smaller maximum than the default.
Thrusterobj Free(double posFwd, double posSwd, double maxForce = 1e6) {
  return Thrusterobj(0, posFwd, posSwd, 0, maxForce, 0.0, 0.5, 0.0, 0.0, 0.0);
}

// A thruster of fixed direction: the type 1 record the channel builds for start angle a.
Thrusterobj Fixed(double posFwd, double posSwd, double startAngle, double penalty = 0.5, double maxForce = 1e6) {
  // A rotation of 0 would give equal limits and so lift the restriction; 0.01 keeps a narrow
  // sector. The caller also has to put the direction into the state's list, as 2pi - startAngle,
  // because the solver's y is -forceSwd.
  return Thrusterobj(0, posFwd, posSwd, 1, maxForce, 0.0, penalty, startAngle, startAngle, 0.01);
}

// The force/moment equations' row for a unit (x, y) of a thruster, y = -forceSwd.
Eigen::Vector3d Column(const Thrusterobj& t, double x, double y) {
  // At posFwd 10 and posSwd 2, a unit of x gives (1, 0, -2) and a unit of y gives (0, 1, 10).
  // Callers with a stored force must pass -forceSwd, or both the sideways force and its moment
  // change sign.
  return Eigen::Vector3d(x, y, t.posFwd * y - t.posSwd * x);
}

Eigen::Vector3d Demand(const forceMom& d) { return Eigen::Vector3d(d.Fwd, d.Swd, d.Rot); }

// The channel's check of one component: relative 0.001, absolute below 0.01.
double CheckError(double want, double got) {
  // A wanted 100 may be missed by just under 0.1, a wanted 0 by just under 0.001, since a relative
  // error would divide by zero there. A NaN result gives a NaN error, which fails the callers'
  // "less than" comparison.
  return std::fabs(want) >= 0.01 ? std::fabs((want - got) / want) : std::fabs(want - got);
}

bool Meets(const forceMom& d, const forceMom& g) {
  return CheckError(d.Fwd, g.Fwd) < 0.001 && CheckError(d.Swd, g.Swd) < 0.001 && CheckError(d.Rot, g.Rot) < 0.001;
}

void ExpectMeets(const forceMom& d, const Shipobj& ship, const std::string& what) {
  // The totals come from the forces stored in the ship, so this checks what the solver wrote back
  // and not its internal unknowns.
  forceMom g = ship.generated();
  double want[3] = {d.Fwd, d.Swd, d.Rot}, got[3] = {g.Fwd, g.Swd, g.Rot};
  for (int k = 0; k < 3; ++k)
    EXPECT_LT(CheckError(want[k], got[k]), 0.001) << what << " component " << k << ": " << got[k] << " for " << want[k];
}

// Components have a size of at least 1, so the relative form of the check applies to all three.
// The scale must not be below 1, the lower end of the distribution.
forceMom RandomDemand(std::mt19937& rng, double scale) {
  std::uniform_real_distribution<double> mag(1.0, scale);
  std::bernoulli_distribution sign;
  auto pick = [&] { return (sign(rng) ? 1.0 : -1.0) * mag(rng); };
  // Separate declarators fix the order in which the components are drawn; as arguments of one
  // call, their order would be unspecified.
  double f = pick(), s = pick(), r = pick() * 10.0;
  return forceMom(f, s, r, 0.0);
}

TEST(StrainGeneral, TwoThrustersSplitEvenly) {
  Shipobj ship;
  ship.addThruster(Free(10, 0));
  ship.addThruster(Free(-10, 0));
  SolverState s = StateFor(ship, forceMom(100, 0, 0, 0));
  Funcs::solveGeneral(s, ship);
  // Both thrusters lie on the centre line, so forward force makes no moment and any split of the
  // 100 meets the demand. The even one is cheapest: 50 and 50 cost 5000 in squares, 60 and 40 cost
  // 5200.
  for (const Thrusterobj& t : ship.thrusters) {
    EXPECT_NEAR(t.forceFwd, 50.0, 0.001);
    EXPECT_NEAR(t.forceSwd, 0.0, 0.001);
  }
}

TEST(StrainGeneral, FreeThrustersGiveTheLeastNormSolution) {
  std::mt19937 rng(2501);
  std::uniform_real_distribution<double> pos(-40.0, 40.0);
  for (int trial = 0; trial < 60; ++trial) {
    // The thruster count cycles through 3 to 8, so there are more unknowns (6 to 16) than the
    // three equations and the least norm picks one solution out of many.
    int n = 3 + trial % 6;
    Shipobj ship;
    for (int i = 0; i < n; ++i) ship.addThruster(Free(pos(rng), pos(rng)));
    forceMom demand = RandomDemand(rng, 1000.0);
    SolverState s = StateFor(ship, demand);
    Funcs::solveGeneral(s, ship);

    // Columns 0 to n-1 hold the x parts and n to 2n-1 the y parts, the layout the solver's own
    // constraint matrix has too. That is why u(i) and u(n + i) belong to the same thruster below.
    Eigen::MatrixXd B(3, 2 * n);
    for (int i = 0; i < n; ++i) {
      B.col(i) = Column(ship.thrusters[i], 1, 0);
      B.col(n + i) = Column(ship.thrusters[i], 0, 1);
    }
    // The least-norm solution of B u = d is B^T (B B^T)^-1 d, which needs a factorization of only
    // a 3 by 3 matrix whatever the thruster count.
    Eigen::VectorXd u = B.transpose() * (B * B.transpose()).ldlt().solve(Demand(demand));
    std::string what = "trial " + std::to_string(trial) + ", " + std::to_string(n) + " thrusters";
    ExpectMeets(demand, ship, what);
    // The tolerance follows the largest component, because a component near zero can't be held to
    // a relative error of its own.
    double scale = u.cwiseAbs().maxCoeff();
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(ship.thrusters[i].forceFwd, u(i), 1e-3 * scale) << what << ", thruster " << i;
      EXPECT_NEAR(-ship.thrusters[i].forceSwd, u(n + i), 1e-3 * scale) << what << ", thruster " << i;
    }
  }
}

TEST(StrainGeneral, ForwardFixedThrustersGiveTheWeightedSolution) {
  std::mt19937 rng(2502);
  std::uniform_real_distribution<double> pos(-40.0, 40.0), dir(0.0, kTwoPi);
  int checked = 0;
  for (int trial = 0; trial < 400 && checked < 40; ++trial) {
    int n = 3 + trial % 6;
    int fixedCount = 1 + trial % 2;
    Shipobj ship;
    std::vector<double> fixed(static_cast<size_t>(n), -1.0);
    for (int i = 0; i < n; ++i) {
      if (i < fixedCount) {
        double start = dir(rng);
        ship.addThruster(Fixed(pos(rng), pos(rng), start));
        // The start angle lies in 0 to 2pi, so the mirrored value can't be negative and be taken
        // for the mark of a free thruster.
        fixed[i] = kTwoPi - start;  // the solver frame's direction
      } else {
        ship.addThruster(Free(pos(rng), pos(rng)));
      }
    }
    forceMom demand = RandomDemand(rng, 1000.0);

    // Independent: min sum w v^2 subject to A v = demand, v = (each free x, y; each fixed x or y).
    std::vector<Eigen::Vector3d> cols;
    std::vector<double> weights;
    for (int i = 0; i < n; ++i) {
      const Thrusterobj& t = ship.thrusters[i];
      if (fixed[i] < 0) {
        cols.push_back(Column(t, 1, 0));
        cols.push_back(Column(t, 0, 1));
        weights.push_back(1.0);
        weights.push_back(1.0);
      } else {
        // A fixed thruster has one unknown. With x as the unknown, y is x tan d and the squared
        // force is x^2 / cos^2 d, which gives the weight. Near pi/2 the cosine vanishes and the
        // tangent grows without bound, so below 0.01 y becomes the unknown and the weight 1 /
        // sin^2 d.
        double c = std::cos(fixed[i]), sn = std::sin(fixed[i]);
        if (std::fabs(c) >= 0.01) {
          cols.push_back(Column(t, 1, std::tan(fixed[i])));
          weights.push_back(1.0 / (c * c));
        } else {
          cols.push_back(Column(t, 1 / std::tan(fixed[i]), 1));
          weights.push_back(1.0 / (sn * sn));
        }
      }
    }
    // One column per fixed thruster and two per free one: three thrusters with one fixed give 1 +
    // 2 * 2 = 5 columns.
    Eigen::MatrixXd A(3, cols.size());
    Eigen::VectorXd winv(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) {
      A.col(k) = cols[k];
      winv(k) = 1.0 / weights[k];
    }
    // With weights W, the minimum of the weighted squares is W^-1 A^T (A W^-1 A^T)^-1 d. Only the
    // inverse weights enter, so they are stored inverted from the start.
    Eigen::MatrixXd AW = A * winv.asDiagonal();
    Eigen::VectorXd v = winv.asDiagonal() * A.transpose() * (AW * A.transpose()).ldlt().solve(Demand(demand));
    // Only demands that drive every fixed thruster forward by more than one unit.
    bool forward = true;
    for (int i = 0; i < fixedCount; ++i) {
      double c = std::cos(fixed[i]);
      // Dividing the unknown by the cosine or sine it stands for gives the signed force along the
      // direction. Below one unit the solver scales the thrust by the reverse penalty, wholly or
      // in part, and this linear solution no longer describes it.
      double force = std::fabs(c) >= 0.01 ? v(i) / c : v(i) / std::sin(fixed[i]);
      forward = forward && force >= 1.0;
    }
    if (!forward) continue;
    ++checked;

    SolverState s = StateFor(ship, demand, fixed);
    Funcs::solveGeneral(s, ship);
    std::string what = "trial " + std::to_string(trial);
    ExpectMeets(demand, ship, what);
    double scale = v.cwiseAbs().maxCoeff();
    for (int i = 0; i < fixedCount; ++i) {
      const Thrusterobj& t = ship.thrusters[i];
      double c = std::cos(fixed[i]), sn = std::sin(fixed[i]);
      double force = std::fabs(c) >= 0.01 ? v(i) / c : v(i) / sn;
      EXPECT_NEAR(t.forceFwd, force * c, 1e-3 * scale) << what << ", fixed " << i;
      EXPECT_NEAR(-t.forceSwd, force * sn, 1e-3 * scale) << what << ", fixed " << i;
    }
    // The fixed thrusters come first and take one entry of v each, so the free ones start at entry
    // fixedCount and advance by two.
    for (int i = fixedCount, k = fixedCount; i < n; ++i, k += 2) {
      EXPECT_NEAR(ship.thrusters[i].forceFwd, v(k), 1e-3 * scale) << what << ", free " << i;
      EXPECT_NEAR(-ship.thrusters[i].forceSwd, v(k + 1), 1e-3 * scale) << what << ", free " << i;
    }
  }
  // Trials with a reversed or weakly driven fixed thruster are skipped, so without this count the
  // loop could pass having compared nothing.
  EXPECT_GE(checked, 40);
}

TEST(StrainGeneral, ClampedThrustersLeaveTheRestALeastNormProblem) {
  std::mt19937 rng(2503);
  std::uniform_real_distribution<double> pos(-40.0, 40.0), cap(50.0, 400.0);
  int withClamps = 0;
  for (int trial = 0; trial < 80; ++trial) {
    int n = 3 + trial % 6;
    Shipobj ship;
    for (int i = 0; i < n; ++i) ship.addThruster(Free(pos(rng), pos(rng), cap(rng)));
    forceMom demand = RandomDemand(rng, 100.0 * n);
    SolverState s = StateFor(ship, demand);
    Funcs::solveGeneral(s, ship);
    std::string what = "trial " + std::to_string(trial);

    // The solver's saturated flags divide the ship: clamped thrusters must sit at their maximum,
    // and what they deliver is taken off the demand. The open ones are then checked as a smaller
    // least-norm problem of their own.
    std::vector<int> open;
    Eigen::Vector3d rest = Demand(demand);
    for (int i = 0; i < n; ++i) {
      const Thrusterobj& t = ship.thrusters[i];
      EXPECT_LE(t.magnitude, t.maxForce * (1 + 1e-12)) << what;
      if (s.saturated[i]) {
        EXPECT_NEAR(t.magnitude, t.maxForce, 1e-9 * t.maxForce) << what << ": clamped exactly at the maximum";
        rest -= Column(t, t.forceFwd, -t.forceSwd);
      } else {
        open.push_back(i);
      }
    }
    int saturatedCount = n - static_cast<int>(open.size());
    if (open.size() < 3) continue;  // the rest can then not meet every component
    if (saturatedCount > 0) ++withClamps;
    // The open thrusters: least norm for what the clamped ones leave.
    Eigen::MatrixXd B(3, 2 * open.size());
    for (size_t k = 0; k < open.size(); ++k) {
      B.col(k) = Column(ship.thrusters[open[k]], 1, 0);
      B.col(open.size() + k) = Column(ship.thrusters[open[k]], 0, 1);
    }
    Eigen::VectorXd u = B.transpose() * (B * B.transpose()).ldlt().solve(rest);
    bool within = true;
    for (size_t k = 0; k < open.size(); ++k)
      within = within && std::hypot(u(k), u(open.size() + k)) <= ship.thrusters[open[k]].maxForce;
    // If the remaining problem asked an open thruster for more than its maximum, the solver would
    // have stopped one clamping pass too early. ASSERT leaves the whole test here, so later trials
    // don't run.
    ASSERT_TRUE(within) << what << ": an open thruster would exceed its maximum";
    ExpectMeets(demand, ship, what);
    double scale = u.cwiseAbs().maxCoeff();
    for (size_t k = 0; k < open.size(); ++k) {
      EXPECT_NEAR(ship.thrusters[open[k]].forceFwd, u(k), 1e-3 * scale) << what;
      EXPECT_NEAR(-ship.thrusters[open[k]].forceSwd, u(open.size() + k), 1e-3 * scale) << what;
    }
  }
  EXPECT_GE(withClamps, 15) << "the demands should clamp thrusters often";
}

TEST(StrainGeneral, OneClampedThrusterAndTheOthersCoverTheRest) {
  Shipobj ship;
  ship.addThruster(Free(10, 0, 30.0));
  ship.addThruster(Free(-10, 0));
  ship.addThruster(Free(0, 5));
  // Without limits the least-norm solution gives thruster 0 about 106 units (104 forward, 23
  // sideways), well over its 30. It has to be clamped, and the two others, with maxima of 1e6,
  // make up the difference.
  forceMom demand(300, 0, 0, 0);
  SolverState s = StateFor(ship, demand);
  Funcs::solveGeneral(s, ship);
  EXPECT_EQ(s.saturated, (std::vector<int>{1, 0, 0}));
  EXPECT_NEAR(ship.thrusters[0].magnitude, 30.0, 1e-12);
  ExpectMeets(demand, ship, "three thrusters");
}

TEST(StrainGeneral, AllClampedStopsAfterThatPass) {
  Shipobj ship;
  ship.addThruster(Free(10, 3, 10.0));
  ship.addThruster(Free(-10, -3, 20.0));
  ship.addThruster(Free(0, 5, 15.0));
  // The maxima add up to 45 against a demand in the thousands, so the demand can't be met. What
  // remains to check is that all three end at their limits and still push the right way.
  SolverState s = StateFor(ship, forceMom(5000, 3000, 100, 0));
  Funcs::solveGeneral(s, ship);
  EXPECT_EQ(s.saturated, (std::vector<int>{1, 1, 1}));
  for (const Thrusterobj& t : ship.thrusters) EXPECT_NEAR(t.magnitude, t.maxForce, 1e-9);
  forceMom g = ship.generated();
  EXPECT_GT(g.Fwd, 0.0) << "pushing towards the demand";
  EXPECT_GT(g.Swd, 0.0);
}

TEST(StrainGeneral, FixedDirectionsTakeTheirForm) {
  Shipobj ship;
  ship.addThruster(Fixed(10, 0, 0.0));
  ship.addThruster(Fixed(-10, 0, kThreeHalfPi));  // solver direction 2pi - 3pi/2 = pi/2
  ship.addThruster(Free(0, 3));
  // This demand suits the fixed pair: 100 forward from the first and 40 sideways from the second,
  // whose moment is 40 * -10 = -400. Neither needs to push in reverse.
  forceMom demand(100, 40, -400, 0);
  SolverState s = StateFor(ship, demand, {0.0, kHalfPi, -1.0});
  Matrix B = Funcs::buildConstraints(s, ship);
  int n = 3;
  // d = 0: the x column only; d = pi/2: the y column only.
  EXPECT_EQ(B(0, 0), 1.0);
  EXPECT_EQ(B(1, 0), 0.0);
  EXPECT_EQ(B(2, 0), 0.0);
  EXPECT_EQ(B(0, n), 0.0);
  EXPECT_EQ(B(0, 1), 0.0);
  EXPECT_EQ(B(1, 1), 0.0);
  EXPECT_EQ(B(1, n + 1), 1.0);
  // The x part comes from 1 / tan(pi/2), which is tiny but not exactly zero in floating point,
  // hence a tolerance here where the unused columns are compared exactly.
  EXPECT_NEAR(B(0, n + 1), 0.0, 1e-10);
  EXPECT_NEAR(B(2, n + 1), -10.0, 1e-9);
  DoubleVector u(6, 0.0);
  u[0] = 3.0;
  u[n + 1] = 4.0;
  // The gradient is the negative slope of the weighted squares: -2 * 3 = -6 for the x form and -2
  // * 4 = -8 for the y form, both with weight 1. The component a fixed thruster doesn't use must
  // stay 0, or a step would move it.
  DoubleVector g = Funcs::gradient(s, u);
  EXPECT_EQ(g(0), -6.0);
  EXPECT_EQ(g(n), 0.0);
  EXPECT_EQ(g(1), 0.0);
  EXPECT_NEAR(g(n + 1), -8.0, 1e-12);

  Funcs::solveGeneral(s, ship);
  ExpectMeets(demand, ship, "fixed forms");
  EXPECT_GT(ship.thrusters[0].forceFwd, 0.0);
  EXPECT_NEAR(ship.thrusters[0].forceSwd, 0.0, 1e-9) << "pushes along its axis";
  EXPECT_NEAR(ship.thrusters[1].forceFwd, 0.0, 1e-6);
  EXPECT_LT(ship.thrusters[1].forceSwd, 0.0) << "pushes along 3pi/2 of the table";
}

TEST(StrainGeneral, ReverseThrustDeliversThePenalty) {
  Shipobj ship;
  ship.addThruster(Fixed(0, 0, 0.0, 0.5));
  SolverState s = StateFor(ship, forceMom(-100, 0, 0, 0), {0.0});
  DoubleVector u(2, 0.0);
  u[0] = -40.0;
  // The residual is the delivered force minus the demand. Reverse thrust is scaled by the penalty,
  // so -40 delivers -20, and -20 - (-100) = 80.
  EXPECT_DOUBLE_EQ(Funcs::residual(s, u, ship).Fwd, -20.0 + 100.0);
  u[0] = 0.5;  // between 0 and one unit: blended
  // The factor is 0.5 + 0.5 * 0.5 = 0.75, so half a unit delivers 0.375. The factor rises from the
  // penalty at zero to 1 at one unit, which leaves no jump in the residual.
  EXPECT_DOUBLE_EQ(Funcs::residual(s, u, ship).Fwd, (0.5 + 0.5 * 0.5) * 0.5 + 100.0);
  u[0] = 50.0;  // from one unit on: all of it
  EXPECT_DOUBLE_EQ(Funcs::residual(s, u, ship).Fwd, 150.0);
  forceMom neg = Funcs::negatedResidual(s, u, ship);
  EXPECT_DOUBLE_EQ(neg.Fwd, -150.0);

  // Each Newton step closes half of the gap, for at most ten steps.
  Funcs::solveGeneral(s, ship);
  // The write-back holds the delivered force. After ten halvings 100 / 1024, about 0.098, is still
  // missing, giving about -99.902: a relative error of 0.00098, just inside the 0.001 check.
  EXPECT_NEAR(ship.thrusters[0].forceFwd, -100.0 * (1 - std::pow(0.5, 10)), 1e-6);
  EXPECT_NEAR(ship.thrusters[0].forceSwd, 0.0, 1e-12);
}

TEST(StrainGeneral, ForwardFixedThrusterCountsOnceInTheResidual) {
  // Pushing with many units: the residual counts what the write-back writes.
  Shipobj ship;
  ship.addThruster(Fixed(10, 2, 0.4, 0.5));
  ship.addThruster(Free(-10, 0));
  ship.addThruster(Free(0, 6));
  double d = kTwoPi - 0.4;
  SolverState s = StateFor(ship, forceMom(0, 0, 0, 0), {d, -1.0, -1.0});
  DoubleVector u(6, 0.0);
  // The cosine of d is about 0.92, so x is the unknown and the y entry stays 0. With a zero demand
  // the residual equals the delivered force, and its sideways part must come from x alone, about
  // -19.5 for 50 units.
  u[0] = 50.0 * std::cos(d);
  forceMom r = Funcs::residual(s, u, ship);
  EXPECT_NEAR(r.Fwd, 50.0 * std::cos(d), 1e-9);
  EXPECT_NEAR(r.Swd, 50.0 * std::sin(d), 1e-9);
  forceMom demand(300, -120, 900, 0);
  s = StateFor(ship, demand, {d, -1.0, -1.0});
  Funcs::solveGeneral(s, ship);
  ExpectMeets(demand, ship, "fixed forward");
}

TEST(StrainGeneral, RelaxationModeMasksTheResidual) {
  Shipobj ship;
  ship.addThruster(Free(10, 0));
  ship.addThruster(Free(-10, 0));
  DoubleVector u(4, 0.0);
  // The flags name the components that stay in force under each mode. The last rows cover the
  // edges: 7 relaxes nothing, 4.9 counts as 4, and NaN relaxes nothing.
  struct {
    double mode;
    bool fwd, swd, rot;
  } modes[] = {{0, 1, 1, 1}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {4, 1, 1, 0},
               {5, 1, 0, 1}, {6, 0, 1, 1}, {7, 1, 1, 1}, {4.9, 1, 1, 0}, {NAN, 1, 1, 1}};
  for (auto& m : modes) {
    // With no thrust the residual is minus the demand, so a kept component shows -1, -2 or -3 and
    // a relaxed one 0. The mode sits in the demand's energy field and must not leak into the
    // residual's.
    SolverState s = StateFor(ship, forceMom(1, 2, 3, m.mode));
    forceMom r = Funcs::residual(s, u, ship);
    EXPECT_EQ(r.Fwd, m.fwd ? -1.0 : 0.0) << m.mode;
    EXPECT_EQ(r.Swd, m.swd ? -2.0 : 0.0) << m.mode;
    EXPECT_EQ(r.Rot, m.rot ? -3.0 : 0.0) << m.mode;
    EXPECT_EQ(r.energy, 0.0);
  }
}

TEST(StrainGeneral, NonFiniteResultLeavesTheShip) {
  Shipobj ship;
  ship.addThruster(Free(10, 0));
  ship.addThruster(Free(-10, 0));
  // A force set beforehand makes a partial write visible: the finite check has to come before the
  // write-back, so that a failed solve leaves the previous forces in place.
  ship.adjustforceThruster(0, 7.0, 1.0);
  SolverState s = StateFor(ship, forceMom(NAN, 0, 0, 0));
  try {
    Funcs::solveGeneral(s, ship);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error in Class:Funcs Function:solveGeneral. Result is not finite.");
  }
  EXPECT_EQ(ship.thrusters[0].forceFwd, 7.0);
  EXPECT_EQ(ship.thrusters[0].forceSwd, 1.0);
}

TEST(StrainGeneral, SolvedAgainFromItsOwnForces) {
  // As the channel does each frame while a demand is missed: the forces written back are the
  // start of the next solve, so a bow tunnel (sin form) must start with its force as written.
  std::mt19937 rng(2505);
  std::uniform_real_distribution<double> pos(-5.0, 5.0);
  int gained = 0;
  for (int trial = 0; trial < 20; ++trial) {
    Shipobj ship;
    ship.addThruster(Fixed(30, pos(rng), kHalfPi, 0.5));
    ship.addThruster(Fixed(25, pos(rng), kHalfPi, 0.5));
    ship.addThruster(Free(-30, 4));
    ship.addThruster(Free(-30, -4));
    std::vector<double> fixed = {kTwoPi - kHalfPi, kTwoPi - kHalfPi, -1.0, -1.0};
    forceMom demand = RandomDemand(rng, 400.0);
    SolverState s = StateFor(ship, demand, fixed);
    Funcs::solveGeneral(s, ship);
    forceMom first = ship.generated();
    // Only the state is renewed, which clears the saturated flags; the ship keeps the first
    // solve's forces as the starting point.
    s = StateFor(ship, demand, fixed);
    Funcs::solveGeneral(s, ship);
    forceMom second = ship.generated();
    double missFirst = std::fabs(first.Fwd - demand.Fwd) + std::fabs(first.Swd - demand.Swd) + std::fabs(first.Rot - demand.Rot);
    double missSecond = std::fabs(second.Fwd - demand.Fwd) + std::fabs(second.Swd - demand.Swd) + std::fabs(second.Rot - demand.Rot);
    if (Meets(demand, first)) {
      EXPECT_TRUE(Meets(demand, second)) << "trial " << trial;
    } else {
      // A tunnel in reverse closes half its gap per step: the second solve goes on from there.
      EXPECT_LT(missSecond, 0.6 * missFirst) << "trial " << trial;
      gained += Meets(demand, second);
    }
  }
  // At least one trial must miss at first and meet the demand on the second solve, or the restart
  // has not been exercised to the end.
  EXPECT_GE(gained, 1);
}

TEST(StrainConjgrad, AgreesWithLdlt) {
  std::mt19937 rng(2504);
  std::uniform_real_distribution<double> val(-5.0, 5.0);
  for (int n : {2, 5, 9}) {
    Eigen::MatrixXd R(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) R(i, j) = val(rng);
    // Conjugate gradients need a symmetric positive definite matrix. R^T R is symmetric and can't
    // have negative eigenvalues, and adding the identity lifts them to at least 1, so the error's
    // norm can't exceed the residual's.
    Eigen::MatrixXd A = R.transpose() * R + Eigen::MatrixXd::Identity(n, n);
    Eigen::VectorXd b(n);
    for (int i = 0; i < n; ++i) b(i) = val(rng) * 20;
    Eigen::VectorXd want = A.ldlt().solve(b);
    Matrix M(n, n);
    DoubleVector v(n, 0.0);
    for (int i = 0; i < n; ++i) {
      v[i] = b(i);
      for (int j = 0; j < n; ++j) M.setEl(i, j, A(i, j));
    }
    DoubleVector x = Funcs::conjgrad(M, v);
    ASSERT_EQ(x.size(), n);
    Eigen::VectorXd got(n);
    for (int i = 0; i < n; ++i) got(i) = x(i);
    EXPECT_LE((A * got - b).cwiseAbs().maxCoeff(), 0.001) << n;
    EXPECT_LE((got - want).cwiseAbs().maxCoeff(), 0.001 * (1 + want.cwiseAbs().maxCoeff())) << n;
  }
}

TEST(StrainConjgrad, NonNumbersReturnTheBestIterate) {
  // The second direction has zero curvature: the step divides by zero.
  Matrix A(2, 2);
  A.setEl(0, 0, 1.0);
  DoubleVector b(2, 1.0);
  // From zero, the first direction is (1, 1) with curvature 1 and squared residual 2, so the step
  // is 2 and x becomes (2, 2). The next direction is (0, 2), which the matrix maps to zero; that
  // step would be 2 / 0, and the iterate before it is returned.
  DoubleVector x = Funcs::conjgrad(A, b);
  EXPECT_EQ(x(0), 2.0);
  EXPECT_EQ(x(1), 2.0);
  // Zero is solved by zero.
  DoubleVector z = Funcs::conjgrad(A, DoubleVector(2, 0.0));
  EXPECT_EQ(z(0), 0.0);
  EXPECT_EQ(z(1), 0.0);
}

TEST(StrainConjgrad, RefusesAVectorOfAnotherSize) {
  try {
    Funcs::conjgrad(Matrix(3, 3), DoubleVector(2, 1.0));
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(),
                 "Error in Class:Funcs Function:conjgrad. Incorrect Matrix/vector size to apply the Conjugate "
                 "Gradient Algorithm.");
  }
}

}  // namespace
