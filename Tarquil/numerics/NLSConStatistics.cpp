// The statistical analysis of a finished run: the parameters' deviations and confidence
// intervals.
#include "Tarquil/numerics/NLSCon.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/numerics/NLSConWork.h"

namespace {

// Upper 5 % points of F(1, nu), nu = 1..30, 32..50 step 2, 60..100 step 10, 200, 300.
constexpr double kFQuantile[47] = {
    161.4476, 18.5128, 10.1280, 7.7086, 6.6079, 5.9874, 5.5914, 5.3177, 5.1174, 4.9646, 4.8443, 4.7472,
    4.6672,   4.6001,  4.5431,  4.4940, 4.4513, 4.4139, 4.3807, 4.3512, 4.3248, 4.3009, 4.2793, 4.2597,
    4.2417,   4.2252,  4.2100,  4.1960, 4.1830, 4.1709, 4.1491, 4.1300, 4.1132, 4.0982, 4.0847, 4.0727,
    4.0617,   4.0517,  4.0427,  4.0343, 4.0012, 3.9778, 3.9604, 3.9469, 3.9361, 3.8884, 3.8726};

// Between table entries the next lower nu is used, whose quantile is larger, so intervals come out
// wider rather than narrower: 37 gives index 33, the entry for 36. nu must be at least 1.
double FQuantile(int nu) {
  int index;
  if (nu <= 30) {
    index = nu;
  } else if (nu <= 50) {
    index = nu / 2 + 15;
  } else if (nu <= 100) {
    index = nu / 10 + 35;
  } else if (nu < 300) {
    index = nu / 200 + 45;
  } else {
    index = 47;
  }
  return kFQuantile[index - 1];
}

}  // namespace

// Residuals and Jacobian are evaluated again because Finish may have moved x since the last call.
// A failure here replaces the converged status, though x keeps the solution.
void NLSCon::Statistics(Work& w) {
  const int n = w.n, m = w.m;
  int code = 0;
  CallResidual(x, w.f, code);
  w.I(4) += 1;
  if (code != 0) {
    status = 182;
    return;
  }
  ShiftMeasurements(w.f);
  int result = EvaluateJacobian(w, true);
  if (result != 0) {
    status = result;
    return;
  }
  ScaleSystem(w);
  int rank = std::min(n, m);
  double cond = w.R(25);
  if (Decompose(w, rank, cond, false) != 0) {
    status = 180;
    return;
  }

  NLSConStatistics s;
  double sum = 0.0;
  for (int i = 0; i < w.mfit; ++i) {
    double r = w.f[w.mcon + i];
    sum += r * r;
  }
  // Each independent constraint adds one degree: 10 measurements, 2 constraints and 5 parameters
  // at full rank leave 12 - 5 = 7.
  int freedom = m - rank;
  double sigma2 = freedom > 0 ? sum / freedom : 0.0;
  s.sigma = std::sqrt(sigma2);
  s.standardDeviation.assign(n, 0.0);
  s.relativeDeviation.assign(n, 0.0);
  s.halfWidth.assign(n, 0.0);
  s.relativeHalfWidth.assign(n, 0.0);
  s.lower.assign(x, x + n);
  s.upper.assign(x, x + n);
  // With a lower rank only sigma is filled in; the deviations stay 0, both bounds stay at x and
  // valid stays false.
  if (rank == n) {
    // Inverse of the triangular factor, by columns, into the completion space.
    for (int j = n; j >= 1; --j) {
      for (int i = n; i >= 1; --i) {
        double t = i == j ? 1.0 : 0.0;
        for (int k = i + 1; k <= j; ++k) {
          t -= w.A(i, k) * w.Z(k, j);
        }
        w.Z(i, j) = i <= j ? t / w.d[i - 1] : 0.0;
      }
    }
    // Columns beyond the constraint rank span the free directions.
    for (int i = 1; i <= n; ++i) {
      double variance = 0.0;
      for (int k = w.rankC + 1; k <= n; ++k) {
        variance += w.Z(i, k) * w.Z(i, k);
      }
      // Row i belongs to the i-th pivot column, not to parameter i; w.w[p] takes the deviation
      // back from scaled to the parameter's own units.
      int p = w.pivot[i - 1] - 1;
      s.standardDeviation[p] = s.sigma * w.w[p] * std::sqrt(variance);
    }
    int nu = m - n;
    double quantile = nu > 0 ? FQuantile(nu) : 0.0;
    for (int i = 0; i < n; ++i) {
      double sd = s.standardDeviation[i];
      double ax = std::fabs(x[i]);
      s.relativeDeviation[i] = ax > 0.0 ? 100.0 * sd / ax : 100.0 * sd;
      // The root of F(1, nu) is the two-sided 95 % t value: nu = 10 gives sqrt(4.9646) = 2.228, so
      // sd = 0.1 has half-width 0.223.
      s.halfWidth[i] = std::sqrt(quantile) * sd;
      s.relativeHalfWidth[i] = ax > 1e-10 ? 100.0 * s.halfWidth[i] / ax : 0.0;
      s.lower[i] = x[i] - s.halfWidth[i];
      s.upper[i] = x[i] + s.halfWidth[i];
    }
    s.valid = true;
  }
  statistics = s;
}
