/*
 * Pins down three functions that prepare the report's pictures: the contour levels of the
 * uncertainty map, the bar found under a click, and the scale of the residual arrows. Each test
 * feeds small hand-made input and checks exact results or bounds, so changing a rounding rule or a
 * margin shows up here.
 */
#include "Calib/app/ReportPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace calib3 {
namespace {

TEST(ReportPictures, UncertaintyLevelsAreRoundValuesInsideTheMapsRange) {
  ProjectionUncertainty u;
  u.grid = ProjectionGrid::Over(200, 100, 50);
  // Values grow with the squared distance from node (0, 0), so the minimum is exactly 1.013 there
  // and the first level must lie strictly above it.
  for (int j = 0; j < u.grid.rows; ++j)
    for (int i = 0; i < u.grid.columns; ++i) u.sdPx.push_back(1.013 + 0.01 * (i * i + j * j));
  const std::vector<double> levels = UncertaintyLevels(u);
  ASSERT_GE(levels.size(), 3u);
  ASSERT_LE(levels.size(), 12u);
  EXPECT_GT(levels.front(), 1.013);
  EXPECT_LT(levels.back(), u.Max());
  for (size_t k = 1; k < levels.size(); ++k) EXPECT_NEAR(levels[k] - levels[k - 1], levels[1] - levels[0], 1e-12);
  // Over a range wider than tenfold: 1, 2 and 5 times powers of ten.
  u.sdPx.clear();
  for (int j = 0; j < u.grid.rows; ++j)
    for (int i = 0; i < u.grid.columns; ++i) u.sdPx.push_back(0.03 + 0.1 * (i * i + j * j));
  const std::vector<double> wide = UncertaintyLevels(u);
  ASSERT_GE(wide.size(), 3u);
  EXPECT_DOUBLE_EQ(wide[0], 0.05);
  EXPECT_DOUBLE_EQ(wide[1], 0.1);
  EXPECT_DOUBLE_EQ(wide[2], 0.2);
  EXPECT_DOUBLE_EQ(wide.back(), 2.0);
  // A flat map has no contours.
  u.sdPx.assign(u.sdPx.size(), 0.5);
  EXPECT_TRUE(UncertaintyLevels(u).empty());
  // An uncertainty without any grid must give no levels as well, not fail.
  EXPECT_TRUE(UncertaintyLevels(ProjectionUncertainty()).empty());
}

TEST(ReportPictures, TheBarUnderAClickIsItsRow) {
  // With 4 bars in 88 px, rows start at y = 4 and are (88 - 8) / 4 = 20 px high: y = 23 is still
  // row 0, 24 begins row 1, 83 ends row 3, and 84 falls in the bottom margin, giving -1.
  const struct {
    int bars, height, y, bar;
  } cases[] = {{4, 88, 3, -1}, {4, 88, 4, 0}, {4, 88, 23, 0}, {4, 88, 24, 1}, {4, 88, 83, 3}, {4, 88, 84, -1},
               {0, 88, 10, -1}};
  for (const auto& c : cases) EXPECT_EQ(ResidualBarAt(c.bars, c.height, c.y), c.bar) << c.y;
}

TEST(ReportPictures, TheMagnificationMakesTheLargestKeptResidualAFewPercentOfTheFrame) {
  std::vector<Calibrate::MarkResidual> marks(2);
  marks[0].du = 0.3;
  marks[1].du = 40;  // left out as wrong: not counted
  marks[1].rejected = true;
  const double m = ResidualMagnification(marks, 3000, 2000);
  EXPECT_EQ(m, 200);  // 4 % of 3000 px is 120 px: 400 times, rounded down to 1-2-5 is 200
  EXPECT_EQ(ResidualMagnification({}, 3000, 2000), 1);
}

}  // namespace
}  // namespace calib3
