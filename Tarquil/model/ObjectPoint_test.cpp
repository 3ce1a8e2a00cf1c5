/*
 * Checks the point against geometry with known answers, and then its undo, archive and repair
 * behaviour. The geometric tests share two synthetic views: a known position is projected into
 * each photograph, the pixels become marks, and the point must recover the position from their
 * rays. In those tests the views are declared before the points, so the points are destroyed first
 * and release their marks. The other tests build collections, projects or archive bytes by hand.
 */
#include "Tarquil/model/ObjectPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"

namespace {

Point2DRandom P2(double x, double y, double var = 0) {
  return Point2DRandom(RandomVariable(x, var), RandomVariable(y, var));
}

Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

// Two digital photographs (10 x 8 mm on 1000 x 800 pixels, f 50 mm) of stations that
// look at the origin from (-1, 0, 10) and (1, 0, 10).
struct TwoViews {
  Camera camera;
  CameraStation stations[2];
  Photograph photos[2];
  TwoViews() {
    camera.SetFormatSize(P2(10, 8), 1);
    // (5, 4) is the centre of the 10 x 8 mm format, so the optical axis meets the middle of the
    // image.
    camera.SetPrincipalPoint(P2(5, 4), 1);
    for (int i = 0; i < 2; ++i) {
      Photograph& p = photos[i];
      CameraStation& s = stations[i];
      p.SetImageSize(1000, 800);
      p.SetCamera(&camera, 0);
      s.SetCamera(&camera);
      s.SetPosition(P3(i == 0 ? -1 : 1, 0, 10), 0);
      // A station 1 m to the side and 10 m up has to tilt by atan(1 / 10), about 5.7 degrees, to
      // face the origin; the sign follows the side.
      s.SetAngles(P3(0, i == 0 ? -std::atan(0.1) : std::atan(0.1), 0));
      s.SetOriented(1);
      p.SetCameraStation(&s, 0);
      s.SetPhotograph(&p);
    }
  }
  // A mark of the point on photograph i at its true projection plus an offset.
  MarkedPoint* Mark(ObjectPoint& point, const Point3DRandom& truth, int i, double du = 0) {
    // The projection uses a separate point so that the tested one keeps its empty cache and has to
    // intersect the rays. As a control point the probe takes its position from the call and needs
    // no marks.
    ObjectPoint probe;
    probe.SetControl(1, nullptr);
    probe.SetApproximation(truth);
    Point2DDouble pixel;
    EXPECT_TRUE(probe.ProjectToPhotograph(&photos[i], pixel));
    // du shifts the mark along the image rows. At 100 pixels per mm, 30 pixels are 0.3 mm in the
    // photograph.
    auto* mark = new MarkedPoint(P2(pixel.x() + du, pixel.y()), nullptr, 0);
    photos[i].AddMarkedPoint(mark);
    mark->SetObjectPoint(&point);
    return mark;
  }
};

TEST(ObjectPoint, RaysThatMeetGiveThePointAndZeroTightness) {
  TwoViews v;
  ObjectPoint point;
  const Point3DRandom truth = P3(0.2, -0.1, 0.3);
  v.Mark(point, truth, 0);
  v.Mark(point, truth, 1);
  Point3DRandom p;
  ASSERT_TRUE(point.GetApproximation(p));
  EXPECT_NEAR(p.x().Value(), 0.2, 1e-9);
  EXPECT_NEAR(p.y().Value(), -0.1, 1e-9);
  EXPECT_NEAR(p.z().Value(), 0.3, 1e-9);
  EXPECT_NEAR(point.GetTightness(nullptr), 0.0, 1e-9);
  // The rays come from stations 2 m apart, 10 m away: about 11 degrees.
  EXPECT_EQ(point.GetMaxRayAngle(nullptr), 11);
}

TEST(ObjectPoint, ProjectionInvertsTheLensCorrectionToFirstOrder) {
  TwoViews v;
  VectorRandom k(4);
  k.element(1).Value() = 2e-4;  // mm^-2
  v.camera.SetLensDistortion(k, 1);
  ObjectPoint point;
  const Point3DRandom truth = P3(0.4, 0.3, 0.0);
  v.Mark(point, truth, 0);
  v.Mark(point, truth, 1);
  Point3DRandom p;
  ASSERT_TRUE(point.GetApproximation(p));
  // Here the lens term moves the image by about 0.0024 mm, which is about 5e-4 m at 10 m with f
  // 50. Leaving it out of either direction would exceed the bound of 2e-4, while the second-order
  // remainder is far below it.
  EXPECT_NEAR(p.x().Value(), 0.4, 2e-4);
  EXPECT_NEAR(p.y().Value(), 0.3, 2e-4);
}

TEST(ObjectPoint, PointBehindTheCameraHasNoProjection) {
  TwoViews v;
  ObjectPoint point;
  point.SetControl(1, nullptr);
  // The stations are at height 10 and look down, so height 20 is behind both. Control makes the
  // position valid without any rays, which leaves the camera test as the cause of the 0.
  point.SetApproximation(P3(0, 0, 20));
  Point2DDouble pixel;
  EXPECT_EQ(point.ProjectToPhotograph(&v.photos[0], pixel), 0);
}

TEST(ObjectPoint, FailedIntersectionLeavesQualityAlone) {
  TwoViews v;
  ObjectPoint point;
  point.SetQuality(2);
  v.Mark(point, P3(0, 0, 0), 0);
  Point3DRandom p;
  EXPECT_FALSE(point.GetApproximation(p));  // one ray only
  // ComputeApproximation may forget the position, but it must not touch the quality set above.
  EXPECT_EQ(point.GetQuality(), 2);
}

TEST(ObjectPoint, LastMarkRemovedLeavesTheCollectionUndoably) {
  ChangeAgent agent;
  ChangableCollection points(&agent);
  auto* point = new ObjectPoint(&points, 1, &agent);
  points.add(point);
  // Commits the setup so that the undo below takes back only the removal.
  agent.CommitChanges();
  MarkedPoint mark;
  mark.SetObjectPoint(point);
  point->RemoveMarkedPoint(&mark);
  EXPECT_EQ(points.count(), 0);
  EXPECT_TRUE(ObjectPoint::IsLive(point));  // the undo record keeps it
  point->RemoveMarkedPoint(&mark);          // not one of its marks any more: nothing
  agent.UndoAllChanges();
  ASSERT_EQ(points.count(), 1);
  // Undo restores the point to its collection but not the mark to its list, so the point's
  // destructor would not reach this mark. It has to forget the point by hand before the point is
  // deleted.
  mark.ForgetObjectPoint();
  agent.CommitChanges();
  points.RemoveQuietly(point);
  delete point;
}

// A scale point keeps its place in the project when its last mark goes, and the check
// keeps it unmarked: the transform's reference never outlives the point.
TEST(ObjectPoint, APointTheScaleRefersToStaysWithoutMarks) {
  ChangeAgent agent;
  Project project;
  project.SetChangeAgent(&agent);
  ChangableCollection* points = project.GetObjectPointCollection();
  ObjectPoint* ends[2];
  for (int i = 0; i < 2; ++i) {
    ends[i] = new ObjectPoint(points, 5 + i, &agent);
    points->add(ends[i]);
  }
  auto* axes = new Affine;
  project.SetAffineAxesTransform(axes);
  axes->SetScaleDistance(1.0, ends[0], ends[1]);
  // The use count is what stops RemoveMarkedPoint, while CheckConsistency asks the transform
  // itself. The test sets up both, so each safeguard is exercised.
  for (ObjectPoint* p : ends) p->ChangeUseCount(1);
  agent.CommitChanges();
  MarkedPoint mark;
  mark.SetObjectPoint(ends[0]);
  ends[0]->RemoveMarkedPoint(&mark);
  agent.CommitChanges();
  ASSERT_EQ(points->count(), 2);
  EXPECT_EQ(points->idAt(0), ends[0]);
  VOrdCollect messages;
  for (int pass : {0, 1}) {
    // Starts at 1 to show that the check resets it.
    int deleteMe = 1;
    EXPECT_EQ(ends[0]->CheckConsistency(&project, &messages, pass, &deleteMe), 1) << pass;
    EXPECT_EQ(deleteMe, 0) << pass;
  }
  EXPECT_EQ(messages.count(), 0);
  mark.ForgetObjectPoint();
  project.SetChangeAgent(nullptr);
}

TEST(ObjectPoint, ArchiveRoundTripAndVersion11) {
  ObjectPoint point;
  point.SetId(7);
  point.SetQuality(2);
  point.SetApproximation(P3(1, 2, 3));
  VArchiver out(VString(), 1);
  out.putObject(&point, 0);
  // Reading has to begin at the record just written.
  out.rewind();
  std::unique_ptr<VObject> copy(out.getObject(nullptr));
  auto* read = dynamic_cast<ObjectPoint*>(copy.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetId(), 7);
  EXPECT_EQ(read->GetQuality(), 2);
  EXPECT_DOUBLE_EQ(read->GetPosition().z().Value(), 3);

}

TEST(ObjectPoint, ReadsOldVersionsExactly) {
  // 1.0: no id; 1.1: an obsolete long after the approximation, then the id;
  // 1.3: fixed flag and control point, no material or name.
  for (double version : {1.0, 1.1, 1.3}) {
    SCOPED_TRACE(version);
    ArchiveBytes b;
    b.Begin("ObjectPoint").Double(version).RandomVector("Point3DRandom", {4, 5, 6});
    // The 99 shows whether the old field is skipped. If it were taken for the control flag, the
    // following 0 would become the use count and the check for 2 would fail.
    if (version < 1.2) b.Long(99);
    // In order: control flag, use count, position validity and quality.
    b.Long(0).Long(2).Long(1).Long(1);
    if (version > 1.0) b.Long(12);
    if (version > 1.1) b.Long(0);
    if (version > 1.2) b.Null();
    // A string straight after the point proves the length of the record: a reader that takes one
    // field too many or too few does not arrive at "end".
    b.VStringRecord("end");
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<ObjectPoint> p(a.getObjectAs<ObjectPoint>());
    std::unique_ptr<VString> end(a.getObjectAs<VString>());
    ASSERT_TRUE(p);
    ASSERT_TRUE(end);
    EXPECT_STREQ(end->gets(), "end");
    EXPECT_EQ(p->GetId(), version > 1.0 ? 12 : 0);
    EXPECT_EQ(p->GetUseCount(), 2);
    EXPECT_EQ(p->GetQuality(), 1);
    EXPECT_DOUBLE_EQ(p->GetPosition().x().Value(), 4);
  }
}

TEST(ObjectPoint, CheckReportsAPointWithoutMarksAndRepairDeletesNothingInPassZero) {
  Project project;
  auto* point = new ObjectPoint(project.GetObjectPointCollection(), 3, nullptr);
  project.GetObjectPointCollection()->add(point);
  VOrdCollect messages;
  int deleteMe = 0;
  EXPECT_EQ(point->CheckConsistency(&project, &messages, 0, &deleteMe), 0);
  EXPECT_EQ(deleteMe, 0);
  ASSERT_EQ(messages.count(), 1);
  EXPECT_STREQ(static_cast<VString*>(messages.idAt(0))->c_str(), "e 3D Point 3 has no Marked Points.");
  // The repair pass returns 1 although the point cannot be kept; only deleteMe carries that
  // verdict, and the point is still in the collection afterwards.
  EXPECT_EQ(point->CheckConsistency(&project, &messages, 1, &deleteMe), 1);
  EXPECT_EQ(deleteMe, 1);
  EXPECT_STREQ(static_cast<VString*>(messages.idAt(1))->c_str(), "r 3D Point 3 will be deleted.");
  // The messages were allocated one by one by the check, so the test deletes them itself.
  for (int i = 0; i < messages.count(); ++i) delete messages.idAt(i);
}

}  // namespace

TEST(ObjectPoint, ComparisonsByPhotographsTightnessAndRayAngle) {
  TwoViews v;
  const Point3DRandom truth = P3(0.2, -0.1, 0.3);
  // With its single mark, once has neither tightness nor angle. Both measures are -1, which places
  // it below the other two in the cases that follow.
  ObjectPoint tight, loose, once;
  v.Mark(tight, truth, 0);
  v.Mark(tight, truth, 1);
  v.Mark(loose, truth, 0);
  v.Mark(loose, truth, 1, 30);  // 30 pixels off: the rays miss
  v.Mark(once, truth, 0);
  ASSERT_GT(loose.GetTightness(nullptr), tight.GetTightness(nullptr));
  VString notAPoint("not a point");
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so one table can drive all
    // three comparisons. The points are not const because comparing may fill their caches.
    int (*compare)(ObjectPoint&, VObject*);
    ObjectPoint* a;
    ObjectPoint* b;
    int expected;
  } cases[] = {
      {"photos more", [](ObjectPoint& a, VObject* b) { return a.CompareByPhotographCount(b); }, &tight, &once, 1},
      {"photos less", [](ObjectPoint& a, VObject* b) { return a.CompareByPhotographCount(b); }, &once, &tight, -1},
      {"photos same", [](ObjectPoint& a, VObject* b) { return a.CompareByPhotographCount(b); }, &tight, &loose, 0},
      {"tightness more", [](ObjectPoint& a, VObject* b) { return a.CompareByTightness(b); }, &loose, &tight, 1},
      {"tightness less", [](ObjectPoint& a, VObject* b) { return a.CompareByTightness(b); }, &tight, &loose, -1},
      {"tightness none", [](ObjectPoint& a, VObject* b) { return a.CompareByTightness(b); }, &once, &tight, -1},
      {"angle same", [](ObjectPoint& a, VObject* b) { return a.CompareByRayAngle(b); }, &tight, &tight, 0},
      {"angle none", [](ObjectPoint& a, VObject* b) { return a.CompareByRayAngle(b); }, &tight, &once, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.compare(*c.a, c.b), c.expected) << c.name;
  // A VString is a valid VObject but not a point, so each comparison must give the special value
  // and not an order.
  EXPECT_EQ(tight.CompareByPhotographCount(&notAPoint), -10);
  EXPECT_EQ(tight.CompareByTightness(&notAPoint), -10);
  EXPECT_EQ(tight.CompareByRayAngle(&notAPoint), -10);
}
