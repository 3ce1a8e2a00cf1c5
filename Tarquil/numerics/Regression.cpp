/*
 * Converts between a direction and its elevation and azimuth, and supplies default fit hooks that
 * return 0 and touch no argument.
 */
#include "Tarquil/numerics/Regression.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/numerics/Point3DDouble.h"

VCLASS_DEFINE(Regression, Transform)

Regression::Regression() = default;

Regression::~Regression() = default;

int Regression::EvaluateFunction(int, int, int, const double*, double*, int&) { return 0; }

int Regression::EvaluateJacobian(int, int, int, const double*, double*, int&) { return 0; }

void Regression::DirectionFromAngles(int flag, double& alpha, double& beta, Point3DDouble& direction) {
  if (flag == 0) {
    direction.x() = std::cos(alpha) * std::cos(beta);
    direction.y() = std::cos(alpha) * std::sin(beta);
    direction.z() = std::sin(alpha);
    return;
  }
  // Rounding can put a unit component just outside [-1, 1].
  alpha = std::asin(std::clamp(direction.z(), -1.0, 1.0));
  double c = std::cos(alpha);
  // Along the z axis x and y vanish and any azimuth fits; 0 is chosen, which also avoids dividing
  // by almost zero.
  if (std::fabs(c) < 1e-10) {
    beta = 0.0;
    return;
  }
  beta = std::acos(std::clamp(direction.x() / c, -1.0, 1.0));
  // acos yields only 0 to pi, so the sign of y picks the half: (0, -1, 0) gives pi / 2, then -pi /
  // 2.
  if (c * std::sin(beta) > 0.0 && direction.y() < 0.0) {
    beta = -beta;
  }
}
