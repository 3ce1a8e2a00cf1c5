/*
 * Checks the double matrix against hand-computed results and against Eigen as an independent
 * solver. Small literal matrices are built with Make, run through an operation and compared by
 * ExpectEqual, or converted by ToEigen where rounding calls for a tolerance. The solvers overwrite
 * their operands, so the tests take copies or Eigen results beforehand. The last test covers
 * preconditions that end the process.
 */
#include "Tarquil/numerics/MatrixDouble.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <limits>
#include <vector>

#include "Tarquil/framework/Exceptions.h"

namespace {

// The column count comes from the first row, so there must be at least one row and the others must
// not be longer.
MatrixDouble Make(std::initializer_list<std::initializer_list<double>> rows) {
  const int r = static_cast<int>(rows.size());
  const int c = static_cast<int>(rows.begin()->size());
  MatrixDouble M(r, c);
  int i = 1;
  for (const auto& row : rows) {
    int j = 1;
    for (double v : row) M.element(i, j++) = v;
    ++i;
  }
  return M;
}

Eigen::MatrixXd ToEigen(const MatrixDouble& M) {
  Eigen::MatrixXd E(M.rows(), M.cols());
  // The matrix counts from 1 and Eigen from 0, hence the shift by one in both indices.
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) E(i - 1, j - 1) = M.element(i, j);
  return E;
}

void ExpectEqual(const MatrixDouble& M, std::initializer_list<std::initializer_list<double>> rows) {
  // Sizes are asserted before elements are read, since an index out of range would end the
  // process. A failed ASSERT leaves this helper, not the calling test.
  ASSERT_EQ(M.rows(), static_cast<int>(rows.size()));
  int i = 1;
  for (const auto& row : rows) {
    ASSERT_EQ(M.cols(), static_cast<int>(row.size()));
    int j = 1;
    for (double v : row) {
      EXPECT_DOUBLE_EQ(M.element(i, j), v) << "(" << i << ", " << j << ")";
      ++j;
    }
    ++i;
  }
}

// Exposes the LU row index.
class LuMatrix : public MatrixDouble {
 public:
  using MatrixDouble::MatrixDouble;
  // Inherited constructors leave out the base class's copy constructor, so building from the
  // result of Make needs this one.
  explicit LuMatrix(const MatrixDouble& M) : MatrixDouble(M) {}
  const MatrixDouble* index() const { return rowIndex.get(); }
};

TEST(MatrixDouble, NewStorageStartsAtZero) {
  MatrixDouble M(3, 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(M.element(i, j), 0.0);
}

TEST(MatrixDouble, GaussJordanSolvesAndInverts) {
  MatrixDouble A = Make({{2, 0}, {0, 4}});
  MatrixDouble B = Make({{2}, {4}});
  EXPECT_EQ(A.gaussJordan(B), 1);
  ExpectEqual(A, {{0.5, 0}, {0, 0.25}});
  ExpectEqual(B, {{1}, {1}});
}

TEST(MatrixDouble, GaussJordanAgreesWithEigenOnAGeneralSystem) {
  // The zero at (1, 1) means that elimination cannot succeed without choosing another pivot.
  MatrixDouble A = Make({{0, 2, 1, 4}, {3, -1, 2, 0}, {1, 1, 5, -2}, {2, 7, 0, 1}});
  MatrixDouble B = Make({{1, 0}, {2, 1}, {3, 0}, {4, -1}});
  // Both are copied now because gaussJordan replaces A by its inverse and B by the solution.
  const Eigen::MatrixXd EA = ToEigen(A), EB = ToEigen(B);
  ASSERT_EQ(A.gaussJordan(B), 1);
  EXPECT_TRUE(ToEigen(A).isApprox(EA.inverse(), 1e-12));
  EXPECT_TRUE(ToEigen(B).isApprox(EA.lu().solve(EB), 1e-12));
}

TEST(MatrixDouble, SingularAndThresholdPivots) {
  struct Case {
    std::vector<double> elements;  // n x n, row by row
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{1, 2, 2, 4}, 0},        // second pivot below 1e-10
      {{1e-10}, 1},             // a pivot of exactly 1e-10 is accepted
      {{9.9999e-11}, 0},        // just below
      {{0, 0, 0, 0}, 0},
      {{nan, nan, nan, nan}, 0},  // no candidate at all
      {{1, nan, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    // The order is recovered from the element count, 4 giving n = 2. Below, k = 2 then maps to row
    // 2 / 2 + 1 = 2 and column 2 % 2 + 1 = 1.
    const int n = static_cast<int>(std::lround(std::sqrt(c.elements.size())));
    MatrixDouble A(n, n);
    for (int k = 0; k < n * n; ++k) A.element(k / n + 1, k % n + 1) = c.elements[k];
    EXPECT_EQ(A.invert(), c.expected) << "first element " << c.elements[0];
  }
  MatrixDouble tiny = Make({{1e-10}});
  ASSERT_EQ(tiny.invert(), 1);
  EXPECT_DOUBLE_EQ(tiny.element(1, 1), 1e10);
}

TEST(MatrixDouble, PivotTiesGoToTheLastCandidate) {
  // All four candidates are equal: the last one, (2, 2), is taken. The singular result
  // leaves the reduction of that choice behind.
  MatrixDouble A = Make({{1, 1}, {1, 1}});
  EXPECT_EQ(A.invert(), 0);
  // With (2, 2) as pivot, row 1 becomes 1 - 1 * 1 = 0 and 0 - 1 * 1 = -1. Starting from (1, 1)
  // would have left {{1, 1}, {-1, 0}} instead, so this result pins down the tie rule.
  ExpectEqual(A, {{0, -1}, {1, 1}});
}

TEST(MatrixDouble, EqualityAndAsymmetry) {
  MatrixDouble A = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // Differs from A in the last element alone, so a comparison that stops early would call them
  // equal.
  MatrixDouble B = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
  EXPECT_EQ(A == A, 1);
  EXPECT_EQ(A == B, 0);
  EXPECT_EQ(A != B, 1);
  EXPECT_EQ(A == MatrixDouble(3, 2), 0);
  // -1 marks a matrix that is not square; a real asymmetry is an absolute difference, such as |2 -
  // 2.5| = 0.5 below, and cannot be negative.
  EXPECT_EQ(MatrixDouble(2, 3).maxAsymmetry(), -1.0);
  EXPECT_DOUBLE_EQ(Make({{1, 2}, {2.5, 1}}).maxAsymmetry(), 0.5);
  EXPECT_EQ(Make({{7}}).maxAsymmetry(), 0.0);
}

TEST(MatrixDouble, SumsDifferencesAndScaling) {
  MatrixDouble A = Make({{1, 2}, {3, 4}});
  MatrixDouble B = Make({{0.5, -1}, {2, 8}});
  MatrixDouble minusB = B * -1.0;
  EXPECT_TRUE((A - B) == (A + minusB));
  ExpectEqual(A + B, {{1.5, 1}, {5, 12}});
  MatrixDouble C(A);
  // Operand and target are the same object here and in D.add(D, D); both must work in place.
  C -= C;
  ExpectEqual(C, {{0, 0}, {0, 0}});
  MatrixDouble D(A);
  D.add(D, D);
  ExpectEqual(D, {{2, 4}, {6, 8}});
  D *= 0.5;
  EXPECT_TRUE(D == A);
}

TEST(MatrixDouble, ProductsAndTransposes) {
  MatrixDouble A = Make({{1, 2, 3}, {4, 5, 6}});
  MatrixDouble B = Make({{1, 0}, {0, 1}, {2, -1}});
  MatrixDouble AB(2, 2);
  AB.multiply(A, B);
  // Element (1, 1) is 1 * 1 + 2 * 0 + 3 * 2 = 7 and (2, 2) is 4 * 0 + 5 * 1 + 6 * -1 = -1.
  ExpectEqual(AB, {{7, -1}, {16, -1}});
  MatrixDouble AAt(2, 2);
  AAt.multiplyTransposed(A, A);
  // Rows are multiplied with rows: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32 and 16 + 25 + 36 = 77.
  ExpectEqual(AAt, {{14, 32}, {32, 77}});
  MatrixDouble AtA(3, 3);
  AtA.transposedMultiply(A, A);
  EXPECT_TRUE(ToEigen(AtA).isApprox(ToEigen(A).transpose() * ToEigen(A)));
  MatrixDouble At(3, 2);
  At.transpose(A);
  ExpectEqual(At, {{1, 4}, {2, 5}, {3, 6}});
}

TEST(MatrixDouble, SubMatricesAndRows) {
  MatrixDouble A = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  MatrixDouble S(2, 2);
  // The arguments give the top left corner in A, and the size of S decides how much is taken.
  A.getSubMatrix(S, 2, 2);
  ExpectEqual(S, {{5, 6}, {8, 9}});
  MatrixDouble Z(3, 3);
  Z.putSubMatrix(S, 1, 2);
  ExpectEqual(Z, {{0, 5, 6}, {0, 8, 9}, {0, 0, 0}});
  const double row[2] = {-1, -2};
  // Writes two values into row 3 from column 2 on, so column 1 keeps its zero, which getRow reads
  // back first.
  Z.putRow(row, 3, 2, 2);
  double back[3] = {};
  Z.getRow(back, 3, 1, 3);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], -1);
  EXPECT_EQ(back[2], -2);
}

TEST(MatrixDouble, CroutDecompositionPicksTheLowerRowOnTies) {
  LuMatrix A(Make({{2, 1}, {4, 3}}));
  ASSERT_EQ(A.decomposeLU(), 1);
  // Relative to the largest element of its row, each first-column candidate is 1 (2 / 2 and 4 /
  // 4), so the lower row moves up. The factor is then 2 / 4 = 0.5 and the last pivot 1 - 0.5 * 3 =
  // -0.5.
  ExpectEqual(A, {{4, 3}, {0.5, -0.5}});
  ASSERT_NE(A.index(), nullptr);
  ExpectEqual(*A.index(), {{2}, {2}});
  MatrixDouble b = Make({{3}, {7}});  // solution (1, 1)
  // The right side is swapped to (7, 3); forward, 3 - 0.5 * 7 = -0.5; backward, -0.5 / -0.5 = 1
  // and (7 - 3 * 1) / 4 = 1.
  A.backSubstituteLU(b);
  ExpectEqual(b, {{1}, {1}});
}

TEST(MatrixDouble, CroutSolveAgreesWithEigen) {
  MatrixDouble A = Make({{0, 2, 1, 4}, {3, -1, 2, 0}, {1, 1, 5, -2}, {2, 7, 0, 1}});
  const Eigen::MatrixXd EA = ToEigen(A);
  MatrixDouble b = Make({{1}, {-2}, {3}, {0.5}});
  const Eigen::VectorXd x = EA.lu().solve(ToEigen(b));
  ASSERT_EQ(A.decomposeLU(), 1);
  A.backSubstituteLU(b);
  EXPECT_TRUE(ToEigen(b).isApprox(x, 1e-12));
}

TEST(MatrixDouble, CroutFailures) {
  MatrixDouble zeroRow = Make({{1, 2}, {0, 0}});
  // A row of zeros has no largest element to scale by and throws, unlike the dependent rows below,
  // which are answered with 0.
  EXPECT_THROW(zeroRow.decomposeLU(), MathException);
  // A zero pivot is reported as singular, and no factors are left to solve with.
  LuMatrix singular(Make({{1, 2}, {2, 4}}));
  EXPECT_EQ(singular.decomposeLU(), 0);
  EXPECT_EQ(singular.index(), nullptr);
}

TEST(MatrixDouble, OverflowInASolverIsAMathFault) {
  // A solvable system whose solution does not fit a double.
  MatrixDouble A = Make({{1e-5, 0}, {0, 1}});
  // The first unknown would be 1e306 / 1e-5 = 1e311, above the largest double of about 1.8e308.
  MatrixDouble b = Make({{1e306}, {1}});
  EXPECT_THROW(A.gaussJordan(b), MathException);
  LuMatrix lu(Make({{1e-5, 0}, {0, 1}}));
  // The factors themselves are finite, so the overflow appears in the back substitution and not
  // here.
  ASSERT_EQ(lu.decomposeLU(), 1);
  MatrixDouble c = Make({{1e306}, {1}});
  EXPECT_THROW(lu.backSubstituteLU(c), MathException);
  // A singular system stays the answer 0, not an exception.
  MatrixDouble S = Make({{1, 2}, {2, 4}});
  MatrixDouble d = Make({{1}, {1}});
  EXPECT_EQ(S.gaussJordan(d), 0);
}

TEST(MatrixDouble, PrintLayout) {
  MatrixDouble A = Make({{1, 2.5}, {-3, 123456789}});
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  A.print(out);
  // A stream that was written must be repositioned before it is read.
  std::rewind(out);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n),
            "    [      1] [      2] \n"
            "[ 1]        1       2.5 \n"
            "[ 2]       -3 1.235e+08 \n");
}

using MatrixDoubleDeathTest = ::testing::Test;

TEST(MatrixDoubleDeathTest, PreconditionsAreFatal) {
  // The threadsafe style runs the death test in a freshly started process instead of continuing in
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MatrixDouble A = Make({{1, 2}, {3, 4}});
  EXPECT_DEATH(A.multiply(A, A), "this != &A");
  EXPECT_DEATH(A.element(3, 1), "rowIndex >= 1");
  EXPECT_DEATH(A.resize(3, 3), "FALSE");
  MatrixDouble B(3, 3);
  EXPECT_DEATH(A.assign(B), "numRows == M.numRows");
  MatrixDouble decomposed = Make({{2, 1}, {4, 3}});
  ASSERT_EQ(decomposed.decomposeLU(), 1);
  // The copy receives the factors but not the row index, so solving with it must be fatal although
  // the elements look decomposed.
  MatrixDouble copy(decomposed);
  MatrixDouble b(2, 1);
  EXPECT_DEATH(copy.backSubstituteLU(b), "rowIndex");
  MatrixDouble singular = Make({{1, 2}, {2, 4}});
  EXPECT_EQ(singular.decomposeLU(), 0);
  EXPECT_DEATH(singular.backSubstituteLU(b), "rowIndex");
}

}  // namespace
