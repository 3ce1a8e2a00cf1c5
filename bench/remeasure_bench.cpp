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
//                                     [--true-lens] [--blur PX] [--noise SD]
//                                     [--channel-noise R G B] [--vignetting F] [--quality Q]
//                                     [--no-subsampling] [--plane red|green|blue|luma|y]
//                                     [--colour-case] [--split] [--supersample N]
//
// --lens: moderate, strong, tangential or radial (K1 alone, about 140 px); --pgm: grey PGM
// photographs instead of JPEG; --no-opencv: without cornerSubPix; --true-lens: also the
// stage-1 marks measured once through the true lens (what the measurement itself leaves).
// --colour-case: the colour photographs of ColourCase() below instead of the lens's;
// --channel-noise: noise per channel on its own; --vignetting: the light lost at the
// corners; --quality, --no-subsampling: the JPEG's quality and full-resolution chroma;
// --plane: the photograph written as one plane of its decoded JPEG (a channel, the luma as
// the program reads colours, or the JPEG's own Y). --split: the colour case and variants
// of it, each changing one cause, one line each beside cornerSubPix on the same photographs.
// --supersample: the renderer's samples per pixel along each axis (4 by default).

#include <algorithm>
#include <array>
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

// The image of a photograph as the chain reads it (its grey rows).
GreyImage ChainImage(Photograph& photo) {
  Image* image = photo.GetImage();
  int w = 0, h = 0;
  if (image) image->GetSize(w, h);
  GreyImage grey(w, h);
  for (int y = 0; y < h; ++y)
    if (!image->GetGreyRow(y, grey.RowPointer(y))) break;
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

// What one run renders and how it writes the photographs.
struct Case {
  std::string name;
  RenderCamera camera;
  RenderOptions options;
  double distance = 1.9;
  bool pgm = false;
  PhotoFileOptions file;
};

// The colour case: 4000 x 3000 px, a 12 mm lens on a 17.3 x 13 mm format with K1
// -1.2e-3 per mm^2, blur 1.0 px, colour noise of 3 grey levels (green 2.5, blue 4), the
// corners a fifth darker, JPEG of quality 90 with the chroma subsampled.
Case ColourCase() {
  Case c;
  c.name = "colour";
  c.camera = {.focalMm = 12, .formatWidthMm = 17.3, .formatHeightMm = 13, .principalXMm = 8.7, .principalYMm = 6.45,
              .k1 = -1200, .widthPx = 4000, .heightPx = 3000};
  c.options = PhotographOptions();
  c.options.blurSigma = 1.0;
  c.options.noiseSigma = 0;
  c.options.channelNoise = {3, 2.5, 4};
  c.options.vignetting = 0.2;
  c.distance = 1.5;
  c.file.quality = 90;
  return c;
}

struct Summary {
  DistortedGridProject::MarkErrors stage1, last, corners;
  std::array<DistortedGridProject::MarkErrors, 4> lastRings{}, cornerRings{};
  bool cornersRan = false;
  int rounds = 0;
};

std::array<DistortedGridProject::MarkErrors, 4> Rings(const DistortedGridProject& scene,
                                                       const std::vector<std::vector<DistortedGridProject::Found>>& f) {
  const double halfDiagonal = std::hypot(scene.camera.widthPx, scene.camera.heightPx) / 2;
  std::array<DistortedGridProject::MarkErrors, 4> rings;
  for (int ring = 0; ring < 4; ++ring)
    rings[ring] = scene.Errors(f, ring * halfDiagonal / 4, ring == 3 ? 1e300 : (ring + 1) * halfDiagonal / 4);
  return rings;
}

// Stage 1, stage 2 and the rounds on one case, with cornerSubPix on the same photographs;
// `full` prints every table, else nothing.
int RunCase(const Case& c, int photos, bool opencv, bool trueLens, bool full, Summary& summary) {
  const RenderCamera& camera = c.camera;
  const auto t0 = Clock::now();
  DistortedGridProject scene(photos, camera, c.options, c.distance, !c.pgm, c.file);
  const auto t1 = Clock::now();
  if (full) {
    // How far the lens moves the frame's corner.
    SolverPhoto photo;
    photo.SetPixelSize(camera.formatWidthMm / camera.widthPx, camera.formatHeightMm / camera.heightPx);
    const LensCorrectionMapping correction(SolverCameraOf(camera), photo);
    const PixelPoint corner = correction.Forward({0, 0});
    std::printf("%d photographs %d x %d (%s, quality %d%s), K1 %g m^-2 K2 %g P1 %g P2 %g: the corner moves %.1f px; "
                "rendered and stage 1 in %.1f s (stage 1 %.1f s)\n",
                photos, camera.widthPx, camera.heightPx, c.pgm ? "grey PGM" : "colour JPEG", c.file.quality,
                c.file.subsampled ? "" : ", chroma not subsampled", camera.k1, camera.k2, camera.p1, camera.p2,
                std::hypot(corner.x, corner.y), Seconds(t0, t1), scene.stage1Seconds);
  }

  auto calibrate = std::make_unique<Calibrate>(scene.project.get());
  const auto t2 = Clock::now();
  if (!calibrate->Run()) {
    std::printf("%s: stage 2 failed: %s\n", c.name.c_str(), calibrate->GetSolution().failure.c_str());
    return 1;
  }
  const auto t3 = Clock::now();
  const SolverResult first = calibrate->GetSolution();
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
  const RemeasureOutcome outcome = RemeasureAndSolve(*scene.project, calibrate, solved);
  const auto t4 = Clock::now();
  summary.rounds = outcome.rounds;
  summary.stage1 = scene.Errors(*scene.project);
  const auto lastMarks = scene.Marks(outcome.rounds > 0 ? *solved : *scene.project);
  summary.last = scene.Errors(lastMarks);
  summary.lastRings = Rings(scene, lastMarks);
  std::vector<std::vector<DistortedGridProject::Found>> corners;
  if (opencv && CornerSubPixMarks(scene, corners)) {
    summary.cornersRan = true;
    summary.corners = scene.Errors(corners);
    summary.cornerRings = Rings(scene, corners);
  }
  if (!full) return 0;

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
  if (opencv) {
    if (summary.cornersRan) PrintMarks("cornerSubPix", scene, corners);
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

void PrintSummaryHeading() {
  std::printf("%-30s %7s %7s %7s %6s | %-31s | %-31s\n", "case (RMS px against the truth)", "stage1", "rounds",
              "cSP", "ratio", "rounds per ring 0-25-50-75-100 %", "cornerSubPix per ring");
}

void PrintSummary(const std::string& name, const Summary& s) {
  std::printf("%-30s %7.4f %7.4f %7.4f %6.3f |", name.c_str(), s.stage1.rms, s.last.rms, s.corners.rms,
              s.cornersRan && s.corners.rms > 0 ? s.last.rms / s.corners.rms : 0.0);
  for (const auto& e : s.lastRings) std::printf(" %7.4f", e.rms);
  std::printf(" |");
  for (const auto& e : s.cornerRings) std::printf(" %7.4f", e.rms);
  std::printf("\n");
  std::fflush(stdout);
}

// The colour case and variants of it, each changing one cause, a row each.
std::vector<Case> SplitCases(const Case& base) {
  std::vector<Case> cases;
  auto add = [&](const std::string& name, auto change) {
    Case c = base;
    c.name = name;
    change(c);
    cases.push_back(c);
  };
  add("as read (luma of the colours)", [](Case&) {});
  add("red plane", [](Case& c) { c.file.plane = PhotoFileOptions::kRed; });
  add("green plane", [](Case& c) { c.file.plane = PhotoFileOptions::kGreen; });
  add("blue plane", [](Case& c) { c.file.plane = PhotoFileOptions::kBlue; });
  add("JPEG's own Y plane", [](Case& c) { c.file.plane = PhotoFileOptions::kJpegLuminance; });
  add("chroma not subsampled", [](Case& c) { c.file.subsampled = false; });
  add("no vignetting", [](Case& c) { c.options.vignetting = 0; });
  add("grey noise 2 (luma's sigma)", [](Case& c) {
    c.options.channelNoise = {0, 0, 0};
    c.options.noiseSigma = 2;
  });
  add("no noise", [](Case& c) { c.options.channelNoise = {0, 0, 0}; });
  add("quality 95", [](Case& c) { c.file.quality = 95; });
  add("PGM (no JPEG)", [](Case& c) { c.pgm = true; });
  add("blur 0.7", [](Case& c) { c.options.blurSigma = 0.7; });
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 8;
  // The lens or the colour case first, the other options change it.
  const char* lensName = "strong";
  bool colourCase = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lens") == 0 && i + 1 < argc) lensName = argv[i + 1];
    if (std::strcmp(argv[i], "--colour-case") == 0 || std::strcmp(argv[i], "--split") == 0) colourCase = true;
  }
  const NamedLens* lens = FindBenchLens(lensName);
  if (!lens) {
    std::fprintf(stderr, "unknown lens %s\n", lensName);
    return 2;
  }
  Case c;
  if (colourCase) {
    c = ColourCase();
  } else {
    c.name = lensName;
    c.camera = lens->camera;
    c.options = PhotographOptions();
  }
  RenderCamera& camera = c.camera;
  bool opencv = true, trueLens = false, split = false;
  const char* plane = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--lens") ++i;
    else if (a == "--colour-case") continue;
    else if (a == "--split") split = true;
    else if (a == "--photos") photos = static_cast<int>(next());
    else if (a == "--width") {
      const double w = next();
      camera.heightPx = static_cast<int>(std::lround(w * camera.heightPx / camera.widthPx));
      camera.widthPx = static_cast<int>(w);
    } else if (a == "--k1") camera.k1 = next();
    else if (a == "--tangential") camera.p1 = 4e-3, camera.p2 = -3e-3;
    else if (a == "--distance") c.distance = next();
    else if (a == "--pgm") c.pgm = true;
    else if (a == "--no-opencv") opencv = false;
    else if (a == "--true-lens") trueLens = true;
    else if (a == "--blur") c.options.blurSigma = next();
    else if (a == "--noise") c.options.noiseSigma = next();
    else if (a == "--channel-noise") {
      for (double& n : c.options.channelNoise) n = next();
    } else if (a == "--vignetting") c.options.vignetting = next();
    else if (a == "--quality") c.file.quality = static_cast<int>(next());
    else if (a == "--no-subsampling") c.file.subsampled = false;
    else if (a == "--supersample") c.options.supersample = static_cast<int>(next());
    else if (a == "--plane" && i + 1 < argc) plane = argv[++i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (plane) {
    const std::string p = plane;
    if (p == "red") c.file.plane = PhotoFileOptions::kRed;
    else if (p == "green") c.file.plane = PhotoFileOptions::kGreen;
    else if (p == "blue") c.file.plane = PhotoFileOptions::kBlue;
    else if (p == "luma") c.file.plane = PhotoFileOptions::kLuma;
    else if (p == "y") c.file.plane = PhotoFileOptions::kJpegLuminance;
    else {
      std::fprintf(stderr, "unknown plane %s\n", plane);
      return 2;
    }
  }
  c.options.colour = !c.pgm;

  if (split) {
    std::printf("%d photographs per row, each row rendered anew from the same seeds\n", photos);
    PrintSummaryHeading();
    for (Case& one : SplitCases(c)) {
      one.options.colour = !one.pgm;
      Summary s;
      if (RunCase(one, photos, opencv, false, false, s) == 0) PrintSummary(one.name, s);
    }
    return 0;
  }
  Summary s;
  const int r = RunCase(c, photos, opencv, trueLens, true, s);
  if (r == 0 && opencv) {
    PrintSummaryHeading();
    PrintSummary(c.name, s);
  }
  return r;
}
