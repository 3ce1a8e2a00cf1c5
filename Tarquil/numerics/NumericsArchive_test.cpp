// Archive bodies of the numeric value classes.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/numerics/SymMatrixDouble.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

// Builds the four bytes lowest first on any machine. The cast to unsigned keeps the shift well
// defined for negative values; Long(-2) gives FE FF FF FF.
std::string Long(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

std::string Double(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);  // the test machine is little-endian, as the format
  return s;
}

std::string Written(const VObject& o) {
  VArchiver a(1);
  EXPECT_TRUE(a.putObject(&o, 0));
  // Copying by iterators keeps the zero bytes, which are frequent in these records and would end a
  // C string.
  return std::string(a.buffer().begin(), a.buffer().end());
}

// Reads the bytes into `into`; the archive error code after the read.
int ReadInto(const std::string& bytes, VObject& into) {
  // Passing an object makes the archiver fill it in place. With a null pointer, as in some tests
  // below, it creates the object from the class name in the record.
  VArchiver a(bytes.data(), bytes.size());
  a.getObject(&into);
  return a.errorCode();
}

TEST(NumericsArchive, Point3DDoubleBytes) {
  const Point3DDouble p(1.5, -2, 3.25);
  // After the class name come three version numbers, then the shape, one by three, then the
  // coordinates. The expected bytes are spelled out by hand, so an error made alike in writing and
  // reading still shows.
  const std::string expected = "Bc" "Point3DDouble\r\n" "o" + Double(1) + Double(1) + Double(1) + Long(1) + Long(3) +
                               Double(1.5) + Double(-2) + Double(3.25);
  EXPECT_EQ(Written(p), expected);
  Point3DDouble back;
  EXPECT_EQ(ReadInto(expected, back), 0);
  EXPECT_TRUE(back == p);
  // The caller owns the created object. The archiver is a temporary that is gone after this
  // statement, so the object has to stand on its own.
  std::unique_ptr<VObject> made(VArchiver(expected.data(), expected.size()).getObject(nullptr));
  // Must stop the test on failure, because the static_cast below relies on the type.
  ASSERT_NE(dynamic_cast<Point3DDouble*>(made.get()), nullptr);
  EXPECT_TRUE(*static_cast<Point3DDouble*>(made.get()) == p);
}

TEST(NumericsArchive, Point2DRandomElementRecords) {
  const Point2DRandom p(RandomVariable(1, 0.25, 1), RandomVariable(-4, 2));
  const std::string element1 = "c" "RandomVariable\r\n" "o" + Double(1) + Double(1) + Double(0.25) + Long(1);
  // The class name is written only with the first element. The second refers to it with "C" and a
  // class number, here 1. Its last field is 0 because the third constructor argument was left out.
  const std::string element2 = "C" + Long(1) + "o" + Double(1) + Double(-4) + Double(2) + Long(0);
  const std::string expected = "Bc" "Point2DRandom\r\n" "o" + Double(1) + Double(1) + Double(1) + Long(1) + Long(2) +
                               "B" + element1 + "B" + element2;
  EXPECT_EQ(Written(p), expected);
  Point2DRandom back;
  EXPECT_EQ(ReadInto(expected, back), 0);
  EXPECT_TRUE(back == p);
}

TEST(NumericsArchive, RoundTrips) {
  MatrixDouble m(2, 3);
  // Each element gets its own value, for example 23.5 at (2, 3), so exchanged rows and columns
  // would be noticed.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) m.element(i, j) = i * 10 + j + 0.5;
  MatrixDouble mBack(2, 3);
  EXPECT_EQ(ReadInto(Written(m), mBack), 0);
  EXPECT_TRUE(mBack == m);

  const Point3DRandom r(RandomVariable(1, 2, 1), RandomVariable(3, 4), RandomVariable(5, 6, 1));
  Point3DRandom rBack;
  EXPECT_EQ(ReadInto(Written(r), rBack), 0);
  EXPECT_TRUE(rBack == r);

  VectorRandom v(4);
  // Only the last element is set, so a read that stops early would leave a difference.
  v.element(4) = RandomVariable(7, 0.5, 1);
  VectorRandom vBack(4);
  EXPECT_EQ(ReadInto(Written(v), vBack), 0);
  EXPECT_TRUE(vBack == v);

  const RandomVariable rv(2.5, 0.125, 1);
  RandomVariable rvBack;
  EXPECT_EQ(ReadInto(Written(rv), rvBack), 0);
  // The comparison of random variables answers an int, hence the check against 1.
  EXPECT_EQ(rvBack == rv, 1);
}

// An infinite variance is legal in a record, whereas an infinite value is refused, as a later test
// shows.
TEST(NumericsArchive, WhatARandomVariableWritesItReadsAgain) {
  // The largest finite variance and one that has overflowed are written and read alike.
  for (double variance : {std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
    const RandomVariable rv(3, variance);
    RandomVariable back;
    EXPECT_EQ(ReadInto(Written(rv), back), 0) << variance;
    EXPECT_EQ(back == rv, 1) << variance;
  }
}

TEST(NumericsArchive, DamagedRecordsAreRefusedBeforeAnythingIsStored) {
  // Collects the error messages raised by the refused reads; the end of the test checks that there
  // were some.
  ClassLibErrorRecorder errors;
  // A point record claiming four coordinates.
  const std::string wide = "Bc" "Point3DDouble\r\n" "o" + Double(1) + Double(1) + Double(1) + Long(1) + Long(4) +
                           Double(1) + Double(2) + Double(3) + Double(4);
  // Recognisable start values reveal a partial read: had even one coordinate been stored before
  // the refusal, the comparison with (7, 8, 9) would fail.
  Point3DDouble p(7, 8, 9);
  EXPECT_NE(ReadInto(wide, p), 0);
  EXPECT_TRUE(p == Point3DDouble(7, 8, 9));
  // A vector read into one of another size.
  VectorRandom four(4), three(3);
  EXPECT_NE(ReadInto(Written(four), three), 0);
  // Negative and not-a-number variances.
  for (double bad : {-1.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // Everything but the variance is valid. Not-a-number matters as a case of its own because it
    // compares false with everything, so a test for variance < 0 alone would let it through.
    const std::string rv = "Bc" "RandomVariable\r\n" "o" + Double(1) + Double(3) + Double(bad) + Long(0);
    RandomVariable into(5, 1);
    EXPECT_NE(ReadInto(rv, into), 0) << bad;
    EXPECT_EQ(into == RandomVariable(5, 1), 1);
  }
  // A symmetric matrix has no archive body.
  const std::string sym = "Bc" "SymMatrixDouble\r\n" "o" + Double(1) + Long(1) + Long(1) + Double(1);
  VArchiver a(sym.data(), sym.size());
  EXPECT_EQ(a.getObject(nullptr), nullptr);
  EXPECT_NE(a.errorCode(), 0);
  EXPECT_FALSE(errors.texts.empty());
}

TEST(NumericsArchive, ValuesThatAreNotFiniteAreRefused) {
  // A value no writer puts in a record, in each place a value sits: a random variable's
  // value, an element of a matrix, a coordinate of a point and of a random point.
  ClassLibErrorRecorder errors;
  // Serves as a byte pattern to search for. It must differ from the other numbers in the records,
  // or the wrong field would be damaged.
  const double marker = 2.75;
  MatrixDouble m(2, 2);
  m.element(2, 1) = marker;
  const std::string records[] = {Written(RandomVariable(marker, 0.5)), Written(m),
                                 Written(Point2DDouble(1, marker)), Written(Point3DDouble(marker, 0, 0)),
                                 Written(Point3DRandom(RandomVariable(1), RandomVariable(marker), RandomVariable(0)))};
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    for (std::size_t i = 0; i < std::size(records); ++i) {
      SCOPED_TRACE(testing::Message() << "record " << i << ", " << bad);
      std::string damaged = records[i];
      // Finds the marker by its eight bytes, so the test needs no offsets into the different
      // layouts. Replacing eight bytes by eight keeps the record length, and only the value is
      // wrong.
      const std::size_t at = damaged.find(Double(marker));
      ASSERT_NE(at, std::string::npos);
      damaged.replace(at, 8, Double(bad));
      VArchiver a(damaged.data(), damaged.size());
      std::unique_ptr<VObject> made(a.getObject(nullptr));
      // No half-filled object may come back, and the error must be the code for a damaged record.
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(a.errorCode(), VArchiver::kDamaged);
    }
  }
  EXPECT_FALSE(errors.texts.empty());
  // Read in place, nothing of the record is kept.
  std::string rv = Written(RandomVariable(marker, 0.5));
  rv.replace(rv.find(Double(marker)), 8, Double(std::numeric_limits<double>::quiet_NaN()));
  RandomVariable into(5, 1);
  EXPECT_NE(ReadInto(rv, into), 0);
  EXPECT_EQ(into == RandomVariable(5, 1), 1);
}

TEST(NumericsArchive, OtherVersionsAreRefused) {
  struct Case {
    std::string bytes;
  };
  // Version 1.1 in place of 1 raises an exception, unlike damaged contents, which set the
  // archiver's error code.
  const std::string rv = "Bc" "RandomVariable\r\n" "o" + Double(1.1) + Double(3) + Double(1) + Long(0);
  RandomVariable into;
  EXPECT_THROW(ReadInto(rv, into), VersionException);
  // The matrix level inside a point.
  const std::string point = "Bc" "Point2DDouble\r\n" "o" + Double(1) + Double(1) + Double(2) + Long(1) + Long(2) +
                            Double(1) + Double(2);
  Point2DDouble p;
  // Caught by hand because the contents matter: the third version number belongs to the
  // MatrixDouble level, and the exception must name that class and not the point.
  try {
    ReadInto(point, p);
    FAIL() << "no VersionException";
  } catch (const VersionException& e) {
    EXPECT_STREQ(e.GetClassName(), "MatrixDouble");
    EXPECT_FLOAT_EQ(e.GetFoundVersion(), 2.0f);
  }
}

}  // namespace
