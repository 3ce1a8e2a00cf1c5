#include "Tarquil/numerics/RandomVariable.h"

#include <cmath>

#include "Tarquil/numerics/NumericsAssert.h"

namespace {
int BothFixed(int a, int b) { return (a != 0 && b != 0) ? 1 : 0; }
}  // namespace

RandomVariable::RandomVariable() : fixed(0), variance(0.0), value(0.0) {}

RandomVariable::RandomVariable(double v) : fixed(0), variance(0.0), value(v) {}

RandomVariable::RandomVariable(double v, double vVar) : fixed(0), variance(vVar), value(v) {
  NUMERICS_ASSERT(vVar >= 0.0, "vVar>=0.0");
}

RandomVariable::RandomVariable(double v, double vVar, int f) : fixed(f), variance(vVar), value(v) {
  NUMERICS_ASSERT(vVar >= 0.0, "vVar>=0.0");
}

RandomVariable::RandomVariable(const RandomVariable& other)
    : fixed(other.fixed), variance(other.variance), value(other.value) {}

RandomVariable::~RandomVariable() = default;

double RandomVariable::standardDeviation() const {
  NUMERICS_ASSERT(variance >= 0.0, "variance >= 0.0");
  return std::sqrt(variance);
}

RandomVariable& RandomVariable::setStandardDeviation(double s) {
  variance = s * s;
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
  return (value == b.value && variance == b.variance && fixed == b.fixed) ? 1 : 0;
}
