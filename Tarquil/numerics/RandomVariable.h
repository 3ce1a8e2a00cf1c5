#pragma once

#include "platform/classlib/VObject.h"

// A measured or estimated quantity: a value, its variance and a flag that marks the value
// as held fixed rather than estimated.
//
// Arithmetic between two random variables gives the result the MEAN of the operands'
// variances, (a.variance + b.variance) / 2, and the logical and of their flags (exactly 0
// or 1). This is the system's own rule, not error propagation; callers rely on it.
// Shifting or scaling by a plain double keeps the variance and the flag.
//
//   RandomVariable f(50.0, 0.04);      // value 50, variance 0.04, not fixed
//   f.setStandardDeviation(-0.2);      // variance 0.04, now fixed
//   RandomVariable s = f + RandomVariable(1.0, 0.02);   // value 51, variance 0.03
class RandomVariable : public VObject {
  VCLASS_DECLARE(RandomVariable);

 public:
  RandomVariable();
  // Variance 0, not fixed. Explicit so that a double never silently joins the
  // variance-averaging arithmetic (there is no a - x).
  explicit RandomVariable(double value);
  // Asserts vVar >= 0.
  RandomVariable(double value, double vVar);
  RandomVariable(double value, double vVar, int fixed);
  RandomVariable(const RandomVariable& other);
  ~RandomVariable() override;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  double& Value() { return value; }
  double Value() const { return value; }
  double GetValue() const { return value; }
  double& Variance() { return variance; }
  double Variance() const { return variance; }
  int& Fixed() { return fixed; }
  int Fixed() const { return fixed; }

  // Square root of the variance; asserts the variance is not negative.
  double standardDeviation() const;
  // Variance = s * s; fixed = 1 when s is negative (or not a number), else 0.
  RandomVariable& setStandardDeviation(double s);

  RandomVariable& operator=(const RandomVariable& b);
  // The value x, variance 0, not fixed.
  RandomVariable& operator=(double x);
  RandomVariable& operator+=(const RandomVariable& b);
  RandomVariable& operator-=(const RandomVariable& b);
  RandomVariable& operator*=(double x);

  RandomVariable operator+(const RandomVariable& b) const;
  RandomVariable operator-(const RandomVariable& b) const;
  RandomVariable operator*(const RandomVariable& b) const;
  RandomVariable operator+(double x) const;
  RandomVariable operator*(double x) const;
  RandomVariable operator-() const;

  // Value, variance and flag all exactly equal.
  int operator==(const RandomVariable& b) const;
  // Compare the values only.
  int operator>(const RandomVariable& b) const { return value > b.value; }
  int operator<(const RandomVariable& b) const { return value < b.value; }

 private:
  int fixed;
  double variance;
  double value;
};

VCLASS_EXTERN(RandomVariable);
