/*
 * Checks how values, variances and fixed flags travel through the random-variable matrix. The
 * arithmetic tests use 1 x 1 matrices so that a single rule shows in the result, and the solver
 * test runs the same numbers through the double matrix as reference. ExpectRv compares all three
 * parts of an element at once.
 */
#include "Tarquil/numerics/MatrixRandom.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/numerics/MatrixDouble.h"

namespace {

void ExpectRv(const RandomVariable& r, double value, double variance, int fixed) {
  EXPECT_DOUBLE_EQ(r.GetValue(), value);
  EXPECT_DOUBLE_EQ(r.Variance(), variance);
  EXPECT_EQ(r.Fixed(), fixed);
}

MatrixRandom OneByOne(const RandomVariable& r) {
  MatrixRandom M(1, 1);
  M.element(1, 1) = r;
  return M;
}

TEST(MatrixRandom, NewMatricesAreZero) {
  MatrixRandom M(2, 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) ExpectRv(M.element(i, j), 0, 0, 0);
  // Gives the element a variance and a flag, so that zero() has to clear more than the value.
  M.element(1, 2) = RandomVariable(3, 1, 1);
  M.zero();
  ExpectRv(M.element(1, 2), 0, 0, 0);
}

TEST(MatrixRandom, ElementArithmetic) {
  MatrixRandom S(2, 1);
  S.element(1, 1) = RandomVariable(1, 4, 1);
  S.element(2, 1) = RandomVariable(-2, 3, 0);
  S.scale(RandomVariable(2, 9));
  // Scaling multiplies the value, 1 * 2 = 2, and keeps the element's own variance and flag; the
  // factor's variance of 9 has no influence.
  ExpectRv(S.element(1, 1), 2, 4, 1);
  ExpectRv(S.element(2, 1), -4, 3, 0);

  struct Case {
    int fixedA, fixedB, fixedSum;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 0, 0}}) {
    MatrixRandom sum = OneByOne(RandomVariable(1, 2, c.fixedA)) + OneByOne(RandomVariable(3, 4, c.fixedB));
    // The variance is the mean (2 + 4) / 2 = 3, and the sum is fixed only if both operands are.
    ExpectRv(sum.element(1, 1), 4, 3, c.fixedSum);
  }
  MatrixRandom diff = OneByOne(RandomVariable(1, 2)) - OneByOne(RandomVariable(3, 4));
  ExpectRv(diff.element(1, 1), -2, 3, 0);
}

TEST(MatrixRandom, ProductAccumulatesFromANotFixedZero) {
  MatrixRandom P(1, 1);
  P.multiply(OneByOne(RandomVariable(2, 1, 1)), OneByOne(RandomVariable(3, 3, 1)));
  // The factors' variances average to (1 + 3) / 2 = 2, and adding to the zero start averages
  // again, (0 + 2) / 2 = 1. That start also removes the fixed flag.
  ExpectRv(P.element(1, 1), 6, 1, 0);
}

TEST(MatrixRandom, EqualityComparesVariances) {
  MatrixRandom A(2, 2), B(2, 2);
  A.element(2, 1) = RandomVariable(1, 1);
  B.element(2, 1) = RandomVariable(1, 2);
  EXPECT_EQ(A == B, 0);
  EXPECT_EQ(A != B, 1);
  B.element(2, 1) = RandomVariable(1, 1);
  EXPECT_EQ(A == B, 1);
  EXPECT_EQ(A == MatrixRandom(2, 1), 0);
}

TEST(MatrixRandom, InvertAndSolveFollowTheValues) {
  MatrixRandom one = OneByOne(RandomVariable(2, 1));
  ASSERT_EQ(one.invert(), 1);
  // The inverse keeps no trace of the input variance of 1.
  ExpectRv(one.element(1, 1), 0.5, 0, 0);

  // The values follow the plain solver exactly.
  const double a[3][3] = {{0, 2, 1}, {3, -1, 2}, {1, 1, 5}};
  MatrixRandom A(3, 3);
  MatrixDouble D(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      A.element(i, j) = RandomVariable(a[i - 1][j - 1], 0.5);
      D.element(i, j) = a[i - 1][j - 1];
    }
  // Copied before the inversions overwrite A and D, so that the decomposition starts from the same
  // numbers.
  MatrixRandom LU(A);
  MatrixDouble LUd(D);
  ASSERT_EQ(A.invert(), 1);
  ASSERT_EQ(D.invert(), 1);
  // Compared exactly, without a tolerance: both types must perform the same operations on the
  // values in the same order.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(A.element(i, j).GetValue(), D.element(i, j));

  ASSERT_EQ(LU.decomposeLU(), 1);
  ASSERT_EQ(LUd.decomposeLU(), 1);
  MatrixRandom b(3, 1);
  MatrixDouble bd(3, 1);
  for (int i = 1; i <= 3; ++i) {
    b.element(i, 1) = RandomVariable(i, 1, 1);
    bd.element(i, 1) = i;
  }
  LU.backSubstituteLU(b);
  LUd.backSubstituteLU(bd);
  // The right side went in with variance 1 and fixed; the solution comes out with variance 0 and
  // not fixed.
  for (int i = 1; i <= 3; ++i) ExpectRv(b.element(i, 1), bd.element(i, 1), 0, 0);

  MatrixRandom singular(2, 2);
  singular.element(1, 1) = RandomVariable(1);
  singular.element(1, 2) = RandomVariable(2);
  singular.element(2, 1) = RandomVariable(2);
  singular.element(2, 2) = RandomVariable(4);
  MatrixRandom singularLU(singular);
  EXPECT_EQ(singular.invert(), 0);
  EXPECT_EQ(singularLU.decomposeLU(), 0);
  MatrixRandom zeroRow(2, 2);
  // Row 2 stays zero, which the decomposition reports by throwing rather than by answering 0.
  zeroRow.element(1, 1) = RandomVariable(1);
  EXPECT_THROW(zeroRow.decomposeLU(), MathException);
}

TEST(MatrixRandom, AsymmetryIsAPlainValue) {
  EXPECT_EQ(MatrixRandom(2, 3).maxAsymmetry().GetValue(), -1);
  MatrixRandom M(2, 2);
  M.element(1, 2) = RandomVariable(2, 5, 1);
  M.element(2, 1) = RandomVariable(2.5, 3, 1);
  ExpectRv(M.maxAsymmetry(), 0.5, 0, 0);
}

TEST(MatrixRandomDeathTest, AliasedProductIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MatrixRandom A(2, 2);
  // The pattern is a regular expression, so the parentheses and the asterisk of the assertion text
  // are escaped.
  EXPECT_DEATH(A.multiply(A, A), "\\(const MatrixRandom\\*\\)this != &A");
}

}  // namespace
