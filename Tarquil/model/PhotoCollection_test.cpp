/*
 * Exercises the collection with real photographs and marks and with a hand-built archive record,
 * covering numbering, selection, the search for a shared photograph, an old record version and
 * checks across two collections. Photographs made with new pass to the collection through
 * AddPhotograph, so the tests do not delete them. Lists from SelectPhotographs are held in a
 * unique_ptr because the caller owns them.
 */
#include "Tarquil/model/PhotoCollection.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"

namespace {

TEST(PhotoCollection, NumbersAreNotReusedAfterRemoval) {
  PhotoCollection c;
  Photograph* p[3];
  for (auto*& photo : p) {
    photo = new Photograph;
    c.AddPhotograph(photo);
  }
  EXPECT_EQ(p[0]->GetNumber(), 1);
  // Removing number 2 leaves 1 and 3, so the next photograph gets 4 and a search for 2 finds
  // nothing.
  EXPECT_EQ(c.RemovePhotograph(p[1]), 1);
  auto* fourth = new Photograph;
  c.AddPhotograph(fourth);
  EXPECT_EQ(fourth->GetNumber(), 4);
  EXPECT_EQ(c.FindPhotographByNumber(4), fourth);
  EXPECT_EQ(c.FindPhotographByNumber(2), nullptr);
  // A stack object shows that a photograph outside the list is turned down without being deleted.
  Photograph stranger;
  EXPECT_EQ(c.RemovePhotograph(&stranger), 0);
}

TEST(PhotoCollection, SelectionsAndCounts) {
  PhotoCollection c;
  EXPECT_EQ(c.SelectPhotographs(0), nullptr);
  auto* a = new Photograph("a.jpg");
  auto* b = new Photograph("b.jpg");
  c.AddPhotograph(a);
  c.AddPhotograph(b);
  CameraStation station;
  b->SetCameraStation(&station, 0);
  b->SetQuality(0);
  std::unique_ptr<VOrdCollect> withStation(c.SelectPhotographs(1));
  ASSERT_TRUE(withStation);
  EXPECT_EQ(withStation->count(), 1);
  EXPECT_EQ(c.SelectPhotographs(7), nullptr);
  // b has quality 0 and drops out, which leaves a.
  std::unique_ptr<VOrdCollect> notFailed(c.SelectPhotographs(3));
  EXPECT_EQ(notFailed->count(), 1);
  EXPECT_EQ(c.CountPhotographsWithStation(1), 0);
  EXPECT_EQ(c.CountPhotographsWithStation(0), 1);
  EXPECT_EQ(c.FindPhotographByFile("b.jpg"), b);
  // The station is declared after the collection and so is destroyed before it; b has to let go of
  // it first.
  b->SetCameraStation(nullptr, 0);
}

TEST(PhotoCollection, FindCommonPhotograph) {
  PhotoCollection c;
  auto* p = new Photograph;
  c.AddPhotograph(p);
  ObjectPoint a, b;
  auto* ma = new MarkedPoint;
  p->AddMarkedPoint(ma);
  ma->SetObjectPoint(&a);
  int number = -5;
  EXPECT_EQ(c.FindCommonPhotograph(&a, &b, &number), 1);
  EXPECT_EQ(number, -5);
  auto* mb = new MarkedPoint;
  p->AddMarkedPoint(mb);
  mb->SetObjectPoint(&b);
  EXPECT_EQ(c.FindCommonPhotograph(&a, &b, &number), 0);
  EXPECT_EQ(number, 1);
}

TEST(PhotoCollection, VersionOneRecordIsNumberedInOrder) {
  ArchiveBytes b;
  b.Begin("PhotoCollection").Double(1.0);
  b.Begin("ChangableCollection").Double(1.0).Long(2).Begin("VObjArray").Long(2);
  // These photograph records hold no station, an empty mark list, no file name and quality 2.
  // Nothing in them gives a number, so it must come from the position in the list.
  for (int i = 0; i < 2; ++i) {
    b.Begin("Photograph").Double(1.0).Null();
    b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
    b.Null().Long(2);
  }
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<PhotoCollection> c(a.getObjectAs<PhotoCollection>());
  ASSERT_TRUE(c);
  ASSERT_EQ(c->GetPhotographs()->count(), 2);
  EXPECT_EQ(static_cast<Photograph*>(c->GetPhotographs()->idAt(1))->GetNumber(), 2);
}

TEST(PhotoCollection, CheckRepairsCountAndLeavesOtherProjectsAlone) {
  PhotoCollection mine, theirs;
  auto* p = new Photograph;
  mine.AddPhotograph(p);
  auto* q = new Photograph;
  // p and q are both live, and both have number 1 in their own collection. Pass 3 on mine sees q
  // as well and must leave it out because theirs holds it.
  theirs.AddPhotograph(q);
  VOrdCollect log;
  EXPECT_EQ(mine.CheckConsistency(nullptr, &log, 0), 1);
  EXPECT_EQ(log.count(), 0);
  // Repair pass 3 rebuilds from the live photographs of this project only.
  mine.CheckConsistency(nullptr, &log, 3);
  EXPECT_EQ(mine.GetPhotographs()->count(), 1);
  EXPECT_EQ(theirs.GetPhotographs()->count(), 1);
  log.deleteAll();
}

}  // namespace
