// The least-energy thrust allocation against Eigen solving the same KKT system from the same
// ship: a dense LDLT of the (symmetrised) KKT matrix, and Eigen's ConjugateGradient on the same
// normal equations KᵀK x = Kᵀ rhs, which parts the algorithm (CG on the normal equations, two
// or more Newton steps) from the implementation (our dense classes). "us_per_allocation" is the
// time of one solveGeneral; "vs_ldlt" and "vs_eigen_cg" are it divided by Eigen's. A
// dynamic-positioning loop allocates at 10 Hz or more, so 100 ms is the outer bound.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "BenchTiming.h"
#include "Daz_StrainSolver.h"
#include "StrainFuncs.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  Shipobj ship;
  forceMom demand;
};

Case FreeShip(int n) {
  std::mt19937 rng(1200 + n);
  std::uniform_real_distribution<double> pos(-40.0, 40.0), val(-500.0, 500.0);
  Case c;
  for (int i = 0; i < n; ++i)
    c.ship.addThruster(Thrusterobj(static_cast<int8_t>(i), pos(rng), pos(rng), 0, 1e6, 0.0, 0.5, 0.0, 0.0, 0.0));
  c.demand = forceMom(val(rng), val(rng), val(rng) * 10, 0.0);
  return c;
}

SolverState StateOf(const Case& c) {
  SolverState s;
  s.demand = c.demand;
  s.count = c.ship.count;
  s.fixedDirections.assign(static_cast<size_t>(c.ship.count), -1.0);
  s.saturated.assign(static_cast<size_t>(c.ship.count), 0);
  return s;
}

// The KKT matrix [W, -Bt; B, 0] and right-hand side of the first step from zero forces.
void Kkt(const Case& c, Eigen::MatrixXd& K, Eigen::VectorXd& rhs) {
  int n = c.ship.count;
  K.setZero(2 * n + 3, 2 * n + 3);
  rhs.setZero(2 * n + 3);
  for (int i = 0; i < 2 * n; ++i) K(i, i) = 2.0;
  for (int i = 0; i < n; ++i) {
    const Thrusterobj& t = c.ship.thrusters[static_cast<size_t>(i)];
    double col[2][3] = {{1.0, 0.0, -t.posSwd}, {0.0, 1.0, t.posFwd}};
    for (int v = 0; v < 2; ++v)
      for (int j = 0; j < 3; ++j) {
        K(2 * n + j, v * n + i) = col[v][j];
        K(v * n + i, 2 * n + j) = -col[v][j];
      }
  }
  rhs(2 * n) = c.demand.Fwd;
  rhs(2 * n + 1) = c.demand.Swd;
  rhs(2 * n + 2) = c.demand.Rot;
}

void BM_SolveGeneral(benchmark::State& state) {
  const Case base = FreeShip(static_cast<int>(state.range(0)));
  const int n = base.ship.count;
  double ldlt = SecondsPerCall([&] {
    Eigen::MatrixXd K;
    Eigen::VectorXd rhs;
    Kkt(base, K, rhs);
    K.bottomRows(3) *= -1.0;  // symmetric indefinite
    rhs.tail(3) *= -1.0;
    Eigen::VectorXd x = K.ldlt().solve(rhs);
    benchmark::DoNotOptimize(x.data());
  });
  double cg = SecondsPerCall([&] {
    Eigen::MatrixXd K;
    Eigen::VectorXd rhs;
    Kkt(base, K, rhs);
    Eigen::MatrixXd N = K.transpose() * K;
    Eigen::ConjugateGradient<Eigen::MatrixXd, Eigen::Lower | Eigen::Upper> solver;
    solver.setTolerance(1e-9);
    solver.compute(N);
    Eigen::VectorXd x = solver.solve(K.transpose() * rhs);
    benchmark::DoNotOptimize(x.data());
  });
  double total = 0;
  for (auto _ : state) {
    Case c = base;
    SolverState s = StateOf(c);
    auto start = Clock::now();
    Funcs::solveGeneral(s, c.ship);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(c.ship.thrusters.data());
  }
  double ours = total / double(state.iterations());
  state.counters["thrusters"] = n;
  state.counters["us_per_allocation"] = ours * 1e6;
  state.counters["eigen_ldlt_us"] = ldlt * 1e6;
  state.counters["eigen_cg_us"] = cg * 1e6;
  state.counters["vs_ldlt"] = ours / ldlt;
  state.counters["vs_eigen_cg"] = ours / cg;
}
BENCHMARK(BM_SolveGeneral)->Arg(4)->Arg(8)->Arg(12)->UseRealTime();

// The search for barred thrusters: one full solve of a six-thruster ship whose one or two
// sector-restricted thrusters the free solution breaks, as the channel's solver thread runs it,
// against the unbarred solve of the same ship. "vs_unbarred" is the cost of the recursion (12
// nested solves per barred thruster).
void LoadShip(Daz_StrainSolver& channel, int barred) {
  channel.ship.clear();
  channel.fixedDirections.clear();
  const double pos[6][2] = {{-30, 4}, {-30, -4}, {-10, 6}, {5, -6}, {25, 0}, {30, 2}};
  for (int i = 0; i < 6; ++i) {
    // The last ones pushing forward only (0 +- 0.3); the demand turns the ship.
    bool restricted = i >= 6 - barred;
    channel.ship.addThruster(Thrusterobj(static_cast<int8_t>(i), pos[i][0], pos[i][1], restricted ? 2 : 0, 500.0, 0.0,
                                         0.5, 0.0, 0.0, restricted ? 0.3 : 0.0));
    channel.fixedDirections.push_back(-1.0);
  }
  channel.demand = forceMom(10, 300, 6000, 0);
}

double Allocate(Daz_StrainSolver& channel) {
  auto start = Clock::now();
  channel.result = Funcs::solve(channel.fixedDirections, channel.demand, channel.solverState, channel.ship);
  if (channel.ship.barred) channel.processBarred(channel.demand);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BarredSolve(benchmark::State& state) {
  const int barred = static_cast<int>(state.range(0));
  Daz_StrainSolver channel;
  double plain = SecondsPerCall([&] {
    LoadShip(channel, 0);
    Allocate(channel);
  });
  LoadShip(channel, barred);
  channel.result = Funcs::solve(channel.fixedDirections, channel.demand, channel.solverState, channel.ship);
  if (static_cast<int>(channel.ship.barredList().size()) != barred) {
    state.SkipWithError(("the ship bars " + std::to_string(channel.ship.barredList().size()) + " thrusters").c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    LoadShip(channel, barred);
    total += Allocate(channel);
  }
  double ours = total / double(state.iterations());
  state.counters["barred"] = barred;
  state.counters["ms_per_allocation"] = ours * 1e3;
  state.counters["unbarred_us"] = plain * 1e6;
  state.counters["vs_unbarred"] = ours / plain;
}
BENCHMARK(BM_BarredSolve)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
