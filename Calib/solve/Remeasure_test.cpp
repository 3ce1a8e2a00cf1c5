#include "Calib/solve/Remeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Project.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/GridPhotoRenderer.h"

namespace {

using namespace calib3;
using namespace calib3::test;

// The mapping against the renderer's own lens: a target's image through the distorted
// lens goes to its image through a lens without distortion, and back; also when the
// photograph's pixels reach the film through a rotated, shifted affine map (a film
// camera's fiducial transform), the same points seen in that scan's pixels.
TEST(LensCorrectionMapping, TakesTheDistortedImageToTheUndistortedOne) {
  RenderCamera lens;
  lens.k1 = -90;
  lens.k2 = 4e4;
  lens.p1 = 0.02;
  lens.p2 = -0.015;
  lens.principalXMm = 18.2;
  lens.principalYMm = 11.8;
  RenderCamera pinhole = lens;
  pinhole.k1 = pinhole.k2 = pinhole.p1 = pinhole.p2 = 0;
  SolverCamera camera;
  camera.focal = lens.focalMm / 1000;
  camera.ppX = lens.principalXMm;
  camera.ppY = lens.principalYMm;
  camera.k1 = lens.k1;
  camera.k2 = lens.k2;
  camera.p1 = lens.p1;
  camera.p2 = lens.p2;
  const double pw = lens.formatWidthMm / lens.widthPx, ph = lens.formatHeightMm / lens.heightPx;
  const RenderStation station = RenderStation::LookAt({0.2, -1.1, 0.3}, {0, 0, 0}, 20);
  const RenderGrid grid;

  // (u, v) in pixels of the scan: film = A (u, v, 1).
  const double turn = 0.3, zoom = 1.7;
  const std::array<double, 6> scan = {pw * zoom * std::cos(turn), -ph * zoom * std::sin(turn), 1.5,
                                      pw * zoom * std::sin(turn), ph * zoom * std::cos(turn), -2.0};
  auto toScan = [&](double x, double y) {  // camera pixels to scan pixels
    const double fx = x * pw - scan[2], fy = y * ph - scan[5];
    const double det = scan[0] * scan[4] - scan[1] * scan[3];
    return PixelPoint{(scan[4] * fx - scan[1] * fy) / det, (-scan[3] * fx + scan[0] * fy) / det};
  };
  SolverPhoto digital, film;
  digital.SetPixelSize(pw, ph);
  film.imageToFilm = scan;
  for (const SolverPhoto* photo : {&digital, &film}) {
    const LensCorrectionMapping mapping(camera, *photo);
    ASSERT_TRUE(mapping.IsValid());
    int seen = 0;
    for (int row = -2; row <= 10; row += 3)
      for (int col = -2; col <= 14; col += 4) {
        const auto point = grid.ObjectPoint(row, col);
        double x = 0, y = 0, x0 = 0, y0 = 0;
        ASSERT_TRUE(ProjectToImage(lens, station, point, x, y));
        ASSERT_TRUE(ProjectToImage(pinhole, station, point, x0, y0));
        PixelPoint distorted{x, y}, straight{x0, y0};
        if (photo == &film) distorted = toScan(x, y), straight = toScan(x0, y0);
        const PixelPoint there = mapping.Forward(distorted);
        EXPECT_NEAR(there.x, straight.x, 1e-6) << row << " " << col;
        EXPECT_NEAR(there.y, straight.y, 1e-6) << row << " " << col;
        const PixelPoint back = mapping.Inverse(straight);
        EXPECT_NEAR(back.x, distorted.x, 1e-6) << row << " " << col;
        EXPECT_NEAR(back.y, distorted.y, 1e-6) << row << " " << col;
        if (std::hypot(x - x0, y - y0) > 10) ++seen;
      }
    EXPECT_GT(seen, 5);  // the lens does move the targets
  }
}

TEST(Remeasure, MarksThroughTheSolvedLensLoseThePullTowardsTheCentre) {
  DistortedGridProject scene;
  const DistortedGridProject::MarkErrors stage1 = scene.Errors(*scene.project);
  ASSERT_GT(stage1.marks, 300);
  auto calibrate = std::make_unique<Calibrate>(scene.project.get());
  ASSERT_EQ(calibrate->Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
  const RemeasureOutcome outcome = RemeasureAndSolve(*scene.project, calibrate, solved);
  EXPECT_GE(outcome.rounds, 1);
  EXPECT_LE(outcome.rounds, kMaxRemeasureRounds);
  EXPECT_FALSE(outcome.stopped);
  const DistortedGridProject::MarkErrors after = scene.Errors(*solved);
  // Stage 1's straight-line fits of the curved edges pull the centres inwards.
  EXPECT_LT(stage1.meanRadial, -0.008);
  EXPECT_EQ(after.marks, stage1.marks);
  EXPECT_LT(after.rms, stage1.rms);
  EXPECT_LT(std::fabs(after.meanRadial), 0.004);
}

}  // namespace
