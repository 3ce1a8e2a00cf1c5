// Stage-2 solver: accuracy against the Cramer-Rao bound and solve time.
//
// 12 photographs of a 9 x 13 grid, 20 noise seeds. The bound is the covariance from the
// Jacobian at the truth with the marks' true deviation. Set CALIB3_EXPORT=FILE to write the
// observations of seed 0 for bench/opencv_calibrate.py.

#include "Calib/solve/CameraSolver.h"
#include "tests/support/SyntheticCalibration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using namespace calib3;
using namespace calib3::testing;

// Deviation of the simulated marks. The bound uses the same figure, without which spread and bound
// could not be compared.
constexpr double kNoise = 0.2;

SceneLayout BenchLayout() {
  SceneLayout layout;
  layout.rows = 9;
  layout.cols = 13;
  layout.spacing = 0.075;
  layout.distance = 0.75;
  return layout;
}

// Writes the scene as one JSON object by hand. The focal length is multiplied by 1000 to stand in
// millimetres like the pixel size; observations are photo index, point index, u and v.
void Export(const Scene& scene, const char* path) {
  std::ofstream out(path);
  out.precision(12);
  out << "{\"width\": " << kSceneWidth << ", \"height\": " << kSceneHeight
      << ", \"pixel_mm\": " << kScenePixel << ", \"focal_mm\": " << scene.problem.camera.focal * 1000
      << ", \"points\": [";
  for (size_t i = 0; i < scene.problem.points.size(); ++i) {
    const auto& p = scene.problem.points[i].xyz;
    // The comma goes before each element but the first, as JSON allows none at the end.
    out << (i ? "," : "") << "[" << p[0] << "," << p[1] << "," << p[2] << "]";
  }
  out << "], \"observations\": [";
  for (size_t i = 0; i < scene.problem.observations.size(); ++i) {
    const auto& o = scene.problem.observations[i];
    out << (i ? "," : "") << "[" << o.photo << "," << o.point << "," << o.u << "," << o.v << "]";
  }
  out << "]}\n";
}

// Solves one noise-free scene for the bound, then the noisy scenes, and prints per camera
// parameter the spread of the solutions beside the bound. A ratio near 1 means that the solver
// gets about as much from the marks as they hold.
void Accuracy() {
  const SceneLayout layout = BenchLayout();
  Scene exact = MakeScene(0.0, 0, layout);
  // The marks are exact, but the solver is told the deviation of the noisy ones.
  for (auto& o : exact.problem.observations) o.sd = kNoise;
  // Camera and stations start at the truth, so that the covariance is taken there.
  exact.problem.camera = exact.truth;
  for (size_t i = 0; i < exact.stations.size(); ++i) exact.problem.photos[i].station = exact.stations[i];
  SolverOptions boundOptions;
  // Exact marks leave next to no residuals, so the bound has to rest on the deviations set above.
  boundOptions.scaleCovariance = false;
  SolverResult bound = SolveCamera(exact.problem, boundOptions);
  if (!bound.ok) {
    std::printf("bound failed: %s\n", bound.failure.c_str());
    return;
  }
  const int seeds = 20;
  double sum[7] = {}, sum2[7] = {};
  auto values = [](const SolverCamera& c, double* v) {
    // The order must match the names printed below.
    const double a[7] = {c.focal, c.ppX, c.ppY, c.k1, c.k2, c.p1, c.p2};
    for (int k = 0; k < 7; ++k) v[k] = a[k];
  };
  int solved = 0;
  for (int s = 0; s < seeds; ++s) {
    Scene scene = MakeScene(kNoise, 1000 + s, layout);
    SolverResult r = SolveCamera(scene.problem);
    // A failed seed enters neither the sums nor the divisor.
    if (!r.ok) continue;
    ++solved;
    double v[7];
    values(r.camera, v);
    for (int k = 0; k < 7; ++k) {
      sum[k] += v[k];
      sum2[k] += v[k] * v[k];
    }
  }
  double crb[7];
  values(bound.cameraSd, crb);
  const char* names[7] = {"focal", "ppX", "ppY", "K1", "K2", "P1", "P2"};
  std::printf("%zu observations, %d of %d seeds solved\n", exact.problem.observations.size(), solved, seeds);
  std::printf("%-6s %14s %14s %8s\n", "param", "spread", "CRB", "ratio");
  for (int k = 0; k < 7; ++k) {
    const double mean = sum[k] / solved;
    // Sample variance from the running sums; rounding can push a tiny difference below 0, which
    // the square root would turn into NaN.
    const double spread = std::sqrt(std::max(0.0, (sum2[k] - solved * mean * mean) / (solved - 1)));
    std::printf("%-6s %14.6g %14.6g %8.3f\n", names[k], spread, crb[k], spread / crb[k]);
  }
  if (const char* path = std::getenv("CALIB3_EXPORT")) Export(MakeScene(kNoise, 1000, layout), path);
}

void BM_SolveCamera(benchmark::State& state) {
  Scene scene = MakeScene(kNoise, 1000, BenchLayout());
  SolverOptions options;
  options.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SolverResult r = SolveCamera(scene.problem, options);
    benchmark::DoNotOptimize(r.ok);
  }
  // A further solve outside the timed loop, with default options.
  state.counters["iterations"] = SolveCamera(scene.problem).iterations;
  state.counters["observations"] = static_cast<double>(scene.problem.observations.size());
}
// Wall-clock time is reported because the runs differ in their number of threads.
BENCHMARK(BM_SolveCamera)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Setting the variable to any value, even an empty one, skips the accuracy table and goes
  // straight to the timings.
  if (!std::getenv("CALIB3_SKIP_ACCURACY")) Accuracy();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
