/*
 * Converts lengths between metres and a chosen display unit, and formats and parses them as text.
 * The unit is an index into both the factor table and the names, which are loaded from the string
 * table on first use. Parsing first splits the text into a number and up to two tokens, then looks
 * the unit up among the abbreviations. An index outside the table is tolerated: conversions return
 * their input and the name falls back to the entry for the unknown unit.
 */
#include "Tarquil/numerics/Units.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "Tarquil/framework/Messages.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "platform/classlib/VArchiver.h"
#include "resources/StringTable.h"

VCLASS_DEFINE(Units, VObject)

namespace {

constexpr int kNumUnits = 8;
constexpr int kFirstUnitString = 1049;  // 1049..1056 the units, 1057 the unknown one
// Units per metre, in the same order as the strings; index 1 is the metre itself. At index 2, 5
// metres become 500.
constexpr double kFactors[kNumUnits] = {0.001, 1.0, 100.0, 1000.0, 0.0006213712, 1.0936133, 3.2808399, 39.370079};

struct UnitNames {
  std::string abbreviation;
  std::string fullName;
};

// The names from the string table of the user's language, split at the first blank.
const UnitNames* NameTable() {
  // Built once, on the first call, so the names keep the language that was set at that moment.
  static const UnitNames* table = [] {
    static UnitNames names[kNumUnits + 1];
    bool bad = false;
    for (int i = 0; i <= kNumUnits; ++i) {
      const char* entry = calib3::StringTableLookup(kFirstUnitString + i);
      if (!entry || !*entry) {
        // A missing entry leaves its names empty and the loop goes on, so several bad entries give
        // a single warning.
        bad = true;
        continue;
      }
      const char* blank = std::strchr(entry, ' ');
      if (blank) {
        names[i].abbreviation.assign(entry, blank);
        names[i].fullName = blank + 1;
      } else {
        names[i].abbreviation = entry;
      }
    }
    if (bad) ShowWarning("Bad unit string setup");
    return names;
  }();
  return table;
}

bool ValidUnit(int index) { return index >= 0 && index < kNumUnits; }

// Matches "%lf%2s %10s" as the standard scanner would, with a number syntax of our own:
// optional sign, digits with an optional decimal point (at least one digit), optional
// exponent. Gives the number of items converted (-1 for a blank text).
struct LengthScan {
  int items = 0;
  double number = 0.0;
  std::string unitToken;   // up to 2 characters
  std::string extraToken;  // up to 10 characters
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

const char* ReadToken(const char* p, std::size_t width, std::string& out) {
  out.clear();
  while (*p && !IsBlank(*p) && out.size() < width) out += *p++;
  return p;
}

// Splits "12ab cd" into 12, "ab" and "cd", three items. The blank before the unit is optional, but
// a token stops at its width: "12 abc" gives "ab" and "c", also three items.
LengthScan ScanLength(const char* text) {
  LengthScan scan;
  const char* p = SkipBlanks(text);
  if (!*p) {
    scan.items = -1;
    return scan;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  // Starts after the sign because from_chars accepts no leading plus; the sign is applied to the
  // value afterwards.
  const char* mantissa = p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  // A lone sign or decimal point ends here with zero items.
  if (digits == 0) return scan;  // no number
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // The exponent counts only if a digit follows. In "5e" the letter is left over and becomes the
    // unit token.
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(mantissa, p, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != p) return scan;  // out of range: no number
  scan.number = negative ? -value : value;
  scan.items = 1;

  p = SkipBlanks(p);
  if (!*p) return scan;
  p = ReadToken(p, 2, scan.unitToken);
  scan.items = 2;
  p = SkipBlanks(p);
  if (!*p) return scan;
  ReadToken(p, 10, scan.extraToken);
  scan.items = 3;
  return scan;
}

// The unit index of an abbreviation, or -1.
int FindAbbreviation(const std::string& token) {
  const UnitNames* names = NameTable();
  // Empty abbreviations from bad table entries are passed over. The comparison is exact, including
  // upper and lower case.
  for (int i = 0; i < kNumUnits; ++i)
    if (!names[i].abbreviation.empty() && token == names[i].abbreviation) return i;
  return -1;
}

std::string FormatNumber(double value, std::chars_format format, int precision) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, format, precision);
  return std::string(buf, result.ptr);
}

}  // namespace

Units::Units() : unit(1) {}

Units::Units(const Units& other) : VObject(other), unit(other.unit) {}

Units& Units::operator=(const Units& other) {
  unit = other.unit;
  return *this;
}

Units::~Units() = default;

// Stores the index without a check, unlike SetUnitChecked, which ignores one that is out of range.
void Units::SetUnit(int index) { unit = index; }

void Units::SetUnitChecked(int index) {
  if (ValidUnit(index)) unit = index;
}

double Units::ToUnit(double metres) const {
  // The range test must come before the table access; metres skip the arithmetic and come back
  // exactly.
  if (!ValidUnit(unit) || unit == 1) return metres;
  return metres * kFactors[unit];
}

double Units::FromUnit(double value) const {
  if (!ValidUnit(unit) || unit == 1) return value;
  return value / kFactors[unit];
}

void Units::ToUnit(Point3DDouble& p) const {
  p.x() = ToUnit(p.x());
  p.y() = ToUnit(p.y());
  p.z() = ToUnit(p.z());
}

void Units::ToUnit(Point3DRandom& p) const {
  for (int i = 1; i <= 3; ++i) {
    RandomVariable& r = p.element(i);
    r.Value() = ToUnit(r.GetValue());
  }
  for (int i = 1; i <= 3; ++i) {
    RandomVariable& r = p.element(i);
    // A standard deviation scales by the same factor as its value.
    r.setStandardDeviation(ToUnit(r.standardDeviation()));
  }
}

// The pointers lead into the static table: they stay valid after this object is gone, and the
// caller must not free them.
void Units::GetNames(const char*& abbreviation, const char*& fullName) const {
  const UnitNames& n = NameTable()[ValidUnit(unit) ? unit : kNumUnits];
  abbreviation = n.abbreviation.c_str();
  fullName = n.fullName.c_str();
}

int Units::GetNamesOf(int i, const char*& abbreviation, const char*& fullName) const {
  if (!ValidUnit(i)) {
    abbreviation = nullptr;
    fullName = nullptr;
    return -1;
  }
  abbreviation = NameTable()[i].abbreviation.c_str();
  fullName = NameTable()[i].fullName.c_str();
  return i;
}

VString Units::FormatLength(double metres) const {
  const double v = ToUnit(metres);
  // The integer part decides; a value beyond an int (or not a number) counts as large.
  long long magnitude = 100000;
  // The bounds keep the cast to 32 bits defined, and a NaN fails both comparisons. Widening before
  // llabs lets -2147483648 have a positive counterpart.
  if (v > -2147483649.0 && v < 2147483648.0) magnitude = std::llabs(static_cast<long long>(static_cast<std::int32_t>(v)));
  // Precision counts significant digits here, so values from 100 up to 100000 show one decimal:
  // 123.456 becomes 123.5 and 12345.67 becomes 12345.7. Smaller ones get three digits, 12.345
  // giving 12.3, and 123456 turns into 1.2e+05.
  int precision = 3;
  if (magnitude >= 100000) precision = 2;
  else if (magnitude >= 10000) precision = 6;
  else if (magnitude >= 1000) precision = 5;
  else if (magnitude >= 100) precision = 4;
  const char* abbreviation = nullptr;
  const char* fullName = nullptr;
  GetNames(abbreviation, fullName);
  return VString(FormatNumber(v, std::chars_format::general, precision) + " " + abbreviation);
}

VString Units::FormatLengthFixed(double metres) const {
  const char* abbreviation = nullptr;
  const char* fullName = nullptr;
  GetNames(abbreviation, fullName);
  // Always four decimals, so 1.5 in the chosen unit reads 1.5000.
  return VString(FormatNumber(ToUnit(metres), std::chars_format::fixed, 4) + " " + abbreviation);
}

// A bare number is taken in this object's own unit, a following abbreviation overrides it. Blank
// text, an unknown unit or a third item gives 0 and leaves metres untouched.
int Units::ParseLength(const char* text, double& metres) const {
  if (!text) return 0;
  const LengthScan scan = ScanLength(text);
  int chosen = unit;
  if (scan.items == 2) {
    chosen = FindAbbreviation(scan.unitToken);
    if (chosen < 0) return 0;
  } else if (scan.items != 1) {
    return 0;
  }
  // A separate object does the conversion, so the unit named in the text does not change this one.
  Units in;
  in.SetUnit(chosen);
  metres = in.FromUnit(scan.number);
  return 1;
}

int Units::ParseUnit(const char* text) const {
  if (!text) return 1;
  const LengthScan scan = ScanLength(text);
  if (scan.items == 1) return 1;
  // Only the last token found is tested: "12ab cd" is judged by "cd" alone. Text without a number
  // leaves nothing to match and gives 0, whereas a bare number was accepted above.
  const std::string& tested = scan.items == 3 ? scan.extraToken : scan.items == 2 ? scan.unitToken : std::string();
  return FindAbbreviation(tested) >= 0 ? 1 : 0;
}

// The version goes first because getFrom reads it before the index; both must change together.
void Units::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  a.putLong(unit);
}

void Units::getFrom(VArchiver& a) {
  double version = 0.0;
  // If the version cannot be accepted, the present unit is kept.
  if (!NumericsReadVersion(a, UnitsCls, 1.0, 1.0, version)) return;
  std::int32_t index = 0;
  if (a.getLong(index)) unit = index;
}
