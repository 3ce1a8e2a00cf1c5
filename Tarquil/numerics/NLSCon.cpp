/*
 * Prepares and drives an iterative fit of n parameters to m equations, of which the last mfit are
 * compared with measurements. The constructor records the problem and its options, and Solve
 * creates the work arrays and calls Driver while status is -1. Driver checks the input, fills in
 * defaults, divides the work array and hands over to Iterate. Results come back through x and
 * status, and the owner's member functions supply residuals and, optionally, the Jacobian.
 */
#include "Tarquil/numerics/NLSCon.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/numerics/NLSConWork.h"
#include "Tarquil/numerics/Regression.h"

VCLASS_DEFINE(NLSCon, Transform)

using nlscon::kEpsilon;
using nlscon::kIntFixed;
using nlscon::kLarge;
using nlscon::kLargest;
using nlscon::kRealFixed;
using nlscon::kSmall;

namespace {

// Lower and upper bounds of options 1 to 30.
constexpr int kOptionLow[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
                                1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Where both bounds are 0, the option has to stay 0 or CheckInput ends with status 30.
constexpr int kOptionHigh[30] = {1, 1, 3, 0, 0, 0, 0, 0, 1, 0, 3, 99, 6, 99, 3,
                                 99, 0, 0, 1, 99, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// Computed in long long so that large n and m do not overflow before the comparison. For n = 2 and
// m = 3 it is 18 + 8 + 12 + 24 + 3 = 65 above kRealFixed, or 67 with feedback.
long long RealWorkNeeded(long long n, long long m, bool feedback) {
  return kRealFixed + 9 * n + 2 * n * n + 2 * m * n + 8 * m + std::max(n, m) + (feedback ? n : 0);
}

}  // namespace

NLSCon::NLSCon() = default;

// x, measurements and parameterScale are kept as pointers, so the arrays must outlive the object;
// CheckInput also writes corrected scales back into parameterScale.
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
  // For n = 2 and m = 3 this gives 3 + 24 + 2 * 18 + 500 = 563. The clamp below keeps the cast to
  // int within range.
  long long reals = std::max(nn, mm) + 8 * mm + nn * (nn + 2 * mm + 10) + 500;
  intWorkLength = static_cast<int>(std::clamp(ints, 0LL, static_cast<long long>(INT_MAX)));
  realWorkLength = static_cast<int>(std::clamp(reals, 0LL, static_cast<long long>(INT_MAX)));
  // A negative count gives an empty vector rather than a huge size; CheckInput later rejects it
  // with status 20.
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

// Positions count from 1. at() throws for a position outside the vector, which includes any
// position while options is empty.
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
  // At least one element beyond the fixed part is allocated, so the fixed slots can be written
  // even when the computed length is too small; Driver then reports that as status 10.
  work.iwk.assign(std::max(intWorkLength, kIntFixed + 1), 0);
  work.rwk.assign(std::max(realWorkLength, kRealFixed + 1), 0.0);
  work.I(31) = iterationLimit;
  work.R(25) = 1e16;
  statistics = NLSConStatistics();
  status = -1;
  // Driver leaves -1 standing if another pass is wanted; the work arrays keep their contents
  // between passes.
  while (status == -1) {
    Driver(work);
    int intFree = work.I(16);
    int realFree = work.I(17);
    if (intFree >= 1) {
      // Position 16 holds the first free position counted from 1, so intFree - 1 is its offset:
      // with 51, elements 0 to 50 - 1 stay and the rest is cleared. The minimum keeps the start
      // inside the array.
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
  // Repaired before CheckInput, whose range check would otherwise refuse these four with status
  // 30.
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
  // Without a Jacobian function the constructor leaves 0 here; it becomes 2 only after the input
  // check has passed.
  if (Option(3) == 0) {
    Option(3) = 2;
  }
  const bool feedback = Option(3) == 3;
  // Must come before Partition, which divides the real work array up.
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
  // With fewer parameters than equations option 32 is switched off, so broyden is false whatever
  // was asked for.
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
    // Depends on lambdaMin, so position 22 has to be settled first; its default of 0.01 gives 10 /
    // 0.01 = 1000.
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
      // The weight is the reciprocal of the scale, so 0.5 gives 2; scales too small or too large
      // to invert sensibly count as 1.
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
  // The negation also rejects a tolerance that is not a number.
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
      // A zero scale means "choose one". For problem class 3 that is the tolerance, which is why
      // it is brought into its range before this loop.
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

// The code is cleared before the call, so the function needs to set it only to report something;
// -1 means there was nothing to call.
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
    // The first mcon entries have no measurement and stay as they are. With m = 5 and mfit = 3,
    // measurements 0 to 2 are subtracted from f[2] to f[4].
    f[mcon + i] -= measurements[i];
  }
}

// Root mean square of the scaled components: (3, 4) with scales of 1 gives sqrt(25 / 2), about
// 3.54. The scales must not be zero, and parameterCount must be positive.
double NLSCon::ScaledNorm(const double* v, const double* scale) const {
  double sum = 0.0;
  for (int i = 0; i < parameterCount; ++i) {
    double t = v[i] / scale[i];
    sum += t * t;
  }
  return std::sqrt(sum / parameterCount);
}
