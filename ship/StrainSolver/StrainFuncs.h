// The least-energy allocation solver: the summed squared force of all thrusters is minimised
// subject to their totals meeting the demand, by Newton steps on the KKT system, each solved
// by conjugate gradients on its normal equations. Thrusters over their maximum are clamped and
// the rest solved again.
//
// Solver frame: a thruster's variables are (x, y) = (forceFwd, -forceSwd), the frame of
// Shipobj::generated; a fixed direction d is given in that frame.
#pragma once
#include <vector>

#include "StrainAlgebra.h"
#include "StrainRecords.h"

struct SolverState {
  forceMom demand;                      // its energy field carries the relaxation mode
  std::vector<double> fixedDirections;  // -1.0 free, else the thruster's direction d
  std::vector<int> saturated;           // 1 once clamped at its maximum in this solve
  int count = 0;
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

// Which demand components relaxation mode `mode` keeps (Fwd, Swd, Rot).
void relaxationMask(double mode, bool keep[3]);

}  // namespace Funcs
