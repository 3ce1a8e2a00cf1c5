/*
 * Builds a calibration project by computation alone, with no picture rendered. The constructor
 * gives the project a start camera whose focal length is 2 percent longer than the truth, lays out
 * the object points, then places cameras round the grid and stores each point's projection through
 * the true camera, plus noise, as a mark. Marks are projected from the points' stored positions,
 * so the points must be placed before the photographs are made.
 */
#include "tests/support/CalibrationScene.h"

#include <cmath>
#include <random>

#include "Calib/solve/CalibrationSetup.h"
#include "Calib/detect/GridModel.h"
#include "Tarquil/exchange/ShapeFileReaders.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"

namespace calib3::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = kGridSceneScale;

}  // namespace

GridScene::GridScene(unsigned seed, int photos, double noise, double distance, double tiltDeg) {
  auto* camera = new Camera;
  camera->SetFormatSize(Point2DRandom(RandomVariable(36.0), RandomVariable(24.0)), 1);
  camera->SetFocalLength(RandomVariable(truth.focal * 1000 * 1.02), 1);
  camera->SetPrincipalPoint(Point2DRandom(RandomVariable(18.0), RandomVariable(12.0)), 1);
  project.reset(NewCalibrationProject(camera));
  // The scale reads the world shape; benchmarks build their projects here without a test main.
  InstallShapeFileReaders();
  SetCalibrationScale(*project, kScale);
  const GridGeometry g = ComputeGridGeometry(kScale);
  GridTable<ObjectPoint*> points{};
  for (int row = -2; row <= 10; ++row)
    for (int col = -2; col <= 14; ++col) {
      // Targets sit where row + col is even. The test is against 0 because % keeps the sign: -2 +
      // 1 gives -1, which a test for 1 would miss.
      if ((row + col) % 2 != 0) continue;
      ObjectPoint* p = nullptr;
      if (IsControlPosition(row, col)) {
        for (int n = 1; n <= 4; ++n) {
          int r, c;
          ControlPosition(n, r, c);
          if (r == row && c == col) p = ControlPoint(*project, n);
        }
      } else {
        p = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), nullptr);
        project->GetObjectPointCollection()->add(p);
        double x, y, z;
        GridObjectPosition(g, row, col, x, y, z);
        const double sd = GridPointDeviation(kScale, row, col);
        p->SetApproximation(Point3DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd),
                                          RandomVariable(z, sd * sd)));
      }
      points.at(row, col) = p;
    }
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, noise);
  const double rolls[3] = {0.0, kPi / 2, 3 * kPi / 2};
  for (int i = 0; i < photos; ++i) {
    // The camera stands at dist from the origin, tilted off the y axis and turned round it by az.
    // With 12 photographs az steps by 30 degrees, and a distance of 0.85 cycles through 0.85,
    // 0.918 and 0.986.
    const double az = i * 2 * kPi / photos, tilt = tiltDeg * kPi / 180.0;
    const double dist = distance * (1.0 + 0.08 * (i % 3));
    const SolverStation st = LookAt({dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt),
                                     dist * std::sin(tilt) * std::sin(az)},
                                    {0.0, 0.0, 0.0}, rolls[i % 3]);
    Photograph* photo = AddCalibrationPhoto(*project, VString("photo.jpg"), kSceneWidth, kSceneHeight);
    auto mark = [&](ObjectPoint* p, int number) {
      const Point3DRandom q = p->GetPosition();
      double u, v;
      if (!ProjectToImage(truth, st, {q.x().Value(), q.y().Value(), q.z().Value()}, u, v)) return;
      // The noise is drawn before the frame test, so a mark pushed over the edge is dropped but
      // still uses up two numbers of the seeded sequence.
      u += n(rng);
      v += n(rng);
      if (u < 0 || v < 0 || u > kSceneWidth || v > kSceneHeight) return;
      if (number) {
        MarkControlPoint(*project, photo, number, u, v);
        return;
      }
      // 0.04 is a variance, that of 0.2 px, and stays the same whatever noise was asked for.
      auto* m = new MarkedPoint(Point2DRandom(RandomVariable(u, 0.04), RandomVariable(v, 0.04)), nullptr, 0);
      photo->AddMarkedPoint(m);
      m->SetObjectPoint(p);
    };
    for (int c = 1; c <= 4; ++c) mark(ControlPoint(*project, c), c);
    for (int row = -2; row <= 10; ++row)
      for (int col = -2; col <= 14; ++col)
        if ((row + col) % 2 == 0 && !IsControlPosition(row, col)) mark(points.at(row, col), 0);
  }
}

// Defined here because unique_ptr needs the complete Project to delete it.
GridScene::~GridScene() = default;

}  // namespace calib3::testing
