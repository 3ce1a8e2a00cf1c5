#pragma once

// The work arrays and constants shared by the solver's own files (NLSCon*.cpp); no
// other file includes this.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tarquil/numerics/NLSCon.h"

namespace nlscon {

constexpr double kEpsilon = 1.1102230246251565e-16;
constexpr double kSmall = 4.94e-32;
constexpr double kLargest = 1.7976931348623157e308;
const double kLarge = std::sqrt(kLargest / 10.0);

// First position of the integer work array that is free between calls (1-based).
constexpr int kIntFixed = 50;
// Fixed head of the real work array: inputs, outputs and spare positions.
constexpr int kRealFixed = 60;

}  // namespace nlscon

// Work arrays of one Solve() and the state of the run that lives between driver calls.
struct NLSCon::Work {
  std::vector<int> iwk;
  std::vector<double> rwk;

  int& I(int position) { return iwk[position - 1]; }
  double& R(int position) { return rwk[position - 1]; }

  int n = 0, m = 0, mfit = 0, mcon = 0;
  int used = 0;  // real positions taken by the partition below

  // Partition of the real work array.
  double* a = nullptr;         // scaled matrix, then its factors (m x n)
  double* jac = nullptr;       // current Jacobian, unscaled (m x n)
  double* z = nullptr;         // completion data (n x n)
  double* dx = nullptr;        // Gauss-Newton correction
  double* dxs = nullptr;       // simplified correction
  double* dxp = nullptr;       // previous simplified correction
  double* xa = nullptr;        // previous iterate
  double* w = nullptr;         // parameter scale
  double* d = nullptr;         // diagonal / completion factors
  double* sol = nullptr;       // scaled solution
  double* du = nullptr;        // scratch n
  double* f = nullptr;         // residuals, measurement components shifted
  double* fa = nullptr;        // residuals at xa
  double* g = nullptr;         // row weights
  double* weight = nullptr;    // measurement weights (mfit)
  double* rhs = nullptr;       // right-hand side of the correction (kept transformed)
  double* rhsTrial = nullptr;  // right-hand side of a simplified correction
  double* fNew = nullptr;      // residuals at a perturbed point
  double* fBase = nullptr;     // unshifted residuals at x
  double* tmp = nullptr;       // max(n, m)
  double* eta = nullptr;       // relative steps of the feedback-controlled differences
  double* norms = nullptr;     // decomposition scratch (n)
  double* v = nullptr;         // decomposition scratch (n)
  int* pivot = nullptr;        // column permutation (n, free integer space)

  // State of the run.
  double lambda = 0, lambdaPrev = 0, lambdaIterStart = 0, lambdaRestore = 0, lambdaMin = 0;
  double lambdaEst = 0, numerator = 0, boundFactor = 10, broydenFactor = 2;
  double sumX = 0, sumS = 0, maxX = 0, previousB = 0, cond = 0;
  int rank = 0, rankC = 0, previousRank = 0;
  bool bounded = false, broyden = false, broydenStep = false, newJacobian = true;
  bool scaleKnown = false;

  double& A(int i, int j) { return a[(j - 1) * m + (i - 1)]; }
  double& J(int i, int j) { return jac[(j - 1) * m + (i - 1)]; }
  double& Z(int i, int j) { return z[(j - 1) * n + (i - 1)]; }

  void Partition(bool feedback) {
    double* p = rwk.data() + nlscon::kRealFixed;
    auto take = [&p](long long count) {
      double* q = p;
      p += count;
      return q;
    };
    a = take(static_cast<long long>(m) * n);
    jac = take(static_cast<long long>(m) * n);
    z = take(static_cast<long long>(n) * n);
    dx = take(n);
    dxs = take(n);
    dxp = take(n);
    xa = take(n);
    w = take(n);
    d = take(n);
    sol = take(n);
    du = take(n);
    f = take(m);
    fa = take(m);
    g = take(m);
    weight = take(m);
    rhs = take(m);
    rhsTrial = take(m);
    fNew = take(m);
    fBase = take(m);
    tmp = take(std::max(n, m));
    eta = feedback ? take(n) : nullptr;
    used = static_cast<int>(p - rwk.data());
    norms = rwk.data() + used;
    v = norms + n;
    pivot = iwk.data() + nlscon::kIntFixed;
  }
};
