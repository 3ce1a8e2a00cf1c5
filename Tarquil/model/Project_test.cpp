#include "Tarquil/model/Project.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Affine.h"
#include "platform/classlib/VArchiver.h"

namespace {

std::unique_ptr<Project> RoundTrip(const Project& p) {
  VArchiver a(VString(), 1);
  EXPECT_TRUE(a.putObject(&p, 0));
  a.rewind();
  return std::unique_ptr<Project>(a.getObjectAs<Project>());
}

TEST(Project, DefaultProjectReadsBackWithItsDefaults) {
  Project p;
  auto r = RoundTrip(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetObjectNames()->count(), 1);
  EXPECT_EQ(r->GetMaterials()->count(), 1);
  EXPECT_EQ(r->GetAffineAxesTransform(), nullptr);
  EXPECT_EQ(r->GetAffine3PointTransform(), nullptr);
  EXPECT_DOUBLE_EQ(r->GetProjectSize(), 1.0);
  EXPECT_EQ(r->NewCylinderId(), 1);
  EXPECT_EQ(r->NextBackupNumber(), 1);
  EXPECT_TRUE(r->GetCameraLayout());
}

TEST(Project, CountersStartAtOne) {
  Project p;
  EXPECT_EQ(p.NewPointId(), 1);
  EXPECT_EQ(p.NewCylinderId(), 1);
  EXPECT_EQ(p.NewCylinderId(), 2);
  EXPECT_EQ(p.NextBackupNumber(), 1);
  EXPECT_EQ(p.NextBackupNumber(), 2);
  p.ReservePointId(40);
  EXPECT_EQ(p.NewPointId(), 41);
}

TEST(Project, CloneSharesNothingAndKeepsPointsMarksAndScale) {
  auto p = std::make_unique<Project>();
  auto* camera = new Camera;
  camera->SetName(VString("cam"));
  p->SetCamera(camera);
  auto* photo = new Photograph(VString("a.jpg"));
  photo->SetCamera(camera, 0);
  p->GetPhotoCollection()->AddPhotograph(photo);
  auto* point = new ObjectPoint(p->GetObjectPointCollection(), p->NewPointId(), nullptr);
  p->GetObjectPointCollection()->add(point);
  auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(10), RandomVariable(20)), nullptr, 0);
  photo->AddMarkedPoint(mark);
  mark->SetObjectPoint(point);
  auto* affine = new Affine;
  affine->SetScaleDistance(0.5, point, point);
  p->SetAffineAxesTransform(affine);

  std::unique_ptr<Project> copy(static_cast<Project*>(CloneThroughTempFile(p.get(), nullptr)));
  ASSERT_TRUE(copy);
  p.reset();  // the copy must not depend on the original
  ASSERT_EQ(copy->GetObjectPointCollection()->count(), 1);
  auto* cp = static_cast<ObjectPoint*>(copy->GetObjectPointCollection()->idAt(0));
  EXPECT_EQ(cp->GetOwner(), copy->GetObjectPointCollection());
  ASSERT_EQ(copy->GetPhotoCollection()->GetPhotographs()->count(), 1);
  auto* cphoto = static_cast<Photograph*>(copy->GetPhotoCollection()->GetPhotographs()->idAt(0));
  ASSERT_EQ(cphoto->GetMarkedPoints()->count(), 1);
  EXPECT_EQ(static_cast<MarkedPoint*>(cphoto->GetMarkedPoints()->idAt(0))->GetObjectPoint(), cp);
  ASSERT_TRUE(copy->GetCamera());
  EXPECT_STREQ(copy->GetCamera()->GetName().gets(), "cam");
  ASSERT_TRUE(copy->GetAffineAxesTransform());
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  copy->GetAffineAxesTransform()->GetScaleDistance(d, a, b);
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_EQ(a, static_cast<ReferencePoint*>(cp));
}

}  // namespace
