/*
 * Minimises the summed squares of the thruster forces under force and moment constraints and
 * per-thruster limits. The unknowns are n Fwd values followed by n Swd values, with the Swd sign
 * opposite to the stored records. solveGeneral builds its system from the gradient, the
 * constraints and the residual, takes steps from conjgrad, and repeats after clamping thrusters
 * that exceed their limit. The state carries demand, fixed directions and saturated marks between
 * these functions and must be sized before the call.
 */
#include "StrainFuncs.h"

#include <cmath>

#include "Defines/FloatToInt.h"

namespace {

// A fixed thruster uses one variable: x in the cos form, y in the sin form.
enum class Form { Free, Cos, Sin };

// A negative direction means free. Near a right angle the tangent and 1 / cos grow without bound,
// so the other variable takes over there: d = 0 gives Cos, d = pi / 2 gives Sin.
Form FormOf(const SolverState& state, int i) {
  double d = state.fixedDirections[static_cast<size_t>(i)];
  if (d < 0.0) return Form::Free;
  return std::fabs(std::cos(d)) >= 0.01 ? Form::Cos : Form::Sin;
}

// What a fixed thruster delivers per unit of its variable: full from one unit of force on,
// its reverse penalty backwards, blended in between.
double DeliveryFactor(double force, double reversePenalty) {
  // With a penalty of 0.6, a force of 0.5 gives 0.6 + 0.4 * 0.5 = 0.8; the blend meets its
  // neighbours, 0.6 at 0 and 1 at 1.
  if (force >= 1.0) return 1.0;
  if (force >= 0.0) return reversePenalty + (1.0 - reversePenalty) * force;
  return reversePenalty;
}

// The functions below index these lists without checks of their own, so solveGeneral calls this
// first.
void CheckState(const SolverState& state, const Shipobj& ship) {
  size_t n = state.count > 0 ? static_cast<size_t>(state.count) : 0;
  if (state.count < 0 || state.count > ship.count || state.fixedDirections.size() < n ||
      state.saturated.size() < n)
    StrainFail("Error in Class:Funcs Function:solveGeneral. Incorrect solver state size.");
}

bool Saturated(const SolverState& state, int i) { return state.saturated[static_cast<size_t>(i)] != 0; }

}  // namespace

namespace Funcs {

// The flags stand for Fwd, Swd and Rot in that order. Modes 1 to 3 keep a single component, 4 to 6
// drop one, and other values, 0 included, keep all three.
void relaxationMask(double mode, bool keep[3]) {
  int a = CoreFramework::DoubleToInt(mode);
  keep[0] = keep[1] = keep[2] = true;
  switch (a) {
    case 1: keep[1] = keep[2] = false; break;
    case 2: keep[0] = keep[2] = false; break;
    case 3: keep[0] = keep[1] = false; break;
    case 4: keep[2] = false; break;
    case 5: keep[1] = false; break;
    case 6: keep[0] = false; break;
    default: break;
  }
}

// Gives the negative slope of the cost, which is the right-hand side of a step. In the cos form
// the force is u / cos(d), so its square has the slope 2u / cos(d)^2: u = 3 at cos(d) = 0.5 gives
// -24. Saturated thrusters stay at zero and get no push.
DoubleVector gradient(const SolverState& state, const DoubleVector& u) {
  int n = state.count;
  DoubleVector g(2 * n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (Saturated(state, i)) continue;
    double d = state.fixedDirections[static_cast<size_t>(i)];
    switch (FormOf(state, i)) {
      case Form::Free:
        g[i] = -2.0 * u(i);
        g[n + i] = -2.0 * u(n + i);
        break;
      case Form::Cos: g[i] = -2.0 * u(i) / DoubleVector::square(std::cos(d)); break;
      case Form::Sin: g[n + i] = -2.0 * u(n + i) / DoubleVector::square(std::sin(d)); break;
    }
  }
  return g;
}

Matrix buildConstraints(const SolverState& state, const Shipobj& ship) {
  int n = state.count;
  Matrix B(3, 2 * n);
  for (int i = 0; i < n; ++i) {
    if (Saturated(state, i)) continue;
    const Thrusterobj& t = ship.thrusters[static_cast<size_t>(i)];
    double d = state.fixedDirections[static_cast<size_t>(i)];
    switch (FormOf(state, i)) {
      case Form::Free:
        B.setEl(0, i, 1.0);
        B.setEl(2, i, -t.posSwd);
        B.setEl(1, n + i, 1.0);
        B.setEl(2, n + i, t.posFwd);
        break;
      case Form::Cos: {
        double tn = std::tan(d);
        B.setEl(0, i, 1.0);
        B.setEl(1, i, tn);
        // One unit of x brings tan(d) units of y, and both turn the ship. With tan(d) = 1, posFwd
        // 20 and posSwd 3 the column is 1, 1, 17.
        B.setEl(2, i, tn * t.posFwd - t.posSwd);
        break;
      }
      case Form::Sin: {
        double tn = std::tan(d);
        B.setEl(0, n + i, 1.0 / tn);
        B.setEl(1, n + i, 1.0);
        B.setEl(2, n + i, t.posFwd - t.posSwd / tn);
        break;
      }
    }
  }
  return B;
}

// Sums what the thrusters deliver, counting the free ones' limits and the fixed ones' reverse
// losses, and subtracts the demand. Relaxed components report zero, so the solver sees nothing to
// correct there.
forceMom residual(const SolverState& state, const DoubleVector& u, const Shipobj& ship) {
  int n = state.count;
  double fwd = 0.0, swd = 0.0, rot = 0.0;
  for (int i = 0; i < n; ++i) {
    const Thrusterobj& t = ship.thrusters[static_cast<size_t>(i)];
    double d = state.fixedDirections[static_cast<size_t>(i)];
    double x = 0.0, y = 0.0;
    switch (FormOf(state, i)) {
      case Form::Free: {
        x = u(i);
        y = u(n + i);
        double m = std::sqrt(x * x + y * y);
        if (m > t.maxForce) {
          x *= t.maxForce / m;
          y *= t.maxForce / m;
        }
        break;
      }
      case Form::Cos: {
        double k = DeliveryFactor(u(i) / std::cos(d), t.reversePenalty);
        x = k * u(i);
        y = k * u(i) * std::tan(d);
        break;
      }
      case Form::Sin: {
        double k = DeliveryFactor(u(n + i) / std::sin(d), t.reversePenalty);
        x = k * u(n + i) / std::tan(d);
        y = k * u(n + i);
        break;
      }
    }
    fwd += x;
    swd += y;
    rot += t.posFwd * y - t.posSwd * x;
  }
  bool keep[3];
  relaxationMask(state.demand.energy, keep);
  return forceMom(keep[0] ? fwd - state.demand.Fwd : 0.0, keep[1] ? swd - state.demand.Swd : 0.0,
                  keep[2] ? rot - state.demand.Rot : 0.0, 0.0);
}

forceMom negatedResidual(const SolverState& state, const DoubleVector& u, const Shipobj& ship) {
  forceMom r = residual(state, u, ship);
  return forceMom(-r.Fwd, -r.Swd, -r.Rot, r.energy);
}

// Needs a symmetric matrix without negative eigenvalues, which solveGeneral provides by passing Kt
// * K. The largest residual entry can rise between steps, so the best x so far is kept and
// returned.
DoubleVector conjgrad(const Matrix& A, const DoubleVector& b) {
  if (A.rows() != b.size())
    StrainFail("Error in Class:Funcs Function:conjgrad. Incorrect Matrix/vector size to apply the Conjugate "
               "Gradient Algorithm.");
  DoubleVector x(A.columns(), 0.0);
  // A zero right-hand side is solved by zero; the first step would divide 0 by 0.
  if (b.maxNorm() == 0.0) return x;
  DoubleVector r = b;
  DoubleVector d = b;
  DoubleVector Ad = A * d;
  double rr = r.vecprod(r);
  double alpha = rr / d.vecprod(Ad);
  x = d * alpha;
  r -= Ad * alpha;
  double err = r.maxNorm();
  DoubleVector best = x;
  double bestErr = err;
  DoubleVector rPrevious = b;
  int iteration = 0;
  // A not-a-number error makes this comparison false, so the loop ends.
  while (err > 0.001) {
    ++iteration;
    double beta = r.vecprod(r) / rPrevious.vecprod(rPrevious);
    d = r + d * beta;
    Ad = A * d;
    alpha = r.vecprod(r) / d.vecprod(Ad);
    x += d * alpha;
    // Saved before r changes: the next beta divides the new squared residual by this one.
    rPrevious = r;
    r -= Ad * alpha;
    err = r.maxNorm();
    bool improved = err < bestErr;
    if (improved) {
      best = x;
      bestErr = err;
    }
    // If the tolerance stays out of reach, the first step past 250 that brings no gain ends the
    // search.
    if (iteration > 250 && !improved) break;
  }
  return best;
}

void solveGeneral(SolverState& state, Shipobj& ship) {
  CheckState(state, ship);
  const int n = state.count;
  const int size = 2 * n + 3;
  const forceMom& tau = state.demand;

  DoubleVector u(2 * n, 0.0);
  for (int i = 0; i < n; ++i) {
    // Starts from the forces already in the ship, so a repeated solve continues from the last
    // solution.
    u[i] = ship.thrusters[static_cast<size_t>(i)].forceFwd;
    u[n + i] = -ship.thrusters[static_cast<size_t>(i)].forceSwd;
  }

  Matrix W(2 * n, 2.0);
  for (int i = 0; i < n; ++i) {
    double d = state.fixedDirections[static_cast<size_t>(i)];
    if (d < 0.0) continue;
    double c = std::cos(d), s = std::sin(d);
    // Second derivative of the cost: at d = pi / 4 it is 2 / 0.5 = 4. Where the cosine or sine is
    // nearly zero the entry is 0, because the thruster then uses its other variable.
    W.setEl(i, i, std::fabs(c) < 0.01 ? 0.0 : 2.0 / (c * c));
    W.setEl(n + i, n + i, std::fabs(s) < 0.01 ? 0.0 : 2.0 / (s * s));
  }
  Matrix B = buildConstraints(state, ship);
  // B enters once with a minus sign, so K is not symmetric and conjgrad gets Kt * K instead. For n
  // = 4, K is 11 x 11: eight forces and three multipliers.
  Matrix K = Matrix::block(W, B.transpose() * -1.0, B);
  Matrix Kt = K.transpose();

  DoubleVector prev(size, std::sqrt(tau.Fwd * tau.Fwd + tau.Swd * tau.Swd + tau.Rot * tau.Rot));
  DoubleVector cur(size, 0.0);

  bool marked = true;
  int saturatedCount = 0;
  // Another pass follows only if the last one marked a new thruster, and marks are not taken back,
  // so there are at most n passes.
  while (marked && saturatedCount < n) {
    if (state.cancelled()) return;
    // Rebuilt on each pass, since clamping clears entries of K and Kt.
    Matrix N = Kt * K;
    int steps = 0;
    bool changed = true;
    while (changed && steps < 10) {
      // Leaving here keeps the ship's forces as they were before this call.
      if (state.cancelled()) return;
      DoubleVector rhs(size, 0.0);
      DoubleVector g = gradient(state, u);
      for (int k = 0; k < 2 * n; ++k) rhs[k] = g(k);
      forceMom r = negatedResidual(state, u, ship);
      rhs[2 * n] = r.Fwd;
      rhs[2 * n + 1] = r.Swd;
      rhs[2 * n + 2] = r.Rot;
      prev = cur;
      cur = conjgrad(N, Kt * rhs);
      // The last three entries of cur are multipliers, solved afresh in each step and not added
      // up.
      for (int k = 0; k < 2 * n; ++k) u[k] += cur(k);
      changed = prev.distance(cur) > 0.001;
      ++steps;
    }

    marked = false;
    saturatedCount = 0;
    for (int i = 0; i < n; ++i) {
      const Thrusterobj& t = ship.thrusters[static_cast<size_t>(i)];
      double d = state.fixedDirections[static_cast<size_t>(i)];
      double m = 0.0;
      switch (FormOf(state, i)) {
        case Form::Free: m = std::sqrt(u(i) * u(i) + u(n + i) * u(n + i)); break;
        case Form::Cos: m = std::fabs(u(i) / std::cos(d)); break;
        case Form::Sin: m = std::fabs(u(n + i) / std::sin(d)); break;
      }
      double k = m > t.maxForce ? t.maxForce / m : 1.0;
      if (Saturated(state, i)) {
        ++saturatedCount;
      } else if (k != 1.0) {
        state.saturated[static_cast<size_t>(i)] = 1;
        ++saturatedCount;
        marked = true;
        // Scales the force back onto its limit: 30 and 40 with a limit of 25 give k = 0.5, so 15
        // and 20.
        u[i] *= k;
        u[n + i] *= k;
        // Uncouples the thruster from the constraints, so later steps leave its force alone while
        // the residual still counts it and the others make up the rest. Clearing the mirrored
        // positions in both matrices keeps Kt the transpose of K.
        for (int j = 0; j < 3; ++j) {
          for (Matrix* M : {&K, &Kt}) {
            M->setEl(i, 2 * n + j, 0.0);
            M->setEl(n + i, 2 * n + j, 0.0);
            M->setEl(2 * n + j, i, 0.0);
            M->setEl(2 * n + j, n + i, 0.0);
          }
        }
        prev = DoubleVector(size, 100.0);
      }
    }
  }

  // Every force first, so that a non-finite one leaves the thrusters as they were.
  std::vector<double> fx(static_cast<size_t>(n)), fy(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Thrusterobj& t = ship.thrusters[static_cast<size_t>(i)];
    double d = state.fixedDirections[static_cast<size_t>(i)];
    double x = 0.0, y = 0.0;
    // Same conversion as in residual, but with y negated for the stored records.
    switch (FormOf(state, i)) {
      case Form::Free:
        x = u(i);
        y = -u(n + i);
        break;
      case Form::Cos: {
        double k = DeliveryFactor(u(i) / std::cos(d), t.reversePenalty);
        x = k * u(i);
        y = -k * u(i) * std::tan(d);
        break;
      }
      case Form::Sin: {
        double k = DeliveryFactor(u(n + i) / std::sin(d), t.reversePenalty);
        x = k * u(n + i) / std::tan(d);
        y = -k * u(n + i);
        break;
      }
    }
    if (!std::isfinite(x) || !std::isfinite(y))
      StrainFail("Error in Class:Funcs Function:solveGeneral. Result is not finite.");
    fx[static_cast<size_t>(i)] = x;
    fy[static_cast<size_t>(i)] = y;
  }
  for (int i = 0; i < n; ++i) ship.adjustforceThruster(i, fx[static_cast<size_t>(i)], fy[static_cast<size_t>(i)]);
}

}  // namespace Funcs
