// Re-measurement of the targets through the solved lens, on grid photographs rendered
// through a strongly distorted lens (by default the issue's: 6000 x 4000 px, a 24 mm lens
// on a 23.5 x 15.667 mm format, K1 -2e-4 per mm^2, so the corners are some 140 px from
// where a lens without distortion puts them; blur 0.7 px, noise 2 grey levels).
//
// Stage 1, stage 2, then the re-measurement rounds, as calib3-bench calibrate runs them.
// Printed: the marks' RMS and mean radial error (away from the principal point) against
// the truth, overall and per ring of image radius, from stage 1 and after the rounds; the
// solved camera's errors and their ratio to its standard deviations after the first
// solve and after the last; the difference between the solved and the true lens
// correction over the frame; the rounds and the times.
//
//   build/bench/bench/remeasure_bench [--photos N] [--width PX] [--k1 M^-2] [--tangential]
//                                     [--distance SCALES]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Calib/solve/Calibrate.h"
#include "Calib/solve/Remeasure.h"
#include "Tarquil/model/Project.h"
#include "tests/support/DistortedGridProject.h"

namespace {

using namespace calib3;
using namespace calib3::test;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void PrintMarks(const char* title, const DistortedGridProject& scene, Project& project) {
  const double halfDiagonal = std::hypot(scene.camera.widthPx, scene.camera.heightPx) / 2;
  const auto all = scene.Errors(project);
  std::printf("%-22s %5d marks  rms %.4f px  mean radial %+.4f px\n", title, all.marks, all.rms, all.meanRadial);
  for (int ring = 0; ring < 4; ++ring) {
    const auto e = scene.Errors(project, ring * halfDiagonal / 4, ring == 3 ? 1e300 : (ring + 1) * halfDiagonal / 4);
    std::printf("  ring %d (%3d-%3d %%)   %5d marks  rms %.4f px  mean radial %+.4f px\n", ring + 1, ring * 25,
                ring * 25 + 25, e.marks, e.rms, e.meanRadial);
  }
}

SolverCamera TrueCamera(const RenderCamera& c) {
  SolverCamera s;
  s.focal = c.focalMm / 1000;
  s.ppX = c.principalXMm;
  s.ppY = c.principalYMm;
  s.k1 = c.k1;
  s.k2 = c.k2;
  s.p1 = c.p1;
  s.p2 = c.p2;
  return s;
}

void PrintCamera(const char* title, const RenderCamera& truth, const SolverResult& r, double markedRadius) {
  const SolverCamera t = TrueCamera(truth);
  const SolverCamera& c = r.camera;
  const SolverCamera& s = r.cameraSd;
  std::printf("%s (sigma0 %.3g, rms %.4f px)\n", title, r.sigma0, r.rmsPx);
  const struct {
    const char* name;
    double value, truth, sd;
  } rows[] = {{"focal mm", c.focal * 1000, t.focal * 1000, s.focal * 1000},
              {"pp x mm", c.ppX, t.ppX, s.ppX},
              {"pp y mm", c.ppY, t.ppY, s.ppY},
              {"K1 m^-2", c.k1, t.k1, s.k1},
              {"K2 m^-4", c.k2, t.k2, s.k2},
              {"P1 m^-1", c.p1, t.p1, s.p1},
              {"P2 m^-1", c.p2, t.p2, s.p2}};
  for (const auto& row : rows)
    std::printf("  %-9s %+.6e  error %+.3e  sd %.3e  error/sd %+8.2f\n", row.name, row.value, row.value - row.truth,
                row.sd, row.sd > 0 ? (row.value - row.truth) / row.sd : 0.0);

  // The solved and the true lens correction over the frame (each about its own principal
  // point): the difference in pixels of where the correction takes a pixel.
  SolverPhoto photo;
  photo.SetPixelSize(truth.formatWidthMm / truth.widthPx, truth.formatHeightMm / truth.heightPx);
  const LensCorrectionMapping solvedLens(c, photo), trueLens(t, photo);
  const double ppx = t.ppX / photo.imageToFilm[0], ppy = t.ppY / photo.imageToFilm[4];
  for (const double radius : {markedRadius, 1e300}) {
    double sum2 = 0, worst = 0;
    int n = 0;
    for (int j = 0; j <= 40; ++j)
      for (int i = 0; i <= 60; ++i) {
        const PixelPoint p{truth.widthPx * i / 60.0, truth.heightPx * j / 40.0};
        if (std::hypot(p.x - ppx, p.y - ppy) > radius) continue;
        const PixelPoint a = solvedLens.Forward(p), b = trueLens.Forward(p);
        const double d = std::hypot(a.x - b.x, a.y - b.y);
        sum2 += d * d;
        worst = std::max(worst, d);
        ++n;
      }
    std::printf("  lens correction against the truth %s: rms %.4f px, max %.4f px\n",
                radius < 1e300 ? "within the marked radius" : "over the whole frame", std::sqrt(sum2 / n), worst);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 8;
  RenderCamera camera;
  camera.widthPx = 6000;
  camera.heightPx = 4000;
  camera.focalMm = 24;
  camera.formatWidthMm = 23.5;
  camera.formatHeightMm = 15.667;
  camera.principalXMm = 11.80;
  camera.principalYMm = 7.80;
  camera.k1 = -200;  // -2e-4 per mm^2
  double distance = 1.9;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--photos") photos = static_cast<int>(next());
    else if (a == "--width") {
      const double w = next();
      camera.heightPx = static_cast<int>(std::lround(w * camera.heightPx / camera.widthPx));
      camera.widthPx = static_cast<int>(w);
    } else if (a == "--k1") camera.k1 = next();
    else if (a == "--tangential") camera.p1 = 4e-3, camera.p2 = -3e-3;
    else if (a == "--distance") distance = next();
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  RenderOptions options;
  options.supersample = 4;
  options.blurSigma = 0.7;
  options.noiseSigma = 2;

  const auto t0 = Clock::now();
  DistortedGridProject scene(photos, camera, options, distance);
  const auto t1 = Clock::now();
  {
    // How far the lens moves the frame's corner.
    SolverPhoto photo;
    photo.SetPixelSize(camera.formatWidthMm / camera.widthPx, camera.formatHeightMm / camera.heightPx);
    const LensCorrectionMapping lens(TrueCamera(camera), photo);
    const PixelPoint corner = lens.Forward({0, 0});
    std::printf("%d photographs %d x %d, K1 %g m^-2 P1 %g P2 %g: the corner moves %.1f px; rendered and stage 1 in %.1f s "
                "(stage 1 %.1f s)\n",
                photos, camera.widthPx, camera.heightPx, camera.k1, camera.p1, camera.p2, std::hypot(corner.x, corner.y),
                Seconds(t0, t1), scene.stage1Seconds);
  }
  PrintMarks("stage 1", scene, *scene.project);

  auto calibrate = std::make_unique<Calibrate>(scene.project.get());
  const auto t2 = Clock::now();
  if (!calibrate->Run()) {
    std::printf("stage 2 failed: %s\n", calibrate->GetSolution().failure.c_str());
    return 1;
  }
  const auto t3 = Clock::now();
  const SolverResult first = calibrate->GetSolution();
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
  const RemeasureOutcome outcome = RemeasureAndSolve(*scene.project, calibrate, solved);
  const auto t4 = Clock::now();
  std::printf("stage 2 %.2f s; %d re-measurement round(s) %.2f s\n", Seconds(t2, t3), outcome.rounds, Seconds(t3, t4));
  PrintMarks("after re-measurement", scene, *solved);
  // The farthest target from the principal point that some photograph shows.
  double markedRadius = 0;
  const double ppx = camera.principalXMm / camera.formatWidthMm * camera.widthPx;
  const double ppy = camera.principalYMm / camera.formatHeightMm * camera.heightPx;
  for (const RenderedPhoto& p : scene.truth)
    for (const TargetTruth& t : p.targets)
      if (t.inFrame) markedRadius = std::max(markedRadius, std::hypot(t.x - ppx, t.y - ppy));
  PrintCamera("camera after stage 2", camera, first, markedRadius);
  PrintCamera("camera after the rounds", camera, calibrate->GetSolution(), markedRadius);
  return 0;
}
