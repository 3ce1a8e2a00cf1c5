#pragma once

#include <cfenv>

// Floating-point policy: traps stay masked. Numeric code checks its divisors and
// results and throws MathException itself, either directly or through the helpers
// below, which turn the IEEE status flags into the exception a trap would have given.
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
