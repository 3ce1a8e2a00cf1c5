/*
 * Checks BasicAffine and AffineStation against values worked out by hand. Most tests start from
 * SetUpFull, one fixed set of scale, translations and quarter turn, and run a point forward,
 * inverse or both. The archive tests write a transform to bytes, alter chosen bytes and expect the
 * reader to refuse the record. The last tests carry a fake station through the transform and check
 * its position, target and orientation.
 */
#include "Tarquil/numerics/BasicAffine.h"

#include <gtest/gtest.h>

#include "Tarquil/framework/Exceptions.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "Tarquil/numerics/AffineStation.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ClassLibErrorRecorder.h"
#include "tests/support/FakeReferencePoint.h"

namespace {

// Builds the matrix from its columns because these are the target axes when a row vector is
// multiplied from the left. Indices of element start at 1, those of the array c at 0.
MatrixDouble Columns(const Point3DDouble& c1, const Point3DDouble& c2, const Point3DDouble& c3) {
  MatrixDouble m(3, 3);
  const Point3DDouble* c[3] = {&c1, &c2, &c3};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) m.element(i, j) = c[j - 1]->element(i);
  return m;
}

// Scale 2, translations (1, 0, 0) before and (0, 0, 1) after, and the quarter turn whose
// columns are (0, 1, 0), (-1, 0, 0), (0, 0, 1).
void SetUpFull(BasicAffine& t, int mode) {
  t.SetScale(2.0);
  t.SetTranslations(Point3DDouble(1, 0, 0), Point3DDouble(0, 0, 1));
  MatrixDouble r = Columns(Point3DDouble(0, 1, 0), Point3DDouble(-1, 0, 0), Point3DDouble(0, 0, 1));
  // SetMatrix keeps a copy, so the local matrix may go out of scope here.
  t.SetMatrix(&r);
  t.SetMode(mode);
}

void ExpectPoint(const Point3DDouble& p, double x, double y, double z) {
  EXPECT_NEAR(p.x(), x, 1e-12);
  EXPECT_NEAR(p.y(), y, 1e-12);
  EXPECT_NEAR(p.z(), z, 1e-12);
}

TEST(BasicAffineTest, ModesForwardAndInverse) {
  struct Case {
    int mode;
    Point3DDouble in, forward;
  };
  // All parts are set in each case, so modes 0 and 1 also show that the unused ones are skipped.
  // In the last case (-1, 5, 2) is scaled to (-2, 10, 4), shifted to (-1, 10, 4), turned to (10,
  // 1, 4) and shifted to (10, 1, 5).
  const Case cases[] = {
      {0, Point3DDouble(1, 2, 3), Point3DDouble(1, 2, 3)},
      {1, Point3DDouble(1, 2, 3), Point3DDouble(2, 4, 6)},
      {2, Point3DDouble(1, 0, 0), Point3DDouble(0, -3, 1)},
      {2, Point3DDouble(-1, 5, 2), Point3DDouble(10, 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    BasicAffine t;
    SetUpFull(t, c.mode);
    Point3DDouble p = c.in;
    ASSERT_EQ(t.TransformPoint(p), 1);
    ExpectPoint(p, c.forward.x(), c.forward.y(), c.forward.z());
    EXPECT_NE(t.GetResult(), nullptr);
    // The inverse starts from the forward result still held in p, so it must lead back to the
    // input.
    t.SetInverse(1);
    ASSERT_EQ(t.TransformPoint(p), 1);
    ExpectPoint(p, c.in.x(), c.in.y(), c.in.z());
  }
  BasicAffine scaleOnly;
  SetUpFull(scaleOnly, 1);
  // Inverse in mode 1 halves the point and leaves out the rotation and translations, although they
  // are set.
  scaleOnly.SetInverse(1);
  Point3DDouble p(1, 2, 3);
  ASSERT_EQ(scaleOnly.TransformPoint(p), 1);
  ExpectPoint(p, 0.5, 1, 1.5);
}

TEST(BasicAffineTest, ScalesThatCannotBeInverted) {
  BasicAffine t;
  // A negative scale can be set and applied forward. Its reciprocal -0.5 is not above the limit of
  // 1e-10, so the inverse fails and p keeps the forward result.
  ASSERT_EQ(t.SetScale(-2.0), 1);
  t.SetMode(1);
  Point3DDouble p(1, 2, 3);
  EXPECT_EQ(t.TransformPoint(p), 1);
  ExpectPoint(p, -2, -4, -6);
  t.SetInverse(1);
  EXPECT_EQ(t.TransformPoint(p), 0);
  ExpectPoint(p, -2, -4, -6);

  BasicAffine large;
  // The reciprocal is exactly at the limit of 1e-10, and the comparison is strict.
  large.SetScale(1e10);
  large.SetMode(1);
  large.SetInverse(1);
  EXPECT_EQ(large.TransformPoint(p), 0);
}

TEST(BasicAffineTest, ZeroAndNonFiniteScalesAreRefused) {
  for (double s : {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    BasicAffine t;
    // A valid scale is set first, to show that a refused one neither replaces it nor clears its
    // flag.
    t.SetScale(3.0);
    EXPECT_EQ(t.SetScale(s), 0);
    double held = 0;
    EXPECT_EQ(t.GetScale(held), 1);
    EXPECT_EQ(held, 3.0);
  }
  BasicAffine none;
  // The 7 shows that GetScale leaves its argument alone when no scale is set.
  double held = 7;
  EXPECT_EQ(none.GetScale(held), 0);
  EXPECT_EQ(held, 7);
}

TEST(BasicAffineTest, AResultBeyondDoublesIsAMathFault) {
  BasicAffine t;
  t.SetMode(1);
  ASSERT_EQ(t.SetScale(1e300), 1);
  // The product 1e310 exceeds the largest double, about 1.8e308. The watch around Apply turns this
  // into an exception instead of a return value of 0.
  Point3DDouble p(1e10, 0, 0);
  EXPECT_THROW(t.TransformPoint(p), MathException);
}

TEST(BasicAffineTest, SingularRotationFailsInverse) {
  BasicAffine t;
  MatrixDouble r(3, 3);
  // One nonzero element leaves the matrix with rank 1, so it has no inverse. The forward direction
  // would still work.
  r.element(1, 1) = 1;
  t.SetMatrix(&r);
  t.SetMode(2);
  t.SetInverse(1);
  Point3DDouble p(1, 1, 1);
  EXPECT_EQ(t.TransformPoint(p), 0);
  ExpectPoint(p, 1, 1, 1);
  // IsValid follows the direction set, here the inverse, so it fails as well.
  EXPECT_EQ(t.IsValid(), 0);
}

TEST(BasicAffineTest, DeviationsFollowScaleAndRotationOnly) {
  BasicAffine t;
  SetUpFull(t, 2);
  // The arguments are value, variance and fixed flag, so the deviations are 0.1, 0.2 and 0.3.
  Point3DRandom p(RandomVariable(1, 0.01, 1), RandomVariable(0, 0.04), RandomVariable(0, 0.09));
  ASSERT_EQ(t.TransformPoint(p), 1);
  // Values (0, -3, 1); deviations 2 x (0.2, 0.1, 0.3) through |R| with the flags kept.
  EXPECT_NEAR(p.x().Value(), 0, 1e-12);
  EXPECT_NEAR(p.y().Value(), -3, 1e-12);
  EXPECT_NEAR(p.x().standardDeviation(), 0.4, 1e-12);
  EXPECT_NEAR(p.y().standardDeviation(), 0.2, 1e-12);
  EXPECT_NEAR(p.z().standardDeviation(), 0.6, 1e-12);
  // The flag belongs to the coordinate and does not turn with the axes: x stays fixed although its
  // deviation now comes from the old y.
  EXPECT_EQ(p.x().Fixed(), 1);
  EXPECT_EQ(p.y().Fixed(), 0);
  EXPECT_EQ(p.z().Fixed(), 0);
  t.SetInverse(1);
  ASSERT_EQ(t.TransformPoint(p), 1);
  // Going back divides the variances by 4 and swaps x and y again, which restores the first
  // deviations.
  EXPECT_NEAR(p.x().standardDeviation(), 0.1, 1e-12);
  EXPECT_NEAR(p.y().standardDeviation(), 0.2, 1e-12);
  EXPECT_NEAR(p.z().standardDeviation(), 0.3, 1e-12);

  BasicAffine s;
  s.SetScale(10);
  s.SetTranslations(Point3DDouble(5, 5, 5), Point3DDouble(1, 1, 1));
  s.SetMode(2);
  Point3DRandom q(RandomVariable(0, 0.01), RandomVariable(0, 0.04), RandomVariable(0, 0.09));
  // Without a rotation the variances are multiplied by 100: 0.01, 0.04 and 0.09 become 1, 4 and 9,
  // with deviations 1, 2 and 3. The translations add nothing to them.
  ASSERT_EQ(s.TransformPoint(q), 1);
  EXPECT_NEAR(q.x().standardDeviation(), 1, 1e-12);
  EXPECT_NEAR(q.y().standardDeviation(), 2, 1e-12);
  EXPECT_NEAR(q.z().standardDeviation(), 3, 1e-12);
  Point3DDouble before, after;
  EXPECT_EQ(s.GetTranslations(before, after), 1);
}

TEST(BasicAffineTest, CopyKeepsParametersAndAppliesForward) {
  BasicAffine t;
  SetUpFull(t, 2);
  // The original is set to inverse to show that this setting is not taken over by the copy.
  t.SetInverse(1);
  BasicAffine copy(t);
  EXPECT_EQ(copy.IsInverse(), 0);
  MatrixDouble* a = nullptr;
  MatrixDouble* b = nullptr;
  ASSERT_EQ(t.GetMatrix(a), 1);
  ASSERT_EQ(copy.GetMatrix(b), 1);
  // Two different matrices are needed because each transform deletes its own.
  EXPECT_NE(a, b);
  Point3DDouble p(1, 0, 0);
  ASSERT_EQ(copy.TransformPoint(p), 1);
  ExpectPoint(p, 0, -3, 1);
}

// Gives the bytes of a single object, which the tests below search and alter.
std::string Written(const VObject& o) {
  VArchiver a(1);
  EXPECT_TRUE(a.putObject(&o, 0));
  return std::string(a.buffer().begin(), a.buffer().end());
}

std::string DoubleBytes(double d) {
  std::string s(8, '\0');
  // The bytes are copied in the machine's own order, so searching for them works as long as the
  // archive stores doubles the same way.
  std::memcpy(s.data(), &d, 8);
  return s;
}

TEST(BasicAffineTest, ArchiveRoundTrip) {
  BasicAffine t;
  SetUpFull(t, 2);
  const std::string bytes = Written(t);
  BasicAffine back;
  VArchiver a(bytes.data(), bytes.size());
  a.getObject(&back);
  ASSERT_EQ(a.errorCode(), 0);
  EXPECT_EQ(back.GetMode(), 2);
  // This point has a different value in each coordinate, so exchanged translations or a transposed
  // matrix would show up.
  Point3DDouble p(-1, 5, 2);
  ASSERT_EQ(back.TransformPoint(p), 1);
  ExpectPoint(p, 10, 1, 5);

  // Without a rotation the null object is written and the flag stays clear.
  BasicAffine plain;
  plain.SetScale(3);
  plain.SetMode(1);
  const std::string plainBytes = Written(plain);
  BasicAffine plainBack;
  VArchiver b(plainBytes.data(), plainBytes.size());
  b.getObject(&plainBack);
  ASSERT_EQ(b.errorCode(), 0);
  MatrixDouble* m = nullptr;
  // The reader holds an unread matrix after a null object, but the clear flag keeps it from being
  // handed out.
  EXPECT_EQ(plainBack.GetMatrix(m), 0);
  double s = 0;
  EXPECT_EQ(plainBack.GetScale(s), 1);
  EXPECT_EQ(s, 3);
}

TEST(BasicAffineTest, DamagedStreams) {
  BasicAffine plain;
  plain.SetScale(5);
  plain.SetMode(1);
  std::string bytes = Written(plain);

  // A stored scale of 0 or not finite is damage: nothing of the record is kept.
  ClassLibErrorRecorder scaleErrors;
  for (double bad : {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    std::string damaged = bytes;
    // The scale 5 appears once in the record, so the first match is the stored scale.
    const std::size_t at = damaged.find(DoubleBytes(5));
    ASSERT_NE(at, std::string::npos);
    damaged.replace(at, 8, DoubleBytes(bad));
    BasicAffine back;
    VArchiver a(damaged.data(), damaged.size());
    a.getObject(&back);
    EXPECT_NE(a.errorCode(), 0) << bad;
    double held = 0;
    // A result of 0 shows that the scale flag, which was set in the stream, was not taken over.
    EXPECT_EQ(back.GetScale(held), 0) << bad;
  }

  // The rotation flag set over the null object is damage, not a crash.
  std::string flagged = bytes;
  const std::string clearFlag = std::string(1, '\0') + std::string(3, '\0');
  // Flag long precedes the rotation record, the last record before the mode long.
  const std::size_t modeAt = flagged.size() - 4;
  const std::size_t nullAt = modeAt - 1;  // the null object is one byte
  // Counting from the end, the mode takes four bytes, the null object one and the rotation flag
  // the four before that. This check stops the test if the layout changes, before a wrong byte is
  // altered.
  ASSERT_EQ(flagged.substr(nullAt - 4, 4), clearFlag);
  // One changed byte makes the flag nonzero whatever the byte order.
  flagged[nullAt - 4] = 1;
  ClassLibErrorRecorder errors;
  BasicAffine flaggedBack;
  VArchiver b(flagged.data(), flagged.size());
  b.getObject(&flaggedBack);
  EXPECT_NE(b.errorCode(), 0);
  EXPECT_FALSE(errors.texts.empty());
}

std::string Long(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

TEST(BasicAffineTest, EmbeddedRecordsThatReferToAnotherObjectAreRefused) {
  BasicAffine full;
  SetUpFull(full, 2);
  const std::string bytes = Written(full);
  // Objects 0 and 1 are the transform and its first translation; "BO" 1 refers back to
  // that translation.
  const std::string backReference = "BO" + Long(1);
  const std::size_t first = bytes.find("Point3DDouble\r\n");
  ASSERT_NE(first, std::string::npos);
  const std::size_t second = bytes.find("BC" + Long(1) + "o", first);
  ASSERT_NE(second, std::string::npos);
  const std::size_t rotation = bytes.find("Bc" "MatrixDouble\r\n");
  ASSERT_NE(rotation, std::string::npos);
  std::string translation = bytes;
  // The cut ends four bytes before the rotation record, so the rotation flag stays and the rest of
  // the stream still reads in step. The only damage is then the reference itself.
  translation.replace(second, rotation - 4 - second, backReference);  // before the rotation flag
  std::string matrix = bytes;
  matrix.replace(rotation, bytes.size() - 4 - rotation, backReference);  // before the mode
  ClassLibErrorRecorder errors;
  for (const std::string& damaged : {translation, matrix}) {
    BasicAffine back;
    VArchiver a(damaged.data(), damaged.size());
    a.getObject(&back);
    EXPECT_NE(a.errorCode(), 0);
    // The mode is stored last, so 0 shows that reading stopped before the members were assigned.
    EXPECT_EQ(back.GetMode(), 0);
  }
}

TEST(BasicAffineTest, TranslationsAndRotationsThatAreNotFiniteAreRefused) {
  BasicAffine full;
  full.SetScale(2.0);
  // Each part carries a number found nowhere else in the record: 1.5 in the first translation, 2.5
  // in the second and 0.75 in the matrix. The first match is thus the part meant.
  full.SetTranslations(Point3DDouble(1.5, 0, 0), Point3DDouble(0, 0, 2.5));
  MatrixDouble r(3, 3);
  for (int i = 1; i <= 3; ++i) r.element(i, i) = 1;
  r.element(2, 3) = 0.75;
  full.SetMatrix(&r);
  full.SetMode(2);
  const std::string bytes = Written(full);
  ClassLibErrorRecorder errors;
  for (double marker : {1.5, 2.5, 0.75})
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
      std::string damaged = bytes;
      const std::size_t at = damaged.find(DoubleBytes(marker));
      ASSERT_NE(at, std::string::npos) << marker;
      damaged.replace(at, 8, DoubleBytes(bad));
      BasicAffine back;
      VArchiver a(damaged.data(), damaged.size());
      a.getObject(&back);
      EXPECT_EQ(a.errorCode(), VArchiver::kDamaged) << marker << " " << bad;
      EXPECT_EQ(back.GetMode(), 0) << marker << " " << bad;
      MatrixDouble* m = nullptr;
      // The matrix was read into a local and is dropped with the refused record, so the transform
      // still has none.
      EXPECT_EQ(back.GetMatrix(m), 0) << marker << " " << bad;
    }
}

TEST(AffineStationTest, CarriesPositionTargetAndOrientation) {
  BasicAffine t;
  SetUpFull(t, 2);
  AffineStation carrier(t);
  FakeStation station;
  station.position = Point3DRandom(RandomVariable(1, 0.01), RandomVariable(0, 0.04), RandomVariable(0, 0));
  station.target = Point3DDouble(-1, 5, 2);
  // The station has a turn of its own, about another axis than the transform, so the order of the
  // matrix product matters in the check below.
  station.rotation = Columns(Point3DDouble(1, 0, 0), Point3DDouble(0, 0, 1), Point3DDouble(0, -1, 0));
  FakeStation* moved = nullptr;
  ASSERT_EQ(carrier.TransformStation(station, moved), 1);
  // The caller owns the copy. Taking it over at once frees it even when a later assertion ends the
  // test.
  std::unique_ptr<FakeStation> owned(moved);
  ASSERT_NE(moved, &station);
  // For a station the result is the moved copy, not the working point that a plain transform
  // returns.
  EXPECT_EQ(carrier.GetResult(), static_cast<VObject*>(moved));
  EXPECT_NEAR(moved->position.x().Value(), 0, 1e-12);
  EXPECT_NEAR(moved->position.y().Value(), -3, 1e-12);
  // The deviation comes from the old y: 2 x 0.2 = 0.4.
  EXPECT_NEAR(moved->position.x().standardDeviation(), 0.4, 1e-12);
  ExpectPoint(moved->target, 10, 1, 5);
  EXPECT_EQ(moved->lastReaim, 0);
  MatrixDouble* r = nullptr;
  ASSERT_EQ(t.GetMatrix(r), 1);
  MatrixDouble expected(3, 3);
  // The station matrix stands on the left. Exchanging the two factors would give another
  // orientation here, since turns about different axes do not commute.
  expected.multiply(station.rotation, *r);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(moved->rotation.element(i, j), expected.element(i, j), 1e-12);
  // The input station is untouched.
  EXPECT_EQ(station.position.x().Value(), 1);
}

TEST(AffineStationTest, NoRotationNoStation) {
  BasicAffine t;
  // A scale is enough to move the position and the target, so the failure comes from the
  // orientation, which needs a matrix.
  t.SetScale(2);
  t.SetMode(2);
  AffineStation carrier(t);
  FakeStation station;
  FakeStation* moved = nullptr;
  EXPECT_EQ(carrier.TransformStation(station, moved), 0);
  // On failure the output pointer is not written, so the caller has nothing to delete.
  EXPECT_EQ(moved, nullptr);
}

TEST(AffineStationDeathTest, ApplyWithoutStationAsserts) {
  AffineStation carrier;
  // The death test runs the call in a child process and looks for this text in its error output,
  // so it depends on the wording of the assertion.
  EXPECT_DEATH(carrier.Apply(), "stationp");
}

}  // namespace
