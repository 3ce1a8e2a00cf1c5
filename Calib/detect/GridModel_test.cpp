/*
 * Checks the grid geometry, the prediction of targets from four control marks and the search box
 * size against worked numbers and against projections of a rendered camera. Most prediction cases
 * follow the order a caller needs: fill four marks in control point order, confirm the
 * quadrilateral with ControlQuadrilateralIsConvex, then let PredictGrid fill a GridTable.
 * Asserting convexity first shows that a later refusal comes from the perspective or the limit and
 * not from the order of the marks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Calib/detect/GridModel.h"
#include "tests/support/GridPhotoRenderer.h"

namespace {

using namespace calib3::test;

TEST(GridModel, GeometryForOneMetre) {
  GridGeometry g = ComputeGridGeometry(1.0);
  // dx = 1 / sqrt(144 + 7.3664^2) = 1 / 14.0806 = 0.0710196.
  EXPECT_NEAR(g.dx, 0.0710196, 1e-7);
  EXPECT_DOUBLE_EQ(g.dz, 0.9208 * g.dx);
  double x1, y1, z1, x4, y4, z4;
  GridObjectPosition(g, 0, 0, x1, y1, z1);
  GridObjectPosition(g, 8, 12, x4, y4, z4);
  // The origin is the grid centre, so control point 1 lies 6 columns to the left (-6 dx =
  // -0.426117) and 4 rows up (4 dz = 0.261579).
  EXPECT_NEAR(x1, -0.426117, 1e-6);
  EXPECT_EQ(y1, 0);
  EXPECT_NEAR(z1, 0.261579, 1e-6);
  EXPECT_NEAR(x4, 0.426117, 1e-6);
  EXPECT_NEAR(z4, -0.261579, 1e-6);
  EXPECT_NEAR(std::hypot(x4 - x1, z4 - z1), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(GridPointDeviation(1, 0, 0), 1.0 / 500);
  EXPECT_DOUBLE_EQ(GridPointDeviation(1, 8, 12), 1.0 / 500);
  // Control point 2 is a control mark too, yet it gets the looser deviation: only 1 and 4 span the
  // measured distance.
  EXPECT_DOUBLE_EQ(GridPointDeviation(1, 0, 12), 1.0 / 50);
  EXPECT_DOUBLE_EQ(GridPointDeviation(1, 4, 6), 1.0 / 50);
}

TEST(GridModel, ControlPositions) {
  const int want[4][2] = {{0, 0}, {0, 12}, {8, 0}, {8, 12}};
  for (int n = 1; n <= 4; ++n) {
    // -9 lies outside the grid, so a call that wrote nothing would fail the comparisons below.
    int r = -9, c = -9;
    ControlPosition(n, r, c);
    EXPECT_EQ(r, want[n - 1][0]);
    EXPECT_EQ(c, want[n - 1][1]);
    EXPECT_EQ(IsControlPosition(r, c), 1);
  }
  int r = 3, c = 4;
  ControlPosition(5, r, c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(IsControlPosition(0, 2), 0);
}

TEST(GridModel, SearchBoxSideFromTheNeighbours) {
  PixelPoint centre{100, 100}, a{130, 100}, b{100, 136};
  const PixelPoint* n[4] = {&a, nullptr, &b, nullptr};
  // The neighbours lie 30 and 36 pixels away; the null entries must not count.
  EXPECT_EQ(SearchBoxSide(centre, n), 45);
}

// Control marks at the true projections of a camera without distortion: every predicted
// position is the projection of its grid position.
TEST(GridModel, PredictionsOfADistortionFreeCameraAreExact) {
  RenderCamera cam;
  cam.widthPx = 3000;
  cam.heightPx = 2000;
  RenderGrid grid;
  const RenderStation stations[] = {
      RenderStation(),  // square on: no vanishing points, even spacing
      RenderStation::LookAt({0.9, -1.6, 0.4}, {0, 0, 0}, 0),
      RenderStation::LookAt({-0.8, -1.5, -0.6}, {0.05, 0, 0.02}, 90),
      RenderStation::LookAt({0.2, -1.2, 0.9}, {0, 0, 0}, 270),
  };
  for (size_t k = 0; k < std::size(stations); ++k) {
    const RenderStation& s = stations[k];
    ScoredPoint control[4];
    for (int n = 1; n <= 4; ++n) {
      int r = 0, c = 0;
      ControlPosition(n, r, c);
      ASSERT_TRUE(ProjectToImage(cam, s, grid.ObjectPoint(r, c), control[n - 1].x, control[n - 1].y));
      // All four marks share one variance, so every prediction must carry 0.25 whichever end it is
      // measured from.
      control[n - 1].varX = control[n - 1].varY = 0.25;
    }
    ASSERT_TRUE(ControlQuadrilateralIsConvex(control));
    GridTable<ScoredPoint> table;
    ASSERT_TRUE(PredictGrid(control, table));
    double worst = 0;
    // All 13 x 17 positions are compared, including those with an odd row + column where no target
    // stands.
    for (int r = -2; r <= 10; ++r)
      for (int c = -2; c <= 14; ++c) {
        double x, y;
        ASSERT_TRUE(ProjectToImage(cam, s, grid.ObjectPoint(r, c), x, y));
        worst = std::max(worst, std::hypot(table.at(r, c).x - x, table.at(r, c).y - y));
        EXPECT_EQ(table.at(r, c).varX, 0.25);
      }
    EXPECT_LT(worst, 1e-6) << "station " << k;
  }
}

TEST(GridModel, ControlMarksOutOfOrderAreRefused) {
  RenderCamera cam;
  RenderGrid grid;
  RenderStation s = RenderStation::LookAt({0.5, -1.8, 0.3}, {0, 0, 0}, 0);
  ScoredPoint control[4];
  for (int n = 1; n <= 4; ++n) {
    int r = 0, c = 0;
    ControlPosition(n, r, c);
    ASSERT_TRUE(ProjectToImage(cam, s, grid.ObjectPoint(r, c), control[n - 1].x, control[n - 1].y));
  }
  // Exchanging marks 2 and 3 leaves the same convex outline but walks it the other way round, so
  // only the turning sense can refuse it.
  std::swap(control[1], control[2]);
  EXPECT_FALSE(ControlQuadrilateralIsConvex(control));
  // Marks 1, 2 and 3 share the line y = 0, so the corner at mark 1 does not turn at all.
  ScoredPoint collinear[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 10}};
  EXPECT_FALSE(ControlQuadrilateralIsConvex(collinear));
}

TEST(GridModel, PerspectiveThatCannotBeTheGridIsRefused) {
  // The left and right sides meet just below the bottom edge: K is below the two rows
  // predicted beyond it, so some K + j is not positive.
  ScoredPoint control[4] = {{0, 0}, {100, 0}, {45, 80}, {55, 80}};
  // The width shrinks from 100 to 10 over 80 pixels, so the sides meet at about (50, 88.9). The
  // outline itself is still convex.
  ASSERT_TRUE(ControlQuadrilateralIsConvex(control));
  GridTable<ScoredPoint> table;
  EXPECT_FALSE(PredictGrid(control, table));
}

// The sides 1-3 and 2-4 meet just past row -2: that row is predicted some 1e10 px away.
// Predictions beyond the limit refuse the quadrilateral before any pixel conversion.
TEST(GridModel, PredictionsBeyondTheLimitAreRefused) {
  // Widths of exactly 100 and 500 would send one extrapolated row to infinity. The extra 1e-6
  // keeps it finite but enormous, so the limit has to catch it.
  const ScoredPoint nearlyDegenerate[4] = {{450 - 5e-7, 100}, {550 + 5e-7, 100}, {250 - 5e-7, 180}, {750 + 5e-7, 180}};
  // Both spacings are 50 pixels (600 / 12 and 400 / 8), which puts column 14 at x = 800: inside a
  // limit of 4000, outside one of 700.
  const ScoredPoint square[4] = {{100, 100}, {700, 100}, {100, 500}, {700, 500}};
  // An ordinary 600 x 400 rectangle moved far to the right: its shape fits, only its position is
  // too large, even when the caller passes a higher limit.
  const ScoredPoint farOff[4] = {{1e12, 100}, {1e12 + 600, 100}, {1e12, 500}, {1e12 + 600, 500}};
  struct Case {
    const ScoredPoint* control;
    double limit;
    bool predicted;
  } cases[] = {
      {nearlyDegenerate, 4000, false},
      {nearlyDegenerate, kLargestPrediction, false},
      {square, 4000, true},
      {square, 700, false},  // row -2 and column 14 fall outside
      {farOff, 1e15, false},  // never past kLargestPrediction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ASSERT_TRUE(ControlQuadrilateralIsConvex(c.control));
    GridTable<ScoredPoint> table;
    EXPECT_EQ(PredictGrid(c.control, table, c.limit), c.predicted) << table.at(-2, 0).y;
  }
}

TEST(GridModel, SearchBoxSideWithoutNeighboursOrFarOnesStaysInRange) {
  // Converting a double near 1e300 to int is undefined, so the cap must come before the cast. NaN
  // compares false with everything and needs its own route to 0.
  const PixelPoint centre{100, 100}, far{1e300, 100}, lost{std::nan(""), 0};
  const PixelPoint* none[4] = {};
  const PixelPoint* farOnes[4] = {&far, nullptr, nullptr, nullptr};
  const PixelPoint* lostOnes[4] = {&lost, nullptr, nullptr, nullptr};
  EXPECT_EQ(SearchBoxSide(centre, none), 0);
  EXPECT_EQ(SearchBoxSide(centre, farOnes), static_cast<int>(kLargestPrediction));
  EXPECT_EQ(SearchBoxSide(centre, lostOnes), 0);
}

}  // namespace
