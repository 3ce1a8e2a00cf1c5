#include "Tarquil/model/MarkedPoint.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"

namespace {

Point2DRandom P2(double x, double y) { return Point2DRandom(RandomVariable(x), RandomVariable(y)); }

std::string Text(VOrdCollect& log, int i) { return static_cast<VString*>(log.idAt(i))->str(); }

TEST(MarkedPoint, TwoMovesMakeOneRecordAndUndoToggles) {
  ChangeAgent agent;
  Photograph photo;
  photo.SetChangeAgent(&agent);
  auto* mark = new MarkedPoint(P2(1, 1), nullptr, 0);
  photo.AddMarkedPoint(mark);
  agent.CommitChanges();
  mark->SetPosition(P2(2, 2));
  mark->SetPosition(P2(3, 3));
  EXPECT_EQ(agent.Count(), 1);
  agent.UndoAllChanges();
  EXPECT_EQ(mark->GetPosition().x().GetValue(), 1);
  agent.UndoAllChanges();
  EXPECT_EQ(mark->GetPosition().x().GetValue(), 3);
  agent.CommitChanges();
  photo.SetChangeAgent(nullptr);
}

TEST(MarkedPoint, RelinkIsUndoneToThePreviousPoint) {
  ChangeAgent agent;
  ObjectPoint a, b;
  MarkedPoint mark(P2(0, 0), &agent, 0);
  mark.SetObjectPoint(&a);
  EXPECT_EQ(agent.Count(), 0);  // the first link is not recorded
  mark.SetObjectPoint(&b);
  EXPECT_FALSE(a.GetMarkedPoints()->containsSame(&mark));
  EXPECT_TRUE(b.GetMarkedPoints()->containsSame(&mark));
  agent.UndoAllChanges();
  EXPECT_EQ(mark.GetObjectPoint(), &a);
  EXPECT_TRUE(a.GetMarkedPoints()->containsSame(&mark));
  agent.CommitChanges();
}

TEST(MarkedPoint, ReadsOldVersions) {
  struct Case {
    double version;
    int type;
  } cases[] = {{1.0, 0}, {1.2, 0}, {1.3, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    ArchiveBytes b;
    b.Begin("MarkedPoint").Double(k.version);
    if (k.version >= 1.1) b.Double(1.2);  // the photo point part
    b.RandomVector("Point2DRandom", {7, 8});
    if (k.version >= 1.1) b.Null();  // its photograph
    b.Null();                        // object point
    if (k.version >= 1.3) b.Long(2);
    b.VStringRecord("end");
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<MarkedPoint> m(a.getObjectAs<MarkedPoint>());
    std::unique_ptr<VString> end(a.getObjectAs<VString>());
    ASSERT_TRUE(m);
    ASSERT_TRUE(end);
    EXPECT_EQ(m->GetType(), k.type);
    EXPECT_EQ(m->GetPosition().y().GetValue(), 8);
  }
}

TEST(MarkedPoint, CheckAndRepair) {
  VOrdCollect log;
  int deleteMe = 0;
  {
    MarkedPoint lonely;
    EXPECT_EQ(lonely.CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
    EXPECT_EQ(deleteMe, 0);
    EXPECT_EQ(lonely.CheckConsistency(nullptr, &log, 1, &deleteMe), 1);
    EXPECT_EQ(deleteMe, 1);
    // The check pass reports both missing links; the repair stops after the first.
    ASSERT_EQ(log.count(), 3);
    EXPECT_EQ(Text(log, 1), "e Marked Point does not have an associated photograph.");
    EXPECT_EQ(Text(log, 2), "r Marked Point does not have an associated 3D Point - will be deleted.");
  }
  log.deleteAll();
  // An epipolar mark its photograph lost goes back among the epipolar marks.
  Photograph photo;
  ObjectPoint point;
  auto* mark = new MarkedPoint(P2(0, 0), nullptr, MarkedPoint::EpipolarMark);
  mark->SetPhotograph(&photo);
  mark->SetObjectPoint(&point);
  EXPECT_EQ(mark->CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
  EXPECT_EQ(Text(log, 0), "e Marked Point is not pointed to by its photograph.");
  mark->CheckConsistency(nullptr, &log, 1, &deleteMe);
  EXPECT_EQ(deleteMe, 0);
  EXPECT_EQ(photo.GetEpipolarMarks()->count(), 1);
  EXPECT_EQ(photo.GetMarkedPoints()->count(), 0);
  log.deleteAll();
}

TEST(FiducialPoint, CheckAndRepair) {
  VOrdCollect log;
  int deleteMe = 0;
  Camera camera;
  camera.SetHasFiducials(1);
  auto* f = new Fiducial;
  camera.AddFiducial(f);
  Photograph photo;
  photo.SetImageSize(10, 10);
  photo.SetCamera(&camera, 0);
  FiducialPoint* mark = photo.AddFiducialMark(Point2DDouble(1, 1), f);
  EXPECT_EQ(mark->CheckConsistency(nullptr, &log, 0, &deleteMe), 1);
  EXPECT_EQ(log.count(), 0);
  f->RemoveMark(mark);
  EXPECT_EQ(mark->CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
  EXPECT_EQ(mark->CheckConsistency(nullptr, &log, 1, &deleteMe), 1);
  EXPECT_TRUE(f->GetMarks()->containsSame(mark));
  EXPECT_EQ(Text(log, 1), "r Fiducial Mark is now correctly pointed to by its Fiducial.");
  log.deleteAll();
  // Without photograph: reported, then dropped from its fiducial and flagged.
  auto* loose = new FiducialPoint(P2(3, 3), f, nullptr);
  EXPECT_EQ(loose->CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
  EXPECT_EQ(Text(log, 0), "e Fiducial Mark does not have an associated photograph.\"");
  loose->CheckConsistency(nullptr, &log, 1, &deleteMe);
  EXPECT_EQ(deleteMe, 1);
  EXPECT_FALSE(f->GetMarks()->containsSame(loose));
  EXPECT_EQ(Text(log, 1), "r Fiducial Mark does not have an associated photograph - will be deleted.");
  delete loose;
  log.deleteAll();
  // A mark read from a version 1.0 record has no fiducial.
  ArchiveBytes b;
  b.Begin("FiducialPoint").Double(1.0).Double(1.2).RandomVector("Point2DRandom", {1, 2}).Null();
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<FiducialPoint> old(a.getObjectAs<FiducialPoint>());
  ASSERT_TRUE(old);
  EXPECT_EQ(old->GetFiducial(), nullptr);
  EXPECT_EQ(old->CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
  EXPECT_EQ(Text(log, 0), "e Fiducial Mark does not have an associated Fiducial.");
  old->CheckConsistency(nullptr, &log, 1, &deleteMe);
  EXPECT_EQ(deleteMe, 1);
  log.deleteAll();
}

TEST(Fiducial, CheckDeletesNoFiducialThatMarksStillMeasure) {
  VOrdCollect log;
  Camera camera;
  camera.SetHasFiducials(1);
  auto* f = new Fiducial;
  auto* g = new Fiducial;
  camera.AddFiducial(f);
  camera.AddFiducial(g);
  Photograph photo;
  photo.SetCamera(&camera, 0);
  FiducialPoint* mf = photo.AddFiducialMark(Point2DDouble(1, 1), f);
  FiducialPoint* mg = photo.AddFiducialMark(Point2DDouble(2, 2), g);
  // f also lists g's mark.
  f->AddMark(mg);
  EXPECT_EQ(f->Check(nullptr, &log, 0), 0);
  EXPECT_EQ(Text(log, 0), "e Fiducial  incorrectly points to a FiducialMark.");
  int deleted = 0;
  EXPECT_EQ(f->Check(nullptr, &log, 2, &deleted), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(mf->GetFiducial(), f);
  EXPECT_FALSE(f->GetMarks()->containsSame(mg));
  log.deleteAll();
  // A stray fiducial that nothing measures is deleted and leaves every camera.
  auto* stray = new Fiducial;
  camera.AddFiducial(stray);
  stray->AddMark(mg);
  stray->Check(nullptr, &log, 2, &deleted);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(camera.GetFiducials()->count(), 2);
  EXPECT_EQ(mg->GetFiducial(), g);
  log.deleteAll();
}

TEST(Fiducial, CopySharesMarksAndClearMarksLeavesSource) {
  Camera camera;
  camera.SetHasFiducials(1);
  auto* f = new Fiducial;
  camera.AddFiducial(f);
  Photograph photo;
  photo.SetCamera(&camera, 0);
  FiducialPoint* m = photo.AddFiducialMark(Point2DDouble(1, 1), f);
  {
    Fiducial copy(*f);
    ASSERT_TRUE(copy.GetMarks());
    EXPECT_TRUE(copy.GetMarks()->containsSame(m));
    copy.ClearMarks();
    EXPECT_EQ(copy.GetMarks(), nullptr);
  }
  EXPECT_TRUE(f->GetMarks()->containsSame(m));
  EXPECT_EQ(m->GetFiducial(), f);
}

TEST(FiducialPoint, AFiducialDeletedOutsideItsListLeavesNoMarkPointingAtIt) {
  // A damaged file can give a mark a fiducial whose list does not hold it; the repair
  // may then delete that fiducial. Saving the mark afterwards went through the pointer.
  auto* f = new Fiducial;
  FiducialPoint mark(P2(1, 1), f, nullptr);
  f->RemoveMark(&mark);
  ASSERT_EQ(mark.GetFiducial(), f);
  delete f;
  EXPECT_EQ(mark.GetFiducial(), nullptr);

  // And a fiducial whose list holds a mark of another fiducial forgets it when it goes.
  Fiducial mine, other;
  auto* listed = new FiducialPoint(P2(2, 2), &mine, nullptr);
  other.AddMark(listed);
  delete listed;
  EXPECT_FALSE(other.GetMarks()->containsSame(listed));

  // Nor does one whose list, read from a damaged file, holds the mark twice.
  auto* twice = new FiducialPoint(P2(3, 3), &mine, nullptr);
  mine.GetMarks()->add(twice);
  delete twice;
  EXPECT_FALSE(mine.GetMarks()->containsSame(twice));
}

}  // namespace
