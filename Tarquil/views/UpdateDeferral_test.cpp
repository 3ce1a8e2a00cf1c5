/*
 * Checks that UpdateDeferral collects requests while deferring, hands them out once as a single
 * rectangle, and lets requests through afterwards.
 */
#include "Tarquil/views/UpdateDeferral.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateDeferral, CollectsTheUnionAndPerformsItOnceAtTheEnd) {
  UpdateDeferral d;
  ASSERT_TRUE(d.IsDeferring());
  EXPECT_FALSE(d.Invalidate(VRectangle(VRectangle::CornerDim, 0, 0, 10, 10)));
  EXPECT_FALSE(d.Invalidate(VRectangle(VRectangle::CornerDim, 20, 20, 5, 5)));
  std::optional<VRectangle> r = d.SetDeferUpdates(0);
  ASSERT_TRUE(r);
  // Corners 0 to 10 and 20 to 25 join to 0 to 25, gap included.
  EXPECT_EQ(*r, VRectangle(VRectangle::CornerDim, 0, 0, 25, 25));
  // The first call has already taken the rectangle, so nothing is left.
  EXPECT_FALSE(d.SetDeferUpdates(0));
  EXPECT_TRUE(d.Invalidate(VRectangle(VRectangle::CornerDim, 1, 1, 2, 2)));
}

TEST(UpdateDeferral, RefreshReplacesThePendingRectangleByTheClientArea) {
  UpdateDeferral d;
  d.Invalidate(VRectangle(VRectangle::CornerDim, 500, 500, 10, 10));
  EXPECT_FALSE(d.Refresh(300, 200));
  // The earlier rectangle at 500, 500 lies outside the client area and must not enlarge the
  // result.
  EXPECT_EQ(*d.SetDeferUpdates(0), VRectangle(VRectangle::CornerDim, 0, 0, 300, 200));
  EXPECT_TRUE(d.Refresh(300, 200));
}

TEST(UpdateDeferral, EmptyRectanglesAreIgnoredInBothModes) {
  UpdateDeferral d;
  EXPECT_FALSE(d.Invalidate(VRectangle(VRectangle::CornerDim, 0, 0, 0, 10)));
  EXPECT_FALSE(d.GetPending());
  d.SetDeferUpdates(0);
  EXPECT_FALSE(d.Invalidate(VRectangle(VRectangle::CornerDim, 0, 0, 10, 0)));
}

}  // namespace
