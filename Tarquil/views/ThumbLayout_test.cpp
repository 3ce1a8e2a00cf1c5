/*
 * Checks the button grid arithmetic of ThumbLayout: Compute turns view size, largest button size
 * and count into columns, rows, gaps and pitches, which Position and the scroll queries then read
 * from the same object. A table of sizes covers the fitting, overflowing and too-small views.
 */
#include "Tarquil/views/ThumbLayout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
  const char* name;
  int width, height, maxW, maxH, count;
  // Expected results; a pitch is the button size plus the gap, as in 84 + 9 = 93.
  int columns, rows, gapX, pitchX, gapY, pitchY;
  bool scroll;
  // Rows of buttons beyond the visible ones: 13 buttons in 4 columns make 4 rows, 2 are visible,
  // so 2.
  int scrollMaximum;
};

TEST(ThumbLayout, GridSpacingAndScrollRange) {
  const LayoutCase cases[] = {
      {"ten buttons overflow", 400, 150, 84, 64, 10, 4, 2, 9, 93, 7, 71, true, 1},
      {"four buttons fit", 400, 150, 84, 64, 4, 4, 2, 12, 96, 7, 71, false, 0},
      {"exactly full", 400, 150, 84, 64, 8, 4, 2, 12, 96, 7, 71, false, 0},
      {"partial last row", 400, 150, 84, 64, 13, 4, 2, 9, 93, 7, 71, true, 2},
      {"narrower than a button", 50, 150, 84, 64, 1, 1, 2, -17, 67, 7, 71, false, 0},
      {"lower than a button", 400, 40, 84, 64, 3, 4, 1, 12, 96, -12, 52, false, 0},
      {"scroll bar costs a column", 260, 64, 84, 64, 10, 2, 1, 25, 109, 0, 64, true, 4},
      {"single column keeps negative gap", 90, 64, 84, 64, 3, 1, 1, -5, 79, 0, 64, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbLayout layout;
    layout.Compute(c.width, c.height, c.maxW, c.maxH, c.count);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.gapX, c.gapX);
    EXPECT_EQ(layout.pitchX, c.pitchX);
    EXPECT_EQ(layout.gapY, c.gapY);
    EXPECT_EQ(layout.pitchY, c.pitchY);
    EXPECT_EQ(layout.NeedsScrollBar(), c.scroll);
    EXPECT_EQ(layout.ScrollMaximum(), c.scrollMaximum);
  }
}

TEST(ThumbLayout, PositionsFollowColumnsAndScrolledRow) {
  ThumbLayout layout;
  layout.Compute(400, 150, 84, 64, 10);
  int x = 0, y = 0;
  layout.Position(0, 0, x, y);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 7);
  layout.Position(5, 0, x, y);
  EXPECT_EQ(x, 9 + 93);
  EXPECT_EQ(y, 7 + 71);
  layout.Position(5, 1, x, y);
  EXPECT_EQ(x, 9 + 93);
  EXPECT_EQ(y, 7);
  // Row 0 lies above the view once row 1 is scrolled to the top, hence a negative y.
  layout.Position(1, 1, x, y);
  EXPECT_EQ(y, 7 - 71);
}

TEST(ThumbLayout, NoButtonsKeepsSpacing) {
  ThumbLayout layout;
  layout.Compute(400, 150, 84, 64, 10);
  // A count of 0 with no button size must leave the earlier columns and pitches alone.
  layout.Compute(200, 100, 0, 0, 0);
  EXPECT_EQ(layout.columns, 4);
  EXPECT_EQ(layout.pitchX, 93);
  EXPECT_EQ(layout.pitchY, 71);
  EXPECT_FALSE(layout.NeedsScrollBar());
}

}  // namespace
