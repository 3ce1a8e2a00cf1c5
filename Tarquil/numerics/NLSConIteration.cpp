// The solver's iteration: the Jacobian by its source, the scaled system, the damped
// steps and the end of a run.
#include "Tarquil/numerics/NLSCon.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/numerics/NLSConWork.h"

using nlscon::kEpsilon;
using nlscon::kLarge;
using nlscon::kSmall;

// Option 3 picks the source: 1 calls the owner's function, 3 takes differences with adapted steps,
// other values plain differences. A failed difference gives 82, not 83, because the residual
// function failed. The difference variants need w.f to hold the shifted residuals at the current
// x.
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

// The quotients compare with fresh output of the owner's function, so the measurements taken off
// w.f are added back. Constraint rows carry none.
void NLSCon::BaseResiduals(Work& w) {
  for (int i = 0; i < w.m; ++i) {
    w.fBase[i] = w.f[i] + (i >= w.mcon ? measurements[i - w.mcon] : 0.0);
  }
}

// Moves the owner's x in place. The saved value is written back rather than h subtracted, so x
// returns bit for bit, also when the call fails.
int NLSCon::ProbeResidual(Work& w, int j, double h) {
  const double xj = x[j];
  x[j] = xj + h;
  int code = 0;
  CallResidual(x, w.fNew, code);
  w.I(8) += 1;
  x[j] = xj;
  return code;
}

int NLSCon::DifferenceJacobian(Work& w) {
  const int n = w.n, m = w.m;
  BaseResiduals(w);
  for (int j = 0; j < n; ++j) {
    double xj = x[j];
    // A thousandth of the largest of |x|, R(27) and the scale, so a parameter at zero can still
    // get a step. It takes the sign of x and moves away from zero: x = -2 with smaller floors
    // gives h = -0.002.
    double u = std::max({std::fabs(xj), w.R(27), w.w[j]});
    double h = 0.001 * u;
    if (xj < 0.0) {
      h = -h;
    }
    if (int code = ProbeResidual(w, j, h)) {
      return code;
    }
    for (int i = 0; i < m; ++i) {
      w.J(i + 1, j + 1) = (w.fNew[i] - w.fBase[i]) / h;
    }
  }
  return 0;
}

// The relative step eta[j] outlives the call: each column measures the relative change it caused
// in F and corrects eta towards the change w.R(28). The bounds are (10 eps)^(3/4) and (10
// eps)^(1/4).
int NLSCon::FeedbackJacobian(Work& w) {
  const int n = w.n, m = w.m;
  const double root = std::sqrt(10.0 * kEpsilon);
  const double etaMin = root * std::sqrt(root);
  const double etaMax = std::sqrt(root);
  const double target = w.R(28);
  BaseResiduals(w);
  for (int j = 0; j < n; ++j) {
    bool adjusted = false;
    for (;;) {
      double xj = x[j];
      double h = w.eta[j] * w.w[j];
      if (xj < 0.0) {
        h = -h;
      }
      if (int code = ProbeResidual(w, j, h)) {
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
      // A change s of a quarter of the target doubles eta, within the bounds. The column is
      // computed again only if the last correction was large and s fell below etaMin; the flag
      // allows this once, so the loop makes at most two passes.
      w.eta[j] = std::min(etaMax, std::max(etaMin, std::sqrt(target / s) * w.eta[j]));
      if (!(w.maxX >= 0.1 && s < etaMin)) {
        break;
      }
    }
  }
  return 0;
}

// Rank-one secant update: if J dx = -fa held before, the new matrix maps the step taken,
// lambdaPrev dx, to f - fa. It needs dx, fa and lambdaPrev of the accepted step still in place. A
// zero correction leaves J alone.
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
    // The minus sign makes dx = w s, with s the solution of A s = g f, satisfy J dx = -f. J stays
    // unscaled because the decomposition overwrites A while later steps still need J.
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
    // Dividing by the largest element turns (-2, 4) into (-0.5, 1) with g = 0.25. A zero row keeps
    // weight 1.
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
    // As counted below: 1 accepted steps, 3 damping reductions, 4 residual calls, 5 Jacobian
    // evaluations, 8 difference probes, 9 rejected corrections, 33 Broyden updates, 34 signs of
    // undamped progress since the last setback.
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
          // The mean of |x| at this and the previous point, with the given scale as lower bound:
          // scale 1 and values 3 and 5 give 4. The floor matters because w is a divisor below.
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
        // Previous rank n together with n >= m means a square system of full rank. Only there can
        // the update replace a new Jacobian, and only if the estimate is at least broydenFactor
        // times the last factor.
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
    // cond goes in as the limit for the rank decision and comes back as the sub-condition, hence
    // the fresh copy of R(25) in each pass.
    int result = Decompose(w, w.rank, cond, repetition);
    if (result != 0) {
      status = result;
      break;
    }
    w.cond = cond;
    // The solve leaves rhs transformed by the reflections, and a repetition with lower rank
    // continues from that vector. Nothing may refill rhs in between; trial residuals go through
    // rhsTrial.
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
        // Both corrections belong to the same x, dx with the new Jacobian and dxs with the old
        // one, so their difference measures how much the Jacobian changed over the last step.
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
      // Covers dd = 0 without dividing. Otherwise the last factor 0.5 with numerator 1 and dd 4
      // gives 0.25, and values above 1 are cut to a full step.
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
      // A linear problem takes its step untested, without evaluating F. No simplified correction
      // exists then, which is why Finish adds none for this class.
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
        // A factor above the minimum is first cut to the minimum, so that one is tried before
        // giving up. With minimum 0.01 and no bounding, 0.015 halved becomes 0.01; the next
        // halving gives 0.005 and status 3.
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
      // Simplified correction: the new residuals with the factors already at hand. It serves the
      // convergence test, the acceptance test and the next a priori factor.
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
      // A step is accepted only if the simplified correction is no longer than dx in the scaled
      // norm. Otherwise a smaller factor is estimated: from lambda 1 with sumX = 1 and sum = 4 it
      // is 0.5 / 2 = 0.25.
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
        // An updated Jacobian gets one reduction; the second sends it to the branch below, which
        // asks for a new one.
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
      // The retry must predict its factor from the data the iteration started with, so x, the
      // residuals, dxs and lambdaPrev go back. The first iteration has no prediction and retries
      // with the minimum factor.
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
      // The retry reuses the factors and the transformed rhs; only the completion for the smaller
      // rank is rebuilt.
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
    // Stepwise mode leaves before Finish; option 1 makes the next call skip the initialisation and
    // go on from the state in w.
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
  // The last simplified correction is already known at the final point, so adding it costs no
  // evaluation. w.f then no longer belongs to x.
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
