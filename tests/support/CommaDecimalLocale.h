#pragma once

#include <string>

// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the object's
// lifetime (de_DE when installed, else a minimal one compiled once with localedef into
// a temporary directory). available() is false when neither can be had.
//
//   CommaDecimalLocale comma;
//   if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale";
class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool available() const { return ok; }

 private:
  bool ok = false;
  std::string previous;
};
