// Honest projection uncertainty end to end: photographs of the grid rendered through a
// strongly distorted lens with a tangential term (as precision_bench), marked by stage 1
// from control marks a few pixels off, solved with re-measurement as calibrate runs. The
// true camera's projection error against the solved one (after the best common rotation)
// over the deviation calib3-bench writes in "projection_uncertainty", across the frame: RMS
// and largest, by ring about the frame's centre (fractions of the half-diagonal), and
// inside and outside the grid's coverage (a grid position within two steps of a mark of
// some photograph is inside). Sets: near (the grid fills the frame), mid, far (the grid
// about 15 % of the frame's width).
//
//   uncertainty_bench [--size 3000x2000] [--photos 12] [--seeds 2] [--set near|mid|far] [--report DIR]
//
// --report DIR: the calibration report of each set's first seed in DIR/SET.
//
// Plain main (no Google Benchmark timing): the figures are accuracies.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Calib/app/BenchJob.h"
#include "Calib/solve/ProjectionUncertainty.h"
#include "Tarquil/model/Camera.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace {

namespace fs = std::filesystem;
using namespace calib3::test;

// The result file's camera (millimetres, the lens as stored) as the solver's.
calib3::SolverCamera SolvedCamera(const QJsonObject& c) {
  Camera camera;
  VectorRandom k(4);
  const char* names[4] = {"k1", "k2", "p1", "p2"};
  for (int i = 0; i < 4; ++i) k.element(i + 1) = RandomVariable(c.value(names[i]).toDouble());
  camera.SetLensDistortion(k, 1);
  camera.GetLensDistortion(k, 0);
  calib3::SolverCamera s;
  s.focal = c.value("focal_mm").toDouble() / 1000;
  s.ppX = c.value("principal_mm").toArray()[0].toDouble();
  s.ppY = c.value("principal_mm").toArray()[1].toDouble();
  s.k1 = k.element(1).Value();
  s.k2 = k.element(2).Value();
  s.p1 = k.element(3).Value();
  s.p2 = k.element(4).Value();
  return s;
}

struct Region {
  const char* name;
  double sum2 = 0, worst = 0, sd = 0, error = 0;
  int n = 0;
  void Add(double e, double s) {
    const double z = e / s;
    sum2 += z * z;
    worst = std::max(worst, z);
    sd += s;
    error += e;
    ++n;
  }
  void Print() const {
    if (n == 0) {
      std::printf("  %-22s      (none)\n", name);
      return;
    }
    std::printf("  %-22s %6d %10.3f %10.3f %10.4f %10.4f\n", name, n, std::sqrt(sum2 / n), worst, error / n, sd / n);
  }
};

struct Tally {
  Region all{"whole frame"}, inside{"inside coverage"}, outside{"outside coverage"};
  Region rings[4] = {{"ring 0-0.25"}, {"ring 0.25-0.5"}, {"ring 0.5-0.75"}, {"ring 0.75-1"}};
  void Print(const char* title) const {
    std::printf("%s\n  %-22s %6s %10s %10s %10s %10s\n", title, "region", "points", "RMS e/sd", "max e/sd", "mean e px",
                "mean sd px");
    all.Print();
    inside.Print();
    outside.Print();
    for (const Region& r : rings) r.Print();
  }
};

void RunSet(const char* setName, double distanceFactor, int width, int height, int photos, int seeds,
            const std::string& report) {
  const RenderCamera truth = TangentialStrongCamera(width, height);
  const calib3::SolverCamera truthSolver = SolverCameraOf(truth);
  const RenderGrid grid;
  Tally total;
  int solved = 0;
  for (int seed = 0; seed < seeds; ++seed) {
    const fs::path dir = fs::temp_directory_path() / ("calib3-uncertainty-" + std::to_string(::getpid()) + "-" +
                                                      setName + std::to_string(seed));
    fs::create_directories(dir);
    std::mt19937 rng(1000 + seed);
    std::uniform_real_distribution<double> off(-2.0, 2.0);
    std::ofstream controls(dir / "controls.txt");
    const std::vector<RenderStation> stations = NearStations(photos, distanceFactor * (1 + 0.03 * seed));
    int k = 0;
    for (const RenderStation& station : stations) {
      RenderOptions o = PhotographOptions(7 + 100 * seed + k);
      o.threads = 4;
      const RenderedPhoto photo = RenderGridPhoto(truth, station, grid, o);
      const std::string name = "photo" + std::to_string(k++) + ".jpg";
      if (!WriteJpeg(photo, (dir / name).string())) std::fprintf(stderr, "cannot write %s\n", name.c_str());
      controls << ControlsLine(name, photo, rng, off);
    }
    controls.close();
    calib3::BenchJob job;
    job.photoDir = dir.string();
    job.controlsFile = (dir / "controls.txt").string();
    job.formatMm[0] = truth.formatWidthMm;
    job.formatMm[1] = truth.formatHeightMm;
    job.focalMm = 25;
    job.principalMm[0] = truth.formatWidthMm / 2;
    job.principalMm[1] = truth.formatHeightMm / 2;
    job.scale = grid.scale;
    job.outFile = (dir / "result.json").string();
    if (seed == 0 && !report.empty()) job.reportDir = (fs::path(report) / setName).string();
    std::string message;
    if (calib3::RunBenchJob(job, message) != 0) {
      std::printf("%s seed %d: failed: %s\n", setName, seed, message.c_str());
      fs::remove_all(dir);
      continue;
    }
    const QJsonObject root = ReadJsonObject(job.outFile);
    fs::remove_all(dir);
    const QJsonObject map = root.value("projection_uncertainty").toObject();
    calib3::ProjectionGrid g;
    g.stepPx = map.value("step_px").toDouble();
    g.columns = map.value("columns").toInt();
    g.rows = map.value("rows").toInt();
    const QJsonArray sdRows = map.value("sd_px").toArray();
    if (g.Size() == 0 || sdRows.size() != g.rows) {
      std::printf("%s seed %d: no projection uncertainty\n", setName, seed);
      continue;
    }
    calib3::SolverPhoto photo;
    photo.SetPixelSize(truth.formatWidthMm / width, truth.formatHeightMm / height);
    std::vector<std::array<double, 2>> diff;
    if (!calib3::ProjectionDifference(SolvedCamera(root.value("camera").toObject()), truthSolver, photo, g, diff)) {
      std::printf("%s seed %d: the true camera's projection does not converge\n", setName, seed);
      continue;
    }
    // The grid positions near some photograph's marks.
    std::vector<bool> covered(g.Size(), false);
    for (const QJsonValue& pv : root.value("photos").toArray())
      for (const QJsonValue& mv : pv.toObject().value("marks").toArray()) {
        const double x = mv.toObject().value("x").toDouble() / g.stepPx, y = mv.toObject().value("y").toDouble() / g.stepPx;
        for (int j = std::max(0, int(y) - 2); j <= std::min(g.rows - 1, int(y) + 2); ++j)
          for (int i = std::max(0, int(x) - 2); i <= std::min(g.columns - 1, int(x) + 2); ++i)
            if (std::hypot(i - x, j - y) <= 2.0) covered[j * g.columns + i] = true;
      }
    Tally one;
    const double half = 0.5 * std::hypot(width, height);
    for (int j = 0; j < g.rows; ++j)
      for (int i = 0; i < g.columns; ++i) {
        const int at = j * g.columns + i;
        const double e = std::hypot(diff[at][0], diff[at][1]);
        const double s = sdRows[j].toArray()[i].toDouble();
        const double r = std::hypot(i * g.stepPx - 0.5 * width, j * g.stepPx - 0.5 * height) / half;
        const int ring = std::min(3, static_cast<int>(r * 4));
        for (Tally* t : {&one, &total}) {
          t->all.Add(e, s);
          (covered[at] ? t->inside : t->outside).Add(e, s);
          t->rings[ring].Add(e, s);
        }
      }
    ++solved;
    char title[160];
    std::snprintf(title, sizeof title, "%s seed %d: rms %.4f px, coverage area %.3f radius %.3f", setName, seed,
                  root.value("rms_px").toDouble(), root.value("coverage").toObject().value("area").toDouble(),
                  root.value("coverage").toObject().value("radius").toDouble());
    one.Print(title);
    std::fflush(stdout);
  }
  char title[120];
  std::snprintf(title, sizeof title, "%s, %d of %d solved, all seeds:", setName, solved, seeds);
  total.Print(title);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 3000, height = 2000, photos = 12, seeds = 2;
  std::string only, report;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (a == "--photos" && i + 1 < argc) {
      photos = std::atoi(argv[++i]);
    } else if (a == "--seeds" && i + 1 < argc) {
      seeds = std::atoi(argv[++i]);
    } else if (a == "--report" && i + 1 < argc) {
      report = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: uncertainty_bench [--size WxH] [--photos N] [--seeds N] [--set near|mid|far] [--report DIR]\n");
      return 2;
    }
  }
  const struct {
    const char* name;
    double factor;
  } sets[] = {{"near", 1.0}, {"mid", 2.5}, {"far", 5.0}};
  for (const auto& s : sets)
    if (only.empty() || only == s.name) RunSet(s.name, s.factor, width, height, photos, seeds, report);
  return 0;
}
