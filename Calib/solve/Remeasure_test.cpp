#include "Calib/solve/Remeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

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
  const SolverCamera camera = SolverCameraOf(lens);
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

// A wide lens (12 mm on 17.3 x 13 mm) and blur 1.5 px at 2000 x 1500: each box reaches as
// far as the next targets along the edges, and in perspective the nearer of them bend the
// half-edges that run into their blurred junctions, a pattern over the frame that K1 and
// K2 take up together (2.5 and 2.2 of their deviations, and the focal length 1.7, when the
// fits took the whole box).
TEST(Remeasure, JunctionsOfTheNextTargetsDoNotBendTheRadialTerms) {
  RenderCamera lens{.focalMm = 12, .formatWidthMm = 17.3, .formatHeightMm = 13, .principalXMm = 8.7,
                    .principalYMm = 6.45, .k1 = -1200, .widthPx = 2000, .heightPx = 1500};
  RenderOptions o = PhotographOptions(1, 2);
  o.blurSigma = 1.5;
  o.noiseSigma = 0;
  o.colour = false;
  DistortedGridProject scene(8, lens, o, 1.5);
  auto calibrate = std::make_unique<Calibrate>(scene.project.get());
  ASSERT_EQ(calibrate->Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
  ASSERT_GE(RemeasureAndSolve(*scene.project, calibrate, solved).rounds, 1);
  const SolverResult& r = calibrate->GetSolution();
  const SolverCamera truth = SolverCameraOf(lens);
  EXPECT_LT(std::fabs(r.camera.focal - truth.focal), 1.5 * r.cameraSd.focal);
  EXPECT_LT(std::fabs(r.camera.k1 - truth.k1), 1.5 * r.cameraSd.k1) << r.camera.k1 << " " << r.cameraSd.k1;
  EXPECT_LT(std::fabs(r.camera.k2 - truth.k2), 1.5 * r.cameraSd.k2) << r.camera.k2 << " " << r.cameraSd.k2;
}

// The solves after re-measurement keep the first solve's model, without the marks' radial
// pull unless that solve was given its own pull or radial terms' error: these only widen
// the precisions, so the cameras are the same, the focal length's deviation is the pull's
// and K1's and K2's are wider by the radial terms' error.
TEST(Remeasure, LaterSolvesKeepTheModelWithoutThePull) {
  DistortedGridProject scene(4);
  const double models[][2] = {
      {-1, -1}, {Calibrate::kRemeasuredMarkPull, Calibrate::kRemeasuredRadialPull}, {1e-3, -1}, {-1, 3e-4}};
  SolverResult last[4];
  for (int k = 0; k < 4; ++k) {
    auto calibrate = std::make_unique<Calibrate>(scene.project.get());
    calibrate->SetModel(-1, -1, models[k][0], -1, models[k][1]);
    ASSERT_EQ(calibrate->Run(), 1);
    std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
    ASSERT_GE(RemeasureAndSolve(*scene.project, calibrate, solved).rounds, 1);
    last[k] = calibrate->GetSolution();
  }
  // Equal up to rounding: the precisions' sums need not run in the same order each time.
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
  for (int k = 1; k < 4; ++k) {
    EXPECT_TRUE(same(last[0].camera.focal, last[k].camera.focal)) << k;
    EXPECT_TRUE(same(last[0].camera.k1, last[k].camera.k1)) << k;
    EXPECT_TRUE(same(last[0].camera.k2, last[k].camera.k2)) << k;
  }
  for (double SolverCamera::*sd : {&SolverCamera::focal, &SolverCamera::k1, &SolverCamera::k2})
    EXPECT_TRUE(same(last[0].cameraSd.*sd, last[1].cameraSd.*sd)) << last[0].cameraSd.*sd << " " << last[1].cameraSd.*sd;
  EXPECT_GT(last[2].cameraSd.focal, 1.1 * last[0].cameraSd.focal);
  for (double SolverCamera::*sd : {&SolverCamera::k1, &SolverCamera::k2}) {
    EXPECT_GT(last[3].cameraSd.*sd, last[0].cameraSd.*sd);
    EXPECT_FALSE(same(last[0].cameraSd.*sd, last[3].cameraSd.*sd));
  }
  EXPECT_TRUE(same(last[0].cameraSd.focal, last[3].cameraSd.focal));
}

// With the grid near, the boxes of the targets by the frame's top and bottom run out of
// the frame; they are cut to it, as stage 1 cuts them, rather than refused, so those
// targets too are measured again, not left with stage 1's inward pull.
TEST(Remeasure, TargetsWhoseBoxesRunOutOfTheFrameAreMeasuredAgain) {
  DistortedGridProject scene(2, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.2);
  const int marks = scene.Errors(*scene.project).marks;
  ASSERT_GT(marks, 150);
  std::unique_ptr<Project> copy(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
  EXPECT_EQ(RemeasureMarks(*scene.project, *copy, SolverCameraOf(scene.camera)), marks);
  // The outer half of the radius, where stage 1 pulls most.
  const double halfDiagonal = std::hypot(scene.camera.widthPx, scene.camera.heightPx) / 2;
  const DistortedGridProject::MarkErrors stage1 = scene.Errors(*scene.project, halfDiagonal / 2);
  const DistortedGridProject::MarkErrors again = scene.Errors(*copy, halfDiagonal / 2);
  ASSERT_GT(stage1.marks, 30);
  EXPECT_LT(stage1.meanRadial, -0.03);
  EXPECT_LT(std::fabs(again.meanRadial), 0.006);
  EXPECT_LT(again.rms, 0.5 * stage1.rms);
}

std::vector<std::vector<double>> MarkCoordinates(Project& project) {
  std::vector<std::vector<double>> out;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(i))->GetMarkedPoints();
    out.emplace_back();
    for (int k = 0; k < marks->count(); ++k) {
      const Point2DRandom p = static_cast<MarkedPoint*>(marks->idAt(k))->GetPosition();
      out.back().push_back(p.x().Value());
      out.back().push_back(p.y().Value());
    }
  }
  return out;
}

// The rounds copy the project in memory: the copy re-measures and solves as one read back
// from a file does.
TEST(Remeasure, ARoundOnTheCopyInMemoryIsTheRoundThroughAFile) {
  DistortedGridProject scene(4);
  Calibrate first(scene.project.get());
  ASSERT_EQ(first.Run(), 1);
  delete first.GetResult();
  std::unique_ptr<Project> inMemory(Calibrate::CopyProject(scene.project.get()));
  std::unique_ptr<Project> throughFile(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
  ASSERT_TRUE(inMemory && throughFile);
  const int measured = RemeasureMarks(*scene.project, *inMemory, first.GetSolution().camera);
  EXPECT_GT(measured, 300);
  EXPECT_EQ(RemeasureMarks(*scene.project, *throughFile, first.GetSolution().camera), measured);
  EXPECT_EQ(MarkCoordinates(*inMemory), MarkCoordinates(*throughFile));
  EXPECT_NE(MarkCoordinates(*inMemory), MarkCoordinates(*scene.project));
  SolverCamera solved[2];
  Project* copies[2] = {inMemory.get(), throughFile.get()};
  for (int k = 0; k < 2; ++k) {
    Calibrate next(copies[k]);
    next.SetRemeasuredModel(first);
    ASSERT_EQ(next.Run(), 1) << k;
    delete next.GetResult();
    solved[k] = next.GetSolution().camera;
  }
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-10 * std::max(std::fabs(a), std::fabs(b)); };
  EXPECT_TRUE(same(solved[0].focal, solved[1].focal)) << solved[0].focal << " " << solved[1].focal;
  EXPECT_TRUE(same(solved[0].ppX, solved[1].ppX)) << solved[0].ppX << " " << solved[1].ppX;
  EXPECT_TRUE(same(solved[0].k1, solved[1].k1)) << solved[0].k1 << " " << solved[1].k1;
  EXPECT_TRUE(same(solved[0].k2, solved[1].k2)) << solved[0].k2 << " " << solved[1].k2;
}

// Only the copy changes; a photograph whose file is gone or of another size keeps its
// marks, and its stored size stays.
TEST(Remeasure, PhotographsWithoutTheirPixelsKeepTheirMarks) {
  DistortedGridProject scene(3);
  ChangableCollection* photos = scene.project->GetPhotoCollection()->GetPhotographs();
  auto photo = [&](int i) { return static_cast<Photograph*>(photos->idAt(i)); };
  std::filesystem::remove(photo(0)->GetFileName().gets());
  RenderCamera small = scene.camera;
  small.widthPx /= 2;
  small.heightPx /= 2;
  ASSERT_TRUE(RenderGridPhoto(small, RenderStation(), RenderGrid()).SavePnm(photo(1)->GetFileName().gets()));
  const auto before = MarkCoordinates(*scene.project);
  std::unique_ptr<Project> copy(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
  SolverCamera lens;
  lens.focal = scene.camera.focalMm / 1000;
  lens.ppX = scene.camera.principalXMm;
  lens.ppY = scene.camera.principalYMm;
  lens.k1 = scene.camera.k1;
  const int measured = RemeasureMarks(*scene.project, *copy, lens);
  const auto after = MarkCoordinates(*copy);
  EXPECT_EQ(MarkCoordinates(*scene.project), before);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_NE(after[2], before[2]);
  // All from the third photograph, nearly every one of its marks.
  EXPECT_LE(measured * 2, static_cast<int>(before[2].size()));
  EXPECT_GE(measured * 2, 0.95 * before[2].size());
  for (int i = 0; i < 2; ++i) {
    int w = 0, h = 0;
    photo(i)->GetImageSize(w, h);
    EXPECT_EQ(w, scene.camera.widthPx) << i;
    EXPECT_EQ(h, scene.camera.heightPx) << i;
  }
}

}  // namespace
