// The dispatcher and the two-thruster solver called directly: the closed form against Eigen's
// least-norm solution, the sweep's directions, and which solver each ship goes to.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>

#include "StrainFuncs.h"

using namespace strain;

namespace {

Thrusterobj Thruster(double posFwd, double posSwd, uint8_t type = 0, double start = 0.0, double maxRotation = 0.0,
                     double penalty = 0.5, double maxForce = 1e6) {
  return Thrusterobj(0, posFwd, posSwd, type, maxForce, 0.0, penalty, start, start, maxRotation);
}

Shipobj Ship(std::initializer_list<Thrusterobj> thrusters) {
  Shipobj s;
  for (const Thrusterobj& t : thrusters) s.addThruster(t);
  return s;
}

bool Meets(const forceMom& d, const forceMom& g) {
  auto ok = [](double want, double got) {
    double e = std::fabs(want) >= 0.01 ? std::fabs((want - got) / want) : std::fabs(want - got);
    return e < 0.001;
  };
  return ok(d.Fwd, g.Fwd) && ok(d.Swd, g.Swd) && ok(d.Rot, g.Rot);
}

TEST(StrainDispatch, ClosedFormSplitsEvenly) {
  Shipobj ship = Ship({Thruster(10, 0), Thruster(-10, 0)});
  std::pair<bool, double> closed = Funcs::twoClosedForm(ship.thrusters[1], ship.thrusters[0], forceMom(100, 0, 0, 0));
  ASSERT_TRUE(closed.first);
  EXPECT_DOUBLE_EQ(closed.second, 50.0);
  SolverState s;
  Funcs::solve({-1.0, -1.0}, forceMom(100, 0, 0, 0), s, ship);
  for (const Thrusterobj& t : ship.thrusters) {
    EXPECT_DOUBLE_EQ(t.forceFwd, 50.0);
    EXPECT_EQ(t.forceSwd, 0.0);
  }
  // Same place on both axes: no closed form, straight to the sweep, in which no direction
  // solves the equations of one place: both thrusters get nothing.
  EXPECT_FALSE(Funcs::twoClosedForm(Thruster(1, 2), Thruster(1.005, 2.005), forceMom(1, 1, 1, 0)).first);
  Shipobj together = Ship({Thruster(1, 2, 0, 0.0, kTwoPi), Thruster(1, 2, 0, 0.0, kTwoPi)});
  together.adjustforceThruster(0, 5, 5);
  together.adjustforceThruster(1, -5, 5);
  forceMom g = Funcs::solve({-1.0, -1.0}, forceMom(30, 10, 200, 0), s, together);
  EXPECT_EQ(g.energy, 0.0);
}

TEST(StrainDispatch, TwoFreeThrustersGiveTheLeastNormSolution) {
  std::mt19937 rng(2601);
  std::uniform_real_distribution<double> pos(-30.0, 30.0), val(-500.0, 500.0);
  for (int trial = 0; trial < 50; ++trial) {
    // Every fifth ship has its thrusters abreast (the other closed form).
    double f0 = pos(rng), f1 = trial % 5 == 0 ? f0 + 0.004 : pos(rng);
    Shipobj ship = Ship({Thruster(f0, pos(rng)), Thruster(f1, pos(rng))});
    forceMom demand(val(rng), val(rng), val(rng) * 10, 0);
    SolverState s;
    forceMom g = Funcs::solve({-1.0, -1.0}, demand, s, ship);
    EXPECT_TRUE(Meets(demand, g)) << trial;
    Eigen::MatrixXd B(3, 4);
    for (int i = 0; i < 2; ++i) {
      const Thrusterobj& t = ship.thrusters[i];
      B.col(i) = Eigen::Vector3d(1, 0, -t.posSwd);
      B.col(2 + i) = Eigen::Vector3d(0, 1, t.posFwd);
    }
    Eigen::VectorXd u = B.transpose() * (B * B.transpose()).ldlt().solve(Eigen::Vector3d(demand.Fwd, demand.Swd, demand.Rot));
    double scale = u.cwiseAbs().maxCoeff();
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(ship.thrusters[i].forceFwd, u(i), 1e-6 * scale) << trial;
      EXPECT_NEAR(-ship.thrusters[i].forceSwd, u(2 + i), 1e-6 * scale) << trial;
    }
  }
}

TEST(StrainDispatch, SweepDirections) {
  // Thruster 0 restricted to 1.0 +- 0.5, no reverse; thruster 1 anywhere.
  Thrusterobj T0 = Thruster(10, 1, 2, 1.0, 0.5, 0.0);
  Thrusterobj T1 = Thruster(-10, -2);
  SolverState s;
  s.demand = forceMom(30, 20, 100, 0);
  TwoSolution sol;
  std::vector<double> list = Funcs::sweepCandidates(s, T0, T1, sol);
  ASSERT_EQ(list.size(), 8u * 5) << "N = 4, two directions each";
  const double deltas[4] = {0, M_PI / 20, M_PI / 10, 0.5};
  for (int k = 0; k < 8; ++k) {
    TwoSolution c;
    Funcs::copyCandidate(list, k, c);
    double want = 1.0 + (k % 2 ? -1 : 1) * deltas[k / 2];
    // Thruster 0 pushes along the table direction, or against it.
    double got = angleOf(c.x0, -c.y0);
    double off = std::fabs(std::remainder(got - want, M_PI));
    EXPECT_LT(off, 1e-9) << k;
    // The rest meets the demand with thruster 1.
    EXPECT_NEAR(c.x0 + c.x1, 30, 1e-9);
    EXPECT_NEAR(c.y0 + c.y1, 20, 1e-9);
    EXPECT_NEAR(10 * c.y0 - 1 * c.x0 + -10 * c.y1 + 2 * c.x1, 100, 1e-6);
    EXPECT_NEAR(list[k * 5], std::sqrt(c.x0 * c.x0 + c.x1 * c.x1 + c.y0 * c.y0 + c.y1 * c.y1), 1e-9);
  }
  // With a reverse penalty, the reversed directions too.
  T0.reversePenalty = 0.3;
  EXPECT_EQ(Funcs::sweepCandidates(s, T0, T1, sol).size(), 16u * 5);
  // No rotation: no direction, and solveTwo gives both thrusters nothing.
  Thrusterobj still = Thruster(10, 1, 2, 1.0, 0.0, 0.0);
  EXPECT_TRUE(Funcs::sweepCandidates(s, still, T1, sol).empty());
  Shipobj ship = Ship({still, Thruster(-10, -2, 2, 4.0, 0.05)});
  ship.adjustforceThruster(0, 5, 5);
  Funcs::solve({-1.0, -1.0}, forceMom(30, 20, 100, 0), s, ship);
  for (const Thrusterobj& t : ship.thrusters) EXPECT_EQ(t.magnitude, 0.0);
  EXPECT_THROW(Funcs::copyCandidate(list, 8, sol), std::runtime_error);
}

TEST(StrainDispatch, SweepTakesTheCheapestAllowedDirection) {
  // Thruster 1 may only push along 0.3 +- 0.2 (or its reverse): the closed form breaks it.
  std::mt19937 rng(2602);
  std::uniform_real_distribution<double> val(50.0, 300.0);
  int sweeps = 0;
  for (int trial = 0; trial < 20; ++trial) {
    Shipobj ship = Ship({Thruster(20, 2, 3, 0.8, 1.2), Thruster(-20, -1, 2, 0.3, 0.2)});
    forceMom demand(val(rng), val(rng), val(rng) * 10, 0);
    SolverState s;
    forceMom g = Funcs::solve({-1.0, -1.0}, demand, s, ship);
    std::string what = "trial " + std::to_string(trial);
    if (ship.thrusters[0].magnitude == 0 && ship.thrusters[1].magnitude == 0) continue;  // no allowed direction
    EXPECT_TRUE(Meets(demand, g)) << what;
    EXPECT_NE(ship.thrusters[1].sectorCheck(1e-9), 0) << what;
    EXPECT_NE(ship.thrusters[0].sectorCheck(1e-9), 0) << what;
    // Independent: for every direction of the sweep's grid, thruster 0's force and thruster 1's
    // components from the three equations; the cheapest allowed one.
    double bestCost = 1e300;
    const Thrusterobj& a = ship.thrusters[0];
    const Thrusterobj& b = ship.thrusters[1];
    // N = ceil(1.2 / (pi/20)) = 8 directions each side: 0 to 6 pi/20, then 1.2 itself.
    for (double delta : {0.0, 1 * M_PI / 20, 2 * M_PI / 20, 3 * M_PI / 20, 4 * M_PI / 20, 5 * M_PI / 20,
                         6 * M_PI / 20, 1.2})
      for (double dir : {0.8 + delta, 0.8 - delta, 0.8 + delta + M_PI, 0.8 - delta + M_PI}) {
        double c = std::cos(dir), sn = -std::sin(dir);  // solver frame
        Eigen::Matrix3d M;
        M << c, 1, 0, sn, 0, 1, a.posFwd * sn - a.posSwd * c, -b.posSwd, b.posFwd;
        Eigen::Vector3d v = M.fullPivLu().solve(Eigen::Vector3d(demand.Fwd, demand.Swd, demand.Rot));
        Thrusterobj probe = b;
        probe.setForce(v(1), -v(2));
        if (probe.magnitude > 0 && probe.sectorCheck(0.0) == 0) continue;
        bestCost = std::min(bestCost, std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2)));
      }
    // Where the unrestricted least-norm answer is allowed for both, it stands.
    Eigen::MatrixXd B(3, 4);
    B << 1, 1, 0, 0, 0, 0, 1, 1, -a.posSwd, -b.posSwd, a.posFwd, b.posFwd;
    Eigen::VectorXd u = B.transpose() * (B * B.transpose()).ldlt().solve(Eigen::Vector3d(demand.Fwd, demand.Swd, demand.Rot));
    Thrusterobj freeA = a, freeB = b;
    freeA.setForce(u(0), -u(2));
    freeB.setForce(u(1), -u(3));
    bool closedAllowed = freeA.sectorCheck(0.0) != 0 && freeB.sectorCheck(0.0) != 0;
    double cost = std::sqrt(a.magnitude * a.magnitude + b.magnitude * b.magnitude);
    EXPECT_NEAR(cost, closedAllowed ? u.norm() : bestCost, 1e-6 * cost) << what;
    sweeps += !closedAllowed;
  }
  EXPECT_GE(sweeps, 5);
}

TEST(StrainDispatch, FixedOrRelaxedTwoThrusterShipsGoToTheGeneralSolver) {
  // An azimuth and a bow tunnel (table direction pi/2): the closed form would drop the tunnel.
  Shipobj ship = Ship({Thruster(-30, 0), Thrusterobj(1, 30, 0, 1, 1e6, 0.0, 0.5, kHalfPi, kHalfPi, 0.01)});
  forceMom demand(150, -60, 2000, 0);
  SolverState s;
  forceMom g = Funcs::solve({-1.0, kTwoPi - kHalfPi}, demand, s, ship);
  EXPECT_TRUE(Meets(demand, g)) << g.Fwd << " " << g.Swd << " " << g.Rot;
  EXPECT_NEAR(ship.thrusters[1].forceFwd, 0.0, 1e-6) << "the tunnel pushes sideways only";

  // Two fixed thrusters, and a demand they can meet (200 and 80 units along their directions).
  Shipobj fixedShip = Ship({Thrusterobj(0, -30, 5, 1, 1e6, 200.0, 0.5, 0.2, 0.2, 0.01),
                            Thrusterobj(1, 30, 0, 1, 1e6, 80.0, 0.5, kHalfPi, kHalfPi, 0.01)});
  forceMom d2 = fixedShip.generated();
  d2.energy = 0;
  fixedShip.adjustforceThruster(0, 0, 0);
  fixedShip.adjustforceThruster(1, 0, 0);
  g = Funcs::solve({kTwoPi - 0.2, kTwoPi - kHalfPi}, d2, s, fixedShip);
  EXPECT_TRUE(Meets(d2, g)) << g.Fwd << " " << g.Swd << " " << g.Rot;

  // Two free thrusters with relaxation mode 4: the moment is left free, so it is not met.
  Shipobj relaxed = Ship({Thruster(10, 0), Thruster(-10, 0)});
  g = Funcs::solve({-1.0, -1.0}, forceMom(100, 50, 900, 4), s, relaxed);
  EXPECT_NEAR(g.Fwd, 100, 0.1);
  EXPECT_NEAR(g.Swd, 50, 0.1);
  EXPECT_NEAR(g.Rot, 0, 0.1) << "least energy without the moment";
}

TEST(StrainDispatch, NonFiniteResultThrows) {
  Shipobj ship = Ship({Thruster(10, 0), Thruster(-10, 0)});
  SolverState s;
  try {
    Funcs::solve({-1.0, -1.0}, forceMom(NAN, 0, 0, 0), s, ship);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error in Class:Funcs Function:solve. Result is not finite.");
  }
}

}  // namespace
