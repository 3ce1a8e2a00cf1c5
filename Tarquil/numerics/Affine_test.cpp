/*
 * Checks that Affine derives scale, origin shift and rotation from reference points, and that it
 * derives them again when those points change. A test sets references and a mode, then calls
 * TransformPoint or IsValid, which brings the parameters up to date and clears the dirty flag on
 * success. ExpectMaps runs a point forward and back, so a case covers both directions. The use
 * counts in the fake points show which calls take or release a reference. Later tests cover undo
 * through a ChangeAgent, archive round trips, the older record layout and refused records.
 */
#include "Tarquil/numerics/Affine.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "Tarquil/framework/ChangeAgent.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ClassLibErrorRecorder.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/FakeReferencePoint.h"

namespace {

// The tolerance of 1e-12 is absolute, which suits coordinates up to a few hundred as used here.
void ExpectPoint(const Point3DDouble& p, double x, double y, double z) {
  EXPECT_NEAR(p.x(), x, 1e-12);
  EXPECT_NEAR(p.y(), y, 1e-12);
  EXPECT_NEAR(p.z(), z, 1e-12);
}

// Forward p onto expected, and the inverse back.
void ExpectMaps(Affine& t, Point3DDouble p, const Point3DDouble& expected) {
  // Keeps the input, because TransformPoint overwrites p and the way back must end at this value.
  // The transform is left in the forward direction for the next call.
  const Point3DDouble start = p;
  t.SetInverse(0);
  ASSERT_EQ(t.TransformPoint(p), 1);
  ExpectPoint(p, expected.x(), expected.y(), expected.z());
  t.SetInverse(1);
  ASSERT_EQ(t.TransformPoint(p), 1);
  ExpectPoint(p, start.x(), start.y(), start.z());
  t.SetInverse(0);
}

// The points lie 2 apart and the wanted distance is 10, so the scale is 10 / 2 = 5. Mode 1 applies
// nothing but that scale.
TEST(AffineTest, ScaleBetweenTwoPoints) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0);
  Affine t;
  t.SetScaleDistance(10, &a, &b);
  t.SetMode(1);
  ExpectMaps(t, Point3DDouble(1, 1, 1), Point3DDouble(5, 5, 5));
}

// With no axes set the result is a pure shift: the origin point (1, 1, 1) lands on (100, 200,
// 300), and a point one unit further in x lands on 101.
TEST(AffineTest, OriginWithoutAxes) {
  FakeReferencePoint o(1, 1, 1);
  Affine t;
  t.SetOrigin(Point3DDouble(100, 200, 300), &o);
  t.SetMode(2);
  ExpectMaps(t, Point3DDouble(1, 1, 1), Point3DDouble(100, 200, 300));
  ExpectMaps(t, Point3DDouble(2, 1, 1), Point3DDouble(101, 200, 300));
}

TEST(AffineTest, AxisModes) {
  struct Case {
    int axisMode;
    Point3DDouble x, y, z;  // axis points (unused ones anywhere)
    Point3DDouble in, out;
  };
  // Axis mode 0 uses the X and Y points, 1 the Y and Z points, 2 the Z and X points; the third
  // axis completes a right-handed frame. In the first case model y is the X axis, so (0, 1, 0)
  // becomes (1, 0, 0). In the fourth, Y x Z = (1, 0, 0) x (0, 1, 0) = (0, 0, 1), so (0, 0, 1)
  // becomes (1, 0, 0). The axis points lie 2 or 3 away, which shows that only their direction
  // counts.
  const Case cases[] = {
      {0, Point3DDouble(0, 2, 0), Point3DDouble(-3, 0, 0), Point3DDouble(9, 9, 9), Point3DDouble(0, 1, 0),
       Point3DDouble(1, 0, 0)},
      {0, Point3DDouble(0, 2, 0), Point3DDouble(-3, 0, 0), Point3DDouble(9, 9, 9), Point3DDouble(-1, 0, 0),
       Point3DDouble(0, 1, 0)},
      {1, Point3DDouble(9, 9, 9), Point3DDouble(2, 0, 0), Point3DDouble(0, 3, 0), Point3DDouble(1, 0, 0),
       Point3DDouble(0, 1, 0)},
      {1, Point3DDouble(9, 9, 9), Point3DDouble(2, 0, 0), Point3DDouble(0, 3, 0), Point3DDouble(0, 0, 1),
       Point3DDouble(1, 0, 0)},
      {2, Point3DDouble(0, 3, 0), Point3DDouble(9, 9, 9), Point3DDouble(2, 0, 0), Point3DDouble(1, 0, 0),
       Point3DDouble(0, 0, 1)},
      {2, Point3DDouble(0, 3, 0), Point3DDouble(9, 9, 9), Point3DDouble(2, 0, 0), Point3DDouble(0, 1, 0),
       Point3DDouble(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axisMode);
    FakeReferencePoint o(0, 0, 0), x(c.x.x(), c.x.y(), c.x.z()), y(c.y.x(), c.y.y(), c.y.z()),
        z(c.z.x(), c.z.y(), c.z.z());
    Affine t;
    // The model origin is mapped to (0, 0, 0), so the expected points show the rotation alone.
    t.SetOrigin(Point3DDouble(), &o);
    t.SetAxes(c.axisMode, &x, &y, &z);
    t.SetMode(2);
    ExpectMaps(t, c.in, c.out);
  }
}

TEST(AffineTest, DegenerateReferencesKeepFailing) {
  // Both axis points lie on the model y axis, so they span no plane and no frame can be built.
  FakeReferencePoint o(0, 0, 0), x(0, 2, 0), y(0, 5, 0);
  Affine t;
  t.SetOrigin(Point3DDouble(), &o);
  t.SetAxes(0, &x, &y, nullptr);
  t.SetMode(2);
  Point3DDouble p(0, 1, 0);
  EXPECT_EQ(t.TransformPoint(p), 0);
  // The second call must fail too: a failed derivation has to leave the dirty flag set, or this
  // call would run with half-derived parameters.
  EXPECT_EQ(t.TransformPoint(p), 0);
  EXPECT_EQ(t.IsDirty(), 1);
  ExpectPoint(p, 0, 1, 0);

  // Coincident scale points, and a zero distance.
  FakeReferencePoint a(1, 1, 1), b(1, 1, 1), c(2, 1, 1);
  Affine s;
  s.SetMode(1);
  // A scale needs a nonzero model distance and a nonzero wanted distance. The last step uses
  // points 1 apart with distance 2 and shows that the same object recovers once its references are
  // usable.
  s.SetScaleDistance(1, &a, &b);
  EXPECT_EQ(s.IsValid(), 0);
  s.SetScaleDistance(0, &a, &c);
  EXPECT_EQ(s.IsValid(), 0);
  s.SetScaleDistance(2, &a, &c);
  EXPECT_EQ(s.IsValid(), 1);
}

TEST(AffineTest, InvalidAxisModeFailsWithAnOrigin) {
  // These points would make a proper frame in axis mode 0, so the failure comes from the mode 3
  // alone.
  FakeReferencePoint o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
  Affine t;
  t.SetOrigin(Point3DDouble(), &o);
  t.SetAxes(3, &x, &y, nullptr);
  t.SetMode(2);
  EXPECT_EQ(t.IsValid(), 0);
}

TEST(AffineTest, OnlyReplacementMarksDirty) {
  FakeReferencePoint o(0, 0, 0), x(0, 2, 0), y(-3, 0, 0), other(5, 5, 0);
  Affine t;
  t.SetOrigin(Point3DDouble(), &o);
  t.SetAxes(0, &x, &y, nullptr);
  t.SetMode(2);
  ASSERT_EQ(t.IsValid(), 1);
  // Role 3 is the X axis point. SetObjectPoint swaps the reference without marking anything dirty,
  // so the mapping below still uses the rotation derived from x.
  t.SetObjectPoint(&other, 3);
  EXPECT_EQ(t.IsDirty(), 0);
  ExpectMaps(t, Point3DDouble(0, 1, 0), Point3DDouble(1, 0, 0));
  EXPECT_EQ(other.uses, 1);
  // SetAxes takes no use count, while replacing the reference in its slot gives one back, so x
  // goes from 0 to -1. The replacement below returns it to 0.
  EXPECT_EQ(x.uses, -1);

  t.ReplaceObjectPoint(&other, &x);
  EXPECT_EQ(t.IsDirty(), 1);
  EXPECT_EQ(t.UsesObjectPoint(&x), 1);
  EXPECT_EQ(t.UsesObjectPoint(&other), 0);
  EXPECT_EQ(other.uses, 0);
  EXPECT_EQ(x.uses, 0);
}

TEST(AffineTest, UndoOfReplacementDerivesAgain) {
  FakeReferencePoint o(0, 0, 0), x(0, 2, 0), y(-3, 0, 0), merged(0, 0, 2);
  Affine t;
  ChangeAgent agent;  // goes first: it commits what is pending into t
  t.SetChangeAgent(&agent);
  t.SetOrigin(Point3DDouble(), &o);
  t.SetAxes(0, &x, &y, nullptr);
  t.SetMode(2);
  t.ReplaceObjectPoint(&x, &merged);
  // One record is made for each role that held the old point, and x stood in one.
  EXPECT_EQ(agent.Count(), 1);
  ExpectMaps(t, Point3DDouble(0, 0, 1), Point3DDouble(1, 0, 0));  // X axis now along model z
  ASSERT_EQ(t.IsDirty(), 0);

  // The undo puts x back through SetObjectPoint and then marks the transform dirty itself. Without
  // that mark the next mapping would still take model z as the X axis.
  agent.UndoAllChanges();
  ReferencePoint *xp = nullptr, *yp = nullptr, *zp = nullptr;
  int mode = -1;
  t.GetAxes(mode, xp, yp, zp);
  EXPECT_EQ(xp, &x);
  EXPECT_EQ(t.IsDirty(), 1);
  ExpectMaps(t, Point3DDouble(0, 1, 0), Point3DDouble(1, 0, 0));
  EXPECT_EQ(agent.Count(), 1);  // the undo recorded the state it replaced
}

TEST(AffineTest, SetObjectPointRecordsEachChange) {
  FakeReferencePoint a(0, 0, 0), b(1, 0, 0);
  Affine t;
  ChangeAgent agent;  // goes first: it commits what is pending into t
  t.SetChangeAgent(&agent);
  // The counts move with the slot: a gains a use, then loses it to b. Undoing newest first puts a
  // back and then null, which leaves both counts at 0.
  t.SetObjectPoint(&a, 0);
  t.SetObjectPoint(&b, 0);
  t.SetObjectPoint(&a, 9);  // no such role
  EXPECT_EQ(agent.Count(), 2);
  agent.UndoAllChanges();
  double d = 0;
  // Both start non-null so that the null read back below is known to have been written.
  ReferencePoint *p1 = &a, *p2 = &a;
  t.GetScaleDistance(d, p1, p2);
  EXPECT_EQ(p1, nullptr);
  EXPECT_EQ(a.uses, 0);
  EXPECT_EQ(b.uses, 0);
}

class OldAffineRecord : public VObject {
 public:
  // Names the class of Affine, so the archive reads this record into an Affine.
  VClassRecord* getClass() const override { return AffineCls; }
  // The order is the record layout: version 1.0, distance 10, the two scale points, the origin
  // coordinates in place, no origin point, then a zero long and three null references.
  void putTo(VArchiver& a) const override {
    a.putDouble(1.0);
    a.putDouble(10.0);
    a.putObject(p1);
    a.putObject(p2);
    Point3DDouble coordinates(1, 2, 3);
    a.putObject(&coordinates, 1);
    a.putObject(nullptr);
    a.putLong(0);
    a.putObject(nullptr);
    a.putObject(nullptr);
    a.putObject(nullptr);
  }
  FakeReferencePoint* p1 = nullptr;
  FakeReferencePoint* p2 = nullptr;
};

TEST(AffineTest, ArchiveRoundTripAndVersionOne) {
  FakeReferencePoint o(1, 1, 1), x(1, 3, 1), y(-2, 1, 1);
  Affine t;
  t.SetOrigin(Point3DDouble(5, 6, 7), &o);
  t.SetAxes(0, &x, &y, nullptr);
  // The scale points are 2 apart, so a distance of 4 gives a scale of 2.
  t.SetScaleDistance(4, &o, &x);
  t.SetMode(2);
  ASSERT_EQ(t.IsValid(), 1);
  VArchiver out(1);
  // The points go in before the transform, so its references are written as references back to
  // them. The reader must then return the very objects it read first, which the pointer
  // comparisons below check.
  out.putObject(&o);
  out.putObject(&x);
  out.putObject(&y);
  out.putObject(&t);
  const std::string bytes(out.buffer().begin(), out.buffer().end());

  VArchiver in(bytes.data(), bytes.size());
  std::unique_ptr<VObject> ro(in.getObject()), rx(in.getObject()), ry(in.getObject());
  Affine back;
  in.getObject(&back);
  ASSERT_EQ(in.errorCode(), 0);
  EXPECT_EQ(back.IsDirty(), 1);
  EXPECT_EQ(back.GetMode(), 2);
  ReferencePoint *bx = nullptr, *by = nullptr, *bz = &o;
  int mode = -1;
  back.GetAxes(mode, bx, by, bz);
  EXPECT_EQ(bx, dynamic_cast<ReferencePoint*>(rx.get()));
  EXPECT_EQ(by, dynamic_cast<ReferencePoint*>(ry.get()));
  EXPECT_EQ(bz, nullptr);
  for (Point3DDouble p : {Point3DDouble(0, 0, 0), Point3DDouble(2, -1, 4)}) {
    Point3DDouble q = p;
    ASSERT_EQ(t.TransformPoint(p), 1);
    ASSERT_EQ(back.TransformPoint(q), 1);
    ExpectPoint(q, p.x(), p.y(), p.z());
  }

  // Version 1.0 carries no similarity part: the mode stays 0.
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0);
  OldAffineRecord old;
  old.p1 = &a;
  old.p2 = &b;
  VArchiver oldOut(1);
  oldOut.putObject(&old, 1);
  const std::string oldBytes(oldOut.buffer().begin(), oldOut.buffer().end());
  VArchiver oldIn(oldBytes.data(), oldBytes.size());
  Affine fromOld;
  fromOld.SetMode(1);
  fromOld.Reset();
  oldIn.getObject(&fromOld);
  ASSERT_EQ(oldIn.errorCode(), 0);
  EXPECT_EQ(fromOld.GetMode(), 0);
  double d = 0;
  ReferencePoint *p1 = nullptr, *p2 = nullptr;
  fromOld.GetScaleDistance(d, p1, p2);
  EXPECT_EQ(d, 10.0);
  // The transform does not own its points, so the two made by the reader are owned here. This
  // comes before the assertion so that an early return still frees them.
  std::unique_ptr<VObject> own1(dynamic_cast<VObject*>(p1)), own2(dynamic_cast<VObject*>(p2));
  ASSERT_NE(p1, nullptr);
  fromOld.SetMode(1);
  ExpectMaps(fromOld, Point3DDouble(1, 1, 1), Point3DDouble(5, 5, 5));
  Point3DDouble origin;
  ReferencePoint* op = &a;
  fromOld.GetOrigin(origin, op);
  ExpectPoint(origin, 1, 2, 3);
  EXPECT_EQ(op, nullptr);
}

TEST(AffineTest, AScaleDistanceThatIsNotFiniteIsRefused) {
  FakeReferencePoint o(1, 1, 1), x(1, 3, 1);
  Affine t;
  // The value 4.25 serves as a marker: its eight bytes are searched for in the stream, so it must
  // differ from the other numbers written.
  t.SetScaleDistance(4.25, &o, &x);
  VArchiver out(1);
  out.putObject(&o);
  out.putObject(&x);
  out.putObject(&t);
  const std::string bytes(out.buffer().begin(), out.buffer().end());
  double marker = 4.25;
  const std::string written(reinterpret_cast<const char*>(&marker), 8);
  ClassLibErrorRecorder errors;
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::string damaged = bytes;
    const std::size_t at = damaged.find(written);
    ASSERT_NE(at, std::string::npos);
    damaged.replace(at, 8, std::string(reinterpret_cast<const char*>(&bad), 8));
    VArchiver in(damaged.data(), damaged.size());
    std::unique_ptr<VObject> ro(in.getObject()), rx(in.getObject());
    Affine back;
    in.getObject(&back);
    EXPECT_EQ(in.errorCode(), VArchiver::kDamaged) << bad;
    double d = 0;
    ReferencePoint *p1 = nullptr, *p2 = nullptr;
    back.GetScaleDistance(d, p1, p2);
    // The distance keeps its default of 1.0 and no point is taken over from the refused record.
    EXPECT_EQ(d, 1.0) << bad;
    EXPECT_EQ(p1, nullptr);
  }
}

TEST(AffineTest, CopyIsDirtyWithTheSameReferences) {
  FakeReferencePoint a(0, 0, 0), b(2, 0, 0);
  Affine t;
  t.SetScaleDistance(10, &a, &b);
  t.SetMode(1);
  ASSERT_EQ(t.IsValid(), 1);
  Affine copy(t);
  // The copy takes the references but derives its own parameters again on first use.
  EXPECT_EQ(copy.IsDirty(), 1);
  EXPECT_EQ(copy.UsesObjectPoint(&b), 1);
  ExpectMaps(copy, Point3DDouble(1, 1, 1), Point3DDouble(5, 5, 5));
}

TEST(AffineTest, AReferenceThatIsNoPointIsRefusedAndDeleted) {
  ClassLibErrorRecorder errors;
  ArchiveBytes b;
  // The string record stands where the first scale point is expected, after the version and the
  // distance.
  b.Begin("Affine").Double(1.1).Double(1.0).VStringRecord("not a point");
  Affine back;
  VArchiver a(b.bytes.data(), b.bytes.size());
  a.getObject(&back);  // the string made for the reference must not be left over
  EXPECT_NE(a.errorCode(), 0);
  EXPECT_FALSE(errors.texts.empty());
}

}  // namespace
