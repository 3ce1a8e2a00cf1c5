#include "Tarquil/numerics/NLSCon.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/numerics/Regression.h"

VCLASS_DEFINE(NLSCon, Transform)

namespace {

constexpr double kEpsilon = 1.1102230246251565e-16;
constexpr double kSmall = 4.94e-32;
constexpr double kLargest = 1.7976931348623157e308;
const double kLarge = std::sqrt(kLargest / 10.0);

// First position of the integer work array that is free between calls (1-based).
constexpr int kIntFixed = 50;
// Fixed head of the real work array: inputs, outputs and spare positions.
constexpr int kRealFixed = 60;

// Upper 5 % points of F(1, nu), nu = 1..30, 32..50 step 2, 60..100 step 10, 200, 300.
constexpr double kFQuantile[47] = {
    161.4476, 18.5128, 10.1280, 7.7086, 6.6079, 5.9874, 5.5914, 5.3177, 5.1174, 4.9646, 4.8443, 4.7472,
    4.6672,   4.6001,  4.5431,  4.4940, 4.4513, 4.4139, 4.3807, 4.3512, 4.3248, 4.3009, 4.2793, 4.2597,
    4.2417,   4.2252,  4.2100,  4.1960, 4.1830, 4.1709, 4.1491, 4.1300, 4.1132, 4.0982, 4.0847, 4.0727,
    4.0617,   4.0517,  4.0427,  4.0343, 4.0012, 3.9778, 3.9604, 3.9469, 3.9361, 3.8884, 3.8726};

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

// Lower and upper bounds of options 1 to 30.
constexpr int kOptionLow[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
                                1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kOptionHigh[30] = {1, 1, 3, 0, 0, 0, 0, 0, 1, 0, 3, 99, 6, 99, 3,
                                 99, 0, 0, 1, 99, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

long long RealWorkNeeded(long long n, long long m, bool feedback) {
  return kRealFixed + 9 * n + 2 * n * n + 2 * m * n + 8 * m + std::max(n, m) + (feedback ? n : 0);
}

}  // namespace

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
    double* p = rwk.data() + kRealFixed;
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
    pivot = iwk.data() + kIntFixed;
  }
};

NLSCon::NLSCon() = default;

NLSCon::NLSCon(Regression* owner, ResidualFunction residual, JacobianFunction jacobian, int n, int m, int mfit,
               double* x, double* measurements, double* parameterScale, double tolerance, int iterationLimit,
               int problemClass, int scalingOption, int criterion)
    : residualFunction(residual),
      jacobianFunction(jacobian),
      owner(owner),
      parameterCount(n),
      equationCount(m),
      measurementCount(mfit),
      x(x),
      tolerance(tolerance),
      status(-1),
      measurements(measurements),
      parameterScale(parameterScale),
      iterationLimit(iterationLimit) {
  long long nn = n, mm = m;
  long long ints = nn + 200;
  long long reals = std::max(nn, mm) + 8 * mm + nn * (nn + 2 * mm + 10) + 500;
  intWorkLength = static_cast<int>(std::clamp(ints, 0LL, static_cast<long long>(INT_MAX)));
  realWorkLength = static_cast<int>(std::clamp(reals, 0LL, static_cast<long long>(INT_MAX)));
  measurementScale.assign(mfit > 0 ? mfit : 0, 1.0);
  options.assign(kOptionCount, 0);
  Option(3) = (owner && jacobian) ? 1 : 0;
  Option(9) = scalingOption;
  Option(12) = 9;
  Option(14) = 9;
  Option(16) = 2;
  Option(20) = 9;
  Option(31) = problemClass;
  Option(36) = criterion;
}

NLSCon::~NLSCon() = default;

int& NLSCon::Option(int position) { return options.at(position - 1); }

double NLSCon::MachineConstant(int index) {
  switch (index) {
    case 1:
      return 2.2250738585072014e-308;
    case 2:
      return kLargest;
    case 3:
      return kEpsilon;
    case 4:
      return 2.220446049250313e-16;
    case 5:
      return std::log10(2.0);
    case 6:
      return kSmall;
    default:
      return 0.0;
  }
}

int NLSCon::Solve() {
  if (options.empty()) {
    return status;  // no problem to run
  }
  // The work arrays are locals: they go on every exit, exceptions included.
  Work work;
  work.iwk.assign(std::max(intWorkLength, kIntFixed + 1), 0);
  work.rwk.assign(std::max(realWorkLength, kRealFixed + 1), 0.0);
  work.I(31) = iterationLimit;
  work.R(25) = 1e16;
  statistics = NLSConStatistics();
  status = -1;
  while (status == -1) {
    Driver(work);
    int intFree = work.I(16);
    int realFree = work.I(17);
    if (intFree >= 1) {
      std::fill(work.iwk.begin() + std::min<std::size_t>(intFree - 1, work.iwk.size()), work.iwk.end(), 0);
    }
    if (realFree >= 1) {
      std::fill(work.rwk.begin() + std::min<std::size_t>(realFree - 1, work.rwk.size()), work.rwk.end(), 0.0);
    }
  }
  // A converged run answers a usable solution, never NaN or infinity in x.
  if ((status == 0 || status == 1) && x) {
    for (int i = 0; i < parameterCount; ++i) CheckFinite(x[i]);
  }
  return status;
}

void NLSCon::Driver(Work& w) {
  status = 0;
  int mark = w.I(12);
  w.I(12) = 22112320;
  if (mark < 0) {
    return;
  }
  for (int position : {12, 14, 16, 20}) {
    if (Option(position) < 1 || Option(position) > 99) {
      Option(position) = 6;
    }
  }
  CheckInput();
  if (status != 0) {
    return;
  }
  const int n = parameterCount;
  const int m = equationCount;
  w.n = n;
  w.m = m;
  w.mfit = measurementCount;
  w.mcon = m - measurementCount;
  if (Option(3) == 0) {
    Option(3) = 2;
  }
  const bool feedback = Option(3) == 3;
  if (static_cast<long long>(realWorkLength) < RealWorkNeeded(n, m, feedback) || intWorkLength < kIntFixed) {
    status = 10;
    return;
  }
  w.Partition(feedback);
  w.I(16) = kIntFixed + 1;
  w.I(17) = w.used + 1;
  w.I(18) = kIntFixed;
  w.I(19) = static_cast<int>(RealWorkNeeded(n, m, feedback));

  const int problemClass = Option(31);
  w.bounded = Option(38) == 1;
  if (w.bounded && w.R(20) < 1.0) {
    w.R(20) = 10.0;
  }
  w.boundFactor = w.bounded ? w.R(20) : 10.0;
  if (n < m) {
    Option(32) = 0;
  }
  w.broyden = Option(32) == 1;
  if (w.R(22) <= 0.0) {
    w.R(22) = 0.01;
  }
  w.lambdaMin = w.R(22);
  if (w.R(21) <= 0.0) {
    w.R(21) = problemClass <= 2 ? 1.0 : 0.01;
  }
  if (!w.broyden) {
    w.R(23) = 10.0 / w.lambdaMin;
  } else if (w.R(23) < 1.0) {
    w.R(23) = 2.0;
  }
  w.broydenFactor = w.R(23);
  if (w.R(25) < 1.0) {
    w.R(25) = 1.0 / kEpsilon;
  }
  if (w.R(26) <= 0.0) {
    w.R(26) = std::sqrt(10.0 * kEpsilon);
  }
  if (feedback) {
    if (w.R(28) <= 0.0) {
      w.R(28) = 1e-6;
    }
    if (w.R(29) <= 0.0) {
      w.R(29) = 1e-6;
    }
  }
  if (w.I(31) < 1) {
    w.I(31) = 50;
  }
  int minNM = std::min(n, m);
  if (w.I(32) < 1 || w.I(32) > minNM) {
    w.I(32) = minNM;
  }
  if (Option(1) == 0) {
    for (int i = 0; i < w.mfit; ++i) {
      double ys = measurementScale[i];
      w.weight[i] = (ys < kSmall || ys > kLarge) ? 1.0 : 1.0 / ys;
    }
  }
  status = -1;
  Iterate(w);
  w.I(16) = kIntFixed + 1;
  w.I(17) = w.used + 1;
}

void NLSCon::CheckInput() {
  const int n = parameterCount;
  const int m = equationCount;
  const int mfit = measurementCount;
  if (Option(12) < 1 || Option(12) > 99) {
    Option(12) = 6;
  }
  if (n <= 0 || m <= 0 || mfit < 0 || mfit > m) {
    status = 20;
    return;
  }
  if (Option(31) <= 0) {
    Option(31) = 3;
  }
  if (!(tolerance > 0.0)) {
    status = 21;
    return;
  }
  double smallest = 10.0 * n * kEpsilon;
  if (tolerance < smallest) {
    tolerance = smallest;
  }
  if (tolerance > 0.1) {
    tolerance = 0.1;
  }
  for (int i = 0; i < n; ++i) {
    double& xs = parameterScale[i];
    if (xs < 0.0) {
      status = 22;
      return;
    }
    if (xs == 0.0) {
      xs = Option(31) == 3 ? tolerance : 1.0;
    }
    if (xs > 0.0 && xs < kSmall) {
      xs = kSmall;
    }
    if (xs > kLarge) {
      xs = kLarge;
    }
  }
  for (int position = 1; position <= 30; ++position) {
    int value = Option(position);
    if (value < kOptionLow[position - 1] || value > kOptionHigh[position - 1]) {
      status = 30;
      return;
    }
  }
}

void NLSCon::CallResidual(const double* xv, double* f, int& code) {
  code = 0;
  if (!owner || !residualFunction) {
    code = -1;
    return;
  }
  (owner->*residualFunction)(xv, f, code);
}

void NLSCon::CallJacobian(const double* xv, double* jac, int& code) {
  code = 0;
  if (!owner || !jacobianFunction) {
    code = -1;
    return;
  }
  (owner->*jacobianFunction)(xv, jac, code);
}

void NLSCon::ShiftMeasurements(double* f) const {
  const int mcon = equationCount - measurementCount;
  for (int i = 0; i < measurementCount; ++i) {
    f[mcon + i] -= measurements[i];
  }
}

double NLSCon::ScaledNorm(const double* v, const double* scale) const {
  double sum = 0.0;
  for (int i = 0; i < parameterCount; ++i) {
    double t = v[i] / scale[i];
    sum += t * t;
  }
  return std::sqrt(sum / parameterCount);
}

int NLSCon::EvaluateJacobian(Work& w, bool inStatistics) {
  int source = Option(3);
  w.I(5) += 1;
  if (source == 1) {
    int code = 0;
    CallJacobian(x, w.jac, code);
    return code < 0 ? (inStatistics ? 183 : 83) : 0;
  }
  int result = source == 3 ? FeedbackJacobian(w) : DifferenceJacobian(w);
  if (result != 0) {
    return inStatistics ? 183 : 82;
  }
  return 0;
}

int NLSCon::DifferenceJacobian(Work& w) {
  const int n = w.n, m = w.m;
  // Unshifted residuals at x.
  for (int i = 0; i < m; ++i) {
    w.fBase[i] = w.f[i] + (i >= w.mcon ? measurements[i - w.mcon] : 0.0);
  }
  for (int j = 0; j < n; ++j) {
    double xj = x[j];
    double u = std::max({std::fabs(xj), w.R(27), w.w[j]});
    double h = 0.001 * u;
    if (xj < 0.0) {
      h = -h;
    }
    x[j] = xj + h;
    int code = 0;
    CallResidual(x, w.fNew, code);
    w.I(8) += 1;
    x[j] = xj;
    if (code != 0) {
      return code;
    }
    for (int i = 0; i < m; ++i) {
      w.J(i + 1, j + 1) = (w.fNew[i] - w.fBase[i]) / h;
    }
  }
  return 0;
}

int NLSCon::FeedbackJacobian(Work& w) {
  const int n = w.n, m = w.m;
  const double root = std::sqrt(10.0 * kEpsilon);
  const double etaMin = root * std::sqrt(root);
  const double etaMax = std::sqrt(root);
  const double target = w.R(28);
  for (int i = 0; i < m; ++i) {
    w.fBase[i] = w.f[i] + (i >= w.mcon ? measurements[i - w.mcon] : 0.0);
  }
  for (int j = 0; j < n; ++j) {
    bool adjusted = false;
    for (;;) {
      double xj = x[j];
      double h = w.eta[j] * w.w[j];
      if (xj < 0.0) {
        h = -h;
      }
      x[j] = xj + h;
      int code = 0;
      CallResidual(x, w.fNew, code);
      w.I(8) += 1;
      x[j] = xj;
      if (code != 0) {
        return code;
      }
      double sum = 0.0;
      for (int i = 0; i < m; ++i) {
        w.J(i + 1, j + 1) = (w.fNew[i] - w.fBase[i]) / h;
        double big = std::max(std::fabs(w.fBase[i]), std::fabs(w.fNew[i]));
        if (big > 0.0) {
          double r = (w.fNew[i] - w.fBase[i]) / big;
          sum += r * r;
        }
      }
      double s = std::sqrt(sum / m);
      if (adjusted || s == 0.0) {
        break;
      }
      adjusted = true;
      w.eta[j] = std::min(etaMax, std::max(etaMin, std::sqrt(target / s) * w.eta[j]));
      if (!(w.maxX >= 0.1 && s < etaMin)) {
        break;
      }
    }
  }
  return 0;
}

void NLSCon::BroydenUpdate(Work& w) {
  const int n = w.n, m = w.m;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    double p = w.dx[k] / w.w[k];
    sum += p * p;
  }
  double denominator = w.lambdaPrev * sum;
  if (denominator == 0.0) {
    return;
  }
  for (int k = 0; k < n; ++k) {
    double q = w.dx[k] / w.w[k] / w.w[k];
    for (int i = 0; i < m; ++i) {
      w.J(i + 1, k + 1) += (w.f[i] + (w.lambdaPrev - 1.0) * w.fa[i]) * q / denominator;
    }
  }
}

void NLSCon::ScaleSystem(Work& w) {
  const int n = w.n, m = w.m;
  for (int k = 1; k <= n; ++k) {
    double s = -w.w[k - 1];
    for (int i = 1; i <= m; ++i) {
      w.A(i, k) = w.J(i, k) * s;
    }
  }
  if (Option(35) == 1) {
    for (int i = 0; i < m; ++i) {
      w.g[i] = 1.0;
    }
    return;
  }
  for (int i = 1; i <= w.mcon; ++i) {
    double big = 0.0;
    for (int k = 1; k <= n; ++k) {
      big = std::max(big, std::fabs(w.A(i, k)));
    }
    double g = big > 0.0 ? 1.0 / big : 1.0;
    w.g[i - 1] = g;
    if (big > 0.0) {
      for (int k = 1; k <= n; ++k) {
        w.A(i, k) *= g;
      }
    }
  }
  for (int i = w.mcon + 1; i <= m; ++i) {
    double g = w.weight[i - w.mcon - 1];
    w.g[i - 1] = g;
    for (int k = 1; k <= n; ++k) {
      w.A(i, k) *= g;
    }
  }
}

void NLSCon::Iterate(Work& w) {
  const int n = w.n, m = w.m;
  const int problemClass = Option(31);
  const int criterion = Option(36);
  const int minNM = std::min(n, m);

  enum class Step { Iteration, Jacobian, Decompose, End };
  Step next = Step::Iteration;

  if (Option(1) == 0) {
    w.lambda = std::min(std::max(w.R(21), w.lambdaMin), 1.0);
    w.lambdaPrev = w.lambda;
    for (int position : {1, 3, 4, 5, 8, 9, 33, 34}) {
      w.I(position) = 0;
    }
    w.rank = w.I(32);
    w.previousRank = w.rank;
    w.maxX = 0.0;
    w.sumX = 0.0;
    w.previousB = 0.0;
    w.broydenStep = false;
    w.scaleKnown = false;
    std::fill(w.dx, w.dx + n, 0.0);
    std::fill(w.dxs, w.dxs + n, 0.0);
    std::fill(w.dxp, w.dxp + n, 0.0);
    std::copy(x, x + n, w.xa);
    int code = 0;
    CallResidual(x, w.f, code);
    w.I(4) += 1;
    if (code != 0) {
      status = 82;
      next = Step::End;
    } else {
      ShiftMeasurements(w.f);
      std::copy(w.f, w.f + m, w.fa);
      if (Option(3) == 3) {
        std::fill(w.eta, w.eta + n, w.R(29));
      }
    }
  }

  bool repetition = false;
  while (next != Step::End) {
    if (next == Step::Iteration) {
      // Parameter scale.
      for (int i = 0; i < n; ++i) {
        if (Option(9) == 1) {
          w.w[i] = parameterScale[i];
        } else {
          w.w[i] = std::max(parameterScale[i], (std::fabs(x[i]) + std::fabs(w.xa[i])) / 2.0);
          if (w.w[i] < kSmall) {
            w.w[i] = kSmall;
          }
        }
      }
      w.scaleKnown = true;
      w.newJacobian = true;
      if (w.I(1) > 0) {
        std::copy(w.dxs, w.dxs + n, w.dxp);
        double s1 = 0.0, s2 = 0.0, sp = 0.0;
        for (int i = 0; i < n; ++i) {
          double a = w.dx[i] / w.w[i];
          double b = ((w.lambda - 1.0) * w.dx[i] + w.dxp[i]) / w.w[i];
          double c = w.dxp[i] / w.w[i];
          s1 += a * a;
          s2 += b * b;
          sp += c * c;
        }
        // A vanishing denominator means the linear model was exact: no limit from it.
        w.lambdaEst = s2 > 0.0 ? std::sqrt(s1 / s2) * w.lambda * w.lambda / 2.0 : kLarge;
        w.numerator = s1 * sp;
        bool keep = w.broyden && w.previousRank == n && n >= m && w.lambda * w.broydenFactor <= w.lambdaEst &&
                    !(w.lambda < w.lambdaPrev && w.broydenStep);
        w.newJacobian = !keep;
        w.lambdaPrev = w.lambda;
        w.rank = minNM;
        if (problemClass >= 2 && problemClass <= 4) {
          w.lambda = std::min(w.lambdaEst, 1.0);
        }
      }
      w.lambdaIterStart = w.lambdaPrev;
      w.lambdaRestore = w.lambda;
      next = Step::Jacobian;
    }

    if (next == Step::Jacobian) {
      if (w.newJacobian) {
        int result = EvaluateJacobian(w, false);
        if (result != 0) {
          status = result;
          break;
        }
        w.broydenStep = false;
      } else {
        BroydenUpdate(w);
        w.I(33) += 1;
        w.broydenStep = true;
      }
      ScaleSystem(w);
      for (int i = 0; i < m; ++i) {
        w.rhs[i] = w.f[i] * w.g[i];
      }
      repetition = false;
      next = Step::Decompose;
    }

    // Correction with the factors of this iteration.
    double cond = w.R(25);
    int result = Decompose(w, w.rank, cond, repetition);
    if (result != 0) {
      status = result;
      break;
    }
    w.cond = cond;
    SolveLinear(w, w.rhs, w.sol, w.rank, repetition);
    w.maxX = 0.0;
    w.sumX = 0.0;
    for (int i = 0; i < n; ++i) {
      w.dx[i] = w.w[i] * w.sol[i];
      w.maxX = std::max(w.maxX, std::fabs(w.sol[i]));
      w.sumX += w.sol[i] * w.sol[i];
    }
    std::copy(x, x + n, w.xa);
    std::copy(w.f, w.f + m, w.fa);
    w.previousRank = w.rank;

    bool failed = false;
    // A priori damping factor.
    if (w.I(1) > 0 && problemClass != 1 && (!w.broydenStep || repetition)) {
      for (int i = 0; i < n; ++i) {
        w.du[i] = (w.dx[i] - w.dxs[i]) / w.w[i];
      }
      double dd = 0.0;
      if (n < m || w.rank != m) {
        // Keep only the part of the difference that the linearised system sees.
        for (int i = 1; i <= m; ++i) {
          double s = 0.0;
          for (int k = 1; k <= n; ++k) {
            s -= w.J(i, k) * w.w[k - 1] * w.du[k - 1];
          }
          w.rhsTrial[i - 1] = s * w.g[i - 1];
        }
        SolveLinear(w, w.rhsTrial, w.tmp, w.rank, false);
        for (int i = 0; i < n; ++i) {
          dd += w.tmp[i] * w.tmp[i];
        }
      } else {
        for (int i = 0; i < n; ++i) {
          dd += w.du[i] * w.du[i];
        }
        if (w.rank < n) {
          for (int i = 0; i < n; ++i) {
            w.tmp[i] = w.dxp[i] / w.w[i];
          }
          dd -= NullSpacePart(w, w.tmp, w.rank);
          dd = std::max(dd, 0.0);
        }
      }
      dd *= w.sumX;
      if (w.numerator * w.lambdaMin * w.lambdaMin >= dd) {
        w.lambda = 1.0;
        if (w.lambdaPrev >= 1.0) {
          w.I(34) += 1;
        }
      } else {
        double e = w.lambdaPrev * std::sqrt(w.numerator / dd);
        w.lambda = std::min(e, 1.0);
        if (e > 10.0) {
          w.I(34) += 1;
        }
      }
      if (w.bounded) {
        w.lambda = std::min(w.lambda, w.lambdaPrev * w.boundFactor);
        w.lambda = std::max(w.lambda, w.lambdaPrev / w.boundFactor);
      }
      if (w.lambda < w.lambdaMin) {
        failed = true;
      }
    }

    bool ended = false;
    int reductions = 0;
    while (!failed) {
      for (int i = 0; i < n; ++i) {
        x[i] = w.xa[i] + w.lambda * w.dx[i];
      }
      if (problemClass == 1) {
        status = 0;
        ended = true;
        break;
      }
      int code = 0;
      CallResidual(x, w.f, code);
      w.I(4) += 1;
      if (code < 0) {
        status = 82;
        ended = true;
        break;
      }
      if (code == 1 || code == 2) {
        double factor = code == 1 ? 0.5 : w.f[0];
        if (!(factor > 0.0 && factor < 1.0)) {
          status = 83;
          ended = true;
          break;
        }
        double lambdaOld = w.lambda;
        w.lambda = factor * w.lambda;
        if (lambdaOld > w.lambdaMin) {
          w.lambda = std::max(w.lambda, w.lambdaMin);
        }
        if (w.bounded) {
          w.lambda = std::max(w.lambda, lambdaOld / w.boundFactor);
        }
        if (w.lambda < w.lambdaMin) {
          status = 3;
          ended = true;
          break;
        }
        continue;
      }
      ShiftMeasurements(w.f);
      for (int i = 0; i < m; ++i) {
        w.rhsTrial[i] = w.f[i] * w.g[i];
      }
      SolveLinear(w, w.rhsTrial, w.sol, w.rank, false);
      w.sumS = 0.0;
      for (int i = 0; i < n; ++i) {
        w.dxs[i] = w.w[i] * w.sol[i];
        w.sumS += w.sol[i] * w.sol[i];
      }
      double dn = ScaledNorm(w.dxs, w.w);
      double bn = ScaledNorm(w.dx, w.w);
      bool converged = false;
      switch (criterion) {
        case 0:
          converged = (dn <= tolerance && w.I(34) > 2) || bn <= tolerance;
          break;
        case 1:
          converged = dn <= tolerance && w.I(34) > 2;
          break;
        case 2:
          converged = bn <= tolerance;
          break;
        case 3: {
          double change = w.previousB - bn;
          converged = change >= 0.0 && change < tolerance;
          w.previousB = bn;
          break;
        }
        default:
          break;
      }
      if (converged) {
        status = 0;
        ended = true;
        break;
      }
      w.lambdaPrev = w.lambda;
      if (w.sumS > w.sumX) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
          double t = ((w.lambdaPrev - 1.0) * w.dx[i] + w.dxs[i]) / w.w[i];
          sum += t * t;
        }
        w.lambda = sum > 0.0 ? std::sqrt(w.sumX / sum) * w.lambdaPrev * w.lambdaPrev / 2.0 : w.lambdaPrev / 2.0;
        if (w.bounded) {
          w.lambda = std::max(w.lambda, w.lambdaPrev / w.boundFactor);
        }
        w.I(3) += 1;
        ++reductions;
        w.I(34) = 0;
        if (w.lambda < w.lambdaMin || (w.broydenStep && reductions > 1)) {
          failed = true;
          break;
        }
        continue;
      }
      break;  // accepted
    }
    if (ended) {
      break;
    }

    if (failed) {
      w.I(9) += 1;
      std::copy(w.xa, w.xa + n, x);
      std::copy(w.fa, w.fa + m, w.f);
      std::copy(w.dxp, w.dxp + n, w.dxs);
      w.I(34) = 0;
      w.lambdaPrev = w.lambdaIterStart;
      if (w.I(1) == 0) {
        w.lambda = w.lambdaMin;
      }
      if (w.broydenStep) {
        w.newJacobian = true;
        w.lambda = w.lambdaRestore;
        next = Step::Jacobian;
        continue;
      }
      if (w.rank <= 1) {
        status = 3;
        break;
      }
      w.rank -= 1;
      repetition = true;
      next = Step::Decompose;
      continue;
    }

    // Accepted step.
    w.I(1) += 1;
    if (w.I(1) >= w.I(31)) {
      status = 2;
      break;
    }
    w.lambdaPrev = w.lambda;
    if (Option(2) == 1) {
      Option(1) = 1;
      return;  // status stays -1
    }
    next = Step::Iteration;
  }
  Finish(w);
}

void NLSCon::Finish(Work& w) {
  const int n = w.n, m = w.m;
  if (status == 0 && Option(31) != 1) {
    for (int i = 0; i < n; ++i) {
      x[i] += w.dxs[i];
    }
    if (w.rank < std::min(n, m)) {
      status = 1;
    }
  }
  w.R(17) = w.maxX;
  w.R(18) = w.sumX;
  w.R(31) = -1.0;
  w.R(32) = -1.0;
  if (w.scaleKnown) {
    std::copy(w.w, w.w + n, parameterScale);
  }
  Option(1) = 0;
  if ((Option(21) == 1 || Option(22) == 1) && (status == 0 || status == 1)) {
    Option(21) = 1;
    Statistics(w);
  }
}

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
  int freedom = m - rank;
  double sigma2 = freedom > 0 ? sum / freedom : 0.0;
  s.sigma = std::sqrt(sigma2);
  s.standardDeviation.assign(n, 0.0);
  s.relativeDeviation.assign(n, 0.0);
  s.halfWidth.assign(n, 0.0);
  s.relativeHalfWidth.assign(n, 0.0);
  s.lower.assign(x, x + n);
  s.upper.assign(x, x + n);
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
      int p = w.pivot[i - 1] - 1;
      s.standardDeviation[p] = s.sigma * w.w[p] * std::sqrt(variance);
    }
    int nu = m - n;
    double quantile = nu > 0 ? FQuantile(nu) : 0.0;
    for (int i = 0; i < n; ++i) {
      double sd = s.standardDeviation[i];
      double ax = std::fabs(x[i]);
      s.relativeDeviation[i] = ax > 0.0 ? 100.0 * sd / ax : 100.0 * sd;
      s.halfWidth[i] = std::sqrt(quantile) * sd;
      s.relativeHalfWidth[i] = ax > 1e-10 ? 100.0 * s.halfWidth[i] / ax : 0.0;
      s.lower[i] = x[i] - s.halfWidth[i];
      s.upper[i] = x[i] + s.halfWidth[i];
    }
    s.valid = true;
  }
  statistics = s;
}

int NLSCon::Decompose(Work& w, int& rank, double& cond, bool repetition) {
  const int n = w.n;
  long long intFree = static_cast<long long>(intWorkLength) - kIntFixed;
  long long realFree = static_cast<long long>(realWorkLength) - w.used;
  if (intFree < n + 2 || realFree < 2LL * n + 1) {
    return 10;
  }
  if (!repetition) {
    w.rankC = w.mcon;
  }
  int result = DecomposeConstrained(w, rank, cond, repetition);
  if (result != 0) {
    return result;
  }
  if (rank <= 0) {
    cond = 1.0;
  }
  return 0;
}

int NLSCon::DecomposeConstrained(Work& w, int& rank, double& cond, bool repetition) {
  const int n = w.n, m = w.m, mcon = w.mcon;
  rank = std::min({rank, n, m});
  if (n == 1 && m == 1) {
    w.pivot[0] = 1;
    w.d[0] = w.A(1, 1);
    cond = 1.0;
    // A zero element has no pivot: rank 0 instead of a division by zero later.
    if (w.d[0] == 0.0) {
      rank = 0;
    }
    return 0;
  }
  if (!repetition) {
    for (int k = 1; k <= n; ++k) {
      w.pivot[k - 1] = k;
    }
    bool constraintBlock = mcon > 0;
    int lastRow = constraintBlock ? mcon : m;
    int rankLimit = constraintBlock ? w.rankC : rank;
    double condLimit = constraintBlock ? 1.0 / (10.0 * kEpsilon) : cond;
    bool recompute = true;
    bool blockStart = true;
    double reference = 0.0;
    double threshold = 0.0;
    bool complete = false;
    for (int k = 1; k <= rank && !complete;) {
      if (k < n) {
        int best = k;
        for (;;) {
          bool fresh = recompute;
          if (recompute) {
            for (int j = k; j <= n; ++j) {
              double s = 0.0;
              for (int i = k; i <= lastRow; ++i) {
                s += w.A(i, j) * w.A(i, j);
              }
              w.norms[j - 1] = s;
            }
            recompute = false;
          }
          best = k;
          double h = w.norms[k - 1];
          for (int j = k + 1; j <= n; ++j) {
            if (w.norms[j - 1] > h) {
              best = j;
              h = w.norms[j - 1];
            }
          }
          if (fresh) {
            threshold = h * 100.0 * kEpsilon;
            break;
          }
          if (h < threshold) {
            recompute = true;
            continue;
          }
          break;
        }
        if (best != k) {
          for (int i = 1; i <= m; ++i) {
            std::swap(w.A(i, k), w.A(i, best));
          }
          std::swap(w.norms[k - 1], w.norms[best - 1]);
          std::swap(w.pivot[k - 1], w.pivot[best - 1]);
        }
      }
      double s = 0.0;
      for (int i = k; i <= lastRow; ++i) {
        s += w.A(i, k) * w.A(i, k);
      }
      double e = std::sqrt(s);
      if (blockStart) {
        reference = e / condLimit;
        blockStart = false;
      }
      if (!(e > reference && k <= rankLimit)) {
        if (!constraintBlock) {
          rank = k - 1;
          complete = true;
          break;
        }
        // Dependent constraints: the rest of them join the least-squares block.
        w.rankC = k - 1;
        constraintBlock = false;
        lastRow = m;
        rankLimit = rank;
        condLimit = cond;
        recompute = true;
        blockStart = true;
        continue;  // the same k again
      }
      double dk = w.A(k, k);
      w.d[k - 1] = dk >= 0.0 ? -e : e;
      w.A(k, k) = dk - w.d[k - 1];
      if (k == n) {
        break;
      }
      double h = 1.0 / (s - dk * w.d[k - 1]);
      for (int j = k + 1; j <= n; ++j) {
        double c = 0.0;
        for (int i = k; i <= lastRow; ++i) {
          c += w.A(i, k) * w.A(i, j);
        }
        c *= h;
        for (int i = k; i <= m; ++i) {
          w.A(i, j) -= c * w.A(i, k);
        }
        w.norms[j - 1] -= w.A(k, j) * w.A(k, j);
      }
      if (constraintBlock && k == w.rankC) {
        constraintBlock = false;
        lastRow = m;
        rankLimit = rank;
        condLimit = cond;
        recompute = true;
        blockStart = true;
      }
      ++k;
    }
    if (constraintBlock) {
      // The loop ended inside the constraint block.
      w.rankC = std::min(w.rankC, rank);
    }
  }

  // Completion for a pseudo-rank below n.
  if (rank < n) {
    for (int j = rank + 1; j <= n; ++j) {
      for (int i = rank; i >= 1; --i) {
        double t = w.A(i, j);
        for (int f = i + 1; f <= rank; ++f) {
          t -= w.A(i, f) * w.v[f - 1];
        }
        w.v[i - 1] = t / w.d[i - 1];
        w.Z(i, j) = w.v[i - 1];
      }
      double c = 0.0;
      for (int e = rank + 1; e <= j; ++e) {
        c = 0.0;
        for (int i = 1; i < e; ++i) {
          c += w.Z(i, e) * w.v[i - 1];
        }
        if (e < j) {
          w.v[e - 1] = -c / w.d[e - 1];
          w.Z(e, j) = -w.v[e - 1];
        }
      }
      if (c <= -1.0) {
        return 80;
      }
      w.d[j - 1] = std::sqrt(c + 1.0);
    }
  }

  // Sub-condition of the least-squares block.
  if (rank >= w.rankC + 1 && std::fabs(w.d[rank - 1]) > 1e-10) {
    cond = std::fabs(w.d[w.rankC] / w.d[rank - 1]);
  } else {
    cond = 0.0;
  }
  return 0;
}

void NLSCon::SolveLinear(Work& w, double* b, double* solution, int rank, bool repetition) {
  SolveConstrained(w, b, solution, rank, repetition);
}

void NLSCon::SolveConstrained(Work& w, double* b, double* solution, int rank, bool repetition) {
  const int n = w.n, m = w.m, mcon = w.mcon;
  if (rank <= 0) {
    std::fill(solution, solution + n, 0.0);
    return;
  }
  double* v = w.v;
  if (!repetition && !(n == 1 && m == 1)) {
    for (int i = 1; i <= rank; ++i) {
      int last = i <= w.rankC ? mcon : m;
      double t = 0.0;
      for (int j = i; j <= last; ++j) {
        t += w.A(j, i) * b[j - 1];
      }
      t /= w.d[i - 1] * w.A(i, i);
      for (int j = i; j <= m; ++j) {
        b[j - 1] += t * w.A(j, i);
      }
    }
  }
  for (int i = rank; i >= 1; --i) {
    double t = b[i - 1];
    for (int k = i + 1; k <= rank; ++k) {
      t -= w.A(i, k) * v[k - 1];
    }
    v[i - 1] = t / w.d[i - 1];
  }
  for (int i = rank + 1; i <= n; ++i) {
    v[i - 1] = 0.0;
  }
  if (rank < n && rank != w.rankC) {
    for (int i = rank + 1; i <= n; ++i) {
      double t = 0.0;
      for (int j = 1; j < i; ++j) {
        t += w.Z(j, i) * v[j - 1];
      }
      v[i - 1] = -t / w.d[i - 1];
    }
    int lastCompleted = n;
    for (int i = n; i >= 1; --i) {
      double t = 0.0;
      if (i != n) {
        for (int k = lastCompleted; k <= n; ++k) {
          t += w.Z(i, k) * v[k - 1];
        }
      }
      if (i == n || i > rank) {
        v[i - 1] = -(t + v[i - 1]) / w.d[i - 1];
        lastCompleted = i;
      } else {
        v[i - 1] -= t;
      }
    }
  }
  for (int k = 1; k <= n; ++k) {
    solution[w.pivot[k - 1] - 1] = v[k - 1];
  }
}

double NLSCon::NullSpacePart(Work& w, const double* y, int rank) {
  const int n = w.n;
  double* q = w.v;
  for (int k = 1; k <= n; ++k) {
    q[k - 1] = y[w.pivot[k - 1] - 1];
  }
  double sum = 0.0;
  for (int i = rank + 1; i <= n; ++i) {
    double t = q[i - 1];
    for (int j = 1; j < i; ++j) {
      t -= w.Z(j, i) * q[j - 1];
    }
    double a = t / w.d[i - 1];
    q[i - 1] = a;
    sum += a * a;
  }
  return sum;
}
