/*
 * Exercises CameraStation in four areas: conversion between angles and view direction, undo and
 * redo, archiving across versions, and orientation from marks. The small helpers build stations
 * without camera or change agent, and a test attaches what it needs afterwards, so construction
 * never enters an undo list. Archive tests read hand-built records followed by a sentinel, which
 * exposes a wrong record length. Orientation tests project known points through a known placement
 * and expect the station to recover it.
 */
#include "Tarquil/model/CameraStation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/StationGeometry.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"

namespace {

constexpr double kPi = 3.141592653589793;

Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

std::unique_ptr<CameraStation> Aimed(const Point3DRandom& from, const Point3DDouble& at) {
  // The deviations differ for omega, phi and kappa, so a mix-up between them would show.
  return std::make_unique<CameraStation>(from, at, Point3DDouble(0.01, 0.02, 0.03), nullptr, nullptr);
}

TEST(CameraStation, LookingStraightDownHasZeroAngles) {
  auto s = Aimed(P3(0, 0, 10), Point3DDouble(0, 0, 0));
  const Point3DRandom a = s->GetAngles();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a.element(i).GetValue(), 0, 1e-15);
  EXPECT_NEAR(s->GetTwistDegrees(), 0, 1e-12);
  // With zero angles the matrix is the identity, and minus its third row is (0, 0, -1), the
  // direction straight down.
  const MatrixDouble& m = *s->GetRotationMatrix();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m.element(i, j), i == j ? 1 : 0, 1e-15);
  EXPECT_DOUBLE_EQ(s->GetViewDirection().z(), -1);
  EXPECT_NEAR(a.omega().standardDeviation(), 0.01, 1e-15);
  EXPECT_NEAR(a.kappa().standardDeviation(), 0.03, 1e-15);
}

TEST(CameraStation, AnglesFromDirectionGiveTheDirectionBack) {
  auto s = Aimed(P3(1, 1, 1), Point3DDouble(0, 0, 0));
  // From (1, 1, 1) to the origin each component is -1 before and about -0.577 after normalizing.
  const double u = -1 / std::sqrt(3.0);
  const Point3DDouble d = s->GetViewDirection();
  EXPECT_NEAR(d.x(), u, 1e-15);
  EXPECT_NEAR(d.z(), u, 1e-15);
  // Minus row 3 of the matrix built from the angles is the direction.
  const MatrixDouble& m = *s->GetRotationMatrix();
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(-m.element(3, j), u, 1e-12);
}

TEST(CameraStation, TargetEqualToPositionLooksUp) {
  // The difference is a zero vector, so this reaches the fallback direction in Reaim.
  auto s = Aimed(P3(2, 2, 2), Point3DDouble(2, 2, 2));
  EXPECT_EQ(s->GetViewDirection().z(), 1);
}

TEST(CameraStation, SetAnglesMovesTargetOntoNewViewLine) {
  auto s = Aimed(P3(0, 0, 10), Point3DDouble(0, 0, 0));
  s->SetAngles(P3(0.3, -0.2, 0.1));
  // Has to be checked before GetTargetPoint, which derives the direction form and sets the flag
  // again.
  EXPECT_FALSE(s->VectorValid());
  const Point3DDouble t = s->GetTargetPoint();
  const StationGeometry::Vec3 d = StationGeometry::DirectionFromAngles({0.3, -0.2, 0.1});
  // The old target lay 10 units from the position, so the new one is (0, 0, 10) plus 10 times the
  // new direction.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.element(i + 1), (i == 2 ? 10 : 0) + 10 * d[i], 1e-12);
}

TEST(CameraStation, TwistDegreesRoundTripAndTurnKappa) {
  auto s = Aimed(P3(3, -2, 5), Point3DDouble(0, 1, 0));
  const double kappa0 = s->GetAngles().kappa().GetValue();
  s->SetTwistDegrees(90);
  // Checked before GetAngles, which would make the angles valid again.
  EXPECT_FALSE(s->AnglesValid());
  EXPECT_NEAR(s->GetTwistDegrees(), 90, 1e-12);
  double grown = s->GetAngles().kappa().GetValue() - kappa0;
  // Angles may differ by a full turn, so the difference is folded into the range from -pi to pi
  // before it is compared.
  grown = std::remainder(grown, 2 * kPi);
  EXPECT_NEAR(grown, kPi / 2, 1e-12);
}

TEST(CameraStation, UndoOfPositionRestoresPlacementAndRedoes) {
  ChangeAgent agent;
  auto s = Aimed(P3(0, 0, 10), Point3DDouble(1, 0, 0));
  s->SetChangeAgent(&agent);
  const Point3DDouble d0 = s->GetViewDirection();
  s->SetPosition(P3(5, 5, 5), 1);
  s->SetPosition(P3(6, 6, 6), 1);
  // The second move is covered by the first record, so undo goes back to the start and not to (5,
  // 5, 5).
  EXPECT_EQ(agent.Count(), 1);
  agent.UndoAllChanges();
  EXPECT_EQ(s->GetPosition().z().GetValue(), 10);
  EXPECT_NEAR(s->GetViewDirection().x(), d0.x(), 1e-15);
  EXPECT_EQ(s->GetTargetPoint().x(), 1);
  // The undo recorded the placement it replaced, so a second call acts as a redo and returns to
  // (6, 6, 6).
  agent.UndoAllChanges();
  EXPECT_EQ(s->GetPosition().x().GetValue(), 6);
  // The agent outlives the station and its records hold callbacks into it, so they are committed
  // while the station is still there.
  agent.CommitChanges();
}

TEST(CameraStation, UndoOfAnglesRestoresTheOrientationThatIsRead) {
  ChangeAgent agent;
  auto s = Aimed(P3(0, 0, 10), Point3DDouble(2, 1, 0));
  s->SetChangeAgent(&agent);
  const Point3DRandom before = s->GetAngles();
  // This leaves the direction stale. The undo must derive direction and twist from these angles
  // before it saves the redo state, or the last check would fail.
  s->SetAngles(P3(0.4, 0.2, -0.7));
  agent.UndoAllChanges();
  const Point3DRandom after = s->GetAngles();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(after.element(i).GetValue(), before.element(i).GetValue(), 1e-12);
  // The matrix, built from the angles, agrees with the direction.
  const Point3DDouble d = s->GetViewDirection();
  const MatrixDouble& m = *s->GetRotationMatrix();
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(-m.element(3, j), d.element(j), 1e-12);
  // The redo gives the set angles back.
  agent.UndoAllChanges();
  EXPECT_NEAR(s->GetAngles().omega().GetValue(), 0.4, 1e-12);
  agent.CommitChanges();
}

TEST(CameraStation, DestroyedStationLeavesNoUndoRecordBehind) {
  ChangeAgent agent;
  Photograph photo;
  photo.SetChangeAgent(&agent);
  auto station = std::make_unique<CameraStation>();
  photo.SetCameraStation(station.get(), 0);
  station->SetPhotograph(&photo);
  // Clears the records of the linking above, so that whatever the next undo finds can come only
  // from the destruction.
  agent.CommitChanges();
  station.reset();
  EXPECT_EQ(photo.GetCameraStation(), nullptr);
  // An undo here must not bring back a pointer to the destroyed station.
  agent.UndoAllChanges();
  EXPECT_EQ(photo.GetCameraStation(), nullptr);
  photo.SetChangeAgent(nullptr);
}

TEST(CameraStation, ArchiveRoundTrip) {
  Camera camera;
  auto s = Aimed(P3(1, 2, 3), Point3DDouble(0, 0, 0));
  s->SetCamera(&camera);
  s->SetLabel("left");
  s->SetOriented(1);
  VArchiver a(1);
  a.putObject(s.get(), 0);
  a.rewind();
  std::unique_ptr<CameraStation> r(a.getObjectAs<CameraStation>());
  ASSERT_TRUE(r);
  // The station does not delete its camera, so the one created by reading is owned here.
  std::unique_ptr<Camera> readCamera(r->GetCamera());
  ASSERT_TRUE(readCamera);
  EXPECT_STREQ(r->GetLabel().gets(), "left");
  EXPECT_EQ(r->IsOriented(), 1);
  EXPECT_EQ(r->GetPosition().y().GetValue(), 2);
  // Zero tolerance works because the angles are stored together with their valid flag and are not
  // recomputed after reading.
  EXPECT_NEAR(r->GetAngles().phi().GetValue(), s->GetAngles().phi().GetValue(), 0);
}

// A station record of an old version, then the sentinel.
std::vector<std::uint8_t> OldStation(double version, bool label, bool discardedLong, bool oriented, bool trailing) {
  // The optional parts are switched one by one, so the caller spells out each version's layout
  // instead of relying on the reader's own rules.
  ArchiveBytes b;
  b.Begin("CameraStation").Double(version);
  if (label) b.VStringRecord("L");
  b.RandomVector("Point3DRandom", {0.1, 0.2, 0.3}).RandomVector("Point3DRandom", {4, 5, 6});
  b.DoubleVector("Point3DDouble", {0, 0, -1}).Null().DoubleVector("Point3DDouble", {4, 5, 0});
  // Angles valid, direction not valid, twist 0.5. The angles are therefore returned as stored,
  // without a conversion.
  b.Long(1).Long(0).Double(0.5);
  // 77 and 99 differ from the oriented value 1, so a discarded long taken for the flag would be
  // noticed.
  if (discardedLong) b.Long(77);
  if (oriented) b.Long(1);
  if (trailing) b.Long(99);
  // Comes back intact only if the station record was consumed to its exact end.
  b.VStringRecord("end");
  return b.bytes;
}

TEST(CameraStation, ReadsOldVersionsExactly) {
  // One row for each version from 1.0 to 1.5, covering every boundary at which getFrom changes
  // what it reads.
  struct Case {
    double version;
    bool label, discarded, oriented, trailing;
  } cases[] = {{1.0, false, true, false, false}, {1.1, true, true, false, false}, {1.2, true, true, true, false},
               {1.3, true, false, true, false},  {1.4, true, false, true, true},   {1.5, true, false, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    const auto bytes = OldStation(k.version, k.label, k.discarded, k.oriented, k.trailing);
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<CameraStation> s(a.getObjectAs<CameraStation>());
    std::unique_ptr<VString> end(a.getObjectAs<VString>());
    ASSERT_TRUE(s);
    ASSERT_TRUE(end);
    EXPECT_STREQ(end->gets(), "end");
    EXPECT_EQ(s->IsOriented(), k.oriented ? 1 : 0);
    // Version 1.0 has no label in its record, so the empty one from construction must remain.
    EXPECT_STREQ(s->GetLabel().gets(), k.label ? "L" : "");
    EXPECT_EQ(s->GetAngles().kappa().GetValue(), 0.3);
  }
}

// Marks of control points on a digital photograph, seen from a known station.
struct ControlScene {
  // The station is declared last and so is destroyed first, while the camera and the photograph
  // still exist.
  Camera camera;
  Photograph photo;
  ObjectPoint points[4];
  MarkedPoint* marks[4];
  VOrdCollect list;
  CameraStation station;

  ControlScene(const Point3DDouble (&corners)[4], const StationGeometry::Vec3& from,
               const StationGeometry::Vec3& angles) {
    // 36 x 24 mm on 3600 x 2400 pixels: 0.01 mm per pixel, principal point in the middle.
    camera.SetFormatSize(Point2DRandom(RandomVariable(36), RandomVariable(24)), 1);
    camera.SetPrincipalPoint(Point2DRandom(RandomVariable(18), RandomVariable(12)), 1);
    photo.SetImageSize(3600, 2400);
    photo.SetCamera(&camera, 0);
    station.SetCamera(&camera);
    // The rows of this matrix turn an offset from the projection centre into camera coordinates u,
    // v and w.
    const StationGeometry::Mat3 m = StationGeometry::RotationFromAngles(angles);
    for (int k = 0; k < 4; ++k) {
      const StationGeometry::Vec3 q = {corners[k].x() - from[0], corners[k].y() - from[1], corners[k].z() - from[2]};
      const double u = StationGeometry::Dot(m[0], q), v = StationGeometry::Dot(m[1], q), w = StationGeometry::Dot(m[2], q);
      // The camera looks along minus row 3, so w is negative for a point in front of it and the
      // minus sign keeps the image upright. The scene sets no focal length on the camera, so its
      // initial one has to agree with the 50 used here.
      const double x = -50 * u / w, y = -50 * v / w;  // millimetres
      // Converts millimetres from the image centre to pixels counted from the top left, with y
      // reversed: (2, 3) mm becomes pixel (2000, 900).
      marks[k] = new MarkedPoint(Point2DRandom(RandomVariable((x + 18) / 0.01), RandomVariable((12 - y) / 0.01)),
                                 nullptr, 0);
      photo.AddMarkedPoint(marks[k]);
      points[k].SetControl(1, nullptr);
      points[k].SetApproximation(P3(corners[k].x(), corners[k].y(), corners[k].z()));
      marks[k]->SetObjectPoint(&points[k]);
      list.add(marks[k]);
    }
  }
};

TEST(CameraStation, OrientsFromFourControlMarks) {
  const Point3DDouble corners[4] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
  ControlScene scene(corners, {3, -4, 10}, {0.2, -0.1, 0.3});
  // The third plane is Z = 0, where all four corners lie.
  ASSERT_EQ(scene.station.OrientFromControlMarks(&scene.list, 3), 1);
  const Point3DRandom p = scene.station.GetPosition();
  EXPECT_NEAR(p.x().GetValue(), 3, 1e-6);
  EXPECT_NEAR(p.y().GetValue(), -4, 1e-6);
  EXPECT_NEAR(p.z().GetValue(), 10, 1e-6);
  const Point3DRandom a = scene.station.GetAngles();
  EXPECT_NEAR(a.omega().GetValue(), 0.2, 1e-7);
  EXPECT_NEAR(a.phi().GetValue(), -0.1, 1e-7);
  EXPECT_NEAR(a.kappa().GetValue(), 0.3, 1e-7);
  // The corners span a diagonal of sqrt(50), about 7.071, and a tenth of it becomes the deviation.
  EXPECT_NEAR(p.z().standardDeviation(), 0.7071068, 1e-7);
  EXPECT_NEAR(a.phi().standardDeviation(), 0.17, 1e-15);
}

TEST(CameraStation, CollinearImagePointsLeaveStationUnchanged) {
  // The first three points lie on one line, which leaves the resection without a unique solution.
  const Point3DDouble corners[4] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 5, 0}};
  ControlScene scene(corners, {1, 1, 10}, {0, 0, 0});
  scene.station.SetPosition(P3(7, 7, 7), 0);
  EXPECT_EQ(scene.station.OrientFromControlMarks(&scene.list, 3), 0);
  EXPECT_EQ(scene.station.GetPosition().x().GetValue(), 7);
}

TEST(CameraStation, AViewStraightDownIsAMathFaultAndChangesNothing) {
  // Straight down onto the middle of the square: the resection's horizon is undefined.
  const Point3DDouble corners[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  ControlScene scene(corners, {2, 2, 10}, {0, 0, 0});
  scene.station.SetPosition(P3(7, 7, 7), 0);
  // The fault is raised before the setters run, so the position set above must still be there.
  EXPECT_THROW(scene.station.OrientFromControlMarks(&scene.list, 3), MathException);
  EXPECT_EQ(scene.station.GetPosition().x().GetValue(), 7);
}

TEST(CameraStation, OrientFromThreeMarksKeepsPositionAndZeroesVariances) {
  const Point3DDouble corners[4] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
  ControlScene scene(corners, {3, -4, 10}, {0.2, -0.1, 0.3});
  // Three rays give angles alone, so the true position has to be in place beforehand.
  scene.station.SetPosition(P3(3, -4, 10), 0);
  scene.station.OrientFromThreeMarks(scene.marks[1], scene.marks[2], scene.marks[3]);
  const Point3DRandom a = scene.station.GetAngles();
  EXPECT_NEAR(a.kappa().GetValue(), 0.3, 1e-9);
  // The variances come from a fresh result object, and SetAngles takes them over together with the
  // values.
  EXPECT_EQ(a.kappa().Variance(), 0);
  EXPECT_EQ(scene.station.GetPosition().x().GetValue(), 3);
}

}  // namespace
