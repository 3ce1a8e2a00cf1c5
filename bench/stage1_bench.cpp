// Stage 1 on rendered 6000 x 4000 photographs: targets found and the accuracy of the found
// centres, overall and per ring of image radius (five rings from the principal point to
// the farthest image corner: RMS error and mean radial error, positive outwards), for a
// moderate barrel distortion (about 30 px at the corners), a strong one (about 120 px)
// and the strong one with tangential terms (about 170 px); each clean, and with blur
// 0.7 px, noise of 2 grey levels and JPEG (quality 95, read back as the program reads
// it); the stations of the strong lenses are nearer, so the grid fills more of the frame.
// Then the cost of marking one photograph (CalibMark::MarkPhoto on its 24-bit image, the
// pixels already in memory): wall and CPU time (all threads) beside decoding its JPEG
// with libjpeg in the same run.
//
// Eight stations converge on the grid at about 30 degrees, rolled 0, 90 and 270 degrees;
// the control marks are the truth plus up to 2 px. Set CALIB3_OPENCV=1 to also run
// OpenCV's cornerSubPix (bench/stage1_cornersubpix.py, /usr/bin/python3 with
// python3-opencv) from the same predictions on the same images. CALIB3_BENCH_PHOTOS=N
// takes the first N stations, CALIB3_BENCH_LENS=NAME one lens (moderate, strong,
// tangential, or radial: tests/support/RenderedScenes.h), CALIB3_BENCH_TIMING_ONLY=1 skips the accuracy passes, CALIB3_BENCH_THREADS=N
// marks on N threads (default all cores), CALIB3_BENCH_REPEAT=N times each photograph (best
// of 3 by default), CALIB3_BENCH_EACH=PX lists every mark off by more than PX.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "Calib/detect/CalibMark.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/TargetSearch.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "bench/CornerSubPix.h"
#include "tests/support/CalibTestProject.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace {

using namespace calib3::test;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Marks one photograph through the auto-marker (as stage 1 does) and answers the found
// positions by grid position, and the seconds MarkPhoto took.
struct AutoMarked {
  GridTable<int> found{};
  GridTable<PixelPoint> at{};
  double seconds = 0;     // wall
  double cpuSeconds = 0;  // all threads
  long pageFaults = 0;
};

AutoMarked AutoMark(const RenderedPhoto& picture, const ScoredPoint control[4]) {
  CalibTestProject project;
  std::vector<std::array<double, 2>> controls;
  for (int i = 0; i < 4; ++i) controls.push_back({control[i].x, control[i].y});
  Photograph* photo = project.AddPhoto(picture, controls);
  CalibMark marker(&project);
  if (const char* threads = std::getenv("CALIB3_BENCH_THREADS")) marker.SetThreads(std::atoi(threads));
  marker.CreateGridTables();
  marker.SetScaleDistance(project.scale);
  marker.CreateGridPoints(photo);
  AutoMarked out;
  const long f0 = PageFaults();
  const double c0 = CpuSeconds();
  const auto t0 = Clock::now();
  marker.MarkPhoto(photo, photo->GetImage());
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  out.cpuSeconds = CpuSeconds() - c0;
  out.pageFaults = PageFaults() - f0;
  ChangableCollection* marks = photo->GetMarkedPoints();
  for (int i = 0; i < marks->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
    int row = 99, col = 99;
    const int id = project.GetPointId(mark->GetObjectPoint());
    if (id >= 1 && id <= 4) {
      ControlPosition(id, row, col);
      // A control mark counts as found when it moved from the user's position.
      if (mark->GetPosition().x().Value() == control[id - 1].x) continue;
    } else {
      for (int r = -2; r <= 10; ++r)
        for (int c = -2; c <= 14; ++c)
          if (marker.GridPoint(r, c) == mark->GetObjectPoint()) row = r, col = c;
    }
    if (row == 99) continue;
    out.found.at(row, col) = 1;
    out.at.at(row, col) = {mark->GetPosition().x().Value(), mark->GetPosition().y().Value()};
  }
  return out;
}

// Errors of one method on one group of photographs, overall and per ring of radius.
constexpr int kRings = 5;
struct Tally {
  int inFrame = 0, found = 0, far = 0;
  double sumSq = 0, worst = 0;
  int ringCount[kRings] = {};
  double ringSq[kRings] = {}, ringRadial[kRings] = {};

  void Add(double ex, double ey, int ring, double ux, double uy) {
    const double e = std::hypot(ex, ey);
    ++found;
    if (e > 1) ++far;
    sumSq += e * e;
    worst = std::max(worst, e);
    ++ringCount[ring];
    ringSq[ring] += e * e;
    ringRadial[ring] += ex * ux + ey * uy;
  }
};

void Report(const std::string& name, const Tally& t) {
  std::printf("%-20s chain         found %5d of %5d  farther than 1 px %d  rms %.4f  worst %.4f px\n", name.c_str(),
              t.found, t.inFrame, t.far, std::sqrt(t.sumSq / std::max(1, t.found)), t.worst);
  std::printf("%-20s chain         rings (n rms radial):", name.c_str());
  for (int r = 0; r < kRings; ++r)
    std::printf("  %4d %.4f %+.4f", t.ringCount[r], std::sqrt(t.ringSq[r] / std::max(1, t.ringCount[r])),
                t.ringRadial[r] / std::max(1, t.ringCount[r]));
  std::printf("\n");
}

// The ring of an image position: five equal steps of radius from the principal point to
// the farthest corner; and the outward unit vector there.
struct Rings {
  double cx = 0, cy = 0, outer = 1;
  explicit Rings(const RenderCamera& c)
      : cx(PrincipalPointPx(c)[0]), cy(PrincipalPointPx(c)[1]), outer(std::max(1.0, FarthestCornerPx(c))) {}
  int Ring(double x, double y, double& ux, double& uy) const {
    const double r = std::hypot(x - cx, y - cy);
    ux = r > 0 ? (x - cx) / r : 0;
    uy = r > 0 ? (y - cy) / r : 0;
    return std::min(kRings - 1, static_cast<int>(kRings * r / outer));
  }
};

struct Timing {
  double decode = 1e9, decodeCpu = 1e9, wall = 1e9, cpu = 1e9;
  long faults = 0;
};

void RunStageOne() {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> jitter(-2, 2);
  const bool opencv = std::getenv("CALIB3_OPENCV") != nullptr;
  const bool timingOnly = std::getenv("CALIB3_BENCH_TIMING_ONLY") != nullptr;
  const char* onlyLens = std::getenv("CALIB3_BENCH_LENS");
  const char* each = std::getenv("CALIB3_BENCH_EACH");  // lists every mark off by more than this many pixels
  const char* repeat = std::getenv("CALIB3_BENCH_REPEAT");  // more for a profile
  const int repeats = repeat ? std::max(1, std::atoi(repeat)) : 3;

  const char* limit = std::getenv("CALIB3_BENCH_PHOTOS");  // fewer photographs for a quick look
  const size_t photos = limit ? std::min<size_t>(8, std::atoi(limit)) : 8;
  std::vector<std::pair<std::string, Timing>> timings;
  for (const NamedLens& lens : BenchLenses()) {
    // By default the three lenses above; CALIB3_BENCH_LENS names any of BenchLenses.
    if (onlyLens ? std::strcmp(onlyLens, lens.name) != 0 : std::strcmp(lens.name, "radial") == 0) continue;
    const RenderCamera& cam = lens.camera;
    const auto stations = StationsAroundGrid(8, {lens.nearer * 1.55, lens.nearer * 2.05, lens.nearer * 2.05});
    const Rings rings(cam);
    const RenderGrid grid;
    std::printf("lens %-10s f %.0f mm, format %.3f x %.3f mm, corners moved by up to %.0f px\n", lens.name, cam.focalMm,
                cam.formatWidthMm, cam.formatHeightMm, CornerShiftPx(cam));
    Tally tallies[2];
    std::unique_ptr<CornerSubPixListing> list;
    if (opencv && !timingOnly) list = std::make_unique<CornerSubPixListing>();
    for (size_t k = 0; k < photos; ++k) {
      RenderOptions o;
      o.supersample = 3;
      RenderedPhoto clean = RenderGridPhoto(cam, stations[k], grid, o);
      ScoredPoint control[4];
      for (int n = 1; n <= 4; ++n) {
        int r = 0, c = 0;
        ControlPosition(n, r, c);
        const TargetTruth* t = clean.Target(r, c);
        control[n - 1] = {t->x + jitter(gen), t->y + jitter(gen), 0.25, 0.25};
      }
      const RenderOptions no = PhotographOptions(100 + static_cast<uint32_t>(k), o.supersample);
      const std::vector<unsigned char> jpeg = EncodeJpeg(RenderGridPhoto(cam, stations[k], grid, no));
      GridTable<ScoredPoint> seeds;
      PredictGrid(control, seeds);

      for (int pass = 0; pass < 2 && !timingOnly; ++pass) {
        RenderedPhoto noisy;
        if (pass == 1) {
          noisy = DecodeJpeg(jpeg);
          noisy.targets = clean.targets;
        }
        const RenderedPhoto& photo = pass == 0 ? clean : noisy;
        const AutoMarked m = AutoMark(photo, control);
        Tally& tally = tallies[pass];
        const std::string group = std::string(lens.name) + (pass == 0 ? "/clean" : "/noisy");
        // What the chain reads (the blue channel of a colour photograph), for OpenCV.
        if (list) list->AddPhoto(photo.ToGrey(), group, rings.cx, rings.cy, rings.outer, photo.targets, seeds);
        for (const TargetTruth& t : photo.targets) {
          if (!t.inFrame) continue;
          ++tally.inFrame;
          if (!m.found.at(t.row, t.col)) continue;
          double ux, uy;
          const int ring = rings.Ring(t.x, t.y, ux, uy);
          const double ex = m.at.at(t.row, t.col).x - t.x, ey = m.at.at(t.row, t.col).y - t.y;
          tally.Add(ex, ey, ring, ux, uy);
          if (each && std::hypot(ex, ey) > std::atof(each))
            std::printf("  %s photo %zu (%d,%d) at %.1f %.1f err %+.4f %+.4f\n", group.c_str(), k, t.row, t.col, t.x,
                        t.y, ex, ey);
        }
      }

      Timing best;
      for (int rep = 0; rep < repeats; ++rep) {
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        const RenderedPhoto decoded = DecodeJpeg(jpeg);
        best.decode = std::min(best.decode, Seconds(t0, Clock::now()));
        best.decodeCpu = std::min(best.decodeCpu, CpuSeconds() - c0);
        const AutoMarked m = AutoMark(decoded, control);
        best.wall = std::min(best.wall, m.seconds);
        best.cpu = std::min(best.cpu, m.cpuSeconds);
        best.faults = m.pageFaults;
      }
      timings.push_back({std::string(lens.name) + " photo " + std::to_string(k), best});
    }
    if (!timingOnly) {
      Report(std::string(lens.name) + "/clean", tallies[0]);
      Report(std::string(lens.name) + "/noisy", tallies[1]);
    }
    if (list && !list->Run()) std::printf("cornerSubPix comparison did not run\n");
  }
  // Best of the repeats per photograph; the ratios are the mark's CPU and wall time over the
  // decode's CPU time.
  double sumCpu = 0, sumWall = 0, worst = 0;
  for (const auto& [name, t] : timings) {
    std::printf(
        "%-20s decode %.3f s (cpu %.3f)  mark wall %.3f s cpu %.3f s  cpu / decode %.2f  wall / decode %.2f  page faults %ld\n",
        name.c_str(), t.decode, t.decodeCpu, t.wall, t.cpu, t.cpu / t.decodeCpu, t.wall / t.decodeCpu, t.faults);
    sumCpu += t.cpu / t.decodeCpu;
    sumWall += t.wall / t.decodeCpu;
    worst = std::max(worst, t.cpu / t.decodeCpu);
  }
  if (!timings.empty())
    std::printf("mark / decode over %zu photographs: cpu mean %.2f worst %.2f, wall mean %.2f\n", timings.size(),
                sumCpu / timings.size(), worst, sumWall / timings.size());
}

// Kernel timing: the chain on one target box.
void BM_TargetCentre(benchmark::State& state) {
  const RenderCamera cam = BenchLenses()[0].camera;
  RenderOptions o;
  o.supersample = 2;
  RenderedPhoto photo = RenderGridPhoto(cam, StationsAroundGrid(1, {1.55, 2.05, 2.05})[0], RenderGrid(), o);
  const GreyImage image = photo.ToGrey();
  const TargetTruth* t = photo.Target(4, 6);
  const int side = static_cast<int>(state.range(0));
  const TargetJob job{PixelBox::Centred(static_cast<int>(t->x), static_cast<int>(t->y), side, side), {t->x, t->y, 0, 0}};
  for (auto _ : state) {
    auto out = MeasureTargets(image, {job}, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_TargetCentre)->Arg(200)->Arg(450)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RunStageOne();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
