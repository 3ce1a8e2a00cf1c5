/*
 * Checks the scroll arithmetic with hand-computed values, including the edges where a bar switches
 * off or a fraction is exactly one half.
 */
#include "Tarquil/views/ScrollGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(ScrollGeometry, RangeOfAnImageWiderThanTheClient) {
  EXPECT_EQ(ScrollGeometry::RangeFor(1000.0, 600), (ScrollRange{66, 1, 5, 50}));
  EXPECT_EQ(ScrollGeometry::RangeFor(600.0, 600), (ScrollRange{0, 0, 5, 5}));
  EXPECT_EQ(ScrollGeometry::RangeFor(300.5, 600), (ScrollRange{0, 0, 5, 5}));
  // A client of length 0 must give the inactive range instead of a division by zero.
  EXPECT_EQ(ScrollGeometry::RangeFor(1000.0, 0), (ScrollRange{0, 0, 5, 5}));
}

TEST(ScrollGeometry, PositionIsTheEdgesShareOfTheFreeExtent) {
  EXPECT_EQ(ScrollGeometry::PositionFor(0, 1000, 600, 66), 0);
  // The free extent is 1000 - 600 = 400, so 200 is half of it and lands on 33 of 66.
  EXPECT_EQ(ScrollGeometry::PositionFor(200, 1000, 600, 66), 33);
  EXPECT_EQ(ScrollGeometry::PositionFor(400, 1000, 600, 66), 66);
  EXPECT_EQ(ScrollGeometry::PositionFor(0, 600, 600, 66), 0);
}

TEST(ScrollGeometry, DisplacementsRoundAwayFromZeroAboveOneHalf) {
  const double in[] = {0.5, 0.51, -0.5, -0.51, 2.0, -2.7, 0.25};
  const int out[] = {0, 1, 0, -1, 2, -3, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ScrollGeometry::RoundDisplacement(in[i]), out[i]) << in[i];
}

}  // namespace
