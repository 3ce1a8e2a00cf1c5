#include "tests/support/DistortedGridProject.h"

#include <cmath>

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

DistortedGridProject::DistortedGridProject(int photos) {
  camera.widthPx = 900;
  camera.heightPx = 600;
  camera.focalMm = 30;
  camera.principalXMm = 18.1;
  camera.principalYMm = 11.95;
  camera.k1 = -180;  // the corners some 50 px from where a lens without distortion puts them
  RenderGrid grid;
  grid.scale = kScale;
  RenderOptions options;
  options.supersample = 2;
  options.blurSigma = 0.7;
  options.noiseSigma = 1;

  auto* start = new Camera;
  start->SetName(VString("distorted"));
  start->SetFormatSize(Point2DRandom(RandomVariable(36.0), RandomVariable(24.0)), 1);
  start->SetFocalLength(RandomVariable(31.0), 1);
  start->SetPrincipalPoint(Point2DRandom(RandomVariable(18.0), RandomVariable(12.0)), 1);
  project.reset(NewCalibrationProject(start));
  const double rolls[3] = {0, 90, 270};
  for (int i = 0; i < photos; ++i) {
    const double az = i * 2 * M_PI / photos, tilt = 30 * M_PI / 180, dist = 0.78 * (1 + 0.05 * (i % 3));
    const RenderStation station = RenderStation::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)},
        {0, 0, 0}, rolls[i % 3]);
    truth.push_back(RenderGridPhoto(camera, station, grid, options));
    const std::string path = files.file("photo" + std::to_string(i) + ".pgm");
    truth.back().SavePnm(path);
    Photograph* photo = AddCalibrationPhoto(*project, VString(path.c_str()));
    for (int n = 1; n <= 4; ++n) {
      int row = 0, col = 0;
      ControlPosition(n, row, col);
      const TargetTruth* t = truth.back().Target(row, col);
      MarkControlPoint(*project, photo, n, t->x + 1.0, t->y - 1.0);
    }
  }
  SetCalibrationScale(*project, kScale);
  AutoMarkPoints(*project, nullptr);
}

DistortedGridProject::~DistortedGridProject() = default;

DistortedGridProject::MarkErrors DistortedGridProject::Errors(Project& of) const {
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
