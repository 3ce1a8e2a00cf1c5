#pragma once

#include <cstdint>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VString.h"

class Point3DDouble;
class Point3DRandom;

// A length unit chosen by the user. Lengths inside the model are metres; a Units object
// converts them to and from its unit, parses "number [unit]" texts and prints lengths.
//
//   index:  0 km, 1 m, 2 cm, 3 mm, 4 mi, 5 yd, 6 ft, 7 in
//
// The factors (units per metre) are the system's own rounded values, not the exact
// definitions of the imperial units. An index outside 0 to 7 converts nothing and is
// named "xx" / "unknown". Number texts use a decimal point in every locale.
class Units : public VObject {
  VCLASS_DECLARE(Units);

 public:
  Units();  // metres
  Units(const Units& other);
  Units& operator=(const Units& other);
  ~Units() override;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  // Stores the index without a check.
  void SetUnit(int index);
  // Stores the index only when it is 0 to 7.
  void SetUnitChecked(int index);
  int GetUnit() const { return unit; }

  double ToUnit(double metres) const;
  double FromUnit(double value) const;
  // x, y and z in place.
  void ToUnit(Point3DDouble& p) const;
  // The values, then each standard deviation (which clears the fixed flags).
  void ToUnit(Point3DRandom& p) const;

  // Names of the current unit ("xx", "unknown" outside 0 to 7).
  void GetNames(const char*& abbreviation, const char*& fullName) const;
  // Names of unit i and the result i; both null (result -1) for i outside 0 to 7.
  int GetNamesOf(int i, const char*& abbreviation, const char*& fullName) const;

  // The length in this unit with a precision chosen by its magnitude, a blank and the
  // abbreviation: "%.3g" below 100, "%.4g", "%.5g", "%.6g", and "%.2g" from 100000 on.
  VString FormatLength(double metres) const;
  // "%.4lf %s".
  VString FormatLengthFixed(double metres) const;
  // A number optionally followed by one of the eight abbreviations (case-sensitive, blank
  // optional): 1 and the length in metres; 0 and metres untouched otherwise. A number
  // alone is in this object's unit. The number is sign, digits, decimal point and
  // exponent; "nan", "inf" and hexadecimal numbers are refused.
  int ParseLength(const char* text, double& metres) const;
  // Whether the unit part of a text is acceptable (1 for a null text or a number alone).
  int ParseUnit(const char* text) const;

 private:
  std::int32_t unit;
};

VCLASS_EXTERN(Units);
