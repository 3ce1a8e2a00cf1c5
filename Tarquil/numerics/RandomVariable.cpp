/*
 * Implements a value that carries a variance and a fixed flag through arithmetic, comparison and
 * archiving. The binary operators work on a copy of the left operand, so their operands stay
 * unchanged. Operations between two random variables share one rule for variance and flag, while
 * those with a plain double touch the value alone. Reading checks a record before it changes the
 * object.
 */
#include "Tarquil/numerics/RandomVariable.h"

#include <cmath>
#include <cstdint>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(RandomVariable, VObject)

namespace {
// Reduces any nonzero flags to exactly 1: flags 5 and -3 give 1, while 1 and 0 give 0.
int BothFixed(int a, int b) { return (a != 0 && b != 0) ? 1 : 0; }
}  // namespace

RandomVariable::RandomVariable() : fixed(0), variance(0.0), value(0.0) {}

RandomVariable::RandomVariable(double v) : fixed(0), variance(0.0), value(v) {}

RandomVariable::RandomVariable(double v, double vVar) : fixed(0), variance(vVar), value(v) {
  // A variance that is not a number fails this test as well, since comparing it with 0 is false.
  NUMERICS_ASSERT(vVar >= 0.0, "vVar>=0.0");
}

// The flag is stored as given, so 7 stays 7 until arithmetic with another random variable reduces
// it to 0 or 1.
RandomVariable::RandomVariable(double v, double vVar, int f) : fixed(f), variance(vVar), value(v) {
  NUMERICS_ASSERT(vVar >= 0.0, "vVar>=0.0");
}

RandomVariable::RandomVariable(const RandomVariable& other)
    : VObject(other), fixed(other.fixed), variance(other.variance), value(other.value) {}

RandomVariable::~RandomVariable() = default;

double RandomVariable::standardDeviation() const {
  NUMERICS_ASSERT(variance >= 0.0, "variance >= 0.0");
  return std::sqrt(variance);
}

RandomVariable& RandomVariable::setStandardDeviation(double s) {
  variance = s * s;
  // Squaring loses the sign, so the flag keeps it: -0.5 gives variance 0.25 and fixed 1. Zero
  // counts as not fixed.
  fixed = (s >= 0.0) ? 0 : 1;
  return *this;
}

RandomVariable& RandomVariable::operator=(const RandomVariable& b) {
  fixed = b.fixed;
  variance = b.variance;
  value = b.value;
  return *this;
}

RandomVariable& RandomVariable::operator=(double x) {
  fixed = 0;
  variance = 0.0;
  value = x;
  return *this;
}

RandomVariable& RandomVariable::operator+=(const RandomVariable& b) {
  value = value + b.value;
  // A mean depends on grouping: with variances 4, 0 and 0, (a + b) + c gives 1 but a + (b + c)
  // gives 2. Adding an exact term thus halves the variance; shift by a plain double to keep it.
  variance = (variance + b.variance) / 2.0;
  fixed = BothFixed(fixed, b.fixed);
  return *this;
}

RandomVariable& RandomVariable::operator-=(const RandomVariable& b) {
  value = value - b.value;
  variance = (variance + b.variance) / 2.0;
  fixed = BothFixed(fixed, b.fixed);
  return *this;
}

RandomVariable& RandomVariable::operator*=(double x) {
  value = value * x;
  return *this;
}

RandomVariable RandomVariable::operator+(const RandomVariable& b) const {
  RandomVariable r(*this);
  r += b;
  return r;
}

RandomVariable RandomVariable::operator-(const RandomVariable& b) const {
  RandomVariable r(*this);
  r -= b;
  return r;
}

RandomVariable RandomVariable::operator*(const RandomVariable& b) const {
  RandomVariable r(*this);
  r.value = value * b.value;
  r.variance = (variance + b.variance) / 2.0;
  r.fixed = BothFixed(fixed, b.fixed);
  return r;
}

RandomVariable RandomVariable::operator+(double x) const {
  RandomVariable r(*this);
  r.value = value + x;
  return r;
}

RandomVariable RandomVariable::operator*(double x) const {
  RandomVariable r(*this);
  r.value = value * x;
  return r;
}

RandomVariable RandomVariable::operator-() const {
  RandomVariable r(*this);
  r.value = -value;
  return r;
}

int RandomVariable::operator==(const RandomVariable& b) const {
  // Exact comparison without tolerance; a variable whose value is not a number does not even equal
  // itself.
  return (value == b.value && variance == b.variance && fixed == b.fixed) ? 1 : 0;
}

void RandomVariable::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(variance >= 0.0, "variance >= 0.0");
  // getFrom reads these fields in the same order: version, value, variance, flag.
  a.putDouble(1.0);
  a.putDouble(value);
  a.putDouble(variance);
  a.putLong(fixed);
}

void RandomVariable::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, RandomVariableCls, 1.0, 1.0, version)) return;
  double v = 0.0;
  double var = 0.0;
  std::int32_t f = 0;
  // Locals take the fields first, so a record that ends early leaves the variable unchanged.
  if (!a.getDouble(v) || !a.getDouble(var) || !a.getLong(f)) return;
  // The rule of putTo: a variance that could not have been written (negative or not a
  // number) is a damaged file, not a fatal error later. An infinite one is written and
  // read like any other.
  if (!(var >= 0.0)) {
    NumericsRefuseRecord(a, "variance is negative or not a number");
    return;
  }
  // Nor is a value that is not finite ever written.
  if (!AcceptFinite(a, {v}, "the value is not finite")) return;
  // Reached only when both checks have passed, so value, variance and flag change together or not
  // at all.
  value = v;
  variance = var;
  fixed = f;
}
