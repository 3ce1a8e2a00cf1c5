/*
 * Pins down how value, variance and flag behave together in construction, arithmetic, comparison
 * and the assertions on negative variance. Most checks go through one helper that compares all
 * three parts, so a change to any of them shows up. The arithmetic table runs each sum and
 * difference both as a new object and in place.
 */
#include "Tarquil/numerics/RandomVariable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void ExpectRv(const RandomVariable& r, double value, double variance, int fixed) {
  EXPECT_DOUBLE_EQ(r.GetValue(), value);
  EXPECT_DOUBLE_EQ(r.Variance(), variance);
  EXPECT_EQ(r.Fixed(), fixed);
}

TEST(RandomVariable, ConstructionAndAccess) {
  ExpectRv(RandomVariable(), 0, 0, 0);
  ExpectRv(RandomVariable(2.5), 2.5, 0, 0);
  ExpectRv(RandomVariable(2.5, 4), 2.5, 4, 0);
  ExpectRv(RandomVariable(2.5, 4, 7), 2.5, 4, 7);
  RandomVariable r(1, 1);
  // The accessors return references, so these writes reach the members directly and pass no check.
  r.Value() = 3;
  r.Variance() = 9;
  r.Fixed() = 1;
  ExpectRv(r, 3, 9, 1);
  EXPECT_DOUBLE_EQ(r.standardDeviation(), 3);
  EXPECT_EQ(RandomVariable().standardDeviation(), 0);
}

TEST(RandomVariable, ArithmeticAveragesVariancesAndAndsFlags) {
  struct Case {
    char op;
    RandomVariable a, b;
    double value, variance;
    int fixed;
  };
  // First row: the variances 4 and 0 average to 2, and neither operand is fixed.
  const Case cases[] = {
      {'+', RandomVariable(2, 4), RandomVariable(1, 0), 3, 2, 0},
      {'*', RandomVariable(2, 1), RandomVariable(3, 3), 6, 2, 0},
      {'-', RandomVariable(5, 1), RandomVariable(5, 1), 0, 1, 0},
      {'+', RandomVariable(1, 0, 1), RandomVariable(1, 0, 0), 2, 0, 0},
      {'+', RandomVariable(1, 0, 5), RandomVariable(1, 0, -3), 2, 0, 1},  // any nonzero flag
      {'-', RandomVariable(1, 2, 1), RandomVariable(4, 6, 1), -3, 4, 1},
      {'*', RandomVariable(2, 0, 1), RandomVariable(4, 0, 0), 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    RandomVariable r = c.op == '+' ? c.a + c.b : c.op == '-' ? c.a - c.b : c.a * c.b;
    ExpectRv(r, c.value, c.variance, c.fixed);
    // Products are left out because there is no in-place multiplication by another random
    // variable.
    if (c.op != '*') {
      RandomVariable inPlace(c.a);
      if (c.op == '+') inPlace += c.b; else inPlace -= c.b;
      // Exact equality holds because operator+ and operator- are themselves built on the in-place
      // forms.
      EXPECT_EQ(inPlace == r, 1);
    }
  }
}

TEST(RandomVariable, PlainDoublesKeepVarianceAndFlag) {
  const RandomVariable a(2, 4, 1);
  ExpectRv(a + 1.5, 3.5, 4, 1);
  ExpectRv(a * 3.0, 6, 4, 1);
  ExpectRv(-a, -2, 4, 1);
  RandomVariable b(a);
  b *= 0.5;
  ExpectRv(b, 1, 4, 1);
  b = 7.0;  // a plain value clears variance and flag
  ExpectRv(b, 7, 0, 0);
  b = a;
  ExpectRv(b, 2, 4, 1);
}

TEST(RandomVariable, StandardDeviationSetsTheFlag) {
  RandomVariable r;
  r.setStandardDeviation(-0.5);
  ExpectRv(r, 0, 0.25, 1);
  r.setStandardDeviation(0.5);
  ExpectRv(r, 0, 0.25, 0);
  // Not a number fails the test s >= 0, so it takes the same branch as a negative deviation.
  r.setStandardDeviation(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(r.Fixed(), 1);
}

TEST(RandomVariable, ComparisonsUseValuesExceptEquality) {
  // Same value, different variance: the two are neither equal nor ordered.
  const RandomVariable a(1, 1), b(1, 2);
  EXPECT_EQ(a == b, 0);
  EXPECT_EQ(a > b, 0);
  EXPECT_EQ(a < b, 0);
  EXPECT_EQ(RandomVariable(2, 0) > RandomVariable(1, 9), 1);
  EXPECT_EQ(RandomVariable(1, 1, 1) == RandomVariable(1, 1, 0), 0);
  EXPECT_EQ(RandomVariable(1, 1, 1) == RandomVariable(1, 1, 1), 1);
}

TEST(RandomVariableDeathTest, NegativeVarianceIsFatal) {
  // This style runs the death test in a freshly started process instead of continuing in a forked
  // copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RandomVariable(1, -1), "vVar>=0.0");
  RandomVariable r;
  // Writing through the reference gets past the constructor's check, so standardDeviation has to
  // catch it.
  r.Variance() = -1;
  EXPECT_DEATH(r.standardDeviation(), "variance >= 0.0");
}

}  // namespace
