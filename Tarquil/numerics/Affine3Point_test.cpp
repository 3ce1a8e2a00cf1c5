/*
 * Checks that three-point frames land on their targets, that degenerate input is refused, and that
 * undo and archiving keep the transform consistent. Most cases set points and targets, then call
 * TransformPoint or IsValid, which triggers the lazy derivation, and compare the outcome with
 * values worked out by hand. The static rotation helpers are also tested directly at their edge
 * cases. The reference points are local fakes that the transform merely borrows.
 */
#include "Tarquil/numerics/Affine3Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Tarquil/framework/ChangeAgent.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/FakeReferencePoint.h"

namespace {

void ExpectPoint(const Point3DDouble& p, const Point3DDouble& e, double tol = 1e-12) {
  EXPECT_NEAR(p.x(), e.x(), tol);
  EXPECT_NEAR(p.y(), e.y(), tol);
  EXPECT_NEAR(p.z(), e.z(), tol);
}

struct Frame {
  Point3DDouble p1, p2, p3, t1, t2, t3;
};

// P1 lands on T1, P2 on the ray T1 -> T2 at the scaled distance, P3 in the target plane on
// the side of T3; the inverse brings each back.
void ExpectFrame(const Frame& f) {
  FakeReferencePoint a(f.p1.x(), f.p1.y(), f.p1.z()), b(f.p2.x(), f.p2.y(), f.p2.z()),
      c(f.p3.x(), f.p3.y(), f.p3.z());
  Affine3Point t;
  t.SetPoints(&a, &b, &c);
  t.SetTargets(f.t1, f.t2, f.t3);
  t.SetMode(2);
  Point3DDouble q1 = f.p1, q2 = f.p2, q3 = f.p3;
  ASSERT_EQ(t.TransformPoint(q1), 1);
  ASSERT_EQ(t.TransformPoint(q2), 1);
  ASSERT_EQ(t.TransformPoint(q3), 1);
  ExpectPoint(q1, f.t1, 1e-9);
  Point3DDouble dt = f.t2 - f.t1;
  Point3DDouble dq = q2 - q1;
  // The lengths are compared before normalizing, since they show the scale; the dot product below
  // then tests direction alone.
  EXPECT_NEAR(dq.norm(), dt.norm(), 1e-9);
  dt.normalize();
  dq.normalize();
  EXPECT_NEAR(dq.dot(dt), 1.0, 1e-9);
  // The third point need not reach T3 itself. A cross product with the x direction drops the part
  // along that direction, so equal unit normals mean the same plane and the same side, whatever
  // the distances.
  Point3DDouble normal = dt.cross(f.t3 - f.t1);
  normal.normalize();
  Point3DDouble side = dt.cross(q3 - q1);
  side.normalize();
  EXPECT_NEAR(side.dot(normal), 1.0, 1e-9);
  // q3 still holds the transformed point, so the inverse has to return it to the original P3.
  t.SetInverse(1);
  ASSERT_EQ(t.TransformPoint(q3), 1);
  ExpectPoint(q3, f.p3, 1e-9);
}

// The directions already agree, so the rotation must be the identity, and lengths of 2 against 1
// leave a pure scale of 0.5.
TEST(Affine3PointTest, ScaleOnlyFrame) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  Affine3Point t;
  t.SetPoints(&a, &b, &c);
  t.SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0));
  t.SetMode(2);
  Point3DDouble p(0, 2, 0);
  ASSERT_EQ(t.TransformPoint(p), 1);
  ExpectPoint(p, Point3DDouble(0, 1, 0));
  double s = 0;
  ASSERT_EQ(t.GetScale(s), 1);
  EXPECT_DOUBLE_EQ(s, 0.5);
  MatrixDouble* r = nullptr;
  ASSERT_EQ(t.GetMatrix(r), 1);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(r->element(i, j), i == j ? 1.0 : 0.0, 1e-12);
}

// The scale is 0.5 and the x direction turns from +X to +Y. Thus (2, 0, 0) becomes (1, 0, 0),
// turns to (0, 1, 0) and shifts to (10, 1, 0), while (0, 2, 0) goes through (0, 1, 0) and (-1, 0,
// 0) to (9, 0, 0).
TEST(Affine3PointTest, QuarterTurnFrame) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  Affine3Point t;
  t.SetPoints(&a, &b, &c);
  t.SetTargets(Point3DDouble(10, 0, 0), Point3DDouble(10, 1, 0), Point3DDouble(9, 0, 0));
  t.SetMode(2);
  Point3DDouble q2(2, 0, 0), q3(0, 2, 0);
  ASSERT_EQ(t.TransformPoint(q2), 1);
  ASSERT_EQ(t.TransformPoint(q3), 1);
  ExpectPoint(q2, Point3DDouble(10, 1, 0), 1e-9);
  ExpectPoint(q3, Point3DDouble(9, 0, 0), 1e-9);
}

TEST(Affine3PointTest, FramesLandOnTheirTargets) {
  const Frame frames[] = {
      // Opposite plane normals: the half-turn keeps the x direction.
      {Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0), Point3DDouble(0, 0, 0),
       Point3DDouble(1, 0, 0), Point3DDouble(0, -1, 0)},
      // Opposite x directions.
      {Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 1), Point3DDouble(1, 0, 0), Point3DDouble(0, 0, 0),
       Point3DDouble(0, 0, -3), Point3DDouble(0, 1, 0)},
      // A general frame.
      {Point3DDouble(1, 2, 3), Point3DDouble(4, 0, 3), Point3DDouble(2, 5, -1), Point3DDouble(-7, 2, 0.5),
       Point3DDouble(-6, 4, 2), Point3DDouble(0, 0, 9)},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << f.t3.x() << " " << f.t3.y() << " " << f.t3.z());
    ExpectFrame(f);
  }
}

TEST(Affine3PointTest, CollinearTriples) {
  struct Case {
    Point3DDouble a, b, c;
    int collinear;
  };
  // The first two rows lie on either side of the 0.9999 limit: an offset of 0.001 at distance 4
  // gives a cosine of nearly 1, an offset of 0.1 gives about 0.9997. The third row repeats a
  // point, and the last has a cosine of -1, which needs the absolute value.
  const Case cases[] = {
      {Point3DDouble(0, 0, 0), Point3DDouble(2, 0, 0), Point3DDouble(4, 0.001, 0), 1},
      {Point3DDouble(0, 0, 0), Point3DDouble(2, 0, 0), Point3DDouble(4, 0.1, 0), 0},
      {Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 0), Point3DDouble(0, 1, 0), 1},
      {Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(-1, 0, 0), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Affine3Point::IsCollinear(c.a, c.b, c.c), c.collinear);
  }
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0), c(4, 0.001, 0);
  Affine3Point t;
  t.SetPoints(&a, &b, &c);
  t.SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0));
  t.SetMode(2);
  // Scale and translation can be derived from these points, but the rotation step refuses them.
  // The failed derivation must leave the dirty flag set.
  EXPECT_EQ(t.IsValid(), 0);
  EXPECT_EQ(t.IsDirty(), 1);
  Affine3Point missing;
  missing.SetPoints(&a, &b, nullptr);
  missing.SetMode(2);
  EXPECT_EQ(missing.IsValid(), 0);
}

TEST(Affine3PointTest, RotationBetweenEdgeCases) {
  MatrixDouble m(3, 3), expected(3, 3);
  Affine3Point::RotationBetween(Point3DDouble(0, 0, 1), Point3DDouble(0, 0, -1), m);
  Affine3Point::RotationAboutAxis(3.1415926, Point3DDouble(0, 1, 0), &expected);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.element(i, j), expected.element(i, j));
  Point3DDouble p(0, 0, 1);
  Affine3Point::RotatePoint(m, p);
  // The half-turn uses 3.1415926, about 5.4e-8 short of pi, which leaves an x component of that
  // size. The default tolerance of 1e-12 would reject it.
  ExpectPoint(p, Point3DDouble(0, 0, -1), 1e-7);

  // Unit vectors 1e-9 apart whose rounded dot product is above 1.
  Point3DDouble u(0.524560164915884, -0.9957878932977786, -0.10922561189039715);
  Point3DDouble v(0.524560165358964, -0.9957878938402541, -0.10922561099985575);
  u.normalize();
  v.normalize();
  // Makes sure the inputs really reach the rounding case; otherwise the NaN check below would pass
  // without exercising the clamp.
  ASSERT_GT(u.dot(v), 1.0);
  Affine3Point::RotationBetween(u, v, m);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(std::isnan(m.element(i, i)));
}

TEST(Affine3PointTest, ReplacementAndItsUndo) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), b2(4, 0, 0);
  Affine3Point t;
  ChangeAgent agent;  // goes first: it commits what is pending into t
  t.SetChangeAgent(&agent);
  t.SetPoints(&a, &b, &c);
  t.SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0));
  t.SetMode(2);
  ASSERT_EQ(t.IsValid(), 1);
  t.SetObjectPoint(&b2, 1);
  EXPECT_EQ(t.IsDirty(), 0);
  // Puts b back in role 1, so that the replacement below finds it there.
  agent.UndoAllChanges();
  agent.CommitChanges();

  t.ReplaceObjectPoint(&b, &b2);
  EXPECT_EQ(t.IsDirty(), 1);
  EXPECT_EQ(t.UsesObjectPoint(&b2), 1);
  double s = 0;
  ASSERT_EQ(t.IsValid(), 1);
  t.GetScale(s);
  // The new point is 4 from the origin point against a target distance of 1, hence 0.25; undoing
  // the replacement must restore 1 / 2.
  EXPECT_DOUBLE_EQ(s, 0.25);
  agent.UndoAllChanges();
  EXPECT_EQ(t.IsDirty(), 1);
  ASSERT_EQ(t.IsValid(), 1);
  t.GetScale(s);
  EXPECT_DOUBLE_EQ(s, 0.5);
  // SetPoints takes no use counts, so the replacements and their undo have to balance out to zero.
  EXPECT_EQ(b.uses, 0);
  EXPECT_EQ(b2.uses, 0);
}

TEST(Affine3PointTest, ArchiveRoundTrip) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  Affine3Point t;
  t.SetPoints(&a, &b, &c);
  t.SetTargets(Point3DDouble(10, 0, 0), Point3DDouble(10, 1, 0), Point3DDouble(9, 0, 0));
  t.SetMode(2);
  ASSERT_EQ(t.IsValid(), 1);
  VArchiver out(1);
  out.putObject(&t);
  const std::string bytes(out.buffer().begin(), out.buffer().end());
  VArchiver in(bytes.data(), bytes.size());
  Affine3Point back;
  in.getObject(&back);
  ASSERT_EQ(in.errorCode(), 0);
  ReferencePoint *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  back.GetPoints(p1, p2, p3);
  // Reading the archive created these points and the transform does not own them, so the test
  // takes them over for deletion.
  std::unique_ptr<VObject> o1(dynamic_cast<VObject*>(p1)), o2(dynamic_cast<VObject*>(p2)),
      o3(dynamic_cast<VObject*>(p3));
  ASSERT_NE(p3, nullptr);
  // Reading sets dirty, so TransformPoint below derives from the restored points and targets
  // rather than from stored parameters.
  EXPECT_EQ(back.IsDirty(), 1);
  EXPECT_EQ(back.GetMode(), 2);
  Point3DDouble q(0, 2, 0);
  ASSERT_EQ(back.TransformPoint(q), 1);
  ExpectPoint(q, Point3DDouble(9, 0, 0), 1e-9);
}

}  // namespace
