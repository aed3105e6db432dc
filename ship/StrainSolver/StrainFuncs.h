// The least-energy allocation solver: the summed squared force of all thrusters is minimised
// subject to their totals meeting the demand, by Newton steps on the KKT system, each solved
// by conjugate gradients on its normal equations. Thrusters over their maximum are clamped and
// the rest solved again.
//
// Solver frame: a thruster's variables are (x, y) = (forceFwd, -forceSwd), the frame of
// Shipobj::generated; a fixed direction d is given in that frame.
#pragma once
#include <atomic>
#include <utility>
#include <vector>

#include "StrainAlgebra.h"
#include "StrainRecords.h"

struct SolverState {
  forceMom demand;                      // its energy field carries the relaxation mode
  std::vector<double> fixedDirections;  // -1.0 free, else the thruster's direction d
  std::vector<int> saturated;           // 1 once clamped at its maximum in this solve
  int count = 0;
  // Set from outside to end a solve early (the channel's destructor); a cancelled solve
  // leaves the thrusters as they were. Null: never cancelled.
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// A two-thruster solution: the components (solver frame) of thruster 0 and thruster 1.
struct TwoSolution {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
};

namespace Funcs {

void solveGeneral(SolverState& state, Shipobj& ship);
DoubleVector gradient(const SolverState& state, const DoubleVector& u);
Matrix buildConstraints(const SolverState& state, const Shipobj& ship);
forceMom residual(const SolverState& state, const DoubleVector& u, const Shipobj& ship);
forceMom negatedResidual(const SolverState& state, const DoubleVector& u, const Shipobj& ship);
// Conjugate gradients on the symmetric system A x = b; the iterate with the smallest max-norm
// residual.
DoubleVector conjgrad(const Matrix& A, const DoubleVector& b);

// The entry point of every allocation: loads the state, picks the two-thruster solver for two
// free thrusters in a normal solve and the general one otherwise, and returns the totals the
// thrusters then generate. A result that is not finite throws.
forceMom solve(const std::vector<double>& fixedDirections, const forceMom& demand, SolverState& state,
               Shipobj& ship);
void solveTwo(SolverState& state, Shipobj& ship);
// Least-energy closed form of two thrusters, A = thruster 1, B = thruster 0: whether it exists,
// and x1 (or y1 when the thrusters differ only sideways).
std::pair<bool, double> twoClosedForm(const Thrusterobj& A, const Thrusterobj& B, const forceMom& demand);
// Thruster 0 along solver direction d, thruster 1 the rest.
bool solveWithDirection(double d, const Thrusterobj& T0, const Thrusterobj& T1, const forceMom& demand,
                        TwoSolution& solution);
// Candidates {cost, x0, x1, y0, y1}, five doubles each, over thruster 0's allowed directions.
std::vector<double> sweepCandidates(const SolverState& state, const Thrusterobj& T0, const Thrusterobj& T1,
                                    TwoSolution& solution);
void addCandidate(const TwoSolution& solution, std::vector<double>& list);
void copyCandidate(const std::vector<double>& list, int k, TwoSolution& solution);

// Which demand components relaxation mode `mode` keeps (Fwd, Swd, Rot).
void relaxationMask(double mode, bool keep[3]);

}  // namespace Funcs
