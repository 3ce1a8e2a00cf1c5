/*
 * Runs the solver on small fitting problems with known answers and checks status codes, solutions
 * and call counts. A test fills a Problem with data y, a start x, scales xs and two callbacks.
 * Solver() passes raw pointers to these vectors, Solve() calls back through Residual and Jacobian,
 * and the result is read from x. The vectors are therefore filled before Solver() is called, and
 * the Problem must outlive the solver. Jacobians are stored column by column, so entry (i, j),
 * counted from zero, sits at j * m + i. When mfit is below m, the first m - mfit residuals are
 * equality constraints and have no entry in y.
 */
#include "Tarquil/numerics/NLSCon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Tarquil/numerics/Regression.h"

namespace {

using Fn = std::function<void(const double* x, double* out, int& code)>;

// A fit problem whose residual and Jacobian are set by each test.
class Problem : public Regression {
 public:
  // The vectors hold at least one element even for n = 0 or mfit = -1, sizes the input checks use
  // on purpose. A negative count would become a huge vector size and throw before the solver could
  // refuse it.
  Problem(int n, int m, int mfit) : n(n), m(m), mfit(mfit), x(n > 0 ? n : 1), y(mfit > 0 ? mfit : 1), xs(n > 0 ? n : 1) {}

  // Counts before the callback runs, so a call that reports a failure or throws is counted too.
  void Residual(const double* xv, double* out, int& code) {
    ++residualCalls;
    f(xv, out, code);
  }
  void Jacobian(const double* xv, double* out, int& code) {
    ++jacobianCalls;
    jac(xv, out, code);
  }

  // Options can still be changed through the returned object until Solve() runs. With analytic
  // false the solver gets a null Jacobian function and has to build the matrix from residuals.
  std::unique_ptr<NLSCon> Solver(double tol = 1e-10, int limit = 50, int problemClass = 3, int scaling = 0,
                                 int criterion = 2, bool analytic = true) {
    return std::make_unique<NLSCon>(
        this, static_cast<NLSCon::ResidualFunction>(&Problem::Residual),
        analytic ? static_cast<NLSCon::JacobianFunction>(&Problem::Jacobian) : nullptr, n, m, mfit, x.data(),
        y.data(), xs.data(), tol, limit, problemClass, scaling, criterion);
  }

  int n, m, mfit;
  std::vector<double> x, y, xs;
  // Empty defaults serve the tests in which the solver must stop before it evaluates anything.
  Fn f = [](const double*, double*, int&) {};
  Fn jac = [](const double*, double*, int&) {};
  int residualCalls = 0;
  int jacobianCalls = 0;
};

// y = a exp(b t) at t = 0..5 with a = 2, b = -0.5.
void SetUpExponential(Problem& p) {
  // The data lie exactly on the curve, for example y[2] = 2 exp(-1) = 0.7358, so the residual at
  // the solution is zero and the fit can recover a and b closely.
  for (int i = 0; i < 6; ++i) {
    p.y[i] = 2.0 * std::exp(-0.5 * i);
  }
  p.f = [](const double* x, double* out, int&) {
    for (int i = 0; i < 6; ++i) {
      out[i] = x[0] * std::exp(x[1] * i);
    }
  };
  p.jac = [](const double* x, double* out, int&) {
    // The first six entries are the derivatives by a, the next six those by b. At a = 1, b = -0.2
    // and i = 2 they are out[2] = exp(-0.4) = 0.670 and out[8] = 2 exp(-0.4) = 1.341.
    for (int i = 0; i < 6; ++i) {
      out[i] = std::exp(x[1] * i);
      out[6 + i] = x[0] * i * std::exp(x[1] * i);
    }
  };
  p.x = {1.0, -0.2};
}

// Status 20 stands for bad sizes, 21 for the tolerance, 22 for a scale, 30 for an option and 10
// for work arrays that are too short.
TEST(NLSConTest, InputCheckTable) {
  struct Case {
    const char* name;
    int n, m, mfit;
    double tol;
    double scale;
    int option, value;  // option position to change (0: none)
    int status;
  };
  const Case cases[] = {
      {"no parameters", 0, 3, 3, 1e-6, 1.0, 0, 0, 20},
      {"no equations", 2, 0, 0, 1e-6, 1.0, 0, 0, 20},
      {"negative mfit", 2, 3, -1, 1e-6, 1.0, 0, 0, 20},
      {"mfit above m", 2, 3, 4, 1e-6, 1.0, 0, 0, 20},
      {"zero tolerance", 2, 3, 3, 0.0, 1.0, 0, 0, 21},
      {"negative tolerance", 2, 3, 3, -1.0, 1.0, 0, 0, 21},
      {"negative scale", 2, 3, 3, 1e-6, -1.0, 0, 0, 22},
      {"mode out of bounds", 2, 3, 3, 1e-6, 1.0, 2, 2, 30},
      {"reserved option set", 2, 3, 3, 1e-6, 1.0, 4, 1, 30},
      {"statistics option 2", 2, 3, 3, 1e-6, 1.0, 22, 2, 30},
      {"Jacobian source 4", 2, 3, 3, 1e-6, 1.0, 3, 4, 30},
      {"work arrays too short", 22, 30, 30, 1e-6, 1.0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p(c.n, c.m, c.mfit);
    for (double& s : p.xs) s = c.scale;
    auto solver = p.Solver(c.tol);
    if (c.option) solver->Option(c.option) = c.value;
    EXPECT_EQ(solver->Solve(), c.status);
    // The refusal must come before the first evaluation, since the callbacks here compute nothing.
    EXPECT_EQ(p.residualCalls, 0);
  }
}

// Counterpart of the 22 by 30 row in the table above, which is refused with status 10: 21 by 21
// must still fit.
TEST(NLSConTest, WorkArraysSufficeUpToTwentyOneParameters) {
  // Linear identity fit: x = y.
  Problem p(21, 21, 21);
  for (int i = 0; i < 21; ++i) p.y[i] = i;
  p.f = [](const double* x, double* out, int&) {
    for (int i = 0; i < 21; ++i) out[i] = x[i];
  };
  p.jac = [](const double*, double* out, int&) {
    // In a 21 by 21 matrix stored by columns, diagonal entry j is at 21 j + j = 22 j, so the ones
    // fall on 0, 22, 44 and so on up to 440.
    for (int i = 0; i < 21 * 21; ++i) out[i] = (i % 22 == 0) ? 1.0 : 0.0;
  };
  EXPECT_EQ(p.Solver(1e-8, 50, 1)->Solve(), 0);
  EXPECT_NEAR(p.x[20], 20.0, 1e-12);
}

// A tolerance of 0.5 is cut to 0.1, and 1e-20 is raised to a multiple of the machine constant. A
// zero scale becomes the corrected tolerance in class 3 but 1.0 in class 4.
TEST(NLSConTest, ToleranceAndScaleDefaults) {
  struct Case {
    double tol;
    int problemClass;
    double expectedTol;
    double expectedScale;
  };
  const double eps = NLSCon::MachineConstant(3);
  const Case cases[] = {
      {0.5, 3, 0.1, 0.1},
      {1e-20, 3, 5 * 10 * eps, 5 * 10 * eps},
      {1e-4, 4, 1e-4, 1.0},
      {1e-4, 0, 1e-4, 1e-4},  // class 0 means 3
  };
  for (const Case& c : cases) {
    Problem p(5, 5, 5);
    // Zero asks for the default scale, which the solver writes back into xs. Both corrections are
    // made before the options are checked, so they can be read although the run ends with 30.
    for (double& s : p.xs) s = 0.0;
    auto solver = p.Solver(c.tol, 50, c.problemClass);
    solver->Option(5) = 1;  // out of bounds: the run stops after the check
    EXPECT_EQ(solver->Solve(), 30);
    EXPECT_DOUBLE_EQ(solver->GetTolerance(), c.expectedTol);
    EXPECT_DOUBLE_EQ(p.xs[0], c.expectedScale);
  }
}

TEST(NLSConTest, ExponentialFitConverges) {
  // Each convergence criterion has to reach the same solution. The bound of 1e-8 leaves a factor
  // of 100 over the tolerance.
  for (int criterion : {0, 1, 2, 3}) {
    SCOPED_TRACE(criterion);
    Problem p(2, 6, 6);
    SetUpExponential(p);
    EXPECT_EQ(p.Solver(1e-10, 50, 3, 0, criterion)->Solve(), 0);
    EXPECT_NEAR(p.x[0], 2.0, 1e-8);
    EXPECT_NEAR(p.x[1], -0.5, 1e-8);
  }
}

TEST(NLSConTest, NumericalJacobiansConverge) {
  // Both sources work without a Jacobian function. The bounds on x are a hundred times wider than
  // in the analytic test above.
  for (int source : {2, 3}) {
    SCOPED_TRACE(source);
    Problem p(2, 6, 6);
    SetUpExponential(p);
    auto solver = p.Solver(1e-8, 50, 3, 0, 2, false);
    solver->Option(3) = source;
    EXPECT_EQ(solver->Solve(), 0);
    EXPECT_EQ(p.jacobianCalls, 0);
    EXPECT_NEAR(p.x[0], 2.0, 1e-6);
    EXPECT_NEAR(p.x[1], -0.5, 1e-6);
  }
}

TEST(NLSConTest, BroydenUpdatesSolveSquareSystem) {
  // x0^2 + x1^2 = 4, x0 x1 = 1 (as measurements), solution near (1.932, 0.518).
  Problem p(2, 2, 2);
  p.y = {4.0, 1.0};
  p.f = [](const double* x, double* out, int&) {
    out[0] = x[0] * x[0] + x[1] * x[1];
    out[1] = x[0] * x[1];
  };
  p.jac = [](const double* x, double* out, int&) {
    out[0] = 2 * x[0];
    out[1] = x[1];
    out[2] = 2 * x[1];
    out[3] = x[0];
  };
  // The start gives 4.25 and 1 against the wanted 4 and 1, so it is already close to the solution.
  p.x = {2.0, 0.5};
  auto solver = p.Solver(1e-10, 50, 2, 0, 2);
  solver->Option(32) = 1;
  EXPECT_EQ(solver->Solve(), 0);
  // Checks the equations instead of the coordinates, because swapping x0 and x1 or changing both
  // signs solves the system as well.
  EXPECT_NEAR(p.x[0] * p.x[0] + p.x[1] * p.x[1], 4.0, 1e-8);
  EXPECT_NEAR(p.x[0] * p.x[1], 1.0, 1e-8);
}

// Only the sum a + b is determined, so the matrix has rank 2 for three parameters. The run still
// converges, but reports 1 instead of 0.
TEST(NLSConTest, DuplicatedColumnsGiveRankDeficientConvergence) {
  // y = (a + b) t + c: the columns of a and b are equal.
  Problem p(3, 5, 5);
  for (int i = 0; i < 5; ++i) p.y[i] = 3.0 * i + 1.0;
  p.f = [](const double* x, double* out, int&) {
    for (int i = 0; i < 5; ++i) out[i] = (x[0] + x[1]) * i + x[2];
  };
  p.jac = [](const double*, double* out, int&) {
    for (int i = 0; i < 5; ++i) {
      out[i] = i;
      out[5 + i] = i;
      out[10 + i] = 1.0;
    }
  };
  p.x = {0.0, 0.0, 0.0};
  // Equal scales weigh a and b alike. From a zero start the shortest correction then splits the
  // slope 3 into 1.5 and 1.5.
  p.xs = {1.0, 1.0, 1.0};
  EXPECT_EQ(p.Solver(1e-10, 50, 3, 1, 2)->Solve(), 1);
  EXPECT_NEAR(p.x[0] + p.x[1], 3.0, 1e-9);
  EXPECT_NEAR(p.x[0], p.x[1], 1e-9);  // minimal-norm split
  EXPECT_NEAR(p.x[2], 1.0, 1e-9);
}

TEST(NLSConTest, LinearFitWithEqualityConstraintMatchesClosedForm) {
  // Closest point to p on the plane x0 + x1 + x2 = 1: x = p - (sum(p) - 1) / 3.
  const double target[3] = {1.0, 2.0, 4.0};
  // The problem is linear, so class 1 and class 3 must agree. The target sums to 7, the shift is
  // (7 - 1) / 3 = 2, and the answer is (-1, 0, 2), whose sum is 1.
  for (int problemClass : {1, 3}) {
    SCOPED_TRACE(problemClass);
    Problem p(3, 4, 3);
    p.y = {target[0], target[1], target[2]};
    p.f = [](const double* x, double* out, int&) {
      out[0] = x[0] + x[1] + x[2] - 1.0;
      out[1] = x[0];
      out[2] = x[1];
      out[3] = x[2];
    };
    p.jac = [](const double*, double* out, int&) {
      for (int j = 0; j < 3; ++j) {
        // The constraint is row 0 of each column and the identity follows below it, hence i == j +
        // 1. Column j = 1 fills out[4] to out[7] with 1, 0, 1, 0.
        out[4 * j] = 1.0;
        for (int i = 1; i < 4; ++i) out[4 * j + i] = (i == j + 1) ? 1.0 : 0.0;
      }
    };
    p.x = {0.0, 0.0, 0.0};
    p.xs = {1.0, 1.0, 1.0};
    EXPECT_EQ(p.Solver(1e-10, 50, problemClass, 1, 2)->Solve(), 0);
    const double shift = (target[0] + target[1] + target[2] - 1.0) / 3.0;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.x[i], target[i] - shift, 1e-10);
  }
}

// The data are exactly 1 + 2 t. From (10, -10) a single undamped correction of (-9, 12) lands on
// the solution, and class 1 accepts it without evaluating the residual again.
TEST(NLSConTest, LinearClassTakesOneFullStep) {
  Problem p(2, 3, 3);
  p.y = {1.0, 3.0, 5.0};
  p.f = [](const double* x, double* out, int&) {
    for (int i = 0; i < 3; ++i) out[i] = x[0] + x[1] * i;
  };
  p.jac = [](const double*, double* out, int&) {
    for (int i = 0; i < 3; ++i) {
      out[i] = 1.0;
      out[3 + i] = i;
    }
  };
  p.x = {10.0, -10.0};
  EXPECT_EQ(p.Solver(1e-10, 50, 1)->Solve(), 0);
  EXPECT_EQ(p.residualCalls, 1);  // start point only: no trial evaluation
  EXPECT_EQ(p.jacobianCalls, 1);
  EXPECT_NEAR(p.x[0], 1.0, 1e-12);
  EXPECT_NEAR(p.x[1], 2.0, 1e-12);
}

TEST(NLSConTest, CriterionOneNeedsThreeIterations) {
  // Start at the solution: every correction is zero.
  Problem p(2, 6, 6);
  SetUpExponential(p);
  p.x = {2.0, -0.5};
  EXPECT_EQ(p.Solver(1e-6, 50, 3, 0, 1)->Solve(), 0);
  // Even with zero corrections, one or two iterations do not satisfy this criterion.
  EXPECT_GE(p.jacobianCalls, 3);

  Problem q(2, 6, 6);
  SetUpExponential(q);
  q.x = {2.0, -0.5};
  // The same start with a limit of two iterations ends with status 2, although x is already exact.
  EXPECT_EQ(q.Solver(1e-6, 2, 3, 0, 1)->Solve(), 2);
}

TEST(NLSConTest, ResidualFailureAtStartKeepsParameters) {
  Problem p(2, 6, 6);
  SetUpExponential(p);
  // A negative code at the start point ends the run with 82. The parameters are compared exactly
  // below because no correction may have touched them.
  p.f = [](const double*, double*, int& code) { code = -1; };
  EXPECT_EQ(p.Solver()->Solve(), 82);
  EXPECT_EQ(p.x[0], 1.0);
  EXPECT_EQ(p.x[1], -0.2);
}

// Code 1 asks for half the step. Asked at every trial, it shrinks the step until the solver gives
// up with 3. Code 2 brings its own factor, and both ends of the range, 0 and 1, are refused with
// 83.
TEST(NLSConTest, ShorteningRequests) {
  struct Case {
    const char* name;
    int code;
    double factor;  // stored in F[0] for code 2
    int status;
  };
  const Case cases[] = {
      {"halving at every trial", 1, 0.0, 3},
      {"factor one", 2, 1.0, 83},
      {"factor zero", 2, 0.0, 83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p(2, 6, 6);
    SetUpExponential(p);
    // A copy is needed, since the new callback replaces p.f and would otherwise call itself
    // without end.
    auto base = p.f;
    int calls = 0;
    p.f = [&](const double* x, double* out, int& code) {
      base(x, out, code);
      // The first call, at the start point, must succeed. The requests begin with the first trial
      // step.
      if (calls++ > 0) {
        code = c.code;
        out[0] = c.factor;
      }
    };
    EXPECT_EQ(p.Solver()->Solve(), c.status);
  }
}

TEST(NLSConTest, ShorteningFactorComesFromTheFreshResidual) {
  // The first trial asks for a step of a quarter; after that the function succeeds.
  Problem p(2, 6, 6);
  SetUpExponential(p);
  auto base = p.f;
  int calls = 0;
  p.f = [&](const double* x, double* out, int& code) {
    base(x, out, code);
    // Call 1 is the start point, so call 2 is the first trial. The factor is stored after base has
    // filled the array, because it takes the place of the first residual.
    if (++calls == 2) {
      code = 2;
      out[0] = 0.25;
    }
  };
  // The code variable is cleared before every call: a later plain return is success.
  EXPECT_EQ(p.Solver(1e-10, 50, 2)->Solve(), 0);
  EXPECT_NEAR(p.x[0], 2.0, 1e-8);
}

TEST(NLSConTest, CriterionThreeStartsAfreshEveryRun) {
  std::vector<double> first;
  // The problem and the solver are new in each round. Equality to the last bit, with the same
  // number of residual calls, shows that nothing is carried over from the run before.
  for (int run = 0; run < 2; ++run) {
    Problem p(2, 6, 6);
    SetUpExponential(p);
    EXPECT_EQ(p.Solver(1e-10, 50, 3, 0, 3)->Solve(), 0);
    if (run == 0) {
      first = {p.x[0], p.x[1], double(p.residualCalls)};
    } else {
      EXPECT_EQ(p.x[0], first[0]);
      EXPECT_EQ(p.x[1], first[1]);
      EXPECT_EQ(p.residualCalls, first[2]);
    }
  }
}

TEST(NLSConTest, StatisticsOfStraightLineMatchOrdinaryLeastSquares) {
  const double t[6] = {0, 1, 2, 3, 4, 5};
  const double yv[6] = {1.1, 2.9, 5.2, 6.8, 9.1, 11.0};
  Problem p(2, 6, 6);
  p.y.assign(yv, yv + 6);
  p.f = [&](const double* x, double* out, int&) {
    for (int i = 0; i < 6; ++i) out[i] = x[0] + x[1] * t[i];
  };
  p.jac = [&](const double*, double* out, int&) {
    for (int i = 0; i < 6; ++i) {
      out[i] = 1.0;
      out[6 + i] = t[i];
    }
  };
  auto solver = p.Solver(1e-10, 50, 2);
  // Requests the statistics, which are compared below with the textbook formulas for a straight
  // line.
  solver->Option(21) = 1;
  EXPECT_EQ(solver->Solve(), 0);

  double tm = 2.5, ym = 0, sxx = 0, sxy = 0;
  for (double v : yv) ym += v / 6;
  for (int i = 0; i < 6; ++i) {
    sxx += (t[i] - tm) * (t[i] - tm);
    sxy += (t[i] - tm) * (yv[i] - ym);
  }
  // Here sxx = 17.5 and sxy = 34.85, which gives b = 1.9914 and a = 6.0167 - 2.5 b = 1.0381.
  double b = sxy / sxx, a = ym - b * tm, rss = 0;
  for (int i = 0; i < 6; ++i) rss += std::pow(yv[i] - a - b * t[i], 2);
  // Six measurements less two parameters leave 4 degrees of freedom, so sigma is about 0.164.
  double sigma = std::sqrt(rss / 4);
  const NLSConStatistics& s = solver->GetStatistics();
  ASSERT_TRUE(s.valid);
  EXPECT_NEAR(p.x[0], a, 1e-9);
  EXPECT_NEAR(p.x[1], b, 1e-9);
  EXPECT_NEAR(s.sigma, sigma, 1e-9);
  EXPECT_NEAR(s.standardDeviation[1], sigma / std::sqrt(sxx), 1e-9);
  EXPECT_NEAR(s.standardDeviation[0], sigma * std::sqrt(1.0 / 6 + tm * tm / sxx), 1e-9);
  // The root of the F(1, 4) quantile is the two-sided 95 % Student factor 2.776, so the half width
  // of b is about 0.109.
  EXPECT_NEAR(s.halfWidth[1], std::sqrt(7.7086) * s.standardDeviation[1], 1e-9);  // F(1, 4)
  EXPECT_NEAR(s.lower[1], p.x[1] - s.halfWidth[1], 1e-12);
}

// Two measurements and two parameters leave no degrees of freedom, where dividing the residual sum
// by m - n would be 0 / 0. The deviations must stay finite and the half widths must be exactly
// zero.
TEST(NLSConTest, StatisticsWithoutDegreesOfFreedomStayFinite) {
  Problem p(2, 2, 2);
  p.y = {1.0, 2.0};
  p.f = [](const double* x, double* out, int&) {
    out[0] = x[0];
    out[1] = x[0] + x[1];
  };
  p.jac = [](const double*, double* out, int&) {
    out[0] = 1;
    out[1] = 1;
    out[2] = 0;
    out[3] = 1;
  };
  p.x = {0.0, 0.0};
  auto solver = p.Solver(1e-10, 50, 2);
  solver->Option(22) = 1;
  EXPECT_EQ(solver->Solve(), 0);
  const NLSConStatistics& s = solver->GetStatistics();
  ASSERT_TRUE(s.valid);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::isfinite(s.standardDeviation[i]));
    EXPECT_EQ(s.halfWidth[i], 0.0);
  }
}

TEST(NLSConTest, ExceptionFromResidualPassesThrough) {
  Problem p(2, 6, 6);
  SetUpExponential(p);
  auto base = p.f;
  int calls = 0;
  p.f = [&](const double* x, double* out, int& code) {
    // The third call comes after the start point and one more evaluation, so the exception leaves
    // from the middle of a run and must reach the caller with its type intact.
    if (++calls == 3) throw std::runtime_error("stop");
    base(x, out, code);
  };
  EXPECT_THROW(p.Solver()->Solve(), std::runtime_error);
}

TEST(NLSConTest, DefaultObjectHoldsNoProblem) {
  NLSCon solver;
  // Without a problem the status is -1, which is distinct from the 0 of a successful run.
  EXPECT_EQ(solver.GetStatus(), -1);
  EXPECT_EQ(solver.GetResult(), nullptr);
}

}  // namespace

namespace {

TEST(NLSConTest, NonlinearConstraintHolds) {
  // Closest point of the unit circle to (0.8, 0.61), the constraint given once or twice
  // (a small residual: Gauss-Newton contracts fast).
  for (int copies : {1, 2}) {
    SCOPED_TRACE(copies);
    Problem p(2, 2 + copies, 2);
    p.y = {0.8, 0.61};
    p.f = [copies](const double* x, double* out, int&) {
      for (int c = 0; c < copies; ++c) out[c] = x[0] * x[0] + x[1] * x[1] - 1.0;
      out[copies] = x[0];
      out[copies + 1] = x[1];
    };
    p.jac = [copies](const double* x, double* out, int&) {
      // The row count is also the distance between columns. With two copies the array is 2 x0, 2
      // x0, 1, 0 followed by 2 x1, 2 x1, 0, 1.
      int m = 2 + copies;
      for (int c = 0; c < copies; ++c) {
        out[c] = 2 * x[0];
        out[m + c] = 2 * x[1];
      }
      out[copies] = 1;
      out[copies + 1] = 0;
      out[m + copies] = 0;
      out[m + copies + 1] = 1;
    };
    p.x = {1.0, 0.5};
    p.xs = {1.0, 1.0};
    int status = p.Solver(1e-8, 50, 3, 1, 1)->Solve();
    EXPECT_EQ(status, 0);  // a repeated constraint lowers only the constraint rank
    // The closest point on the circle is the data point divided by its length r = 1.00603, about
    // (0.7952, 0.6063).
    const double r = std::hypot(0.8, 0.61);
    EXPECT_NEAR(p.x[0], 0.8 / r, 1e-9);
    EXPECT_NEAR(p.x[1], 0.61 / r, 1e-9);
  }
}

}  // namespace

namespace {

TEST(NLSConTest, ParameterWithoutInfluenceKeepsItsValue) {
  // y = a t + 0 b: the column of b is zero and is pivoted last.
  Problem p(2, 4, 4);
  p.y = {0.0, 2.0, 4.0, 6.0};
  p.f = [](const double* x, double* out, int&) {
    for (int i = 0; i < 4; ++i) out[i] = x[0] * i;
  };
  p.jac = [](const double*, double* out, int&) {
    for (int i = 0; i < 4; ++i) {
      out[i] = i;
      out[4 + i] = 0.0;
    }
  };
  p.x = {0.0, 7.0};
  // The zero column lowers the rank to 1, so convergence is reported as 1 here too.
  EXPECT_EQ(p.Solver(1e-10, 50, 3, 0, 2)->Solve(), 1);
  EXPECT_NEAR(p.x[0], 2.0, 1e-10);
  // Compared exactly: the correction of b has to be zero, not merely small.
  EXPECT_EQ(p.x[1], 7.0);
}

// The smallest possible sizes. The first full Newton step from 1 would go to 1 + 3 / 2 = 2.5,
// beyond the root at 2.
TEST(NLSConTest, OneByOneSystem) {
  Problem p(1, 1, 1);
  p.y = {4.0};
  p.f = [](const double* x, double* out, int&) { out[0] = x[0] * x[0]; };
  p.jac = [](const double* x, double* out, int&) { out[0] = 2 * x[0]; };
  p.x = {1.0};
  EXPECT_EQ(p.Solver(1e-10, 50, 2, 0, 2)->Solve(), 0);
  EXPECT_NEAR(p.x[0], 2.0, 1e-10);
}

}  // namespace

namespace {

TEST(NLSConTest, OptionVariantsReachTheSameSolution) {
  struct Case {
    const char* name;
    int position, value;
  };
  const Case cases[] = {
      {"stepwise mode", 2, 1},
      {"bounded damping", 38, 1},
      {"no row scaling", 35, 1},
      {"given scale as a floor", 9, 0},
  };
  // One run with unchanged options gives the yardstick. Each variant then changes a single option,
  // and even the stepwise mode has to finish within one Solve() call.
  Problem reference(2, 6, 6);
  SetUpExponential(reference);
  ASSERT_EQ(reference.Solver(1e-10, 50, 3, 1, 2)->Solve(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p(2, 6, 6);
    SetUpExponential(p);
    auto solver = p.Solver(1e-10, 50, 3, 1, 2);
    solver->Option(c.position) = c.value;
    EXPECT_EQ(solver->Solve(), 0);
    EXPECT_NEAR(p.x[0], reference.x[0], 1e-8);
    EXPECT_NEAR(p.x[1], reference.x[1], 1e-8);
    EXPECT_EQ(solver->Option(1), 0);  // no stepwise run left open
  }
}

}  // namespace
