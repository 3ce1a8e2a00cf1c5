// Constrained least-squares solver on a cylinder-sized problem: 5 parameters (axis point
// x and y, axis elevation and azimuth, radius) fitted to points on a cylinder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Tarquil/numerics/NLSCon.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Regression.h"

namespace {

// Builds noise-free points on a known cylinder and times how long NLSCon takes to recover its five
// parameters from a nearby start. The constructor fixes the points once, Solve hands Residual to
// the solver, and the benchmark repeats Solve on the same object. Since Solve changes no member,
// each pass repeats the same fit.
class CylinderProblem : public Regression {
 public:
  explicit CylinderProblem(int count) : points(count) {
    double alpha = 1.2, beta = 0.3;
    Point3DDouble d;
    DirectionFromAngles(0, alpha, beta, d);
    Point3DDouble e1 = d.cross(Point3DDouble(0, 0, 1));
    e1.normalize();
    Point3DDouble e2 = d.cross(e1);
    for (int i = 0; i < count; ++i) {
      // Each point turns 0.37 rad and climbs 0.05 along the axis, so the points wind round as a
      // helix.
      double t = 0.37 * i, h = 0.05 * i;
      Point3DDouble p(0.5, -0.25, 0);
      for (int k = 1; k <= 3; ++k)
        p.element(k) += 2.0 * (std::cos(t) * e1.element(k) + std::sin(t) * e2.element(k)) + h * d.element(k);
      points[i] = p;
    }
  }

  void Residual(const double* x, double* f, int&) {
    double alpha = x[2], beta = x[3];
    Point3DDouble d;
    DirectionFromAngles(0, alpha, beta, d);
    Point3DDouble c(x[0], x[1], 0);
    // With d of unit length the cross product's norm is the point's distance from the axis, so the
    // true parameters 0.5, -0.25, 1.2, 0.3, 2.0 give zero.
    for (std::size_t i = 0; i < points.size(); ++i) f[i] = (points[i] - c).cross(d).norm() - x[4];
  }

  int Solve() {
    double x[5] = {0.4, -0.2, 1.15, 0.35, 1.9};
    double xs[5] = {1, 1, 1, 1, 1};
    std::vector<double> y(points.size(), 0.0);
    const int m = static_cast<int>(points.size());
    NLSCon solver(this, static_cast<NLSCon::ResidualFunction>(&CylinderProblem::Residual), nullptr, 5, m, m, x,
                  y.data(), xs, 5e-6, 50, 4, 1, 1);
    return solver.Solve();
  }

  std::vector<Point3DDouble> points;
};

void BM_NLSConCylinderFit(benchmark::State& state) {
  CylinderProblem problem(static_cast<int>(state.range(0)));
  int status = 0;
  for (auto _ : state) {
    status = problem.Solve();
    benchmark::DoNotOptimize(status);
  }
  // Only the last pass's status is tested, which suffices because the passes are identical.
  if (status >= 3) state.SkipWithError("the fit failed");
  state.counters["status"] = status;
}
BENCHMARK(BM_NLSConCylinderFit)->Arg(50)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
