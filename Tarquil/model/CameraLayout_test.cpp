/*
 * Checks the geometry of a camera layout against values worked out by hand, then undo and storage.
 * Most cases use a default camera of 50 mm on a 35 x 24 mm format and a box of size (2, 1, 0.5),
 * from which the expected distances and plane points follow. Stations and planes created with new
 * pass to the layout, while cameras stay with the test, which must also delete those that come out
 * of an archive.
 */
#include "Tarquil/model/CameraLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/RestrictionPlane.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "platform/classlib/VArchiver.h"

namespace {

Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

TEST(CameraLayout, CreateCameraStationAimsAtTheOrigin) {
  CameraLayout layout;
  Camera camera;
  layout.SetDefaultStationPrecisions(Point3DDouble(1, 1, 1), Point3DDouble(0.1, 0.2, 0.3));
  CameraStation* s = layout.CreateCameraStation(&camera);
  EXPECT_EQ(layout.GetStation(layout.GetStations()->count() - 1), s);
  const Point3DDouble d = s->GetViewDirection();
  // From (1, 1, 1) to the origin, each component of the unit vector is -1 / sqrt(3) = -0.5773503.
  EXPECT_NEAR(d.x(), -0.5773503, 1e-7);
  EXPECT_NEAR(d.z(), -0.5773503, 1e-7);
  // Phi takes the y component of the angle deviations, 0.2 of (0.1, 0.2, 0.3).
  EXPECT_NEAR(s->GetAngles().phi().standardDeviation(), 0.2, 1e-15);
  EXPECT_EQ(s->GetCamera(), &camera);
}

TEST(CameraLayout, ViewingDistance) {
  CameraLayout layout;
  Camera camera;
  // The format diagonal is sqrt(35 * 35 + 24 * 24) = 42.438 mm, so the distance is 2 * 50 / 42.438
  // = 2.356368.
  EXPECT_NEAR(layout.ViewingDistance(&camera, 2, 1, 0.5), 2.356368, 1e-6);
  // Here z is the largest side, so the distance grows in proportion from 2 to 3.
  EXPECT_NEAR(layout.ViewingDistance(&camera, 1, 1, 3), 3 * 2.356368 / 2, 1e-6);
}

// A world object whose shape is the box from (-1, -0.5, -0.25) + offset to
// (1, 0.5, 0.25) + offset: size (2, 1, 0.5).
WorldObject* BoxWorld(double ox = 0, double oy = 0, double oz = 0) {
  // The caller must hand the result to SetWorldObject, which takes ownership.
  auto* world = new WorldObject;
  auto* shape = new ThreeDShape(VString("box"));
  shape->AddPoint(-1 + ox, -0.5 + oy, -0.25 + oz);
  shape->AddPoint(1 + ox, 0.5 + oy, 0.25 + oz);
  world->SetShape(shape);
  return world;
}

TEST(CameraLayout, ExtentsOfTheShapeAndTheStations) {
  CameraLayout layout;
  Camera camera;
  Point3DDouble lo, hi;
  // Without a shape or a station the box is empty and GetBounds returns 0.
  EXPECT_EQ(layout.GetExtents().GetBounds(lo, hi), 0);
  layout.CreateCameraStation(&camera);  // at (1, 1, 1)
  ASSERT_EQ(layout.GetExtents().GetBounds(lo, hi), 1);
  EXPECT_DOUBLE_EQ(lo.x(), 1);
  EXPECT_DOUBLE_EQ(hi.z(), 1);
  layout.SetWorldObject(BoxWorld());
  ASSERT_EQ(layout.GetExtents().GetBounds(lo, hi), 1);
  // The lower corner comes from the shape; in y and z the upper corner comes from the station, as
  // the shape reaches only 0.5 and 0.25 there.
  EXPECT_DOUBLE_EQ(lo.x(), -1);
  EXPECT_DOUBLE_EQ(lo.z(), -0.25);
  EXPECT_DOUBLE_EQ(hi.x(), 1);
  EXPECT_DOUBLE_EQ(hi.y(), 1);
  EXPECT_DOUBLE_EQ(hi.z(), 1);
}

TEST(CameraLayout, DefaultLayoutSurroundsTheWorldBox) {
  CameraLayout layout;
  Camera camera;  // 50 mm on 35 x 24 mm
  layout.SetCamera(&camera);
  layout.CreateDefaultLayout();  // no world object: nothing
  EXPECT_EQ(layout.GetStations()->count(), 0);
  layout.SetWorldObject(BoxWorld(0, 0, 1));  // centred on (0, 0, 1)
  // Must come before the layout is created, since the deviations are applied when each station is
  // built.
  layout.SetDefaultStationPrecisions(Point3DDouble(0.1, 0.2, 0.3), Point3DDouble(0.01, 0.02, 0.03));
  layout.CreateDefaultLayout();
  ASSERT_EQ(layout.GetStations()->count(), 8);
  // 1.8 viewing distances for the largest side of 2: 1.8 * 2.356368 = 4.241463.
  const double d = 4.241463;
  // Follows the nested loops of CreateDefaultLayout: x changes slowest, z fastest.
  const double signs[8][3] = {{1, 1, 1},   {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
                              {-1, 1, 1},  {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    CameraStation* s = layout.GetStation(i);
    const Point3DRandom p = s->GetPosition();
    EXPECT_NEAR(p.x().Value(), signs[i][0] * d, 1e-6);
    EXPECT_NEAR(p.y().Value(), signs[i][1] * d, 1e-6);
    EXPECT_NEAR(p.z().Value(), signs[i][2] * d, 1e-6);  // absolute, not from the centre
    EXPECT_NEAR(p.y().standardDeviation(), 0.2, 1e-12);
    EXPECT_NEAR(s->GetAngles().kappa().standardDeviation(), 0.03, 1e-12);
    EXPECT_EQ(s->GetCamera(), &camera);
    // Aimed at the box centre.
    const Point3DDouble v = s->GetViewDirection();
    // The direction runs from the station to the box centre (0, 0, 1), hence the 1 in z alone.
    const double tx = -p.x().Value(), ty = -p.y().Value(), tz = 1 - p.z().Value();
    const double len = std::sqrt(tx * tx + ty * ty + tz * tz);
    EXPECT_NEAR(v.x(), tx / len, 1e-9);
    EXPECT_NEAR(v.z(), tz / len, 1e-9);
  }
  ASSERT_EQ(layout.GetRestrictionPlanes()->count(), 1);
  auto* plane = static_cast<RestrictionPlane*>(layout.GetRestrictionPlanes()->idAt(0));
  EXPECT_DOUBLE_EQ(plane->GetPoint().z(), -0.25);
  EXPECT_DOUBLE_EQ(plane->GetNormal().z(), 1);
}

TEST(CameraLayout, RestrictionPlaneOnTheFaceOppositeItsNormal) {
  CameraLayout layout;
  // The face is found from the shape's box, so without a world object there is no plane.
  EXPECT_EQ(layout.CreateRestrictionPlane(Point3DDouble(0, 0, 1)), nullptr);
  ChangeAgent agent;
  layout.SetChangeAgent(&agent);
  layout.SetWorldObject(BoxWorld());
  // Each point is the size times the normal, divided by -2: for normal (-1, 0, 0), x is 2 * -1 /
  // -2 = 1.
  struct Case {
    Point3DDouble normal, point;
  } cases[] = {{Point3DDouble(0, 0, 1), Point3DDouble(0, 0, -0.25)},
               {Point3DDouble(-1, 0, 0), Point3DDouble(1, 0, 0)},
               {Point3DDouble(0, 1, 0), Point3DDouble(0, -0.5, 0)}};
  for (const Case& c : cases) {
    RestrictionPlane* plane = layout.CreateRestrictionPlane(c.normal);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(layout.GetRestrictionPlanes()->idAt(layout.GetRestrictionPlanes()->count() - 1), plane);
    EXPECT_DOUBLE_EQ(plane->GetPoint().x(), c.point.x());
    EXPECT_DOUBLE_EQ(plane->GetPoint().y(), c.point.y());
    EXPECT_DOUBLE_EQ(plane->GetPoint().z(), c.point.z());
  }
  // A top plane may not pass the bottom one: it stops on it.
  RestrictionPlane* top = layout.CreateRestrictionPlane(Point3DDouble(0, 0, -1));
  // Still in front of the bottom plane at -0.25, so the new plane keeps its computed place.
  EXPECT_DOUBLE_EQ(top->GetPoint().z(), 0.25);
  // At z = -3 it would lie behind the bottom plane, so it takes that plane's point at -0.25.
  top->SetPlanePosition(Point3DDouble(0, 0, -3));
  EXPECT_DOUBLE_EQ(top->GetPoint().z(), -0.25);
  agent.CommitChanges();
}

TEST(CameraLayout, ClampStationToPlaneForAnyNormalLength) {
  CameraLayout layout;
  // The foot of the perpendicular must not depend on the length of the normal, which would scale
  // the shift if it were not divided by the squared length.
  for (double length : {1.0, 3.0, 0.25}) {
    SCOPED_TRACE(length);
    // The stations are never added to the layout, as the clamp works only on its arguments.
    CameraStation below(P3(2, 3, -4), Point3DDouble(0, 0, 10), Point3DDouble(0, 0, 0), nullptr, nullptr);
    CameraStation above(P3(2, 3, 4), Point3DDouble(0, 0, 10), Point3DDouble(0, 0, 0), nullptr, nullptr);
    layout.ClampStationToPlane(&below, Point3DDouble(0, 0, length), Point3DDouble(0, 0, 0));
    layout.ClampStationToPlane(&above, Point3DDouble(0, 0, length), Point3DDouble(0, 0, 0));
    EXPECT_DOUBLE_EQ(below.GetPosition().x().GetValue(), 2);
    EXPECT_DOUBLE_EQ(below.GetPosition().z().GetValue(), 0);
    // The station in front of the plane is the control: it must not move.
    EXPECT_DOUBLE_EQ(above.GetPosition().z().GetValue(), 4);
  }
}

TEST(CameraLayout, FacingPlanesDoNotPass) {
  CameraLayout layout;
  auto* bottom = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 1), nullptr, &layout);
  auto* top = new RestrictionPlane(Point3DDouble(0, 0, 5), Point3DDouble(0, 0, -1), nullptr, &layout);
  auto* side = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), nullptr, &layout);
  // The perpendicular plane is first in the list, so the search must pass over it to reach the
  // facing one.
  layout.AddRestrictionPlane(side);
  layout.AddRestrictionPlane(bottom);
  layout.AddRestrictionPlane(top);
  // At z = 7 the bottom plane would pass the top one at 5. It takes the whole point (0, 0, 5), so
  // the requested x of 1 is lost as well.
  bottom->SetPlanePosition(Point3DDouble(1, 1, 7));
  EXPECT_EQ(bottom->GetPoint().z(), 5);
  EXPECT_EQ(bottom->GetPoint().x(), 0);
  // At z = 3 nothing is in the way, so the requested point is kept in full.
  bottom->SetPlanePosition(Point3DDouble(1, 1, 3));
  EXPECT_EQ(bottom->GetPoint().x(), 1);
  EXPECT_EQ(bottom->GetPoint().z(), 3);
}

TEST(CameraLayout, PlaneMoveUndoneTwice) {
  ChangeAgent agent;
  CameraLayout layout;
  auto* plane = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 1), nullptr, &layout);
  layout.AddRestrictionPlane(plane);
  // Set after the plane was added with a null agent, so this call is what gives the plane its
  // agent.
  layout.SetChangeAgent(&agent);
  plane->SetPlanePosition(Point3DDouble(0, 0, 2));
  agent.UndoAllChanges();
  EXPECT_EQ(plane->GetPoint().z(), 0);
  // Undoing the undo brings the move back: z goes from 2 to 0 and again to 2.
  agent.UndoAllChanges();
  EXPECT_EQ(plane->GetPoint().z(), 2);
  agent.CommitChanges();
  layout.SetChangeAgent(nullptr);
}

TEST(CameraLayout, ArchiveRoundTrip) {
  CameraLayout layout;
  Camera camera;
  layout.SetName("grid");
  layout.SetCamera(&camera);
  layout.CreateCameraStation(&camera);
  layout.AddRestrictionPlane(new RestrictionPlane(Point3DDouble(0, 0, -1), Point3DDouble(0, 0, 1), nullptr, &layout));
  VArchiver a(1);
  a.putObject(&layout, 0);
  a.rewind();
  std::unique_ptr<CameraLayout> r(a.getObjectAs<CameraLayout>());
  ASSERT_TRUE(r);
  // Reading creates a new camera that the layout does not own, so the test holds it.
  std::unique_ptr<Camera> readCamera(r->GetCamera());
  EXPECT_STREQ(r->GetName().gets(), "grid");
  ASSERT_EQ(r->GetStations()->count(), 1);
  // The station and the layout must share one camera object after reading, not two equal copies.
  EXPECT_EQ(r->GetStation(0)->GetCamera(), readCamera.get());
  ASSERT_EQ(r->GetRestrictionPlanes()->count(), 1);
  auto* plane = static_cast<RestrictionPlane*>(r->GetRestrictionPlanes()->idAt(0));
  EXPECT_EQ(plane->GetPoint().z(), -1);
  // The move relies on the link to the layout that getFrom restores.
  plane->SetPlanePosition(Point3DDouble(0, 0, 2));  // has its layout
  VArchiver names(1);
  names.putObject(&layout, 0);
  names.rewind();
  CameraLayout reader;
  EXPECT_STREQ(reader.ReadNameFromArchive(names).gets(), "grid");
  // Deletes the read layout while its camera still exists; at the end of the scope readCamera,
  // declared later, would go first.
  r.reset();
  CameraLayout copy;
  // With a target given, the copy is read into it and the same object comes back.
  EXPECT_EQ(layout.CopyThroughTempFile(&copy), &copy);
  EXPECT_STREQ(copy.GetName().gets(), "grid");
  EXPECT_EQ(copy.GetStations()->count(), 1);
  delete copy.GetCamera();
}

}  // namespace
