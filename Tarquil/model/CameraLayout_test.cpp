#include "Tarquil/model/CameraLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/RestrictionPlane.h"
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
  EXPECT_NEAR(d.x(), -0.5773503, 1e-7);
  EXPECT_NEAR(d.z(), -0.5773503, 1e-7);
  EXPECT_NEAR(s->GetAngles().phi().standardDeviation(), 0.2, 1e-15);
  EXPECT_EQ(s->GetCamera(), &camera);
}

TEST(CameraLayout, ViewingDistance) {
  CameraLayout layout;
  Camera camera;
  EXPECT_NEAR(layout.ViewingDistance(&camera, 2, 1, 0.5), 2.356368, 1e-6);
  EXPECT_NEAR(layout.ViewingDistance(&camera, 1, 1, 3), 3 * 2.356368 / 2, 1e-6);
}

TEST(CameraLayout, ClampStationToPlaneForAnyNormalLength) {
  CameraLayout layout;
  for (double length : {1.0, 3.0, 0.25}) {
    SCOPED_TRACE(length);
    CameraStation below(P3(2, 3, -4), Point3DDouble(0, 0, 10), Point3DDouble(0, 0, 0), nullptr, nullptr);
    CameraStation above(P3(2, 3, 4), Point3DDouble(0, 0, 10), Point3DDouble(0, 0, 0), nullptr, nullptr);
    layout.ClampStationToPlane(&below, Point3DDouble(0, 0, length), Point3DDouble(0, 0, 0));
    layout.ClampStationToPlane(&above, Point3DDouble(0, 0, length), Point3DDouble(0, 0, 0));
    EXPECT_DOUBLE_EQ(below.GetPosition().x().GetValue(), 2);
    EXPECT_DOUBLE_EQ(below.GetPosition().z().GetValue(), 0);
    EXPECT_DOUBLE_EQ(above.GetPosition().z().GetValue(), 4);
  }
}

TEST(CameraLayout, FacingPlanesDoNotPass) {
  CameraLayout layout;
  auto* bottom = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 1), nullptr, &layout);
  auto* top = new RestrictionPlane(Point3DDouble(0, 0, 5), Point3DDouble(0, 0, -1), nullptr, &layout);
  auto* side = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), nullptr, &layout);
  layout.AddRestrictionPlane(side);
  layout.AddRestrictionPlane(bottom);
  layout.AddRestrictionPlane(top);
  bottom->SetPlanePosition(Point3DDouble(1, 1, 7));
  EXPECT_EQ(bottom->GetPoint().z(), 5);
  EXPECT_EQ(bottom->GetPoint().x(), 0);
  bottom->SetPlanePosition(Point3DDouble(1, 1, 3));
  EXPECT_EQ(bottom->GetPoint().x(), 1);
  EXPECT_EQ(bottom->GetPoint().z(), 3);
}

TEST(CameraLayout, PlaneMoveUndoneTwice) {
  ChangeAgent agent;
  CameraLayout layout;
  auto* plane = new RestrictionPlane(Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 1), nullptr, &layout);
  layout.AddRestrictionPlane(plane);
  layout.SetChangeAgent(&agent);
  plane->SetPlanePosition(Point3DDouble(0, 0, 2));
  agent.UndoAllChanges();
  EXPECT_EQ(plane->GetPoint().z(), 0);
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
  std::unique_ptr<Camera> readCamera(r->GetCamera());
  EXPECT_STREQ(r->GetName().gets(), "grid");
  ASSERT_EQ(r->GetStations()->count(), 1);
  EXPECT_EQ(r->GetStation(0)->GetCamera(), readCamera.get());
  ASSERT_EQ(r->GetRestrictionPlanes()->count(), 1);
  auto* plane = static_cast<RestrictionPlane*>(r->GetRestrictionPlanes()->idAt(0));
  EXPECT_EQ(plane->GetPoint().z(), -1);
  plane->SetPlanePosition(Point3DDouble(0, 0, 2));  // has its layout
  VArchiver names(1);
  names.putObject(&layout, 0);
  names.rewind();
  CameraLayout reader;
  EXPECT_STREQ(reader.ReadNameFromArchive(names).gets(), "grid");
  r.reset();
  CameraLayout copy;
  EXPECT_EQ(layout.CopyThroughTempFile(&copy), &copy);
  EXPECT_STREQ(copy.GetName().gets(), "grid");
  EXPECT_EQ(copy.GetStations()->count(), 1);
  delete copy.GetCamera();
}

}  // namespace
