// Film from the command line, end to end: scans of 35 mm frames of the grid through a
// "35mm film w/ frame edge fiducials" camera (50 mm, K1 -20 m^-2), each laid on the scanner
// with its own turn, offset and scale, crosses at the fiducials, blur 0.7 px and noise of
// 2 grey levels; the fiducials given CLICK px off (each its own way), the control points
// a pixel off. calibrate runs twice on the same scans, side by side: the fiducial marks
// measured near the positions given, and kept as given. For each: the fiducial marks'
// largest and RMS distance from the truth, the camera against the truth (focal length,
// principal point, the focal length's error over its reported deviation) and the projection
// error over the frame after the best common rotation of the solved and the true camera's
// rays (scan px).
//
//   film_calibrate_bench [--photos 6] [--px-per-mm 100] [--click 1.5] [--keep DIR]
//
// Plain main (no Google Benchmark timing): the figures are accuracies.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Calib/app/BenchCommand.h"
#include "tests/support/FilmJobFiles.h"

namespace fs = std::filesystem;
using namespace calib3::test;

namespace {

struct Lens {
  double f, ppX, ppY, k1, k2, p1, p2;  // mm; distortion in the camera file's mm form
};

// The corrected photo point (mm) of a film point (mm from the fiducial origin, y down).
void Corrected(const Lens& c, double u, double v, double& xc, double& yc) {
  const double x = u - c.ppX, y = -(v - c.ppY);
  const double r2 = x * x + y * y;
  const double radial = c.k1 * r2 + c.k2 * r2 * r2;
  xc = x + x * radial + c.p1 * (r2 + 2 * x * x) + 2 * c.p2 * x * y;
  yc = y + y * radial + c.p2 * (r2 + 2 * y * y) + 2 * c.p1 * x * y;
}

// RMS over the frame of the solved camera's rays against the true camera's after the best
// rotation between the two bundles, as film mm in the true camera.
double ProjectionErrorMm(const Lens& solved, const Lens& truth) {
  std::vector<Eigen::Vector3d> a, b;
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 14; ++j) {
      const double u = -0.75 + 37.5 * i / 20, v = -0.75 + 25.5 * j / 14;
      double xs, ys, xt, yt;
      Corrected(solved, u, v, xs, ys);
      Corrected(truth, u, v, xt, yt);
      a.push_back(Eigen::Vector3d(xs, ys, -solved.f).normalized());
      b.push_back(Eigen::Vector3d(xt, yt, -truth.f).normalized());
    }
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (size_t k = 0; k < a.size(); ++k) h += a[k] * b[k].transpose();
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
  d(2, 2) = (svd.matrixV() * svd.matrixU().transpose()).determinant() < 0 ? -1 : 1;
  const Eigen::Matrix3d r = svd.matrixV() * d * svd.matrixU().transpose();
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const Eigen::Vector3d p = r * a[k];
    const double x = -truth.f * p.x() / p.z(), y = -truth.f * p.y() / p.z();
    const double xt = -truth.f * b[k].x() / b[k].z(), yt = -truth.f * b[k].y() / b[k].z();
    sum += (x - xt) * (x - xt) + (y - yt) * (y - yt);
  }
  return std::sqrt(sum / a.size());
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 6;
  double pxPerMm = 100, click = 1.5;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--photos" && i + 1 < argc) photos = std::atoi(argv[++i]);
    else if (a == "--px-per-mm" && i + 1 < argc) pxPerMm = std::atof(argv[++i]);
    else if (a == "--click" && i + 1 < argc) click = std::atof(argv[++i]);
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: film_calibrate_bench [--photos N] [--px-per-mm K] [--click PX] [--keep DIR]\n");
      return 2;
    }
  }
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("film_calibrate_bench-" + std::to_string(::getpid())) : fs::path(keep);
  fs::create_directories(dir);
  FilmJobFiles job;
  if (!WriteFilmJob(dir, photos, pxPerMm, 4, click, job)) return 2;
  const RenderCamera& truth = job.truth;
  const std::string& camera = job.camera;
  const std::vector<std::vector<std::array<double, 2>>>& trueFiducials = job.trueFiducials;
  const Lens real{truth.focalMm, truth.principalXMm, truth.principalYMm, truth.k1 * 1e-6, truth.k2 * 1e-12,
                  truth.p1 * 1e-3, truth.p2 * 1e-3};
  std::printf("%d scans at %.0f px/mm, fiducials given %.2f px off\n", photos, pxPerMm, click);
  std::printf("%-10s %12s %12s %12s %12s %12s %10s %14s %10s\n", "fiducials", "worst px", "rms px", "focal err",
              "focal sd", "err/sd", "pp err", "proj err px", "rms px");
  for (bool measured : {true, false}) {
    const fs::path out = dir / (measured ? "measured.json" : "given.json");
    std::vector<std::string> args = {"calibrate", "--photos", dir.string(), "--controls", job.controls,
                                     "--fiducials", job.fiducials, "--scale", "0.5", "--camera",
                                     camera, "--out", out.string()};
    if (!measured) args.push_back("--fiducials-as-given");
    std::ostringstream o, e;
    if (calib3::RunBenchCommand(args, o, e) != 0) {
      std::fprintf(stderr, "%s", e.str().c_str());
      return 1;
    }
    QFile file(QString::fromStdString(out.string()));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    double worst = 0, sum = 0;
    int n = 0;
    const QJsonArray list = root.value("photos").toArray();
    for (int i = 0; i < list.size(); ++i) {
      const QJsonArray marks = list[i].toObject().value("fiducials").toObject().value("marks").toArray();
      for (int k = 0; k < marks.size(); ++k) {
        const QJsonObject m = marks[k].toObject();
        const double d = std::hypot(m.value("x").toDouble() - trueFiducials[i][k][0],
                                    m.value("y").toDouble() - trueFiducials[i][k][1]);
        worst = std::max(worst, d);
        sum += d * d;
        ++n;
      }
    }
    const QJsonObject c = root.value("camera").toObject(), sd = c.value("sd").toObject();
    const QJsonArray pp = c.value("principal_mm").toArray();
    const Lens solved{c.value("focal_mm").toDouble(), pp[0].toDouble(), pp[1].toDouble(), c.value("k1").toDouble(),
                      c.value("k2").toDouble(), c.value("p1").toDouble(), c.value("p2").toDouble()};
    const double focalError = solved.f - real.f;
    std::printf("%-10s %12.4f %12.4f %12.5f %12.5f %12.2f %10.5f %14.4f %10.4f\n", measured ? "measured" : "as given",
                worst, std::sqrt(sum / std::max(n, 1)), focalError, sd.value("focal_mm").toDouble(),
                std::fabs(focalError) / sd.value("focal_mm").toDouble(),
                std::hypot(solved.ppX - real.ppX, solved.ppY - real.ppY), ProjectionErrorMm(solved, real) * pxPerMm,
                root.value("rms_px").toDouble());
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
