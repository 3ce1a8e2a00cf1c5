/*
 * Checks epipolar lines against projections of known space points, and the refusal of stations
 * that coincide. PhotoMm supplies the expected photo positions in millimetres, while Epipolar
 * takes its point in metres, hence the divisions by 1000. Output frees whatever points its list
 * holds at the end of a test.
 */
#include "Tarquil/model/Epipolar.h"

#include <gtest/gtest.h>

#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/VOrdCollect.h"
#include "tests/support/ModelViews.h"

using namespace modelviews;

namespace {

// The photo position (mm) of a 3-D point on photograph i.
Point2DDouble PhotoMm(Views<2>& v, const Point3DRandom& x, int i) {
  const Point2DDouble pixel = v.Pixel(x, i);
  Point2DRandom p = P2(pixel.x(), pixel.y());
  EXPECT_TRUE(v.photos[i].ImageToPhoto(p));
  return Point2DDouble(p.x().Value(), p.y().Value());
}

double DistanceFromLine(const Point2DDouble& p, const Point2DDouble& a, const Point2DDouble& b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  // The cross product is the distance times the length of a to b, so it is divided by that length.
  return std::fabs((p.x() - a.x()) * dy - (p.y() - a.y()) * dx) / std::hypot(dx, dy);
}

struct Output {
  VOrdCollect list;
  ~Output() {
    for (int i = 0; i < list.count(); ++i) delete list.idAt(i);
  }
  const Point2DDouble& At(int i) const { return *static_cast<Point2DDouble*>(list.idAt(i)); }
};

TEST(Epipolar, LineOnTheSecondPhotographPassesThroughThePointsProjection) {
  const double xs[] = {-1, 1.5};
  Views<2> v(xs);
  Output out;
  for (const Point3DRandom& x : {P3(0.2, 0.1, 0.3), P3(-0.3, 0.2, -0.5)}) {
    const Point2DDouble m1 = PhotoMm(v, x, 0);
    Epipolar e(&v.stations[0], &v.stations[1], Point2DDouble(m1.x() / 1000, m1.y() / 1000), &out.list);
    ASSERT_EQ(e.ComputeEpipolarLines(), 1);
    // The second round reuses the list: four points, not eight, show that the earlier ones were
    // replaced.
    ASSERT_EQ(out.list.count(), 4);
    EXPECT_LT(DistanceFromLine(m1, out.At(0), out.At(1)), 1e-6);
    EXPECT_LT(DistanceFromLine(PhotoMm(v, x, 1), out.At(2), out.At(3)), 1e-6);
  }
}

TEST(Epipolar, CoincidentStationsGiveNoLineAndKeepTheOutput) {
  // Equal positions leave no line between the centres, so no epipolar plane exists.
  const double xs[] = {1, 1};
  Views<2> v(xs);
  Output out;
  out.list.add(new Point2DDouble(7, 7));
  Epipolar e(&v.stations[0], &v.stations[1], Point2DDouble(0.001, 0.001), &out.list);
  EXPECT_EQ(e.ComputeEpipolarLines(), 0);
  ASSERT_EQ(out.list.count(), 1);
  EXPECT_EQ(out.At(0).x(), 7);
}

TEST(Epipolar, SegmentEndsCount) {
  const Point2DDouble s0(0, 0), s1(1, 0);
  Point2DDouble hit;
  struct Case {
    double px, dx, dy;
    // The first three lines are vertical and meet the segment at u = 0, 1 and 1.01; the last runs
    // parallel to it.
    int hits;
  } cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {1.01, 0, 1, 0}, {0.5, 1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Epipolar::IntersectSegmentWithLine(Point2DDouble(c.px, 3), Point2DDouble(c.dx, c.dy), s0, s1, hit),
              c.hits)
        << c.px;
}

}  // namespace
