#pragma once

// Base of the iterative least-squares fits.
//
// A subclass sets the counts, allocates and fills the parameter, scaling and measurement
// arrays, runs an NLSCon on them with its own residual and Jacobian member functions and
// reads the parameters back. The arrays are owned here and freed by the destructor.

#include <memory>

#include "Tarquil/numerics/Transform.h"

class Point3DDouble;

class Regression : public Transform {
  VCLASS_DECLARE(Regression);

 public:
  Regression();
  ~Regression() override;
  Regression(const Regression&) = delete;
  Regression& operator=(const Regression&) = delete;

  // Hooks for a residual and a Jacobian; they do nothing here and answer 0 (the fits pass
  // their own member functions to the solver instead).
  virtual int EvaluateFunction(int n, int m, int mfit, const double* x, double* f, int& code);
  virtual int EvaluateJacobian(int n, int m, int mfit, const double* x, double* jacobian, int& code);

  // flag 0: direction = (cos alpha cos beta, cos alpha sin beta, sin alpha) from the
  // elevation alpha and the azimuth beta (radians). flag 1: the angles of a unit
  // direction, beta in (-pi, pi] and 0 along the z axis.
  static void DirectionFromAngles(int flag, double& alpha, double& beta, Point3DDouble& direction);

 protected:
  std::unique_ptr<double[]> parameterScale;  // n entries
  int constraintCount = 0;                   // mcon
  std::unique_ptr<double[]> measurements;    // mfit entries
  std::unique_ptr<double[]> parameters;      // n entries: start values in, solution out
  int workCount = 0;
  int parameterCount = 0;    // n
  int measurementCount = 0;  // mfit
  int equationCount = 0;     // m = mfit + mcon
};

VCLASS_EXTERN(Regression);
