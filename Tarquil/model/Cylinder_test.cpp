/*
 * Runs the cylinder fit, cylinders, their marks and their archive records against cases whose
 * outcome is known. Scene projects tangent points into its photographs and turns them into marks;
 * attaching those to its cylinder starts a refit, and ExpectTruth compares the result with the
 * true axis and radius. Where a test wants to start the fit by hand, it suspends refits before
 * attaching marks. Marks made by Scene are handed to its photographs, so the order in which
 * photographs and cylinder are destroyed matters.
 */
#include "Tarquil/model/Cylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/OwningOrdCollect.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/FitCylinder.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Plane3D.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ModelViews.h"

using namespace modelviews;

namespace {

// A cylinder of radius 0.3 lying along y through the origin, seen by stations aimed
// at the origin; each photograph gets a mark of its two outline lines at y = -0.4
// and y = 0.4, a few hundredths of a pixel off.
struct Scene {
  static constexpr double kRadius = 0.3;
  Camera camera;
  std::vector<std::unique_ptr<CameraStation>> stations;
  std::vector<std::unique_ptr<Photograph>> photos;
  Cylinder cylinder;

  explicit Scene(const std::vector<Point3DDouble>& at) {
    // The 10 by 8 format has the same proportions as the 1000 by 800 pixel images below, and the
    // principal point (5, 4) is its middle.
    camera.SetFormatSize(P2(10, 8), 1);
    camera.SetPrincipalPoint(P2(5, 4), 1);
    for (const Point3DDouble& c : at) {
      // Stations and photographs point at each other, so they live on the heap: their addresses
      // hold when the vectors grow.
      auto s = std::make_unique<CameraStation>();
      auto p = std::make_unique<Photograph>();
      p->SetImageSize(1000, 800);
      p->SetCamera(&camera, 0);
      s->SetCamera(&camera);
      s->SetPositionAndTarget(P3(c.x(), c.y(), c.z()), Point3DDouble(0, 0, 0));
      s->SetOriented(1);
      p->SetCameraStation(s.get(), 0);
      s->SetPhotograph(p.get());
      stations.push_back(std::move(s));
      photos.push_back(std::move(p));
    }
  }
  ~Scene() {
    // Members are destroyed in reverse order, which would end the cylinder before the photographs.
    // Clearing the photographs here makes them go first, and with refits suspended no fit starts
    // from a half dismantled scene.
    cylinder.SuspendRefit();
    photos.clear();
  }
  // The outline points of photograph i: the tangent lines, in the xz plane, from the
  // station to the circle.
  CylinderMark* Mark(int i) {
    const Point3DRandom s = stations[i]->GetPosition();
    const double cx = s.x().Value(), cz = s.z().Value();
    // The radius to a tangent point is at right angles to the line of sight, so it makes the angle
    // acos(r / l) with the direction to the station. For a station at x = 3, z = 9, l is 9.487 and
    // alpha about 88.2 degrees.
    const double l = std::hypot(cx, cz), alpha = std::acos(kRadius / l), base = std::atan2(cz, cx);
    CylinderPoint* pts[4];
    int slot = 0;
    // Slots 0 and 1 become one outline line and slots 2 and 3 the other, with y = -0.4 before y =
    // 0.4 in both pairs.
    for (double side : {-1.0, 1.0}) {
      const double tx = kRadius * std::cos(base + side * alpha), tz = kRadius * std::sin(base + side * alpha);
      for (double y : {-0.4, 0.4}) {
        ObjectPoint probe;
        Place(probe, P3(tx, y, tz));
        Point2DDouble pixel;
        EXPECT_TRUE(probe.ProjectToPhotograph(photos[i].get(), pixel));
        // A little measuring noise, as real marks have.
        const double noise = 0.02 * (((slot * 7 + i * 3) % 5) - 2);
        pts[slot++] = new CylinderPoint(P2(pixel.x() + noise, pixel.y() - noise), nullptr);
      }
    }
    auto* mark = new CylinderMark(photos[i].get(), pts);
    // The points had to exist before the mark could be made, so their links back to it are set
    // afterwards.
    for (CylinderPoint* p : pts) p->SetCylinderMark(mark);
    photos[i]->AddCylinderMark(mark);
    return mark;
  }
  void MarkAll() {
    // No explicit fit follows: unless refits are suspended, attaching the marks is what brings the
    // cylinder to its fit.
    for (size_t i = 0; i < photos.size(); ++i) Mark(static_cast<int>(i))->SetCylinder(&cylinder);
  }
  void ExpectTruth(double tolerance) {
    EXPECT_TRUE(cylinder.IsFitted());
    EXPECT_NEAR(*cylinder.GetRadius(), kRadius, tolerance);
    Point3DDouble ends[2];
    cylinder.GetAxisEndPoints(ends);
    Point3DDouble axis(ends[1].x() - ends[0].x(), ends[1].y() - ends[0].y(), ends[1].z() - ends[0].z());
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(axis.normalize());
    // The fit may run the axis either way along y, so the sign is dropped here and in the length
    // below.
    EXPECT_NEAR(std::fabs(axis.y()), 1.0, tolerance);
    for (const Point3DDouble& e : ends) {
      EXPECT_NEAR(e.x(), 0, tolerance);
      EXPECT_NEAR(e.z(), 0, tolerance);
    }
    // The ends come from marks at y = -0.4 and 0.4, hence 0.8. The length gets ten times the
    // tolerance: 0.02 when the caller passes 2e-3.
    EXPECT_NEAR(std::fabs(ends[1].y() - ends[0].y()), 0.8, 10 * tolerance);
  }
};

TEST(FitCylinder, RecoversAxisAndRadiusFromTheRaysOfItsMarks) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9), Point3DDouble(0.5, 1, 10)});
  scene.MarkAll();
  scene.ExpectTruth(2e-3);
  int index = 0, count = 0;
  // The errors start at 1 and the count at 0, so outputs left unwritten would fail the checks
  // below.
  double maxError = 1, rms = 1;
  scene.cylinder.ComputeFitResiduals(&index, &maxError, &rms, &count);
  EXPECT_EQ(count, 3);
  EXPECT_LT(maxError, 1e-3);
}

TEST(FitCylinder, TwoMarksGiveEightRaysAndAFit) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  // Two marks of four points give the eight rays.
  scene.MarkAll();
  scene.ExpectTruth(2e-3);
}

TEST(FitCylinder, SixRaysAreTooFew) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  CylinderMark* a = scene.Mark(0);
  CylinderMark* b = scene.Mark(1);
  // Taking slots 3 and 2 removes one whole outline line of the second mark, which leaves 4 + 2 = 6
  // rays.
  b->SetPoint(3, nullptr);
  b->SetPoint(2, nullptr);
  // Suspended so that attaching the marks starts no fit and the result of Run can be tested by
  // itself.
  scene.cylinder.SuspendRefit();
  a->SetCylinder(&scene.cylinder);
  b->SetCylinder(&scene.cylinder);
  FitCylinder fit(&scene.cylinder);
  EXPECT_EQ(fit.Run(), 0);
  // A refused fit leaves the radius at its initial zero.
  EXPECT_EQ(*scene.cylinder.GetRadius(), 0.0);
}

TEST(FitCylinder, RestartsFromAFitWithinFifteenPercent) {
  // The first two stations see the axis edge-on in one plane: their mid planes
  // (nearly) coincide and give no start the fit can work from.
  Scene scene({Point3DDouble(0, -1, 10), Point3DDouble(0, 1, 10), Point3DDouble(3, 0, 8), Point3DDouble(-3, 0.5, 9)});
  std::vector<CylinderMark*> marks;
  for (int i = 0; i < 4; ++i) marks.push_back(scene.Mark(i));
  scene.cylinder.SuspendRefit();
  for (CylinderMark* m : marks) m->SetCylinder(&scene.cylinder);
  {
    FitCylinder fit(&scene.cylinder);
    // With no earlier fit to start from, the run is refused although the other two stations could
    // carry a fit by themselves, as the next step shows.
    EXPECT_EQ(fit.Run(), 0);
  }
  // Fitted from the other two alone, then refitted with all four from that fit.
  scene.stations[0]->SetOriented(0);
  // Marks of stations that are not oriented are left out, so resuming fits from stations 2 and 3.
  scene.stations[1]->SetOriented(0);
  scene.cylinder.ResumeRefit();
  scene.ExpectTruth(2e-3);
  scene.stations[0]->SetOriented(1);
  scene.stations[1]->SetOriented(1);
  // Against a true radius of 0.3, a limit of 15 percent falls at 0.345: 0.33 lies inside it and
  // the later 0.36 outside.
  scene.cylinder.SetRadius(0.33);  // 10 % off
  {
    FitCylinder fit(&scene.cylinder);
    EXPECT_EQ(fit.Run(), 1);
  }
  scene.ExpectTruth(2e-3);
  // 20 % off is too far to start from.
  scene.cylinder.SetRadius(0.36);
  FitCylinder fit(&scene.cylinder);
  EXPECT_EQ(fit.Run(), 0);
}

// Distance of p from the line through a along the unit direction u.
double FromLine(const Point3DDouble& p, const Point3DDouble& a, const Point3DDouble& u) {
  const Point3DDouble d(p.x() - a.x(), p.y() - a.y(), p.z() - a.z());
  // For a unit u the length of d x u is the distance from the line. With a at the origin, u = (0,
  // 1, 0) and p = (2, 7, 0) the product is (0, 0, 2), so the distance is 2; the 7 along the line
  // drops out.
  const Point3DDouble c = d.cross(u);
  return std::sqrt(c.x() * c.x() + c.y() * c.y() + c.z() * c.z());
}

TEST(Cylinder, WireframeTubeAroundTheFittedAxis) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  OwningOrdCollect *starts = nullptr, *ends = nullptr;
  Point3DDouble endPoints[2];
  // An unfitted cylinder has no axis to build on: the call returns 0 and leaves the list pointers
  // null.
  EXPECT_EQ(scene.cylinder.BuildWireframe(6, &starts, &ends, endPoints, 1, nullptr, 1, 0, 0), 0);  // not fitted
  EXPECT_EQ(starts, nullptr);
  scene.MarkAll();
  ASSERT_TRUE(scene.cylinder.IsFitted());
  Point3DDouble axis[2];
  scene.cylinder.GetAxisEndPoints(axis);
  Point3DDouble u(axis[1].x() - axis[0].x(), axis[1].y() - axis[0].y(), axis[1].z() - axis[0].z());
  ASSERT_TRUE(u.normalize());
  // The last argument decides whether the tube takes the 1.5 passed in or the fitted radius.
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    // The lists of the previous round have been freed by their unique_ptrs, so the old addresses
    // are cleared.
    starts = ends = nullptr;
    ASSERT_EQ(scene.cylinder.BuildWireframe(6, &starts, &ends, endPoints, 1.5, nullptr, 1, 0, given), 1);
    // The caller owns both lists that BuildWireframe hands back.
    std::unique_ptr<OwningOrdCollect> s(starts), e(ends);
    EXPECT_DOUBLE_EQ(endPoints[0].y(), axis[0].y());
    EXPECT_DOUBLE_EQ(endPoints[1].y(), axis[1].y());
    ASSERT_EQ(s->count(), 6);
    ASSERT_EQ(e->count(), 6);
    const double radius = given ? 1.5 : *scene.cylinder.GetRadius();
    for (int i = 0; i < 6; ++i) {
      // FromLine measures from the unbounded line, so axis[0] serves for the start points and the
      // end points alike.
      EXPECT_NEAR(FromLine(*static_cast<Point3DDouble*>(s->idAt(i)), axis[0], u), radius, 1e-9);
      EXPECT_NEAR(FromLine(*static_cast<Point3DDouble*>(e->idAt(i)), axis[0], u), radius, 1e-9);
    }
  }
}

TEST(Cylinder, AssignmentCopiesTheFitAndListsTheMarks) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  scene.MarkAll();
  Project project;
  // Uses up number 1, so that the copied number differs from the one a project's first cylinder
  // gets.
  project.NewCylinderId();
  Cylinder numbered(&project, nullptr);  // number 2
  Cylinder copy;
  copy = numbered;
  EXPECT_EQ(copy.GetNumber(), 2);
  // An empty mark list is copied as an empty list, not as a null pointer.
  ASSERT_NE(copy.GetMarks(), nullptr);
  EXPECT_EQ(copy.GetMarks()->count(), 0);
  copy = scene.cylinder;
  EXPECT_EQ(copy.IsFitted(), 1);
  EXPECT_EQ(*copy.GetRadius(), *scene.cylinder.GetRadius());
  Point3DDouble a[2], b[2];
  copy.GetAxisEndPoints(a);
  scene.cylinder.GetAxisEndPoints(b);
  EXPECT_EQ(a[0].x(), b[0].x());
  EXPECT_EQ(a[1].z(), b[1].z());
  ASSERT_EQ(copy.GetMarks()->count(), 2);
  EXPECT_EQ(copy.GetMarks()->idAt(1), scene.cylinder.GetMarks()->idAt(1));
  // The marks stay the other's.
  EXPECT_EQ(static_cast<CylinderMark*>(copy.GetMarks()->idAt(0))->GetCylinder(), &scene.cylinder);
  // The copy lists marks that still belong to the scene's cylinder. Its list is emptied before it
  // is destroyed, so that its destructor finds none of them; the suspension keeps the emptying
  // from starting a refit.
  copy.SuspendRefit();
  copy.GetMarks()->reset();
}

TEST(FitCylinder, SidePlanesTouchTheCylinderAndTheBestAxisIsNearestAStation) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  scene.cylinder.SuspendRefit();
  scene.MarkAll();
  FitCylinder fit(&scene.cylinder);
  VOrdCollect list;
  fit.CollectPlanes(&list);
  // Two marks give six entries, in groups of three: a mark followed by its two side planes. Marks
  // stand at 0 and 3, planes at 1, 2, 4 and 5.
  ASSERT_EQ(list.count(), 6);
  for (int k = 0; k < 2; ++k) {
    auto* mark = dynamic_cast<CylinderMark*>(list.idAt(3 * k));
    ASSERT_EQ(mark, scene.cylinder.GetMarks()->idAt(k));
    for (int side = 1; side <= 2; ++side) {
      auto* plane = dynamic_cast<Plane3D*>(list.idAt(3 * k + side));
      ASSERT_NE(plane, nullptr);
      Point3DDouble n;
      double offset = 0;
      plane->Get(n, offset);
      // The normal need not have unit length, so offset and components are divided by it. The axis
      // passes through the origin, which makes |offset| / length its distance from the plane, and
      // a normal without y part makes the plane parallel to it.
      const double length = std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
      // Tangent: the axis (the y axis) lies at the radius from the plane.
      EXPECT_NEAR(std::fabs(offset) / length, Scene::kRadius, 1e-3);
      EXPECT_NEAR(n.y() / length, 0, 1e-3);
    }
  }
  // The planes were made for the caller and are deleted here; the marks at multiples of 3 belong
  // to the photographs.
  for (int i = 1; i < 6; ++i)
    if (i % 3) delete list.idAt(i);

  Plane3D x0, z0;  // they meet in the y axis
  x0.Set(Point3DDouble(1, 0, 0), 0);
  z0.Set(Point3DDouble(0, 0, 1), 0);
  auto* m0 = static_cast<CylinderMark*>(scene.cylinder.GetMarks()->idAt(0));
  auto* m1 = static_cast<CylinderMark*>(scene.cylinder.GetMarks()->idAt(1));
  double best = 1e30, sum = 0;
  Point3DDouble p, d;
  ASSERT_EQ(FitCylinder::BestAxisFromPlanes(x0, z0, m0, m1, &best, p, d, &sum), 1);
  // Both stations stand sqrt(3 * 3 + 9 * 9) = sqrt(90), about 9.487, from the y axis. The nearest
  // distance is therefore sqrt(90) and the sum over the two stations twice that.
  EXPECT_NEAR(best, std::sqrt(90.0), 1e-9);
  EXPECT_NEAR(sum, 2 * std::sqrt(90.0), 1e-9);
  EXPECT_NEAR(std::fabs(d.y()), 1, 1e-12);
  EXPECT_NEAR(p.x(), 0, 1e-12);
  Plane3D parallel;
  // This is the plane x = 1. It has no line in common with x = 0, so no axis can be formed and the
  // call returns 0.
  parallel.Set(Point3DDouble(1, 0, 0), -1);
  EXPECT_EQ(FitCylinder::BestAxisFromPlanes(x0, parallel, m0, m1, &best, p, d, &sum), 0);
}

TEST(Cylinder, OneUsableMarkLeavesItUnfittedWithItsOldAxis) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9)});
  // Axis and radius are set far from the scene's true ones, so a fit that wrote even part of its
  // result would show.
  const Point3DDouble old[2] = {Point3DDouble(1, 2, 3), Point3DDouble(4, 5, 6)};
  scene.cylinder.SetAxisEndPoints(old);
  scene.cylinder.SetRadius(2);
  // Attaching a mark with refits running does try a fit, but one photograph is too little for it.
  scene.Mark(0)->SetCylinder(&scene.cylinder);
  EXPECT_FALSE(scene.cylinder.IsFitted());
  Point3DDouble ends[2];
  scene.cylinder.GetAxisEndPoints(ends);
  EXPECT_EQ(ends[1].z(), 6);
  EXPECT_EQ(*scene.cylinder.GetRadius(), 2);
}

TEST(Cylinder, ViewAngleFoldsToNinetyDegrees) {
  struct Case {
    Point3DDouble a, b;
    double angle;
  } cases[] = {
      {Point3DDouble(-5, 0, 0.001), Point3DDouble(5, 0, 0.001), 0},  // opposite sides: 180 folds to 0
      {Point3DDouble(5, 0, 0.001), Point3DDouble(0.001, 0, 5), 90},
  };
  for (const Case& c : cases) {
    Scene scene({c.a, c.b});
    scene.cylinder.SuspendRefit();
    scene.Mark(0)->SetCylinder(&scene.cylinder);
    scene.Mark(1)->SetCylinder(&scene.cylinder);
    // The offsets of 0.001 at distance 5 turn each line of sight to the axis by about 0.0115
    // degrees. The true angles are thus about 179.977, folded to 0.023, and 89.977, both within
    // 0.05.
    EXPECT_NEAR(scene.cylinder.GetMaxViewAngle(), c.angle, 0.05);
  }
}

TEST(CylinderMark, SetCylinderUndoesAndRedoes) {
  ChangeAgent agent;
  Cylinder a, b;
  // The mark has neither photograph nor points, so refits are held off for both cylinders.
  a.SuspendRefit();
  b.SuspendRefit();
  CylinderMark mark;
  mark.SetChangeAgent(&agent);
  mark.SetCylinder(&a);
  // Joining a first cylinder records nothing; the move from a to b is what the undo below takes
  // back.
  EXPECT_EQ(agent.Count(), 0);
  mark.SetCylinder(&b);
  EXPECT_EQ(a.GetMarks()->count(), 0);
  EXPECT_TRUE(b.GetMarks()->containsSame(&mark));
  agent.UndoAllChanges();
  EXPECT_EQ(mark.GetCylinder(), &a);
  EXPECT_TRUE(a.GetMarks()->containsSame(&mark));
  // The agent is taken off first, so that detaching the mark adds no record while the test winds
  // down.
  mark.SetChangeAgent(nullptr);
  mark.SetCylinder(nullptr);
}

// Marks whose slots name points by object number: 0 a new point, n a reference to
// object n. The marks stand in a plain list, which does not own them.
std::vector<std::uint8_t> MarksWithSlots(const std::vector<std::vector<int>>& marks, std::vector<int>& made) {
  ArchiveBytes b;
  int objects = 0;
  auto begin = [&](const char* cls) -> ArchiveBytes& {
    // New objects are numbered in the order they begin; Back and Null take no number. The list is
    // 1, its array 2, the first mark 3 and its first point 4.
    ++objects;
    return b.Begin(cls);
  };
  begin("VOrdCollect").Long(static_cast<std::int32_t>(marks.size()));
  begin("VObjArray").Long(static_cast<std::int32_t>(marks.size()));
  for (const std::vector<int>& slots : marks) {
    // The number the next begin will give, kept for the points' links back to their mark.
    const int mark = objects + 1;
    begin("CylinderMark").Double(1.1).Long(static_cast<std::int32_t>(CylinderMark::kClassCode)).Null().Null();
    for (int slot : slots) {
      if (slot != 0) {
        b.Back(slot);
        continue;
      }
      // A new point uses four numbers: itself, its position and two variables. The first point
      // takes 4 to 7, so the second is 8; a mark with four new points ends at 19 and the next mark
      // is 20.
      made.push_back(objects + 1);
      begin("CylinderPoint").Double(1.1).Long(static_cast<std::int32_t>(CylinderPoint::kClassCode)).Back(mark);
      b.Double(1.2);
      begin("Point2DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(2);
      for (int i = 0; i < 2; ++i) begin("RandomVariable").Double(1.0).Double(10 + i).Double(0).Long(0);
      b.Null();
    }
  }
  return b.bytes;
}

// A mark owns its four points: one point in two slots, or in two marks, is refused
// rather than freed once per slot.
TEST(CylinderMark, APointInTwoSlotsIsRefused) {
  struct Case {
    const char* what;
    // Slots as object numbers; the first point of the file is object 4.
    std::vector<std::vector<int>> marks;
    bool sound;
  };
  const Case cases[] = {
      {"four points of its own", {{0, 0, 0, 0}}, true},
      {"one point in two slots", {{0, 4, 0, 0}}, false},
      {"one point in two marks", {{0, 0, 0, 0}, {4, 0, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    std::vector<int> made;
    const std::vector<std::uint8_t> bytes = MarksWithSlots(c.marks, made);
    // The slots in the table refer to object 4, so a change in the layout that moves the first
    // point must fail here first.
    ASSERT_EQ(made.front(), 4);
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<VOrdCollect> list(a.getObjectAs<VOrdCollect>());
    EXPECT_EQ(list != nullptr, c.sound) << c.what;
    EXPECT_EQ(a.errorCode() == 0, c.sound) << c.what;
    // A refused archive gives no list, so there are marks to examine and delete only in the sound
    // case.
    for (int i = 0; list && i < list->count(); ++i) {
      auto* mark = static_cast<CylinderMark*>(list->idAt(i));
      if (c.sound) {
        EXPECT_EQ(mark->GetPointCount(), 4) << c.what;
      }
      delete mark;
    }
  }
}

TEST(CylinderMark, SettingTheSamePointKeepsIt) {
  CylinderMark mark;
  auto* p = new CylinderPoint(P2(1, 2), nullptr);
  mark.SetPoint(0, p);
  // Replacing a point frees the old one, so SetPoint must notice that old and new are the same.
  // Reading the position afterwards would touch freed memory if it did not.
  mark.SetPoint(0, p);
  EXPECT_EQ(mark.GetPoints()[0], p);
  EXPECT_EQ(mark.GetPoints()[0]->GetPosition().x().Value(), 1);
  EXPECT_EQ(mark.GetPointCount(), 1);
}

TEST(Cylinder, DestroyingRecordsNothingForItsMarks) {
  ChangeAgent agent;
  CylinderMark mark;
  mark.SetChangeAgent(&agent);
  {
    // The cylinder ends while the mark is still attached, so its destructor has to clear the
    // mark's pointer, and it must do so without going through the undo record.
    Cylinder c;
    mark.SetCylinder(&c);
  }
  EXPECT_EQ(mark.GetCylinder(), nullptr);
  EXPECT_EQ(agent.Count(), 0);
}

TEST(CylinderMark, BadClassCodeIsReleasedFromItsPhotographAndFlagged) {
  Photograph photo;
  auto* mark = new CylinderMark;
  photo.AddCylinderMark(mark);
  mark->SetClassCode(1);
  VOrdCollect messages;
  int deleteMe = 0;
  // With a repair argument of 0 the mark is only reported and flagged; it stays in its photograph.
  EXPECT_EQ(mark->CheckConsistency(nullptr, &messages, 0, &deleteMe), 0);
  EXPECT_EQ(deleteMe, 1);
  EXPECT_TRUE(photo.GetCylinderMarks()->containsSame(mark));
  // Cleared so that the second call has to set the flag itself.
  deleteMe = 0;
  EXPECT_EQ(mark->CheckConsistency(nullptr, &messages, 3, &deleteMe), 0);
  EXPECT_EQ(deleteMe, 1);
  EXPECT_FALSE(photo.GetCylinderMarks()->containsSame(mark));
  // CheckConsistency flags the mark but leaves the deletion to its caller, as it does with the
  // messages.
  delete mark;
  for (int i = 0; i < messages.count(); ++i) delete messages.idAt(i);
}

// A mark without photograph and with empty slots is the last mark of its cylinder: the
// repair deletes the cylinder with the mark's first removal and must not touch it again.
TEST(CylinderMark, RepairOfTheLastMarkLeavesItsDeletedCylinderAlone) {
  Project project;
  // On the heap because the repair deletes it; a local cylinder would be destroyed a second time
  // at the end of the test.
  auto* cylinder = new Cylinder;
  project.GetFeatureCollection()->add(cylinder);
  cylinder->SetFeatureCollection(project.GetFeatureCollection());
  auto* mark = new CylinderMark;
  mark->SetCylinder(cylinder);
  VOrdCollect messages;
  int deleteMe = 0;
  mark->CheckConsistency(&project, &messages, 3, &deleteMe);
  EXPECT_EQ(deleteMe, 1);
  // IsLive compares addresses without reading the object, so it can be asked about a deleted
  // cylinder.
  EXPECT_FALSE(Feature::IsLive(cylinder));
  EXPECT_EQ(project.GetFeatureCollection()->count(), 0);
  EXPECT_EQ(mark->GetCylinder(), nullptr);
  delete mark;
  for (int i = 0; i < messages.count(); ++i) delete messages.idAt(i);
}

TEST(Cylinder, QualifiedNameCarriesTheNumber) {
  Cylinder c;
  ObjectName group("Default");
  c.SetObjectName(&group);
  EXPECT_STREQ(c.GetObjectName(0)->GetName().gets(), "Default");
  ObjectName* derived = c.GetObjectName(1);
  // The qualified name is the group's name, a C and the cylinder's number, which is 0 for one made
  // without a project.
  EXPECT_STREQ(derived->GetName().gets(), "DefaultC0");
  ObjectName other("Pipes");
  c.SetObjectName(&other);
  // The name built before must not stick: after a change of group the qualified name is formed
  // again.
  EXPECT_STREQ(c.GetObjectName(1)->GetName().gets(), "PipesC0");
}

}  // namespace

namespace {

TEST(Cylinder, ArchiveKeepsTheFitAndAnOlderRecordReadsUnfitted) {
  Project project;
  Cylinder c(&project, nullptr);
  const Point3DDouble ends[2] = {Point3DDouble(1, 2, 3), Point3DDouble(4, 5, 6)};
  c.SetAxisEndPoints(ends);
  c.SetRadius(0.25);
  VArchiver a(VString(), 1);
  ASSERT_TRUE(a.putObject(&c, 0));
  // Writing left the archive at its end, so it is wound back before reading.
  a.rewind();
  std::unique_ptr<Cylinder> back(a.getObjectAs<Cylinder>());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetNumber(), 1);
  EXPECT_EQ(*back->GetRadius(), 0.25);
  Point3DDouble got[2];
  back->GetAxisEndPoints(got);
  EXPECT_EQ(got[1].y(), 5);

  ArchiveBytes old;
  // From the second 1.1 to the end of this line stands the Feature part as Feature::putTo writes
  // it: version, maximum 0, count 0, an empty list, no material and no name.
  old.Begin("Cylinder").Double(1.1).Double(1.1).Long(0).Long(0).EmptyList().Null().Null();
  old.Null().DoubleVector("Point3DDouble", {0, 0, 0}).DoubleVector("Point3DDouble", {0, 0, 1});
  old.Double(0.5).Long(7);
  VArchiver b(old.bytes.data(), old.bytes.size());
  std::unique_ptr<Cylinder> read(b.getObjectAs<Cylinder>());
  ASSERT_TRUE(read);
  // The record holds axis points and a radius, yet the cylinder reads as unfitted. It carries no
  // class code either, so the default must survive the reading.
  EXPECT_FALSE(read->IsFitted());
  EXPECT_EQ(read->GetNumber(), 7);
  EXPECT_EQ(read->GetClassCode(), Cylinder::kClassCode);
}

}  // namespace

// Without an undo list the removal deletes the mark, and the cylinder refits from the
// marks that are left.
TEST(CylinderMark, RemovingAMarkWithoutAnUndoListLeavesTheCylinderTheOthers) {
  Scene scene({Point3DDouble(-3, 0.5, 9), Point3DDouble(3, -0.5, 9), Point3DDouble(0, 0, 10)});
  scene.MarkAll();
  ASSERT_EQ(scene.cylinder.GetMarks()->count(), 3);
  // The result tells whether the photograph had a mark of this cylinder: 1 now, and 0 for the same
  // call at the end.
  EXPECT_EQ(scene.photos[2]->RemoveCylinderMark(&scene.cylinder), 1);
  EXPECT_EQ(scene.photos[2]->GetCylinderMarks()->count(), 0);
  EXPECT_EQ(scene.cylinder.GetMarks()->count(), 2);
  scene.ExpectTruth(1e-3);
  EXPECT_EQ(scene.photos[2]->RemoveCylinderMark(&scene.cylinder), 0);
}
