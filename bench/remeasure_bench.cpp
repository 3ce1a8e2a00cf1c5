// Re-measurement of the targets through the solved lens, on grid photographs rendered
// through a strongly distorted lens (by default "strong" of tests/support/RenderedScenes.h:
// 6000 x 4000 px, a 24 mm lens on a 23.5 x 15.667 mm format, K1 -2e-4 per mm^2 and K2, the
// corners some 120 px from where a lens without distortion puts them), blur 0.7 px, noise
// of 2 grey levels, written as colour JPEG of quality 95 and read as the program reads them.
//
// Stage 1, stage 2, then the re-measurement rounds, as calib3-bench calibrate runs them, and
// OpenCV's cornerSubPix (bench/stage1_cornersubpix.py, /usr/bin/python3 with python3-opencv)
// on the same photographs from the grid predicted from the control marks, as stage1_bench
// runs it. Printed side by side: the targets found and their RMS and mean radial error
// (away from the principal point) against the truth, overall and per ring of image radius,
// from stage 1, after each round and from cornerSubPix (within 1 px of the truth); the
// solved camera's errors and their ratio to its standard deviations after the first solve
// and after the last; the difference between the solved and the true lens correction over
// the frame; the rounds and the times.
//
//   build/bench/bench/remeasure_bench [--lens NAME] [--photos N] [--width PX] [--k1 M^-2]
//                                     [--tangential] [--distance SCALES] [--pgm] [--no-opencv]
//                                     [--true-lens]
//
// --lens: moderate, strong, tangential or radial (K1 alone, about 140 px); --pgm: grey PGM
// photographs instead of JPEG; --no-opencv: without cornerSubPix; --true-lens: also the
// stage-1 marks measured once through the true lens (what the measurement itself leaves).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/solve/Calibrate.h"
#include "Calib/solve/Remeasure.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "bench/CornerSubPix.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/RenderedScenes.h"

namespace {

using namespace calib3;
using namespace calib3::test;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One row of the marks' table: found of the targets in the frame, RMS and mean radial
// error overall and per ring (quarters of the half-diagonal from the principal point, the
// last open).
void PrintMarks(const char* title, const DistortedGridProject& scene,
                const std::vector<std::vector<DistortedGridProject::Found>>& found) {
  const double halfDiagonal = std::hypot(scene.camera.widthPx, scene.camera.heightPx) / 2;
  const auto all = scene.Errors(found);
  std::printf("%-14s %5d of %5d  %.4f %+.4f |", title, all.marks, scene.TargetsInFrame(), all.rms, all.meanRadial);
  for (int ring = 0; ring < 4; ++ring) {
    const auto e = scene.Errors(found, ring * halfDiagonal / 4, ring == 3 ? 1e300 : (ring + 1) * halfDiagonal / 4);
    std::printf(" %5d %.4f %+.4f |", e.marks, e.rms, e.meanRadial);
  }
  std::printf("\n");
}

void PrintMarks(const char* title, const DistortedGridProject& scene, Project& project) {
  PrintMarks(title, scene, scene.Marks(project));
}

void PrintMarksHeading() {
  std::printf("%-29s  %-14s |", "marks against the truth (px)", "all");
  for (int ring = 0; ring < 4; ++ring)
    std::printf(" %-20s |", ("ring " + std::to_string(25 * ring) + "-" + std::to_string(25 * ring + 25) + " %").c_str());
  std::printf("\n");
  std::printf("%-14s %14s  %6s %7s |", "", "found", "rms", "radial");
  for (int ring = 0; ring < 4; ++ring) std::printf(" %5s %6s %7s |", "n", "rms", "radial");
  std::printf("\n");
}

// The image of a photograph as the chain reads it (channel 0 of its rows).
GreyImage ChainImage(Photograph& photo) {
  Image* image = photo.GetImage();
  int w = 0, h = 0;
  if (image) image->GetSize(w, h);
  GreyImage grey(w, h);
  for (int y = 0; y < h; ++y)
    if (!image->GetRow(y, 0, grey.RowPointer(y))) break;
  if (image) image->Unload();
  return grey;
}

// cornerSubPix on the scene's photographs from the grid predicted from the control marks,
// its corners within 1 px of the truth; false when it did not run.
bool CornerSubPixMarks(const DistortedGridProject& scene, std::vector<std::vector<DistortedGridProject::Found>>& found) {
  const auto [cx, cy] = PrincipalPointPx(scene.camera);
  const double outer = FarthestCornerPx(scene.camera);
  CornerSubPixListing listing;
  ChangableCollection* photos = scene.project->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count() && i < static_cast<int>(scene.truth.size()); ++i) {
    ScoredPoint control[4];
    for (int n = 0; n < 4; ++n) control[n] = {scene.controls[i][n][0], scene.controls[i][n][1], 0.25, 0.25};
    GridTable<ScoredPoint> seeds;
    PredictGrid(control, seeds);
    listing.AddPhoto(ChainImage(*static_cast<Photograph*>(photos->idAt(i))), "cornerSubPix", cx, cy, outer,
                     scene.truth[i].targets, seeds);
  }
  std::vector<std::vector<CornerSubPixListing::Corner>> corners;
  if (!listing.Corners(corners)) return false;
  found.assign(corners.size(), {});
  for (size_t i = 0; i < corners.size(); ++i)
    for (const auto& k : corners[i]) {
      const TargetTruth* t = scene.truth[i].Target(k.row, k.col);
      if (std::hypot(k.x - t->x, k.y - t->y) <= 1) found[i].push_back({k.row, k.col, k.x, k.y});
    }
  return true;
}

void PrintCamera(const char* title, const RenderCamera& truth, const SolverResult& r, double markedRadius) {
  const SolverCamera t = SolverCameraOf(truth);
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
  // The lens first, the other options change it.
  const char* lensName = "strong";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--lens") == 0) lensName = argv[i + 1];
  const NamedLens* lens = FindBenchLens(lensName);
  if (!lens) {
    std::fprintf(stderr, "unknown lens %s\n", lensName);
    return 2;
  }
  RenderCamera camera = lens->camera;
  double distance = 1.9;
  bool pgm = false, opencv = true, trueLens = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--lens") ++i;
    else if (a == "--photos") photos = static_cast<int>(next());
    else if (a == "--width") {
      const double w = next();
      camera.heightPx = static_cast<int>(std::lround(w * camera.heightPx / camera.widthPx));
      camera.widthPx = static_cast<int>(w);
    } else if (a == "--k1") camera.k1 = next();
    else if (a == "--tangential") camera.p1 = 4e-3, camera.p2 = -3e-3;
    else if (a == "--distance") distance = next();
    else if (a == "--pgm") pgm = true;
    else if (a == "--no-opencv") opencv = false;
    else if (a == "--true-lens") trueLens = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  RenderOptions options = PhotographOptions();
  options.colour = !pgm;

  const auto t0 = Clock::now();
  DistortedGridProject scene(photos, camera, options, distance, !pgm);
  const auto t1 = Clock::now();
  {
    // How far the lens moves the frame's corner.
    SolverPhoto photo;
    photo.SetPixelSize(camera.formatWidthMm / camera.widthPx, camera.formatHeightMm / camera.heightPx);
    const LensCorrectionMapping correction(SolverCameraOf(camera), photo);
    const PixelPoint corner = correction.Forward({0, 0});
    std::printf("%d photographs %d x %d (%s), K1 %g m^-2 K2 %g P1 %g P2 %g: the corner moves %.1f px; rendered and "
                "stage 1 in %.1f s (stage 1 %.1f s)\n",
                photos, camera.widthPx, camera.heightPx, pgm ? "grey PGM" : "colour JPEG 95", camera.k1, camera.k2,
                camera.p1, camera.p2, std::hypot(corner.x, corner.y), Seconds(t0, t1), scene.stage1Seconds);
  }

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

  PrintMarksHeading();
  PrintMarks("stage 1", scene, *scene.project);
  {
    // The marks of the rounds before the last: those rounds again, each measuring through
    // the camera of the solve before it (the last round's marks are `solved`'s).
    auto earlier = std::make_unique<Calibrate>(scene.project.get());
    std::unique_ptr<Project> work;  // what `earlier` solves, after the first round
    for (int round = 1; round < outcome.rounds && earlier->Run(); ++round) {
      std::unique_ptr<Project> next(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
      next->SetChangeAgent(nullptr);
      RemeasureMarks(*scene.project, *next, earlier->GetSolution().camera);
      PrintMarks(("round " + std::to_string(round)).c_str(), scene, *next);
      auto solve = std::make_unique<Calibrate>(next.get());
      solve->SetRemeasuredModel(*earlier);
      earlier = std::move(solve);
      work = std::move(next);
    }
  }
  if (outcome.rounds > 0) PrintMarks(("round " + std::to_string(outcome.rounds)).c_str(), scene, *solved);
  if (trueLens) {
    // Measured once through the true lens: what the measurement leaves when the lens is right.
    std::unique_ptr<Project> next(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
    next->SetChangeAgent(nullptr);
    RemeasureMarks(*scene.project, *next, SolverCameraOf(camera));
    PrintMarks("true lens", scene, *next);
  }
  std::vector<std::vector<DistortedGridProject::Found>> corners;
  if (opencv) {
    if (CornerSubPixMarks(scene, corners)) PrintMarks("cornerSubPix", scene, corners);
    else std::printf("cornerSubPix comparison did not run\n");
  }

  // The farthest target from the principal point that some photograph shows.
  double markedRadius = 0;
  const auto [ppx, ppy] = PrincipalPointPx(camera);
  for (const RenderedPhoto& p : scene.truth)
    for (const TargetTruth& t : p.targets)
      if (t.inFrame) markedRadius = std::max(markedRadius, std::hypot(t.x - ppx, t.y - ppy));
  PrintCamera("camera after stage 2", camera, first, markedRadius);
  PrintCamera("camera after the rounds", camera, calibrate->GetSolution(), markedRadius);
  return 0;
}
