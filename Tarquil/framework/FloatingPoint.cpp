/*
 * Turns the processor's sticky exception flags, and single bad values, into MathException or a
 * refused archive record. A computation runs with the flags cleared and asks afterwards whether
 * one was set; FloatingPointWatch wraps that sequence and keeps the caller's flags apart from its
 * own.
 */
#include "Tarquil/framework/FloatingPoint.h"

#include <cfenv>
#include <cmath>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "platform/classlib/VArchiver.h"

void InstallFPHandler() {
  if (std::fesetenv(FE_DFL_ENV) != 0 || std::feclearexcept(FE_ALL_EXCEPT) != 0) {
    FatalError("Unable to set up floating point error handler");
  }
}

void ClearFloatingPointFaults() { std::feclearexcept(FE_ALL_EXCEPT); }

void ThrowFloatingPointFault() {
  int pending = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (!pending) return;
  // Cleared before throwing, or the same fault would be raised again by the next check. With
  // invalid and overflow both pending, only invalid (0x81) is reported.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (pending & FE_INVALID) throw MathException(MathException::kInvalid);
  if (pending & FE_DIVBYZERO) throw MathException(MathException::kZeroDivide);
  throw MathException(MathException::kOverflow);
}

double CheckFinite(double value) {
  if (std::isnan(value)) throw MathException(MathException::kInvalid);
  if (std::isinf(value)) throw MathException(MathException::kOverflow);
  return value;
}

double CheckedDivide(double numerator, double denominator) {
  // Negative zero compares equal to 0.0 and is caught too; a NaN denominator is not and gives a
  // NaN result.
  if (denominator == 0.0) throw MathException(MathException::kZeroDivide);
  return numerator / denominator;
}

bool AcceptFinite(VArchiver& archiver, std::span<const double> values, const char* why) {
  for (double v : values) {
    if (std::isfinite(v)) continue;
    // The first bad value refuses the record and ends the loop, so one record is refused once.
    archiver.refuse(why);
    return false;
  }
  return true;
}

bool AcceptFinite(VArchiver& archiver, std::initializer_list<double> values, const char* why) {
  return AcceptFinite(archiver, std::span<const double>(values.begin(), values.size()), why);
}

namespace {
constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

FloatingPointWatch::FloatingPointWatch() {
  std::fegetexceptflag(&saved, kFaults);
  std::feclearexcept(kFaults);
}

FloatingPointWatch::~FloatingPointWatch() {
  // Faults of this computation were reported by Check(); those of the caller stay.
  std::feclearexcept(kFaults);
  // Restores the flags without raising them as new faults; this also runs while an exception from
  // Check() unwinds.
  std::fesetexceptflag(&saved, kFaults);
}

void FloatingPointWatch::Check() { ThrowFloatingPointFault(); }
