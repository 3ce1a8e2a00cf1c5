/*
 * Checks how lengths are parsed, printed, converted and archived against fixed expected values.
 * Most cases are table rows run through a Units object that In sets to a given index, so one loop
 * covers good texts, refused texts and indexes outside the known range. Refused texts are also
 * checked for side effects, on the output as well as on the object's own unit. One test runs under
 * a comma-decimal locale to show that number texts do not follow it.
 */
#include "Tarquil/numerics/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/CommaDecimalLocale.h"

namespace {

// The order is that of the unit index, km = 0 to in = 7, because the enumerators are passed
// straight to SetUnit. Moving one would silently test another unit.
enum { km, m, cm, mm, mi, yd, ft, in };

// Goes through the unchecked setter, so the tests can also build objects with indexes such as 9
// and -1, which SetUnitChecked would refuse.
Units In(int unit) {
  Units u;
  u.SetUnit(unit);
  return u;
}

// The unit column is the object's own unit; metres is compared only where ok is 1 and is a filler
// otherwise.
struct ParseCase {
  const char* text;
  int unit;
  int ok;
  double metres;
};

// A unit in the text wins over the object's unit: "12.5mm" read by a feet object gives 0.0125.
// Expected values divide by the units per metre, so 3 ft is 3 / 3.2808399 = 0.9144 m. An exponent
// belongs to the number even when a unit follows directly: "2.2e+3mm" is 2200 mm, or 2.2 m.
const ParseCase kParseCases[] = {
    {"12.5", mm, 1, 0.0125},
    {"12.5", m, 1, 12.5},
    {"12.5 mm", m, 1, 0.0125},
    {"12.5mm", ft, 1, 0.0125},
    {"  3 ft", m, 1, 3 / 3.2808399},
    {"2 km", m, 1, 2000},
    {"-4.5 cm", m, 1, -0.045},
    {"+2.2E-03", m, 1, 0.0022},
    {"2.2e+3mm", m, 1, 2.2},
    {".5 in", m, 1, 0.5 / 39.370079},
    {"7. yd", m, 1, 7 / 1.0936133},
    {"1 mi", m, 1, 1 / 0.0006213712},
    {"1e3", cm, 1, 10},
    {"5 meters", m, 0, 0},
    {"5 MM", m, 0, 0},
    {"5 mmm", m, 0, 0},
    {"2 m x", m, 0, 0},
    {"5 inch", m, 0, 0},
    {"5 xx", m, 0, 0},
    {"abc", m, 0, 0},
    {"", m, 0, 0},
    {"   ", m, 0, 0},
    {"nan", m, 0, 0},
    {"inf", m, 0, 0},
    {"-infinity", m, 0, 0},
    {"0x10", m, 0, 0},  // 0, then "x1" and "0"
    {"0x1p3 m", m, 0, 0},
    {"12,5", m, 0, 0},  // a comma is never a decimal separator
    {"1e999", m, 0, 0},
    {"-", m, 0, 0},
    {".", m, 0, 0},
};

TEST(Units, ParseLength) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    const Units u = In(c.unit);
    // No accepted row yields -99, so finding it afterwards proves that a refused text did not
    // write the output.
    double metres = -99;
    EXPECT_EQ(u.ParseLength(c.text, metres), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(metres, c.metres);
    } else {
      EXPECT_EQ(metres, -99);
    }
    // A unit named in a text holds for that text alone and must not become the object's unit.
    EXPECT_EQ(u.GetUnit(), c.unit);
  }
  double metres = -99;
  EXPECT_EQ(Units().ParseLength(nullptr, metres), 0);
}

// The result is not interchangeable with ParseLength's: a null text gives 1 here but 0 there. Two
// units in a row pass when both are known ("2 m mm") and fail when the second is not ("2 m x").
TEST(Units, ParseUnit) {
  struct Case {
    const char* text;
    int ok;
  };
  const Case cases[] = {{"5 meters", 0}, {"1.2", 1}, {"x1.2 mm", 0}, {"1.2.3", 0}, {"1.2 mm", 1},
                        {"2 m x", 0},    {"2 m mm", 1}, {"", 0},      {"5 MM", 0}};
  for (const Case& c : cases) EXPECT_EQ(Units().ParseUnit(c.text), c.ok) << c.text;
  EXPECT_EQ(Units().ParseUnit(nullptr), 1);
}

TEST(Units, FormatLengthByMagnitude) {
  struct Case {
    int unit;
    double metres;
    const char* text;
  };
  // The precision follows the converted value before rounding. 9999.96 is still below 10000, so it
  // gets "%.5g" and prints as "10000"; 0.05 m becomes 50 mm first and is then judged as 50.
  const Case cases[] = {
      {m, 12345.678, "12345.7 m"},    // %.6g
      {m, 1234.5678, "1234.6 m"},     // %.5g
      {m, 123.456, "123.5 m"},        // %.4g
      {m, 12.3456, "12.3 m"},         // %.3g
      {m, 99999.7, "99999.7 m"},      // integer part 99999: %.6g
      {m, 100000.0, "1e+05 m"},       // %.2g from 100000 on
      {m, 123456.0, "1.2e+05 m"},
      {m, -123456.0, "-1.2e+05 m"},
      {m, 9999.96, "10000 m"},        // %.5g
      {m, 99.99, "100 m"},            // %.3g
      {m, 3e9, "3e+09 m"},            // beyond an int: large
      {in, 0.0254, "1 in"},
      {mm, 0.05, "50 mm"},
      {km, 1500, "1.5 km"},
      {9, 2.5, "2.5 xx"},
  };
  for (const Case& c : cases) EXPECT_EQ(In(c.unit).FormatLength(c.metres).str(), c.text) << c.metres;
  // NaN fails every magnitude comparison and has no defined conversion to an integer, so it needs
  // a check of its own.
  EXPECT_EQ(In(m).FormatLength(std::numeric_limits<double>::quiet_NaN()).str(), "nan m");
  // The rounded inch factor gives 0.0254 * 39.370079 = 1.0000000066, which four decimals hide.
  EXPECT_EQ(In(in).FormatLengthFixed(0.0254).str(), "1.0000 in");
  EXPECT_EQ(In(mm).FormatLengthFixed(0.0123456).str(), "12.3456 mm");
}

TEST(Units, NumberTextIgnoresACommaDecimalLocale) {
  CommaDecimalLocale comma;
  if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale available";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  // Without this control print the checks below could pass simply because the locale had not taken
  // effect.
  ASSERT_STREQ(printed, "0,5");  // the locale is in force
  EXPECT_EQ(In(m).FormatLength(12.3456).str(), "12.3 m");
  EXPECT_EQ(In(m).FormatLengthFixed(0.5).str(), "0.5000 m");
  double metres = 0;
  ASSERT_EQ(In(m).ParseLength("12.5 mm", metres), 1);
  EXPECT_DOUBLE_EQ(metres, 0.0125);
  EXPECT_EQ(In(m).ParseLength("12,5 mm", metres), 0);
}

TEST(Units, ConversionsAndNames) {
  EXPECT_DOUBLE_EQ(In(ft).ToUnit(1), 3.2808399);
  EXPECT_DOUBLE_EQ(In(ft).FromUnit(3.2808399), 1);
  // An index outside 0 to 7 hands the number back unchanged in both directions, hence the exact
  // comparison.
  EXPECT_EQ(In(9).ToUnit(2.5), 2.5);
  EXPECT_EQ(In(-1).FromUnit(2.5), 2.5);

  Point3DDouble p(1, 2, 3);
  In(cm).ToUnit(p);
  EXPECT_DOUBLE_EQ(p.z(), 300);
  Point3DRandom r(RandomVariable(1, 0.0004, 1), RandomVariable(2), RandomVariable(3, 1));
  In(mm).ToUnit(r);
  EXPECT_DOUBLE_EQ(r.x().GetValue(), 1000);
  EXPECT_DOUBLE_EQ(r.x().Variance(), 400);  // standard deviation 0.02 m = 20 mm
  EXPECT_EQ(r.x().Fixed(), 0);
  // Variance grows with the square of the factor: a standard deviation of 1 m is 1000 mm, so the
  // variance becomes 1e6.
  EXPECT_DOUBLE_EQ(r.z().Variance(), 1e6);

  const char* abbreviation = nullptr;
  const char* fullName = nullptr;
  In(yd).GetNames(abbreviation, fullName);
  EXPECT_STREQ(abbreviation, "yd");
  EXPECT_STREQ(fullName, "yards");
  In(12).GetNames(abbreviation, fullName);
  EXPECT_STREQ(abbreviation, "xx");
  EXPECT_STREQ(fullName, "unknown");
  int listed = 0;
  // GetNamesOf serves as its own end marker: at i = 8 it returns -1 and a null abbreviation, which
  // stops the loop after eight units.
  for (int i = 0; Units().GetNamesOf(i, abbreviation, fullName) == i && abbreviation; ++i) ++listed;
  EXPECT_EQ(listed, 8);
  for (int i : {8, -1}) {
    Units().GetNamesOf(i, abbreviation, fullName);
    EXPECT_EQ(abbreviation, nullptr);
    EXPECT_EQ(fullName, nullptr);
  }

  Units u;
  // A new object is in metres, so the refused 8 leaves m in place.
  u.SetUnitChecked(8);
  EXPECT_EQ(u.GetUnit(), m);
  u.SetUnitChecked(in);
  EXPECT_EQ(u.GetUnit(), in);
  Units copy(u);
  EXPECT_EQ(copy.GetUnit(), in);
}

// Loading must not clamp or reject an unknown index: 9 comes back as 9 and still prints with "xx".
TEST(Units, ArchiveKeepsTheIndexAsStored) {
  VArchiver out(1);
  const Units nine = In(9);
  out.putObject(&nine, 0);
  // The caller owns the object that getObject returns. Its class is determined by the archive,
  // which is why the cast below is a check in itself.
  std::unique_ptr<VObject> back(VArchiver(out.buffer().data(), out.buffer().size()).getObject(nullptr));
  auto* u = dynamic_cast<Units*>(back.get());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetUnit(), 9);
  EXPECT_EQ(u->FormatLength(2.5).str(), "2.5 xx");
}

}  // namespace
