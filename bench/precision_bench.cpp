// Honest precisions end to end: photographs of the grid rendered through a strongly
// distorted lens (24 mm on 23.5 x 15.667 mm, corners displaced by about 140 px, with a
// tangential term), blur 0.7 px, noise of 2 grey levels, JPEG; stage 1 marks them from
// control marks a few pixels off, and stage 2 solves the camera. For every parameter the
// solved camera's error against the truth divided by its reported standard deviation,
// RMS over the noise seeds, with the solve's model as it was (no floor under the marks'
// deviations, no lens prior) and as it is. Also the far set: the grid spans about 15 % of
// the frame's width, in its middle; its coverage and warnings. --remeasure: the targets
// measured again through the solved lens and solved again after each solve, as calibrate does.
//
//   precision_bench [--size 6000x4000] [--photos 12] [--seeds 2] [--far-only] [--near-only] [--remeasure]
//
// Plain main (no Google Benchmark timing): the figures are accuracies.

#include <cstddef>
#include <cstdio>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Calib/app/BenchJob.h"
#include "Tarquil/model/Camera.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace {

namespace fs = std::filesystem;
using namespace calib3::test;

constexpr int kParameters = 7;
const char* const kNames[kParameters] = {"focal", "pp x", "pp y", "K1", "K2", "P1", "P2"};

// The strong lens with its principal point off the format's centre and a tangential term.
RenderCamera TruthCamera(int width, int height) {
  RenderCamera c = FindBenchLens("strong")->camera;
  c.widthPx = width;
  c.heightPx = height;
  c.principalXMm = 11.75 + 0.08;
  c.principalYMm = 7.8335 - 0.05;
  c.p1 = 0.02;   // m^-1
  c.p2 = -0.015;
  return c;
}

QJsonObject ReadJson(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The truth as the result file writes the camera: millimetres, the lens as stored.
std::array<double, kParameters> TruthAsStored(const RenderCamera& t) {
  Camera camera;
  VectorRandom k(4);
  const double metric[4] = {t.k1, t.k2, t.p1, t.p2};
  for (int i = 0; i < 4; ++i) k.element(i + 1) = RandomVariable(metric[i]);
  camera.SetLensDistortion(k, 0);
  camera.GetLensDistortion(k, 1);
  return {t.focalMm, t.principalXMm, t.principalYMm, k.element(1).Value(), k.element(2).Value(),
          k.element(3).Value(), k.element(4).Value()};
}

std::array<double, kParameters> Values(const QJsonObject& camera) {
  return {camera.value("focal_mm").toDouble(), camera.value("principal_mm").toArray()[0].toDouble(),
          camera.value("principal_mm").toArray()[1].toDouble(), camera.value("k1").toDouble(),
          camera.value("k2").toDouble(), camera.value("p1").toDouble(), camera.value("p2").toDouble()};
}

struct Model {
  const char* name;
  double markAccuracyPx, lensPrior, markPull, gridPrecision, k2Pull;  // negative: the solve's own
};
// Before: precisions scaled by sigma0 alone, no lens prior, the grid's points at their
// stored precision (d/50).
const Model kModels[] = {{"before", 0, 0, 0, 1, 0}, {"after", -1, -1, -1, -1, -1}};

struct Tally {
  std::array<double, kParameters> sumSq{};
  int runs = 0, failures = 0;
};

void RunSet(const char* setName, double distanceFactor, int width, int height, int photos, int seeds,
            bool remeasure) {
  const RenderCamera truth = TruthCamera(width, height);
  const auto truthStored = TruthAsStored(truth);
  const RenderGrid grid;  // 1 m between control points 1 and 4
  Tally tally[2];
  for (int seed = 0; seed < seeds; ++seed) {
    const fs::path dir = fs::temp_directory_path() / ("calib3-precision-" + std::to_string(::getpid()) + "-" +
                                                      setName + std::to_string(seed));
    fs::create_directories(dir);
    std::mt19937 rng(1000 + seed);
    std::uniform_real_distribution<double> off(-2.0, 2.0);
    std::ofstream controls(dir / "controls.txt");
    int k = 0;
    for (const RenderStation& station : NearStations(photos, distanceFactor)) {
      RenderOptions o = PhotographOptions(7 + 100 * seed + k);
      o.threads = 4;
      const RenderedPhoto photo = RenderGridPhoto(truth, station, grid, o);
      const std::string name = "photo" + std::to_string(k++) + ".jpg";
      if (!WriteJpeg(photo, (dir / name).string())) std::fprintf(stderr, "cannot write %s\n", name.c_str());
      controls << name;
      for (auto [row, col] : {std::pair{0, 0}, {0, 12}, {8, 0}, {8, 12}}) {
        const TargetTruth* t = photo.Target(row, col);
        controls << " " << t->x + off(rng) << " " << t->y + off(rng);
      }
      controls << "\n";
    }
    controls.close();

    calib3::BenchJob job;
    job.photoDir = dir.string();
    job.formatMm[0] = truth.formatWidthMm;
    job.formatMm[1] = truth.formatHeightMm;
    job.focalMm = 25;
    job.principalMm[0] = truth.formatWidthMm / 2;
    job.principalMm[1] = truth.formatHeightMm / 2;
    job.scale = grid.scale;
    job.controlsFile = (dir / "controls.txt").string();
    job.stages = 1;
    job.outFile = (dir / "marks.json").string();
    std::string message;
    if (calib3::RunBenchJob(job, message) != 0) {
      std::printf("%s seed %d: stage 1 failed: %s\n", setName, seed, message.c_str());
      fs::remove_all(dir);
      continue;
    }
    for (int m = 0; m < 2; ++m) {
      calib3::BenchJob solve = job;
      solve.controlsFile.clear();
      solve.marksFile = job.outFile;
      solve.stages = 2;
      solve.outFile = (dir / ("solved" + std::to_string(m) + ".json")).string();
      solve.markAccuracyPx = kModels[m].markAccuracyPx;
      solve.lensPrior = kModels[m].lensPrior;
      solve.markPull = kModels[m].markPull;
      solve.gridPrecision = kModels[m].gridPrecision;
      solve.k2Pull = kModels[m].k2Pull;
      solve.remeasure = remeasure;
      if (m == 0) solve.gridPrecision = 1;  // as stored
      ++tally[m].runs;
      if (calib3::RunBenchJob(solve, message) != 0) {
        std::printf("%s seed %d %s: %s\n", setName, seed, kModels[m].name, message.c_str());
        ++tally[m].failures;
        continue;
      }
      const QJsonObject root = ReadJson(solve.outFile);
      const QJsonObject cam = root.value("camera").toObject();
      const auto v = Values(cam), sd = Values(cam.value("sd").toObject());
      std::printf("%s seed %d %s: rms %.4f px, sigma0-scaled total error %.3f, coverage area %.3f radius %.3f, "
                  "%d warnings, %d re-measurement rounds\n",
                  setName, seed, kModels[m].name, root.value("rms_px").toDouble(), root.value("total_error").toDouble(),
                  root.value("coverage").toObject().value("area").toDouble(),
                  root.value("coverage").toObject().value("radius").toDouble(),
                  static_cast<int>(root.value("warnings").toArray().size()), root.value("remeasure_rounds").toInt());
      for (const QJsonValue& w : root.value("warnings").toArray()) std::printf("  warning: %s\n", w.toString().toUtf8().constData());
      std::printf("  %-6s %14s %14s %10s\n", "", "error", "sd", "error/sd");
      for (int i = 0; i < kParameters; ++i) {
        const double e = v[i] - truthStored[i];
        const double z = sd[i] > 0 ? e / sd[i] : INFINITY;
        std::printf("  %-6s %14.6g %14.6g %10.3f\n", kNames[i], e, sd[i], z);
        tally[m].sumSq[i] += z * z;
      }
    }
    fs::remove_all(dir);
  }
  for (int m = 0; m < 2; ++m) {
    const int ok = tally[m].runs - tally[m].failures;
    std::printf("%s, %s: %d of %d solved; RMS error/sd:", setName, kModels[m].name, ok, tally[m].runs);
    for (int i = 0; i < kParameters; ++i)
      std::printf(" %s %.2f", kNames[i], ok > 0 ? std::sqrt(tally[m].sumSq[i] / ok) : NAN);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = 6000, height = 4000, photos = 12, seeds = 2;
  bool near = true, far = true, remeasure = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (a == "--photos" && i + 1 < argc) {
      photos = std::atoi(argv[++i]);
    } else if (a == "--seeds" && i + 1 < argc) {
      seeds = std::atoi(argv[++i]);
    } else if (a == "--far-only") {
      near = false;
    } else if (a == "--near-only") {
      far = false;
    } else if (a == "--remeasure") {
      remeasure = true;
    } else {
      std::fprintf(stderr, "usage: precision_bench [--size WxH] [--photos N] [--seeds N] [--near-only|--far-only] [--remeasure]\n");
      return 2;
    }
  }
  if (near) RunSet("near", 1.0, width, height, photos, seeds, remeasure);
  if (far) RunSet("far", 5.0, width, height, photos, seeds, remeasure);
  return 0;
}
