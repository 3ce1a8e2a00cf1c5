/*
 * Checks the packed symmetric matrix on small cases worked by hand and on larger ones against
 * Eigen or a full MatrixDouble copy. Both ways of inverting are run on the same input, and their
 * different behaviour on failure is checked too. Most matrices are filled through the upper
 * triangle only, so reading a lower element also tests the sharing.
 */
#include "Tarquil/numerics/SymMatrixDouble.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "Tarquil/framework/Exceptions.h"

namespace {

// Builds the matrix with rows (a, b) and (b, c).
SymMatrixDouble Sym2(double a, double b, double c) {
  SymMatrixDouble S(2);
  S.element(1, 1) = a;
  S.element(1, 2) = b;
  S.element(2, 2) = c;
  return S;
}

void ExpectNear(const MatrixDouble& M, double a11, double a12, double a21, double a22) {
  EXPECT_NEAR(M.element(1, 1), a11, 1e-14);
  EXPECT_NEAR(M.element(1, 2), a12, 1e-14);
  EXPECT_NEAR(M.element(2, 1), a21, 1e-14);
  EXPECT_NEAR(M.element(2, 2), a22, 1e-14);
}

TEST(SymMatrixDouble, BothIndexPairsShareOneElement) {
  SymMatrixDouble S(3);
  EXPECT_EQ(S.element(3, 1), 0.0);
  S.element(2, 1) = 7;
  EXPECT_EQ(S.element(1, 2), 7);
  EXPECT_EQ(S.fullAccess(), 0);
  // The full copy has to hold the shared value in both halves.
  MatrixDouble full(S);
  EXPECT_EQ(full.element(2, 1), 7);
  EXPECT_EQ(full.element(1, 2), 7);
}

TEST(SymMatrixDouble, Cholesky) {
  SymMatrixDouble S = Sym2(4, 2, 3);
  EXPECT_EQ(S.choleskyDecompose(), 0);
  EXPECT_DOUBLE_EQ(S.element(1, 1), 2);
  EXPECT_DOUBLE_EQ(S.element(1, 2), 1);
  EXPECT_DOUBLE_EQ(S.element(2, 2), std::sqrt(2.0));
  SymMatrixDouble notPositive = Sym2(1, 2, 1);
  // Row 2 fails because its remaining diagonal is 1 - 2 * 2 = -3.
  EXPECT_EQ(notPositive.choleskyDecompose(), 2);
}

TEST(SymMatrixDouble, InverseByEitherPath) {
  for (int useCholesky : {1, 0}) {
    SymMatrixDouble S = Sym2(4, 2, 3);
    ASSERT_EQ(S.invert(useCholesky), 1) << useCholesky;
    // The determinant is 4 * 3 - 2 * 2 = 8, so the inverse is 3/8, -2/8 and 4/8.
    ExpectNear(S, 0.375, -0.25, -0.25, 0.5);
  }
  SymMatrixDouble indefinite = Sym2(1, 2, 1);
  EXPECT_EQ(indefinite.invert(1), 0);
  // Filled again because the failed Cholesky run has overwritten part of the matrix.
  indefinite = Sym2(1, 2, 1);
  // Gauss-Jordan needs no positive definite matrix, only an invertible one; here the determinant
  // is -3.
  ASSERT_EQ(indefinite.invert(0), 1);
  ExpectNear(indefinite, -1.0 / 3, 2.0 / 3, 2.0 / 3, -1.0 / 3);
  SymMatrixDouble singular = Sym2(1, 1, 1);
  EXPECT_EQ(singular.invert(0), 0);
  // Only the copy was worked on, so the input is still intact.
  ExpectNear(singular, 1, 1, 1, 1);
}

TEST(SymMatrixDouble, LargerInverseAgreesWithEigen) {
  const int n = 7;
  Eigen::MatrixXd J(n + 3, n);
  for (int i = 0; i < n + 3; ++i)
    for (int j = 0; j < n; ++j) J(i, j) = std::sin(1.0 + i * 0.7 + j * 1.3) + (i == j ? 2.0 : 0.0);
  // A product J'J is symmetric and has no negative eigenvalues, which makes it a fitting input for
  // the Cholesky way.
  const Eigen::MatrixXd N = J.transpose() * J;
  for (int useCholesky : {1, 0}) {
    SymMatrixDouble S(n);
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j) S.element(i, j) = N(i - 1, j - 1);
    ASSERT_EQ(S.invert(useCholesky), 1);
    const Eigen::MatrixXd inv = N.ldlt().solve(Eigen::MatrixXd::Identity(n, n));
    // All index pairs are compared, the lower half included, with a tolerance scaled to the size
    // of the inverse.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(S.element(i, j), inv(i - 1, j - 1), 1e-9 * std::abs(inv(0, 0)));
  }
}

TEST(SymMatrixDouble, AnInverseThatLosesSymmetryRaisesMathException) {
  // Hilbert matrices: the Gauss-Jordan inverse of order 6 stays symmetric within 1e-5,
  // that of order 7 does not.
  for (int n : {6, 7}) {
    SymMatrixDouble H(n);
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j) H.element(i, j) = 1.0 / (i + j - 1);
    // Kept to show that the exception leaves the matrix as it was, since the result is assigned
    // only after the symmetry check.
    const SymMatrixDouble before(H);
    if (n == 6) {
      EXPECT_EQ(H.invert(0), 1);
    } else {
      EXPECT_THROW(H.invert(0), MathException);
      EXPECT_TRUE(H == before);
    }
  }
}

TEST(SymMatrixDouble, InheritedSolversAnswerZero) {
  SymMatrixDouble S = Sym2(4, 2, 3);
  MatrixDouble B(2, 1);
  EXPECT_EQ(S.gaussJordan(B), 0);
  EXPECT_EQ(S.invert(), 0);
  // The call through the base type must give the same answer as the one on the derived type.
  MatrixDouble& base = S;
  EXPECT_EQ(base.invert(), 0);
}

TEST(SymMatrixDouble, CongruenceProducts) {
  MatrixDouble column(2, 1), row(1, 2);
  column.element(1, 1) = row.element(1, 1) = 1;
  column.element(2, 1) = row.element(1, 2) = 2;
  MatrixDouble identity(2, 2);
  identity.element(1, 1) = identity.element(2, 2) = 1;
  SymMatrixDouble atba(1), abat(1);
  atba.multiplyATBA(column, identity);
  abat.multiplyABAT(row, identity);
  // Both products reduce to 1 * 1 + 2 * 2 = 5, once from a column and once from a row.
  EXPECT_EQ(atba.element(1, 1), 5);
  EXPECT_EQ(abat.element(1, 1), 5);

  // A' B A for a general A and a symmetric B, against Eigen.
  MatrixDouble A(3, 2);
  // A packed W makes the product read its middle factor through element(), where the lower half is
  // mirrored.
  SymMatrixDouble W(3);
  Eigen::MatrixXd EA(3, 2), EW(3, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 2; ++j) EA(i - 1, j - 1) = A.element(i, j) = i * 1.5 - j;
    for (int j = i; j <= 3; ++j) EW(i - 1, j - 1) = EW(j - 1, i - 1) = W.element(i, j) = 1.0 / (i + j);
  }
  SymMatrixDouble N(2);
  N.multiplyATBA(A, W);
  const Eigen::MatrixXd EN = EA.transpose() * EW * EA;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_NEAR(N.element(i, j), EN(i - 1, j - 1), 1e-14);
}

TEST(SymMatrixDouble, ElementPathMatchesDirectPath) {
  SymMatrixDouble S = Sym2(4, 2, 3);
  // Holds the same values as S in full storage, so both operands should give equal results by
  // either access path.
  const MatrixDouble full(S);
  MatrixDouble B(2, 2);
  B.element(1, 1) = 0.1;
  B.element(1, 2) = 0.7;
  B.element(2, 1) = -1.3;
  B.element(2, 2) = 2.9;
  MatrixDouble viaElement(2, 2), direct(2, 2);
  viaElement.multiply(S, B);
  direct.multiply(full, B);
  EXPECT_TRUE(viaElement == direct);
  EXPECT_TRUE((S + B) == (full + B));
}

TEST(SymMatrixDouble, DiagonalBlocks) {
  SymMatrixDouble S(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) S.element(i, j) = 10 * i + j;
  // The value 10 * i + j names its own position, so 23 in the block must come from row 2, column
  // 3.
  SymMatrixDouble block(2);
  S.getSubMatrix(block, 2, 2);
  EXPECT_EQ(block.element(1, 1), 22);
  EXPECT_EQ(block.element(2, 1), 23);
  EXPECT_EQ(block.element(2, 2), 33);
  SymMatrixDouble target(3);
  target.putSubMatrix(block, 1, 1);
  // Reads the mirror of (1, 2), which putSubMatrix wrote; (3, 3) lies outside the block and stays
  // zero.
  EXPECT_EQ(target.element(2, 1), 23);
  EXPECT_EQ(target.element(3, 3), 0);
}

TEST(SymMatrixDoubleDeathTest, Preconditions) {
  // This style runs each death test in a freshly started process instead of continuing from a
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SymMatrixDouble S(3), M(1);
  // A 1 x 1 block at (2, 3) still fits inside the matrix, so the range assertions pass and only
  // the diagonal one fails.
  EXPECT_DEATH(S.getSubMatrix(M, 2, 3), "firstRow == firstCol");
  EXPECT_DEATH(S.decomposeLU(), "fullAccess\\(\\)");
}

}  // namespace
