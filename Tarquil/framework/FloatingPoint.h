#pragma once

#include <cfenv>
#include <initializer_list>
#include <span>

class VArchiver;

// Floating-point policy: traps stay masked, and a value that is not a number never
// passes on unnoticed. What each helper below covers:
//   - a computation that may fault (the dense and symmetric solvers and inverses, the
//     station orientations, each solver run through NumericsWatched): a
//     FloatingPointWatch around it raises the MathException a trap would have given;
//   - one input or result of the arithmetic (the solver's parameters, the values a
//     calibration hands on): CheckFinite throws MathException; CheckedDivide guards a
//     divisor;
//   - a value read from a file (the archive bodies of random variables, matrices,
//     transforms and old cameras): AcceptFinite refuses the record, so the read fails
//     as a damaged file and no MathException comes later.
// Text that is no finite number (settings, shape library) is refused by its parser as
// any other bad number.
//
//   ClearFloatingPointFaults();
//   ... arithmetic ...
//   ThrowFloatingPointFault();   // MathException(0x81/0x83/0x84) when a fault occurred

// Puts the floating-point unit in its default state (all traps masked, round to
// nearest) and clears pending faults. Called first by the main routine; ends the
// program through FatalError when the state cannot be set.
void InstallFPHandler();

void ClearFloatingPointFaults();

// Throws MathException with the sub-code of the first pending fault, in the order
// invalid, divide by zero, overflow, and clears the flags; returns when none is
// pending. Underflow and inexact results are not faults.
void ThrowFloatingPointFault();

// Throws MathException (invalid number for NaN, overflow for an infinity) unless
// value is finite; gives value.
double CheckFinite(double value);

// numerator / denominator; MathException (divide by zero) when the denominator is 0.
double CheckedDivide(double numerator, double denominator);

// Values just read from an archive: true when every one is finite; otherwise the record
// being read is refused (VArchiver::refuse(why)) and false. Never throws.
bool AcceptFinite(VArchiver& archiver, std::span<const double> values, const char* why = nullptr);
bool AcceptFinite(VArchiver& archiver, std::initializer_list<double> values, const char* why = nullptr);

// Watches one computation for floating-point faults, as a trap would have: the flags
// are cleared on construction, Check() raises the MathException of the first fault met
// since then, and the flags that stood before are put back when the watch ends.
//
//   FloatingPointWatch watch;
//   ... arithmetic ...
//   watch.Check();
class FloatingPointWatch {
 public:
  FloatingPointWatch();
  ~FloatingPointWatch();
  FloatingPointWatch(const FloatingPointWatch&) = delete;
  FloatingPointWatch& operator=(const FloatingPointWatch&) = delete;

  void Check();

 private:
  std::fexcept_t saved;
};
