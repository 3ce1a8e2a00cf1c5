/*
 * Tests lines, their wireframes and archive records, and what happens to features and surface
 * points when object points are joined. The wireframe tests take their points from Fixed, since a
 * wireframe needs solved positions. The collection tests build on Joined, whose change agent
 * records edits; they commit the set-up first, so that only the edit under test is pending. Points
 * read from an archive have no other owner here and are freed by the tests.
 */
#include "Tarquil/model/Line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/OwningOrdCollect.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

// A control point, so that its position counts as solved.
std::unique_ptr<ObjectPoint> Fixed(double x, double y, double z) {
  auto p = std::make_unique<ObjectPoint>();
  p->SetControl(1, nullptr);
  p->SetApproximation(Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z)));
  return p;
}

double Dot(const Point3DDouble& a, const Point3DDouble& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// The points a line read on its own brings with it; nobody else owns them.
void DeleteWithItsPoints(std::unique_ptr<Line>& line) {
  // The pointers are fetched while the line still exists; the points are deleted only after it.
  ObjectPoint* p0 = line->GetPoint(0);
  ObjectPoint* p1 = line->GetPoint(1);
  line.reset();
  delete p0;
  delete p1;
}

TEST(Line, ArchiveRoundTripAndVersion10HasKindZero) {
  ObjectPoint a, b;
  Line line(nullptr, 1);
  line.AddPoint(&a);
  line.AddPoint(&b);
  VArchiver out(VString(), 1);
  out.putObject(&line, 0);
  out.rewind();
  std::unique_ptr<Line> read(out.getObjectAs<Line>());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetLineKind(), 1);
  EXPECT_EQ(read->GetNumberOfPoints(), 2);
  EXPECT_EQ(read->GetMaxElements(), 2);
  DeleteWithItsPoints(read);

  // The same record as version 1.0: first double 1.1 -> 1.0, no kind at the end.
  std::vector<std::uint8_t> bytes = out.buffer();
  const double v11 = 1.1, v10 = 1.0;
  // Line::putTo writes its own version before the base record, so the first match is the line's,
  // even if a base class also stores 1.1.
  auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(&v11),
                        reinterpret_cast<const std::uint8_t*>(&v11) + 8);
  ASSERT_NE(at, bytes.end());
  std::memcpy(&*at, &v10, 8);
  // The kind is the last value written and takes four bytes.
  bytes.resize(bytes.size() - 4);
  VArchiver old(bytes.data(), bytes.size());
  read.reset(old.getObjectAs<Line>());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetLineKind(), 0);
  EXPECT_EQ(read->GetNumberOfPoints(), 2);
  DeleteWithItsPoints(read);
}

TEST(Line, MaterialOfAnotherKindIsDropped) {
  Line line;
  Material colour, photo;
  photo.SetKind(2);
  // Only kind 0 passes Line::SetMaterial; the null stored in place of photo is then replaced by
  // colour, which keeps its default kind.
  line.SetMaterial(&photo);
  EXPECT_EQ(line.GetMaterial(), nullptr);
  line.SetMaterial(&colour);
  EXPECT_EQ(line.GetMaterial(), &colour);
}

TEST(Line, WireframeCirclesAroundBothEnds) {
  struct Case {
    double x1, y1, z1;
  } cases[] = {{3, 4, 2}, {0, 0, 5}, {0, 0, -5}};  // general, up the z axis, down it
  // For (3, 4, 2) the cosine to the z axis is 2 / sqrt(29), about 0.37, which takes the general
  // rotation; the other two give 1 and -1 and take the vertical cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z1);
    auto p0 = Fixed(1, 1, 1);
    auto p1 = Fixed(1 + c.x1, 1 + c.y1, 1 + c.z1);
    Line line;
    line.AddPoint(p0.get());
    line.AddPoint(p1.get());
    OwningOrdCollect* starts = nullptr;
    OwningOrdCollect* ends = nullptr;
    Point3DDouble endPoints[2];
    ASSERT_EQ(line.BuildWireframe(4, &starts, &ends, endPoints, 1.0, nullptr, 1.0, 0), 1);
    // Takes ownership at once, so a failed assertion below still frees both circles.
    std::unique_ptr<OwningOrdCollect> s(starts), e(ends);
    ASSERT_EQ(s->count(), 4);
    ASSERT_EQ(e->count(), 4);
    const Point3DDouble axis(c.x1, c.y1, c.z1);
    for (int i = 0; i < 4; ++i) {
      auto* a = static_cast<Point3DDouble*>(s->idAt(i));
      auto* b = static_cast<Point3DDouble*>(e->idAt(i));
      // With radius 1 each spoke must have squared length 1 and be perpendicular to the axis, and
      // each end point must be its start point moved by the axis.
      const Point3DDouble r = *a - endPoints[0];
      EXPECT_NEAR(Dot(r, r), 1.0, 1e-12);
      EXPECT_NEAR(Dot(r, axis), 0.0, 1e-12);
      const Point3DDouble d = *b - *a;
      EXPECT_NEAR(d.x(), c.x1, 1e-12);
      EXPECT_NEAR(d.y(), c.y1, 1e-12);
      EXPECT_NEAR(d.z(), c.z1, 1e-12);
    }
  }
}

TEST(Line, WireframeEndsOnlyAndRefusals) {
  auto p0 = Fixed(1, 2, 3);
  auto p1 = Fixed(1, 2, 3);
  Line line;
  line.AddPoint(p0.get());
  line.AddPoint(p1.get());
  OwningOrdCollect* starts = nullptr;
  OwningOrdCollect* ends = nullptr;
  Point3DDouble endPoints[2];
  // Zero sides succeed although both points coincide; z 3 is doubled and flipped to -6, x 1 is
  // doubled to 2.
  EXPECT_EQ(line.BuildWireframe(0, &starts, &ends, endPoints, 1, nullptr, 2.0, 1), 1);
  EXPECT_EQ(starts, nullptr);
  EXPECT_DOUBLE_EQ(endPoints[0].z(), -6);
  EXPECT_DOUBLE_EQ(endPoints[1].x(), 2);
  EXPECT_EQ(line.BuildWireframe(3, &starts, &ends, endPoints, 1, nullptr, 1, 0), 0);  // zero length
  EXPECT_EQ(starts, nullptr);
  EXPECT_EQ(ends, nullptr);
  ObjectPoint loose;  // not solved
  Line open;
  open.AddPoint(p0.get());
  open.AddPoint(&loose);
  EXPECT_EQ(open.BuildWireframe(3, &starts, &ends, endPoints, 1, nullptr, 1, 0), 0);
}

// Change agent, feature collection and four points for the joining tests. Features left in the
// collection are deleted by the destructor.
struct Joined {
  ChangeAgent agent;
  FeatureCollection features;
  ObjectPoint a, b, c, d;
  Line* Add(ObjectPoint* p, ObjectPoint* q) {
    auto* l = new Line(&agent, 0);
    l->AddPoint(p);
    l->AddPoint(q);
    features.add(l);
    return l;
  }
  Joined() { features.SetChangeAgent(&agent); }
  ~Joined() {
    // Pending removals are settled first, then whatever the collection still holds is deleted.
    // This body runs before the members are destroyed, so the points and the agent still exist.
    agent.CommitChanges();
    for (int i = 0; i < features.count(); ++i) delete features.idAt(i);
  }
};

TEST(FeatureCollection, JoiningPointsReplacesAndDropsDuplicates) {
  Joined j;
  Line* ab = j.Add(&j.a, &j.b);  // becomes b-b: removed
  Line* ac = j.Add(&j.a, &j.c);  // becomes b-c, equal to the existing b-c: removed
  Line* bc = j.Add(&j.b, &j.c);
  Line* ad = j.Add(&j.a, &j.d);  // becomes b-d in place
  j.agent.CommitChanges();
  // Point a gives way to b in each line that holds it; of the four lines only bc and the changed
  // ad remain, in their old order.
  j.features.replacePoint(&j.a, &j.b);
  ASSERT_EQ(j.features.count(), 2);
  EXPECT_EQ(j.features.idAt(0), bc);
  EXPECT_EQ(j.features.idAt(1), ad);
  EXPECT_EQ(ad->GetPoint(0), &j.b);
  EXPECT_EQ(j.a.GetFeatureCollection()->count(), 2);  // ab and ac until the removal is committed
  (void)ab;
  (void)ac;
  j.agent.CommitChanges();
  EXPECT_EQ(j.a.GetFeatureCollection()->count(), 0);
  EXPECT_EQ(j.b.GetFeatureCollection()->count(), 2);
}

TEST(Feature, UndoingAPointReplacementTwiceRedoesIt) {
  Joined j;
  Line* line = j.Add(&j.a, &j.b);
  j.agent.CommitChanges();
  line->ReplacePoint(&j.c, 1);
  j.agent.UndoAllChanges();
  EXPECT_EQ(line->GetPoint(1), &j.b);
  EXPECT_EQ(j.c.GetFeatureCollection()->count(), 0);
  // The first undo is itself recorded as a change, so undoing again brings c back to index 1.
  j.agent.UndoAllChanges();
  EXPECT_EQ(line->GetPoint(1), &j.c);
  EXPECT_EQ(j.b.GetFeatureCollection()->count(), 0);
  EXPECT_EQ(j.c.GetFeatureCollection()->count(), 1);
}

TEST(FeatureCollection, JoinedSurfaceElementsMergeTheirSurfacePoints) {
  Joined j;
  auto element = [&](ObjectPoint* p) {
    auto* e = new SurfaceElement(&j.agent);
    e->AddPoint(p);
    e->AddPoint(&j.b);
    e->AddPoint(&j.c);
    j.features.add(e);
    return e;
  };
  SurfaceElement* dropped = element(&j.a);
  SurfaceElement* kept = element(&j.d);
  SurfacePoint on(nullptr, 1, nullptr);
  on.SetSurfaceElement(dropped);
  j.agent.CommitChanges();
  // The element a-b-c turns into d-b-c, which kept already is; dropped goes and its surface point
  // is handed to kept.
  j.features.replacePoint(&j.a, &j.d);
  ASSERT_EQ(j.features.count(), 1);
  EXPECT_EQ(j.features.idAt(0), kept);
  EXPECT_EQ(on.GetSurfaceElement(), kept);
  on.SetSurfaceElement(nullptr);
}

// Joining two corners of an element collapses that element; its surface points must not
// move onto another element that happens to hold the remaining corners.
TEST(FeatureCollection, CollapsedSurfaceElementKeepsItsPointsOffOtherElements) {
  Joined j;
  auto element = [&](ObjectPoint* p, ObjectPoint* q, ObjectPoint* r) {
    auto* e = new SurfaceElement(&j.agent);
    e->AddPoint(p);
    e->AddPoint(q);
    e->AddPoint(r);
    j.features.add(e);
    return e;
  };
  SurfaceElement* unrelated = element(&j.c, &j.b, &j.d);
  SurfaceElement* collapsing = element(&j.a, &j.b, &j.c);
  SurfacePoint on(nullptr, 1, nullptr);
  on.SetSurfaceElement(collapsing);
  SurfacePoint other(nullptr, 2, nullptr);
  other.SetSurfaceElement(unrelated);
  j.agent.CommitChanges();
  j.features.replacePoint(&j.a, &j.c);  // a-b-c becomes c-b-c
  ASSERT_EQ(j.features.count(), 1);
  EXPECT_EQ(j.features.idAt(0), unrelated);
  EXPECT_NE(on.GetSurfaceElement(), unrelated);
  ASSERT_NE(unrelated->GetSurfacePoints(), nullptr);
  EXPECT_EQ(unrelated->GetSurfacePoints()->count(), 1);
  // After the commit the surface point has no element at all, rather than one with a repeated
  // corner.
  j.agent.CommitChanges();
  EXPECT_EQ(on.GetSurfaceElement(), nullptr);
  other.SetSurfaceElement(nullptr);
}

TEST(Line, StoredPointCountsThatDoNotFitAreRefused) {
  // In these cases only a maximum of 2 is accepted, with a count from 0 to 2 and no more listed
  // points than the count; one point fewer than counted is still good, as in {2, 2, 1}.
  struct Case {
    int max, count, points;
    bool good;
  } cases[] = {{2, 0, 0, true},  {2, 2, 2, true},  {2, 2, 1, true},   {0, 0, 0, false},
               {3, 3, 3, false}, {2, 3, 3, false}, {2, 2, 3, false}, {2, -1, 0, false}};
  ClassLibErrorRecorder errors;
  for (const Case& c : cases) {
    ArchiveBytes b;
    b.Begin("Line").Double(1.1).Double(1.1).Long(c.max).Long(c.count);
    b.Begin("VOrdCollect").Long(c.points).Begin("VObjArray").Long(c.points);
    for (int i = 0; i < c.points; ++i)
      b.Begin("ObjectPoint").Double(1.0).RandomVector("Point3DRandom", {1.0 * i, 0, 0}).Long(0).Long(0).Long(0).Long(1).Long(0);
    // The closing zero is the line kind, the last value Line::getFrom reads.
    b.Null().Null().Long(0);
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<Line> read(a.getObjectAs<Line>());
    EXPECT_EQ(read != nullptr && a.errorCode() == 0, c.good) << c.max << " " << c.count << " " << c.points;
    if (!read) continue;
    // Points of a feature belong to the project's collections; here to the test.
    OwningOrdCollect points;
    // Gathered while the line exists, then freed with the collection at the end of the pass, after
    // the line is gone.
    for (int i = 0; i < read->GetPoints()->count(); ++i) points.add(read->GetPoints()->idAt(i));
    read.reset();
  }
}

}  // namespace
