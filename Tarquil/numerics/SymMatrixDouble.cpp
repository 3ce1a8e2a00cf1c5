/*
 * Implements arithmetic, factorisation and inversion on a matrix kept as one packed upper
 * triangle. Whole-matrix operations run straight over the store, while index-based ones go through
 * u(), which swaps the indices of a lower element. Inversion either works in place on the Cholesky
 * factor or hands a full copy to the general solver and takes back its upper triangle. The two
 * triangular loops of the first way depend on each other's layout and must run in this order.
 */
#include "Tarquil/numerics/SymMatrixDouble.h"

#include <cmath>
#include <vector>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/SolveProgress.h"

VCLASS_DEFINE(SymMatrixDouble, MatrixDouble)

namespace {
std::size_t PackedSize(int n) {
  NUMERICS_ASSERT(n >= 0, "n >= 0");
  // The factors are widened before multiplying, so the product is not formed in int. For n = 3
  // this gives 3 * 4 / 2 = 6 elements.
  return static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1) / 2;
}
}  // namespace

SymMatrixDouble::SymMatrixDouble() = default;

SymMatrixDouble::SymMatrixDouble(int n) : MatrixDouble(n, n, PackedSize(n)) {}

SymMatrixDouble::SymMatrixDouble(const SymMatrixDouble& other)
    : MatrixDouble(other.numRows, other.numRows, PackedSize(other.numRows)) {
  for (std::size_t i = 0; i < storeSize(); ++i) store()[i] = other.store()[i];
}

SymMatrixDouble::~SymMatrixDouble() = default;

SymMatrixDouble& SymMatrixDouble::operator=(const SymMatrixDouble& M) {
  if (this != &M) assign(M);
  return *this;
}

double& SymMatrixDouble::element(int r, int c) {
  NUMERICS_ASSERT((r >= 1 && r <= numRows && c >= 1 && c <= numCols),
                  "(rowIndex >= 1 && rowIndex <= numRows && colIndex >= 1 && colIndex <= numCols )");
  return u(r, c);
}

void SymMatrixDouble::zero() {
  for (std::size_t i = 0; i < storeSize(); ++i) store()[i] = 0.0;
}

void SymMatrixDouble::scale(double x) {
  for (std::size_t i = 0; i < storeSize(); ++i) store()[i] = store()[i] * x;
}

void SymMatrixDouble::assign(const MatrixDouble& M) {
  NUMERICS_ASSERT(rows() == M.rows() && cols() == M.cols(), "rows() == M.rows() && cols() == M.cols()");
  if (this == &M) return;
  for (int i = 1; i <= numRows; ++i)
    for (int j = i; j <= numCols; ++j) u(i, j) = M.element(i, j);
}

void SymMatrixDouble::assign(const SymMatrixDouble& M) {
  NUMERICS_ASSERT(numRows == M.numRows, "numRows == M.numRows");
  if (this == &M) return;
  for (std::size_t i = 0; i < storeSize(); ++i) store()[i] = M.store()[i];
}

void SymMatrixDouble::transpose(const SymMatrixDouble& M) {
  NUMERICS_ASSERT((M.cols() == rows()) && (M.rows() == cols()), "(M.cols() == rows()) && (M.rows() == cols())");
  // A symmetric matrix is its own transpose, so a copy is enough.
  assign(M);
}

void SymMatrixDouble::add(const SymMatrixDouble& A, const SymMatrixDouble& B) {
  NUMERICS_ASSERT((A.cols() == cols()) && (A.rows() == rows()), "(A.cols() == cols()) && (A.rows() == rows())");
  NUMERICS_ASSERT((B.cols() == cols()) && (B.rows() == rows()), "(B.cols() == cols()) && (B.rows() == rows())");
  for (std::size_t i = 0; i < storeSize(); ++i) store()[i] = A.store()[i] + B.store()[i];
}

void SymMatrixDouble::multiplyATBA(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT((rows() == A.cols()) && (cols() == A.cols()), "( rows() == A.cols()) && ( cols() == A.cols())");
  NUMERICS_ASSERT((B.rows() == A.rows()) && (B.cols() == A.rows()), "(B.rows() == A.rows()) && (B.cols() == A.rows())");
  const int m = A.rows();
  const int n = A.cols();
  MatrixDouble T(m, n);
  // B * A is formed once; each result element is then column q of A times column r of T. With A =
  // (1, 2)' and B the identity, T is (1, 2)' and the sum is 1 + 4 = 5.
  T.multiply(B, A);
  for (int q = 1; q <= n; ++q) {
    for (int r = q; r <= n; ++r) {
      double sum = 0.0;
      for (int k = 1; k <= m; ++k) sum += A.element(k, q) * T.element(k, r);
      u(q, r) = sum;
    }
  }
}

void SymMatrixDouble::multiplyABAT(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == A.rows()), "( rows() == A.rows()) && ( cols() == A.rows())");
  NUMERICS_ASSERT((B.rows() == A.cols()) && (B.cols() == A.cols()), "(B.rows() == A.cols()) && (B.cols() == A.cols())");
  const int m = A.rows();
  const int n = A.cols();
  MatrixDouble T(n, m);
  // T is B * A', n x m, so row q of A times column r of T gives element (q, r).
  T.multiplyTransposed(B, A);
  for (int q = 1; q <= m; ++q) {
    for (int r = q; r <= m; ++r) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += A.element(q, k) * T.element(k, r);
      u(q, r) = sum;
    }
  }
}

int SymMatrixDouble::gaussJordan(MatrixDouble&) { return 0; }

int SymMatrixDouble::fullAccess() const { return 0; }

namespace {

// Upper-triangle access (i <= j) to the packed rows without the index swap.
class UpperAccess {
 public:
  // Tabulates where each packed row starts, which spares the multiplications of offset(). For n =
  // 3 the starts are 0, 3 and 5, so element (2, 3) is at 3 + 1 = 4. Index 0 of base is unused.
  UpperAccess(double* store, int n) : store(store), base(static_cast<std::size_t>(n) + 1) {
    std::size_t start = 0;
    for (int i = 1; i <= n; ++i) {
      base[i] = start;  // element (i, i)
      start += static_cast<std::size_t>(n - i + 1);
    }
  }
  double& operator()(int i, int j) const { return store[base[i] + static_cast<std::size_t>(j - i)]; }

 private:
  double* store;
  std::vector<std::size_t> base;
};

}  // namespace

// Works column by column: the elements above the diagonal come first, and their squares are taken
// from the diagonal. For 4, 2, 3 this gives U(1, 1) = 2, U(1, 2) = 2 / 2 = 1 and U(2, 2) = sqrt(3
// - 1). On failure at row i the earlier columns already hold the factor.
int SymMatrixDouble::choleskyDecompose() {
  const int n = numRows;
  const UpperAccess U(store(), n);
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j < i; ++j) {
      double t = 0.0;
      for (int k = 1; k < j; ++k) t += U(k, j) * U(k, i);
      U(j, i) = (U(j, i) - t) / U(j, j);
      sum += U(j, i) * U(j, i);
    }
    const double d = U(i, i) - sum;
    // Written as a negation so that a NaN also counts as failure.
    if (!(d > 0.0)) return i;
    U(i, i) = std::sqrt(d);
  }
  return 0;
}

int SymMatrixDouble::invert(int useCholesky) {
  const int n = numRows;
  if (useCholesky) {
    FloatingPointWatch watch;
    if (choleskyDecompose() != 0) return 0;
    // Created after the factorisation, which therefore reports no steps; the 2n steps belong to
    // the two loops below.
    SolveProgress progress(n);
    const UpperAccess U(store(), n);
    // Replaces U by its inverse. Pass k finishes column k, then moves the old row k into the later
    // columns. From 2, 1, sqrt(2) the first pass leaves 0.5 in both (1, 1) and (1, 2); the second
    // turns (1, 2) into -0.5 / sqrt(2), about -0.354.
    for (int k = 1; k <= n; ++k) {
      if (!(U(k, k) >= 1e-10)) return 0;
      U(k, k) = 1.0 / U(k, k);
      double t = -U(k, k);
      for (int i = 1; i < k; ++i) U(i, k) = U(i, k) * t;
      for (int j = k + 1; j <= n; ++j) {
        t = U(k, j);
        // The old value lives on in t; the cell must start from zero because it now collects the
        // inverse.
        U(k, j) = 0.0;
        for (int i = 1; i <= k; ++i) U(i, j) = U(i, j) + t * U(i, k);
      }
      progress.Step(k);
    }
    // Multiplies the inverse factor by its transpose in place. Column j is added to the earlier
    // columns before it is scaled by its own diagonal, as they need its unscaled values. In the
    // example (1, 1) becomes 0.25 + 0.125 = 0.375, (1, 2) becomes -0.25 and (2, 2) becomes 0.5.
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k < j; ++k) {
        const double t = U(k, j);
        for (int i = 1; i <= k; ++i) U(i, k) = U(i, k) + t * U(i, j);
      }
      const double t = U(j, j);
      for (int i = 1; i <= j; ++i) U(i, j) = U(i, j) * t;
      progress.Step(n + j);
    }
    watch.Check();
    return 1;
  }

  MatrixDouble F(*this);
  if (!F.invert()) return 0;
  // The general solver computes both halves separately, so their difference shows how much
  // rounding has spoilt the result.
  const double diff = F.maxAsymmetry();
  if (diff > 1e-5) {
    NumericsPrintLine(nullptr, NumericsFormat("Failure due to inverse not remaining symmetric, diff=%lf", diff));
    NumericsThrowMath();
  }
  assign(F);
  return 1;
}

void SymMatrixDouble::getSubMatrix(SymMatrixDouble& M, int firstRow, int firstCol) const {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  // Only a block on the diagonal is itself symmetric and fits the packed form.
  NUMERICS_ASSERT(firstRow == firstCol, "firstRow == firstCol");
  // u() is not const because it returns a writable reference; here it is only read.
  auto* self = const_cast<SymMatrixDouble*>(this);
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = i; j <= M.cols(); ++j) M.u(i, j) = self->u(firstRow + i - 1, firstRow + j - 1);
}

void SymMatrixDouble::putSubMatrix(const SymMatrixDouble& M, int firstRow, int firstCol) {
  const int lastRow = firstRow + M.rows() - 1;
  const int lastCol = firstCol + M.cols() - 1;
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((lastRow <= numRows) && (lastCol <= numCols), "(lastRow <= numRows) && (lastCol <= numCols)");
  NUMERICS_ASSERT(firstRow == firstCol, "firstRow == firstCol");
  auto& src = const_cast<SymMatrixDouble&>(M);
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = i; j <= M.cols(); ++j) u(firstRow + i - 1, firstRow + j - 1) = src.u(i, j);
}
