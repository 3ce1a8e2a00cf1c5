#pragma once

// Damped Gauss-Newton solver for nonlinear least-squares problems with equality
// constraints (the NLSCON method).
//
// Find x (n entries) such that the first mcon = m - mfit components of F(x) vanish and
// the remaining mfit components fit the measurements y in the weighted least-squares
// sense. The owner (a Regression) provides F and, optionally, its Jacobian as member
// functions; the solver works on the owner's arrays in place:
//
//   NLSCon solver(this, static_cast<NLSCon::ResidualFunction>(&MyFit::Residual),
//                 static_cast<NLSCon::JacobianFunction>(&MyFit::Jacobian),
//                 n, m, mfit, parameters.get(), measurements.get(), parameterScale.get(),
//                 1e-6, 50, 3, 0, 1);
//   int status = solver.Solve();  // 0 converged, 1 converged rank-deficient, >= 2 failure
//
// Array conventions: x and the parameter scale have n entries, y has mfit entries, F has
// m entries with the constraints first, and the Jacobian is m x n stored column after
// column (element (i, j), 1-based, at index (j - 1) m + (i - 1)).
//
// Status codes returned by Solve():
//   -1 stepwise run unfinished (mode 1)     0 converged
//    1 converged, pseudo-rank below min(n, m)
//    2 iteration limit reached              3 damping factor below its minimum
//   10 work arrays too short               20 n, m or mfit invalid
//   21 tolerance not positive              22 negative parameter scale
//   30 an option out of bounds             80 decomposition failed
//   81 linear solution failed              82 residual function failed
//   83 Jacobian function failed, or an invalid step-shortening request
//  180, 182, 183 decomposition, residual or Jacobian failed in the statistical analysis
//
// Result codes of the owner's functions: 0 success; negative failure; for the residual
// function 1 asks for the step to be halved and 2 for it to be shortened by the factor
// the function stores in F[0], which must lie strictly between 0 and 1.

#include <vector>

#include "Tarquil/numerics/Transform.h"

class Regression;

// Results of the statistical analysis (options 21 or 22), per parameter (0-based).
struct NLSConStatistics {
  bool valid = false;                       // computed for the last run
  double sigma = 0.0;                       // standard deviation of the residuals
  std::vector<double> standardDeviation;    // sigma x sqrt(covariance diagonal)
  std::vector<double> relativeDeviation;    // percent of |x|, or 100 x deviation at x = 0
  std::vector<double> halfWidth;            // 95 % confidence half-width (0 without degrees of freedom)
  std::vector<double> relativeHalfWidth;    // percent of |x|; 0 when |x| <= 1e-10
  std::vector<double> lower;                // x - halfWidth
  std::vector<double> upper;                // x + halfWidth
};

class NLSCon : public Transform {
  VCLASS_DECLARE(NLSCon);

 public:
  // F(x): x (n, read only), f (m, constraints first), code (see above).
  using ResidualFunction = void (Regression::*)(const double* x, double* f, int& code);
  // Jacobian of F at x: x (n), jacobian (m x n by columns), code (negative: failure).
  using JacobianFunction = void (Regression::*)(const double* x, double* jacobian, int& code);

  static constexpr int kOptionCount = 50;

  // Holds no problem; not to be run.
  NLSCon();
  // The arrays stay the owner's. scalingOption: 0 the given scale is a lower bound of
  // the automatic one, 1 it is used unchanged. problemClass: 1 linear to 4 extremely
  // nonlinear (0 or less: 3). criterion: termination criterion 0 to 3.
  NLSCon(Regression* owner, ResidualFunction residual, JacobianFunction jacobian, int n, int m, int mfit,
         double* x, double* measurements, double* parameterScale, double tolerance, int iterationLimit,
         int problemClass, int scalingOption, int criterion);
  ~NLSCon() override;
  NLSCon(const NLSCon&) = delete;
  NLSCon& operator=(const NLSCon&) = delete;

  // Runs the solver to the end and returns the final status; the solution is in x.
  int Solve();

  int GetStatus() const { return status; }
  // The tolerance as the input check left it.
  double GetTolerance() const { return tolerance; }
  // Option array element at a 1-based position (1 to 50).
  int& Option(int position);
  // Statistics of the last run (valid only when options 21 or 22 asked for them).
  const NLSConStatistics& GetStatistics() const { return statistics; }

  // Machine constants by index: 1 smallest normal, 2 largest, 3 epsilon as used here,
  // 4 double epsilon, 5 log10(2), 6 the small number; any other index 0.
  static double MachineConstant(int index);

 private:
  struct Work;

  void Driver(Work& w);
  void CheckInput();
  void Iterate(Work& w);
  void Finish(Work& w);
  void Statistics(Work& w);

  // Owner calls; a null owner or function counts as failure (code -1).
  void CallResidual(const double* xv, double* f, int& code);
  void CallJacobian(const double* xv, double* jac, int& code);
  // Jacobian into w.jac by the configured source; returns the status to stop with or 0.
  int EvaluateJacobian(Work& w, bool inStatistics);
  int DifferenceJacobian(Work& w);
  int FeedbackJacobian(Work& w);
  // The residuals at x without their measurements' shift, into w.fBase.
  void BaseResiduals(Work& w);
  // The residuals with x[j] moved by h, into w.fNew (x[j] put back); the residual's code.
  int ProbeResidual(Work& w, int j, double h);
  void BroydenUpdate(Work& w);
  // Scaled matrix of the current Jacobian into w.a, with row weights into w.g.
  void ScaleSystem(Work& w);
  void ShiftMeasurements(double* f) const;

  // Linear algebra on the scaled matrix w.a (m x n, by columns).
  int Decompose(Work& w, int& rank, double& cond, bool repetition);
  int DecomposeConstrained(Work& w, int& rank, double& cond, bool repetition);
  void SolveLinear(Work& w, double* b, double* solution, int rank, bool repetition);
  void SolveConstrained(Work& w, double* b, double* solution, int rank, bool repetition);
  double NullSpacePart(Work& w, const double* y, int rank);

  double ScaledNorm(const double* v, const double* scale) const;

  ResidualFunction residualFunction = nullptr;
  JacobianFunction jacobianFunction = nullptr;
  Regression* owner = nullptr;
  int parameterCount = 0;
  int equationCount = 0;
  int measurementCount = 0;
  double* x = nullptr;
  double tolerance = 0.0;
  int status = -1;
  int intWorkLength = 0;
  int realWorkLength = 0;
  double* measurements = nullptr;
  double* parameterScale = nullptr;
  std::vector<double> measurementScale;
  std::vector<int> options;
  int iterationLimit = 0;
  NLSConStatistics statistics;
};

VCLASS_EXTERN(NLSCon);
