// Honest precisions end to end: photographs of the grid rendered through a strongly
// distorted lens (24 mm on 23.5 x 15.667 mm, corners displaced by about 140 px, with a
// tangential term), blur 0.7 px, noise of 2 grey levels, JPEG; stage 1 marks them from
// control marks a few pixels off, and stage 2 solves the camera. For every parameter the
// solved camera's error against the truth divided by its reported standard deviation,
// RMS over the noise seeds and mean of its size, and the mean deviation, with the solve's
// model as it was (no floor under the marks' deviations, no lens prior), as it is with the
// marks' errors taken as independent, and as it is. Also the far set: the grid spans about 15 % of
// the frame's width, in its middle; its coverage and warnings. --remeasure: the targets
// measured again through the solved lens and solved again after each solve, as calibrate does.
// The clean set (--clean): the near photographs without noise, written as PNG (lossless), so
// that the marks' errors are the pixel grid's own (aliasing), not noise.
// Each seed also moves the stations a little (distance, direction, roll, aim), so that the
// targets' own fixed errors differ from seed to seed as the noise does (--fixed-stations:
// the same stations for every seed). --keep DIR keeps each seed's photographs and marks in
// DIR and reuses them when run again with the same options. --truth-marks SD: stage 1's
// marks moved to the true target positions plus noise of SD pixels (no re-measurement), the
// solve's own share of the ratios. --remeasured-marks: the marks as a --remeasure run with
// --keep left them, solved once with the model of the solves after re-measurement.
//
//   precision_bench [--size 6000x4000] [--photos 12] [--seeds 2] [--far-only] [--near-only] [--clean] [--clean-only] [--remeasure]
//                   [--fixed-stations] [--keep DIR] [--truth-marks SD]
//                   [--remeasured-marks]
//
// Plain main (no Google Benchmark timing): the figures are accuracies.

#include <cstddef>
#include <cstdio>

#include <QByteArray>
#include <QFile>
#include <QImage>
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
#include "Calib/solve/Calibrate.h"
#include "Tarquil/model/Camera.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace {

namespace fs = std::filesystem;
using namespace calib3::test;

constexpr int kParameters = 7;
const char* const kNames[kParameters] = {"focal", "pp x", "pp y", "K1", "K2", "P1", "P2"};

// The truth as the result file writes the camera: millimetres, the lens as stored.
std::array<double, kParameters> TruthAsStored(const RenderCamera& t) {
  Camera camera;
  SetModelLens(camera, t);
  VectorRandom k(4);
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
  double markAccuracyPx, lensPrior, markPull, gridPrecision, radialPull;  // negative: the solve's own
  bool photoClustered;
};
// Before: precisions scaled by sigma0 alone, no lens prior, the grid's points at their
// stored precision (d/50). Independent: the present model with the marks' errors taken as
// independent (no precisions clustered by photograph).
constexpr int kModelCount = 3;
const Model kModels[kModelCount] = {{"before", 0, 0, 0, 1, 0, false},
                                    {"independent", -1, -1, -1, -1, -1, false},
                                    {"after", -1, -1, -1, -1, -1, true}};

struct Tally {
  std::array<double, kParameters> sumSq{}, sumAbs{}, sumSd{};
  int runs = 0, failures = 0;
};

// A colour photograph as PNG (lossless); false when it cannot be written.
bool WritePng(const RenderedPhoto& photo, const std::string& path) {
  const bool colour = photo.colour;
  QImage image(photo.width, photo.height, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  const int row = photo.width * (colour ? 3 : 1);
  for (int y = 0; y < photo.height; ++y) std::memcpy(image.scanLine(y), photo.pixels.data() + size_t(y) * row, row);
  return image.save(QString::fromStdString(path), "PNG");
}

// Stage 1's marks file `from` with every mark moved to its target's true position in the
// photographs `stations` took plus Gaussian noise of `sd` pixels, written to `to`.
bool TruthMarks(const RenderCamera& camera, const std::vector<RenderStation>& stations, const RenderGrid& grid,
                const std::string& from, const std::string& to, double sd, uint32_t seed) {
  QJsonObject root = ReadJsonObject(from);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sd);
  QJsonArray photos;
  for (const QJsonValue& pv : root.value("photos").toArray()) {
    QJsonObject po = pv.toObject();
    int k = -1;
    if (std::sscanf(po.value("file").toString().toUtf8().constData(), "photo%d.", &k) != 1 || k < 0 ||
        k >= static_cast<int>(stations.size()))
      return false;
    QJsonArray marks;
    for (const QJsonValue& mv : po.value("marks").toArray()) {
      QJsonObject mo = mv.toObject();
      double x, y;
      if (!ProjectToImage(camera, stations[k], grid.ObjectPoint(mo.value("row").toInt(), mo.value("col").toInt()), x, y))
        return false;
      mo["x"] = x + noise(rng);
      mo["y"] = y + noise(rng);
      mo["sd"] = std::max(sd, 0.001);
      marks.append(mo);
    }
    po["marks"] = marks;
    photos.append(po);
  }
  root["photos"] = photos;
  QFile file(QString::fromStdString(to));
  return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson()) > 0;
}

// The stations of one seed: seed 0's are the plain ones, the others each moved by up to 5 %
// of the distance, 5 degrees of direction and of roll, and 3 cm of aim.
std::vector<RenderStation> SeedStations(int photos, double distanceFactor, int seed, bool fixed) {
  std::vector<RenderStation> plain = NearStations(photos, distanceFactor);
  if (fixed || seed == 0) return plain;
  std::mt19937 rng(5000 + seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<RenderStation> moved;
  for (const RenderStation& s : plain) {
    std::array<double, 3> p = s.position;
    const double d = std::hypot(p[0], p[1], p[2]);
    const double scale = 1 + 0.05 * unit(rng);
    const double turn = 5 * M_PI / 180 * unit(rng), lift = 5 * M_PI / 180 * unit(rng);
    // Turn about the grid's normal (Y), then lift towards +Z, at the moved distance.
    std::array<double, 3> q = {p[0] * std::cos(turn) - p[2] * std::sin(turn), p[1],
                               p[0] * std::sin(turn) + p[2] * std::cos(turn)};
    q[2] += d * std::sin(lift);
    const double n = std::hypot(q[0], q[1], q[2]);
    for (double& c : q) c *= d * scale / n;
    const std::array<double, 3> aim = {0.03 * unit(rng), 0, 0.03 * unit(rng)};
    // The plain station's roll about its view direction, recovered from its angles.
    const RenderStation level = RenderStation::LookAt(p, {0, 0, 0}, 0);
    const auto r0 = level.Rotation(), r1 = s.Rotation();
    const double roll = std::atan2(r1[0][0] * r0[1][0] + r1[0][1] * r0[1][1] + r1[0][2] * r0[1][2],
                                   r1[0][0] * r0[0][0] + r1[0][1] * r0[0][1] + r1[0][2] * r0[0][2]) *
                        180 / M_PI;
    moved.push_back(RenderStation::LookAt(q, aim, roll + 5 * unit(rng)));
  }
  return moved;
}

void RunSet(const char* setName, double distanceFactor, bool clean, int width, int height, int photos, int seeds,
            bool remeasure, bool fixedStations, const std::string& keep, double truthMarksSd, bool remeasuredMarks) {
  const RenderCamera truth = TangentialStrongCamera(width, height);
  const auto truthStored = TruthAsStored(truth);
  const RenderGrid grid;  // 1 m between control points 1 and 4
  Tally tally[kModelCount];
  for (int seed = 0; seed < seeds; ++seed) {
    const std::string tag = std::string(setName) + std::to_string(seed) + "-" + std::to_string(width) + "x" +
                            std::to_string(height) + "-" + std::to_string(photos) + (fixedStations ? "-fixed" : "");
    const fs::path dir = keep.empty() ? fs::temp_directory_path() /
                                            ("calib3-precision-" + std::to_string(::getpid()) + "-" + tag)
                                      : fs::path(keep) / tag;
    fs::create_directories(dir);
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
    // Kept photographs are marked again when their marks are gone.
    const char* extension = clean ? ".png" : ".jpg";
    const bool havePhotos = !keep.empty() && fs::exists(dir / "controls.txt") &&
                            fs::exists(dir / ("photo" + std::to_string(photos - 1) + extension));
    const bool reuse = havePhotos && fs::exists(dir / "marks.json");
    std::mt19937 rng(1000 + seed);
    std::uniform_real_distribution<double> off(-2.0, 2.0);
    const std::vector<RenderStation> stations = SeedStations(photos, distanceFactor, seed, fixedStations);
    std::ofstream controls;
    if (!havePhotos) controls.open(dir / "controls.txt");
    int k = 0;
    for (const RenderStation& station : havePhotos ? std::vector<RenderStation>{} : stations) {
      RenderOptions o = PhotographOptions(7 + 100 * seed + k);
      o.threads = 4;
      if (clean) o.noiseSigma = 0;
      const RenderedPhoto photo = RenderGridPhoto(truth, station, grid, o);
      const std::string name = "photo" + std::to_string(k++) + extension;
      const std::string path = (dir / name).string();
      if (!(clean ? WritePng(photo, path) : WriteJpeg(photo, path))) std::fprintf(stderr, "cannot write %s\n", name.c_str());
      controls << ControlsLine(name, photo, rng, off);
    }
    if (!reuse) {
      if (!havePhotos) controls.close();
      if (calib3::RunBenchJob(job, message) != 0) {
        std::printf("%s seed %d: stage 1 failed: %s\n", setName, seed, message.c_str());
        fs::remove_all(dir);
        continue;
      }
    }
    const std::string mode = truthMarksSd >= 0 ? "truth" : remeasuredMarks ? "remeasured" : remeasure ? "remeasure" : "plain";
    std::string marksFile = job.outFile;
    if (remeasuredMarks) {
      marksFile = (dir / ("solved-remeasure" + std::to_string(kModelCount - 1) + ".json")).string();
      if (!fs::exists(marksFile)) {
        std::printf("%s seed %d: no re-measured marks (run --remeasure --keep first)\n", setName, seed);
        continue;
      }
    } else if (truthMarksSd >= 0) {
      marksFile = (dir / "marks-truth.json").string();
      if (!TruthMarks(truth, stations, grid, job.outFile, marksFile, truthMarksSd, 3000 + seed)) {
        std::printf("%s seed %d: no truth for the marks\n", setName, seed);
        continue;
      }
    }
    for (int m = 0; m < kModelCount; ++m) {
      calib3::BenchJob solve = job;
      solve.controlsFile.clear();
      solve.marksFile = marksFile;
      solve.stages = 2;
      solve.outFile = (dir / ("solved-" + mode + std::to_string(m) + ".json")).string();
      solve.markAccuracyPx = kModels[m].markAccuracyPx;
      solve.lensPrior = kModels[m].lensPrior;
      solve.markPull = kModels[m].markPull;
      solve.gridPrecision = kModels[m].gridPrecision;
      solve.radialPull = kModels[m].radialPull;
      solve.photoClustered = kModels[m].photoClustered;
      solve.remeasure = remeasure && truthMarksSd < 0 && !remeasuredMarks;
      if (remeasuredMarks && m > 0) {
        solve.markPull = Calibrate::kRemeasuredMarkPull;
        solve.radialPull = Calibrate::kRemeasuredRadialPull;
      }
      if (m == 0) solve.gridPrecision = 1;  // as stored
      ++tally[m].runs;
      if (calib3::RunBenchJob(solve, message) != 0) {
        std::printf("%s seed %d %s: %s\n", setName, seed, kModels[m].name, message.c_str());
        ++tally[m].failures;
        continue;
      }
      const QJsonObject root = ReadJsonObject(solve.outFile);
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
        tally[m].sumAbs[i] += std::fabs(z);
        tally[m].sumSd[i] += sd[i];
      }
    }
    if (keep.empty()) fs::remove_all(dir);
    std::fflush(stdout);
  }
  for (int m = 0; m < kModelCount; ++m) {
    const int ok = tally[m].runs - tally[m].failures;
    std::printf("%s, %s: %d of %d solved; RMS error/sd:", setName, kModels[m].name, ok, tally[m].runs);
    for (int i = 0; i < kParameters; ++i)
      std::printf(" %s %.2f", kNames[i], ok > 0 ? std::sqrt(tally[m].sumSq[i] / ok) : NAN);
    std::printf("\n%s, %s: mean |error|/sd:", setName, kModels[m].name);
    for (int i = 0; i < kParameters; ++i) std::printf(" %s %.2f", kNames[i], ok > 0 ? tally[m].sumAbs[i] / ok : NAN);
    std::printf("\n%s, %s: mean sd:", setName, kModels[m].name);
    for (int i = 0; i < kParameters; ++i) std::printf(" %s %.4g", kNames[i], ok > 0 ? tally[m].sumSd[i] / ok : NAN);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = 6000, height = 4000, photos = 12, seeds = 2;
  bool near = true, far = true, clean = false, remeasure = false, fixedStations = false;
  std::string keep;
  double truthMarksSd = -1;
  bool remeasuredMarks = false;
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
    } else if (a == "--clean") {
      clean = true;
    } else if (a == "--clean-only") {
      clean = true;
      near = far = false;
    } else if (a == "--remeasure") {
      remeasure = true;
    } else if (a == "--fixed-stations") {
      fixedStations = true;
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (a == "--remeasured-marks") {
      remeasuredMarks = true;
    } else if (a == "--truth-marks" && i + 1 < argc) {
      truthMarksSd = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: precision_bench [--size WxH] [--photos N] [--seeds N] [--near-only|--far-only] [--clean|--clean-only] [--remeasure] [--fixed-stations] [--keep DIR] [--truth-marks SD] [--remeasured-marks]\n");
      return 2;
    }
  }
  if (near) RunSet("near", 1.0, false, width, height, photos, seeds, remeasure, fixedStations, keep, truthMarksSd, remeasuredMarks);
  if (far) RunSet("far", 5.0, false, width, height, photos, seeds, remeasure, fixedStations, keep, truthMarksSd, remeasuredMarks);
  if (clean) RunSet("clean", 1.0, true, width, height, photos, seeds, remeasure, fixedStations, keep, truthMarksSd, remeasuredMarks);
  return 0;
}
