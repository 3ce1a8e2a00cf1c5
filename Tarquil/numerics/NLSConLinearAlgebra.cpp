// Linear algebra on the solver's scaled matrix: the constrained decomposition with its
// rank, the solution of the correction and its null-space part.
#include "Tarquil/numerics/NLSCon.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/numerics/NLSConWork.h"

using nlscon::kEpsilon;
using nlscon::kIntFixed;

// rankC is reset for a new factorisation only; a repetition keeps the constraint rank found
// before. The sizes are compared as long long so that 2 n + 1 cannot overflow.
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

// Householder triangularisation with column pivoting, constraint rows first. Afterwards d holds
// the diagonal of R, A the rest of R above its diagonal and the reflection vectors on and below
// it, and pivot the 1-based column order. SolveConstrained depends on this layout. A repetition
// rebuilds only the completion.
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
    // From the constraints' block on to the least-squares rows, the rank and condition
    // limits the caller gave.
    auto leastSquaresBlock = [&] {
      constraintBlock = false;
      lastRow = m;
      rankLimit = rank;
      condLimit = cond;
      recompute = true;
      blockStart = true;
    };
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
          // The norms are updated by subtraction after each step and lose accuracy. Once the
          // largest falls below 100 eps times its last fresh value, they are summed again; a fresh
          // set leaves the loop at once, so it cannot cycle.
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
      // The first pivot of a block sets the bound for the block: e = 5 with limit 1e6 gives 5e-6.
      // The negated test below also stops at a zero or NaN pivot.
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
        leastSquaresBlock();
        continue;  // the same k again
      }
      double dk = w.A(k, k);
      // The sign opposite to dk avoids cancellation in dk - d. For a column (3, 4), e = 5, d = -5,
      // the stored head is 8 and h = 1 / 40.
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
        // In the constraint block c comes from the constraint rows alone but is applied down to
        // row m. For the fit rows this is an elimination: it removes column k from them, so they
        // cannot disturb the constraints.
        for (int i = k; i <= m; ++i) {
          w.A(i, j) -= c * w.A(i, k);
        }
        w.norms[j - 1] -= w.A(k, j) * w.A(k, j);
      }
      if (constraintBlock && k == w.rankC) {
        leastSquaresBlock();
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
    // Each surplus column is expressed by the leading ones as V = R^-1 times that column; Z and d
    // then take the Cholesky factor of I + V'V. Rank 1 with d = 2 and a second element 6 gives V =
    // 3 and d[1] = sqrt(10).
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
  // On a repetition b already carries the reflections, and applying them twice would spoil it.
  // Otherwise they overwrite b here.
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
  // Turns the basic solution into the one of least norm by a forward and a backward solve with the
  // completion. For d = 2, second element 6 and right side 2, v goes from (1, 0) to (0.1, 0.3),
  // which still gives 2.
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

// Squared length of the part of y in the null space of the leading rows, by a forward solve with
// the completion. For the row (2, 6), y = (-3, 1) lies wholly in it: t = 10, a = sqrt(10), result
// 10 = |y|^2. Overwrites w.v.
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
