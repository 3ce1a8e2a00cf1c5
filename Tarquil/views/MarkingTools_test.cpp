/*
 * Checks the rules MarkingTools answers without a window: the action of a press in a tool mode,
 * the action of a click on an existing mark, the modes that share special handling, and when two
 * positions count as different. The functions depend on their arguments alone here, so the tests
 * compare them with literal tables. Failure messages carry the mode, because one loop covers many.
 */
#include "Tarquil/views/MarkingTools.h"

#include <gtest/gtest.h>

namespace {

using Press = MarkingTools::Press;
using Clicked = MarkingTools::ClickedMark;

TEST(MarkingTools, EveryModeHasItsPress) {
  // The index is the mode, so expected[7] is cylinderReference and expected[12] is markFiducial.
  // The 17 entries match the loop's last mode, 16; a new mode needs an entry and a higher bound
  // together.
  const Press expected[] = {Press::select,       Press::photoView,   Press::photoView, Press::markPoint,
                            Press::markLine,     Press::markPoint,   Press::markLine,  Press::cylinderReference,
                            Press::photoView,    Press::nothing,     Press::measure,   Press::surface,
                            Press::markFiducial, Press::photoView,   Press::markPoint, Press::markLine,
                            Press::cylinder};
  for (int mode = 0; mode <= 16; ++mode) EXPECT_EQ(MarkingTools::PressAction(mode), expected[mode]) << mode;
  // Values outside 0 to 16 are the photo view's own modes.
  for (int mode : {-1, 17, 100}) EXPECT_EQ(MarkingTools::PressAction(mode), Press::photoView) << mode;
}

TEST(MarkingTools, ClickedMarkByModeAndType) {
  // The same mark type leads to different actions by mode: type 2 gives newMark in modes 3 and 4
  // but reference in mode 15, where types 0 and 1 give newMark.
  struct Case {
    int mode, type;
    Clicked action;
  } cases[] = {
      {14, 0, Clicked::reference},    {14, 1, Clicked::refuseControl}, {14, 2, Clicked::refuseControl},
      {5, 0, Clicked::reference},     {5, 1, Clicked::nothing},        {5, 2, Clicked::nothing},
      {3, 0, Clicked::reference},     {3, 1, Clicked::reference},      {3, 2, Clicked::newMark},
      {4, 1, Clicked::reference},     {4, 2, Clicked::newMark},        {15, 0, Clicked::newMark},
      {15, 1, Clicked::newMark},      {15, 2, Clicked::reference},     {6, 0, Clicked::reference},
      {6, 1, Clicked::restartLines},  {6, 2, Clicked::restartLines},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarkingTools::ClickedMarkAction(c.mode, c.type), c.action) << c.mode << "/" << c.type;
}

TEST(MarkingTools, ModeGroups) {
  for (int mode = 0; mode <= 16; ++mode) {
    // The groups overlap without being equal: 7 and 12 ignore the activating press but do not
    // commit before marking.
    const bool refModes = mode == 5 || mode == 6 || mode == 7 || mode == 12 || mode == 14;
    EXPECT_EQ(MarkingTools::IgnoresPressWhenJustActivated(mode), refModes) << mode;
    EXPECT_EQ(MarkingTools::CommitsBeforeMarking(mode), mode == 5 || mode == 6 || mode == 14) << mode;
    EXPECT_EQ(MarkingTools::ContinuesLine(mode), mode == 4 || mode == 15) << mode;
    EXPECT_EQ(MarkingTools::ReleasesCaptureOnRelease(mode), mode == 0 || mode == 8 || mode == 13) << mode;
    EXPECT_EQ(MarkingTools::KeepsAnchors(mode), mode == 6) << mode;
    EXPECT_EQ(MarkingTools::KeepsEpipolarState(mode), mode == 5 || mode == 6) << mode;
  }
}

TEST(MarkingTools, MoveStartsBeyondFourPixels) {
  const Point2DDouble press(100, 100);
  // Four pixels off on both axes is still no move although the diagonal is about 5.7, so the axes
  // are judged separately; five on one axis is enough.
  EXPECT_FALSE(MarkingTools::LeftPressPosition(press, Point2DDouble(104, 96)));
  EXPECT_TRUE(MarkingTools::LeftPressPosition(press, Point2DDouble(105, 100)));
  EXPECT_TRUE(MarkingTools::LeftPressPosition(press, Point2DDouble(100, 95)));
}

TEST(MarkingTools, PixelsCompareTruncated) {
  // 3.1 and 3.9 both truncate to 3, and 4.9 and 4.0 both to 4, so nothing differs.
  EXPECT_FALSE(MarkingTools::DiffersAsPixels(Point2DDouble(3.1, 4.9), Point2DDouble(3.9, 4.0)));
  EXPECT_TRUE(MarkingTools::DiffersAsPixels(Point2DDouble(3.9, 4.0), Point2DDouble(4.0, 4.0)));
  // Toward zero: -0.5 and 0.5 are the same pixel.
  EXPECT_FALSE(MarkingTools::DiffersAsPixels(Point2DDouble(-0.5, 0), Point2DDouble(0.5, 0)));
}

}  // namespace
