/*
 * Checks the static triangle test of SurfaceDrawManager on one right triangle, so no view, mark or
 * element is needed.
 */
#include "Tarquil/views/SurfaceDrawManager.h"

#include <gtest/gtest.h>

#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/VRectangle.h"

namespace {

// Points on an edge or a corner count as inside whichever way the corners turn.
TEST(SurfaceDrawManagerTriangle, EdgesAndCornersAreInsideInEitherWinding) {
  const VRectangle box(VRectangle::Corners, 0, 0, 11, 11);
  const Point2DDouble ccw[3] = {Point2DDouble(0, 0), Point2DDouble(10, 0), Point2DDouble(0, 10)};
  // Swapping the last two corners reverses the turn, so each case runs once per winding.
  const Point2DDouble cw[3] = {ccw[0], ccw[2], ccw[1]};
  // (5, 5) lies on the slanted edge x + y = 10 and counts as inside; (6, 6) sums to 12 and is
  // outside.
  struct Case {
    Point2DDouble p;
    int inside;
  } cases[] = {
      {Point2DDouble(2, 2), 1},  {Point2DDouble(5, 0), 1},  {Point2DDouble(0, 5), 1},
      {Point2DDouble(5, 5), 1},  {Point2DDouble(10, 0), 1}, {Point2DDouble(0, 0), 1},
      {Point2DDouble(6, 6), 0},  {Point2DDouble(11, 0), 0}, {Point2DDouble(-1, 2), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurfaceDrawManager::IsInTriangle(ccw, box, c.p), c.inside) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(SurfaceDrawManager::IsInTriangle(cw, box, c.p), c.inside) << c.p.x() << "," << c.p.y();
  }
}

}  // namespace
