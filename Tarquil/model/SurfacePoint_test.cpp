/*
 * Checks the life of a surface point: replacing its mark, changing its element, undoing both,
 * losing its last mark, and being saved and read back. It also checks the geometry behind its
 * position, the plane of an element and the ray that meets it. Ground supplies a triangle on z =
 * 0, and the shared views supply cameras and marks. Tests with a change agent commit at the end,
 * while the objects its records call back into still exist.
 */
#include "Tarquil/model/SurfacePoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/classlib/VArchiver.h"

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/EpipolarPoint.h"
#include "Tarquil/model/SurfaceDraw.h"
#include "Tarquil/model/SurfaceElement.h"
#include "tests/support/ModelViews.h"

using namespace modelviews;

namespace {

// A triangle on z = 0 with fixed corners.
struct Ground {
  ObjectPoint corners[3];
  SurfaceElement element;
  explicit Ground(bool reversed = false) {
    const double xy[3][2] = {{-1, -1}, {1, -1}, {0, 1}};
    for (int i = 0; i < 3; ++i) Place(corners[i], P3(xy[i][0], xy[i][1], 0));
    // Reversed adds the corners as 2, 1, 0, the same triangle wound the other way.
    for (int i = 0; i < 3; ++i) element.AddPoint(&corners[reversed ? 2 - i : i]);
  }
};

TEST(SurfacePoint, SecondMarkReplacesTheFirstAndTheSameMarkChangesNothing) {
  const double xs[] = {-1, 1};
  Views<2> v(xs);
  SurfacePoint point;
  MarkedPoint* first = v.Mark(point, P3(0, 0, 0), 0, 2);
  EXPECT_EQ(point.IsReferenced(), 1);
  // Adding the listed mark again must return early; treating it as a replacement would detach it
  // from the point.
  point.AddMarkedPoint(first);
  ASSERT_EQ(point.GetMarkedPoints()->count(), 1);
  MarkedPoint* second = v.Mark(point, P3(0, 0, 0), 1, 2);
  ASSERT_EQ(point.GetMarkedPoints()->count(), 1);
  EXPECT_EQ(point.GetMarkedPoints()->idAt(0), second);
  // The replaced mark leaves its photograph (deleted there, as no undo list keeps it).
  EXPECT_FALSE(MarkedPoint::IsLive(first));
  EXPECT_EQ(v.photos[0].GetSurfaceMarks()->count(), 0);
  EXPECT_EQ(v.photos[1].GetSurfaceMarks()->count(), 1);
}

// With an undo list the replaced mark's removal is undoable: undo puts it back on its
// photograph as the point's mark.
TEST(SurfacePoint, UndoBringsTheReplacedMarkBack) {
  const double xs[] = {-1, 1};
  Views<2> v(xs);
  ChangeAgent agent;
  for (Photograph& p : v.photos) p.SetChangeAgent(&agent);
  SurfacePoint point;
  point.SetChangeAgent(&agent);
  // Builds the mark by hand because it needs the change agent. It must be on its photograph before
  // it joins the point, since replacing it later looks up that photograph to remove it.
  auto mark = [&](int i) {
    const Point2DDouble pixel = v.Pixel(P3(0, 0, 0), i);
    auto* m = new MarkedPoint(P2(pixel.x(), pixel.y()), &agent, 2);
    v.photos[i].AddSurfaceMark(m);
    m->SetObjectPoint(&point);
    return m;
  };
  MarkedPoint* first = mark(0);
  // Closes the first step, so that UndoAllChanges below takes back the second mark and leaves the
  // first.
  agent.CommitChanges();
  MarkedPoint* second = mark(1);
  EXPECT_EQ(v.photos[0].GetSurfaceMarks()->count(), 0);
  // The replaced mark is still readable here, unlike in the test above, because the undo list
  // keeps it.
  EXPECT_EQ(first->GetObjectPoint(), nullptr);
  agent.UndoAllChanges();
  ASSERT_EQ(v.photos[0].GetSurfaceMarks()->count(), 1);
  EXPECT_EQ(v.photos[0].GetSurfaceMarks()->idAt(0), first);
  EXPECT_EQ(first->GetPhotograph(), &v.photos[0]);
  EXPECT_EQ(first->GetObjectPoint(), &point);
  ASSERT_EQ(point.GetMarkedPoints()->count(), 1);
  EXPECT_EQ(point.GetMarkedPoints()->idAt(0), first);
  EXPECT_EQ(second->GetObjectPoint(), nullptr);
  // The agent was declared before the point and outlives it, so its records are settled here while
  // the point can still be called.
  agent.CommitChanges();
}

TEST(SurfacePoint, OneMarkAndItsElementPlaceThePointInEitherWinding) {
  const double xs[] = {-1};
  for (bool reversed : {false, true}) {
    Views<1> v(xs);
    Ground g(reversed);
    SurfacePoint point;
    point.SetSurfaceElement(&g.element);
    // The mark is where the camera sees (0.2, 0.1, 0), so its ray must meet the ground at that
    // very spot, whichever way the triangle is wound.
    v.Mark(point, P3(0.2, 0.1, 0), 0, 2);
    // The argument 1 counts only marks whose photograph has an oriented station.
    EXPECT_EQ(point.CanComputeApproximation(1), 1);
    Point3DRandom p;
    ASSERT_TRUE(point.GetApproximation(p)) << reversed;
    EXPECT_NEAR(p.x().Value(), 0.2, 1e-9);
    EXPECT_NEAR(p.y().Value(), 0.1, 1e-9);
    EXPECT_NEAR(p.z().Value(), 0.0, 1e-9);
    // One ray has no spread to measure, and the point answers -1.
    EXPECT_LT(point.GetTightness(nullptr), 0);
  }
}

TEST(SurfacePoint, ChangingTheElementIsUndoableButTheFirstIsNot) {
  ChangeAgent agent;
  Ground a, b;
  SurfacePoint point(nullptr, 1, &agent);
  point.SetSurfaceElement(&a.element);
  // There was no earlier element to return to, so nothing was recorded.
  EXPECT_EQ(agent.Count(), 0);
  point.SetSurfaceElement(&b.element);
  EXPECT_EQ(a.element.GetSurfacePointCount(), 0);
  EXPECT_EQ(b.element.GetSurfacePointCount(), 1);
  // The move from a to b is one record holding a; undoing it must restore the pointer and both
  // elements' lists.
  ASSERT_EQ(agent.Count(), 1);
  agent.UndoAllChanges();
  EXPECT_EQ(point.GetSurfaceElement(), &a.element);
  EXPECT_EQ(a.element.GetSurfacePointCount(), 1);
  EXPECT_EQ(b.element.GetSurfacePointCount(), 0);
  agent.CommitChanges();
}

TEST(SurfacePoint, OnSurfaceFlagUndoes) {
  ChangeAgent agent;
  SurfacePoint point(nullptr, 1, &agent);
  point.SetOnSurface(1);
  agent.UndoAllChanges();
  EXPECT_EQ(point.IsOnSurface(), 0);
  agent.CommitChanges();
}

TEST(SurfacePoint, LosingItsOnlyMarkTakesItOffItsElementAndOutOfTheProject) {
  const double xs[] = {-1};
  Views<1> v(xs);
  Ground g;
  ChangeAgent agent;
  ChangableCollection points(&agent);
  auto* point = new SurfacePoint(&points, 1, &agent);
  points.add(point);
  point->SetSurfaceElement(&g.element);
  MarkedPoint* mark = v.Mark(*point, P3(0, 0, 0), 0, 2);
  // Settles the changes made while setting up, so the loss of the mark stands alone.
  agent.CommitChanges();
  // Detaching the mark empties the point's list, which makes RemoveMarkedPoint leave the element
  // and then the owning collection. The point is not used after the commit that follows.
  mark->SetObjectPoint(nullptr);
  EXPECT_EQ(g.element.GetSurfacePointCount(), 0);
  EXPECT_FALSE(points.containsSame(point));
  agent.CommitChanges();
}

TEST(EpipolarPoint, NeverBecomesAControlPoint) {
  EpipolarPoint point;
  point.SetControl(1, nullptr);
  EXPECT_EQ(point.IsControl(), 0);
  point.SetUserTag(7);
  EXPECT_EQ(point.GetUserTag(), 0);
}

TEST(SurfacePoint, ArchiveKeepsFlagAndElement) {
  Ground g;
  auto* point = new SurfacePoint;
  point->SetSurfaceElement(&g.element);
  point->SetOnSurface(1);
  // Point and element go into one collection so that the element is met twice, through the point
  // and on its own; both must read back as the same object.
  VOrdCollect both;
  both.add(point);
  both.add(&g.element);
  VArchiver a(VString(), 1);
  ASSERT_TRUE(a.putObject(&both, 0));
  a.rewind();
  std::unique_ptr<VOrdCollect> back(a.getObjectAs<VOrdCollect>());
  ASSERT_TRUE(back);
  auto* p = dynamic_cast<SurfacePoint*>(back->idAt(0));
  auto* e = dynamic_cast<SurfaceElement*>(back->idAt(1));
  ASSERT_TRUE(p && e);
  EXPECT_EQ(p->IsOnSurface(), 1);
  EXPECT_EQ(p->GetSurfaceElement(), e);
  EXPECT_EQ(e->GetSurfacePointCount(), 1);
  // The point goes first, while the element it has to leave is alive. The corners are reachable
  // only through the element, so their addresses are taken before it is deleted.
  delete p;
  ObjectPoint* corners[3] = {e->GetPoint(0), e->GetPoint(1), e->GetPoint(2)};
  delete e;
  for (ObjectPoint* c : corners) delete c;
  delete point;
}

TEST(SurfaceDraw, IntersectionWithTheGroundPlane) {
  Ground g;
  Point3DDouble n;
  double d = 0;
  ASSERT_TRUE(SurfaceDraw::ElementPlane(&g.element, n, d));
  struct Case {
    double dir[3];
    int hits;
    double x, y;
  } cases[] = {
      {{0, 0, -1}, 1, 0, 0},
      {{0.1, 0.2, -1}, 1, 1, 2},
      {{1, 0, 0}, 0, 0, 0},   // parallel
      {{0, 0, 1}, 0, 0, 0},   // the plane lies behind the ray
  };
  // The rays start at (0, 0, 10). Direction (0.1, 0.2, -1) reaches z = 0 after 10 steps, at (1, 2,
  // 0). That lies outside the triangle, whose highest y is 1, so the test is against the unbounded
  // plane.
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a hit that was not written would show.
    Point3DDouble hit(9, 9, 9);
    const int got = SurfaceDraw::IntersectRayWithPlane(n, d, Point3DDouble(0, 0, 10),
                                                       Point3DDouble(c.dir[0], c.dir[1], c.dir[2]), hit);
    ASSERT_EQ(got, c.hits) << c.dir[0] << " " << c.dir[2];
    if (!got) continue;
    EXPECT_NEAR(hit.x(), c.x, 1e-12);
    EXPECT_NEAR(hit.y(), c.y, 1e-12);
    EXPECT_NEAR(hit.z(), 0, 1e-12);
  }
}

TEST(SurfaceDraw, CornerWithoutPositionGivesNoPlane) {
  Ground g;
  // The new corner has no position, so no plane can be formed. The test made it and frees it at
  // the end.
  g.element.ReplacePoint(new ObjectPoint, 2);
  Point3DDouble n;
  double d = 0;
  EXPECT_FALSE(SurfaceDraw::ElementPlane(&g.element, n, d));
  delete g.element.GetPoint(2);
}

TEST(SurfacePoint, APointWithoutElementReadsBackAsSaved) {
  SurfacePoint point;
  VArchiver out(VString(), 1);
  ASSERT_TRUE(out.putObject(&point, 0));
  const std::vector<std::uint8_t> bytes = out.buffer();
  VArchiver in(bytes.data(), bytes.size());
  std::unique_ptr<SurfacePoint> back(in.getObjectAs<SurfacePoint>());
  ASSERT_TRUE(back);
  EXPECT_EQ(in.errorCode(), 0);
  EXPECT_EQ(back->GetSurfaceElement(), nullptr);
  // Without an element the answer is 0 even when unoriented photographs are allowed.
  EXPECT_EQ(back->CanComputeApproximation(0), 0);
}

}  // namespace
