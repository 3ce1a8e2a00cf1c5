#include "tests/support/DistortedGridProject.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "Calib/detect/GridModel.h"
#include "Calib/solve/CalibrationDriver.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"

namespace calib3::test {

namespace {
constexpr double kScale = 0.5;
}

RenderCamera DistortedGridProject::SmallCamera() {
  RenderCamera c;
  c.widthPx = 900;
  c.heightPx = 600;
  c.focalMm = 30;
  c.principalXMm = 18.1;
  c.principalYMm = 11.95;
  c.k1 = -180;
  return c;
}

RenderOptions DistortedGridProject::SmallOptions() {
  RenderOptions o;
  o.supersample = 2;
  o.blurSigma = 0.7;
  o.noiseSigma = 1;
  return o;
}

DistortedGridProject::DistortedGridProject(int photos, const RenderCamera& lens, const RenderOptions& options,
                                           double distance)
    : camera(lens) {
  RenderGrid grid;
  grid.scale = kScale;

  // The start camera: the format, the focal length and principal point roughly.
  auto* start = new Camera;
  start->SetName(VString("distorted"));
  start->SetFormatSize(Point2DRandom(RandomVariable(camera.formatWidthMm), RandomVariable(camera.formatHeightMm)), 1);
  start->SetFocalLength(RandomVariable(std::round(camera.focalMm * 1.03)), 1);
  start->SetPrincipalPoint(
      Point2DRandom(RandomVariable(camera.formatWidthMm / 2), RandomVariable(camera.formatHeightMm / 2)), 1);
  project.reset(NewCalibrationProject(start));
  const double rolls[3] = {0, 90, 270};
  for (int i = 0; i < photos; ++i) {
    const double az = i * 2 * M_PI / photos, tilt = 30 * M_PI / 180;
    const double dist = distance * kScale * (1 + 0.05 * (i % 3));
    const RenderStation station = RenderStation::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)},
        {0, 0, 0}, rolls[i % 3]);
    truth.push_back(RenderGridPhoto(camera, station, grid, options));
    const std::string path = files.file("photo" + std::to_string(i) + ".pgm");
    if (!truth.back().SavePnm(path)) throw std::runtime_error("cannot write " + path);
    truth.back().pixels = {};  // read from the file from now on
    Photograph* photo = AddCalibrationPhoto(*project, VString(path.c_str()));
    for (int n = 1; n <= 4; ++n) {
      int row = 0, col = 0;
      ControlPosition(n, row, col);
      const TargetTruth* t = truth.back().Target(row, col);
      MarkControlPoint(*project, photo, n, t->x + 1.0, t->y - 1.0);
    }
  }
  SetCalibrationScale(*project, kScale);
  const auto t0 = std::chrono::steady_clock::now();
  AutoMarkPoints(*project, nullptr);
  stage1Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

DistortedGridProject::~DistortedGridProject() = default;

DistortedGridProject::MarkErrors DistortedGridProject::Errors(Project& of, double fromRadius, double toRadius) const {
  const GridGeometry g = ComputeGridGeometry(kScale);
  const double ppx = camera.principalXMm / camera.formatWidthMm * camera.widthPx;
  const double ppy = camera.principalYMm / camera.formatHeightMm * camera.heightPx;
  MarkErrors e;
  double sum2 = 0, radial = 0;
  ChangableCollection* photos = of.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count() && i < static_cast<int>(truth.size()); ++i) {
    ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(i))->GetMarkedPoints();
    for (int k = 0; k < marks->count(); ++k) {
      auto* m = static_cast<MarkedPoint*>(marks->idAt(k));
      const Point3DRandom p = m->GetObjectPoint()->GetPosition();
      const int col = static_cast<int>(std::lround((p.x().Value() - g.offsetX) / g.dx));
      const int row = static_cast<int>(std::lround(-(p.z().Value() - g.offsetZ) / g.dz));
      const TargetTruth* t = truth[i].Target(row, col);
      if (!t || !t->inFrame) continue;
      const double dx = m->GetPosition().x().Value() - t->x, dy = m->GetPosition().y().Value() - t->y;
      const double rx = t->x - ppx, ry = t->y - ppy, r = std::hypot(rx, ry);
      if (r < fromRadius || r >= toRadius) continue;
      sum2 += dx * dx + dy * dy;
      if (r > 0) radial += (dx * rx + dy * ry) / r;
      ++e.marks;
    }
  }
  if (e.marks > 0) {
    e.rms = std::sqrt(sum2 / e.marks);
    e.meanRadial = radial / e.marks;
  }
  return e;
}

}  // namespace calib3::test
