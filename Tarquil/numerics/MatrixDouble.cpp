#include "Tarquil/numerics/MatrixDouble.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/SolveProgress.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(MatrixDouble, VObject)

namespace {

std::size_t CheckedCount(int rows, int cols) {
  NUMERICS_ASSERT(rows >= 0 && cols >= 0, "rows >= 0 && cols >= 0");
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

// Gauss-Jordan elimination with full pivoting on n x n a and n x m b, both reached through
// accessors returning double&. Pivot ties go to the last candidate in row-major order.
template <class AccA, class AccB>
int GaussJordanCore(int n, int m, AccA a, AccB b) {
  SolveProgress progress(n);
  std::vector<int> useCount(n + 1, 0);
  std::vector<int> pivotRow(n + 1, 0);
  std::vector<int> pivotCol(n + 1, 0);

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 0;
    int icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (useCount[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (useCount[k] == 0) {
          const double mag = std::fabs(a(j, k));
          if (mag >= big) {
            big = mag;
            irow = j;
            icol = k;
          }
        } else if (useCount[k] > 1) {
          return 0;
        }
      }
    }
    // Only candidates that are not numbers: nothing can be a pivot.
    if (icol == 0) return 0;
    ++useCount[icol];
    progress.Step(2 * i - 1);

    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a(irow, l), a(icol, l));
      for (int l = 1; l <= m; ++l) std::swap(b(irow, l), b(icol, l));
    }
    pivotRow[i] = irow;
    pivotCol[i] = icol;

    const int c = icol;
    if (!(std::fabs(a(c, c)) >= 1e-10)) return 0;
    const double pivinv = 1.0 / a(c, c);
    a(c, c) = 1.0;
    for (int l = 1; l <= n; ++l) a(c, l) = a(c, l) * pivinv;
    for (int l = 1; l <= m; ++l) b(c, l) = b(c, l) * pivinv;

    for (int r = 1; r <= n; ++r) {
      if (r == c) continue;
      const double d = a(r, c);
      a(r, c) = 0.0;
      for (int l = 1; l <= n; ++l) a(r, l) = a(r, l) - a(c, l) * d;
      for (int l = 1; l <= m; ++l) b(r, l) = b(r, l) - b(c, l) * d;
    }
    progress.Step(2 * i);
  }

  for (int l = n; l >= 1; --l) {
    if (pivotRow[l] != pivotCol[l]) {
      for (int k = 1; k <= n; ++k) std::swap(a(k, pivotRow[l]), a(k, pivotCol[l]));
    }
  }
  return 1;
}

}  // namespace

MatrixDouble::MatrixDouble() : numRows(0), numCols(0), storageSize(0) {}

MatrixDouble::MatrixDouble(int rows, int cols)
    : numRows(rows), numCols(cols), data(new double[CheckedCount(rows, cols) + 1]()),
      storageSize(CheckedCount(rows, cols)) {}

MatrixDouble::MatrixDouble(int rows, int cols, std::size_t size)
    : numRows(rows), numCols(cols), data(new double[size + 1]()), storageSize(size) {
  CheckedCount(rows, cols);
}

MatrixDouble::MatrixDouble(const MatrixDouble& other)
    : VObject(other), numRows(other.rows()), numCols(other.cols()), storageSize(0) {
  if (!other.hasStorage()) return;
  storageSize = CheckedCount(numRows, numCols);
  data.reset(new double[storageSize + 1]());
  if (other.fullAccess()) {
    for (std::size_t i = 0; i < storageSize; ++i) data[i] = other.data[i];
  } else {
    for (int i = 1; i <= numRows; ++i)
      for (int j = 1; j <= numCols; ++j) at(i, j) = other.element(i, j);
  }
}

MatrixDouble::~MatrixDouble() = default;

MatrixDouble& MatrixDouble::operator=(const MatrixDouble& M) {
  if (this != &M) assign(M);
  return *this;
}

double& MatrixDouble::element(int r, int c) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(r >= 1 && r <= numRows && c >= 1 && c <= numCols,
                  "rowIndex >= 1 && rowIndex <= numRows && colIndex >= 1 && colIndex <= numCols");
  return at(r, c);
}

double MatrixDouble::element(int r, int c) const {
  return const_cast<MatrixDouble*>(this)->element(r, c);
}

void MatrixDouble::assign(const MatrixDouble& M) {
  NUMERICS_ASSERT(numRows == M.numRows && numCols == M.numCols,
                  "numRows == M.numRows && numCols == M.numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  if (this == &M) return;
  if (M.fullAccess()) {
    for (std::size_t i = 0; i < storageSize; ++i) data[i] = M.data[i];
  } else {
    for (int i = 1; i <= numRows; ++i)
      for (int j = 1; j <= numCols; ++j) at(i, j) = M.element(i, j);
  }
}

void MatrixDouble::transpose(const MatrixDouble& M) {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT((M.cols() == rows()) && (M.rows() == cols()),
                  "(M.cols() == rows()) && (M.rows() == cols())");
  NUMERICS_ASSERT(data, "m");
  if (this == &M) {
    // Only a square matrix can be its own transpose target.
    for (int i = 1; i <= numRows; ++i)
      for (int j = i + 1; j <= numCols; ++j) std::swap(at(i, j), at(j, i));
    return;
  }
  for (int i = 1; i <= numRows; ++i)
    for (int j = 1; j <= numCols; ++j) at(i, j) = M.element(j, i);
}

void MatrixDouble::scale(double x) {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = data[i] * x;
}

void MatrixDouble::add(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT((A.cols() == cols()) && (A.rows() == rows()),
                  "(A.cols() == cols()) && (A.rows() == rows())");
  NUMERICS_ASSERT((B.cols() == cols()) && (B.rows() == rows()),
                  "(B.cols() == cols()) && (B.rows() == rows())");
  NUMERICS_ASSERT(data, "m");
  if (fullAccess() && A.fullAccess() && B.fullAccess()) {
    for (std::size_t i = 0; i < storageSize; ++i) data[i] = A.data[i] + B.data[i];
    return;
  }
  for (int i = 1; i <= rows(); ++i)
    for (int j = 1; j <= cols(); ++j) element(i, j) = A.element(i, j) + B.element(i, j);
}

void MatrixDouble::multiply(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT(((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B),
                  "((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B)");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.cols()),
                  "(rows() == A.rows()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.cols() == B.rows(), "A.cols() == B.rows()");
  const int n = A.cols();
  if (fullAccess() && A.fullAccess() && B.fullAccess()) {
    for (int i = 1; i <= numRows; ++i) {
      for (int j = 1; j <= numCols; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= n; ++k) sum += A.at(i, k) * B.at(k, j);
        at(i, j) = sum;
      }
    }
    return;
  }
  for (int i = 1; i <= rows(); ++i) {
    for (int j = 1; j <= cols(); ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += A.element(i, k) * B.element(k, j);
      element(i, j) = sum;
    }
  }
}

void MatrixDouble::multiplyTransposed(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT(((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B),
                  "((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B)");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.rows()),
                  "(rows() == A.rows()) && (cols() == B.rows())");
  NUMERICS_ASSERT(A.cols() == B.cols(), "A.cols() == B.cols()");
  const int n = A.cols();
  for (int i = 1; i <= rows(); ++i) {
    for (int j = 1; j <= cols(); ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += A.element(i, k) * B.element(j, k);
      element(i, j) = sum;
    }
  }
}

void MatrixDouble::transposedMultiply(const MatrixDouble& A, const MatrixDouble& B) {
  NUMERICS_ASSERT(((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B),
                  "((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B)");
  NUMERICS_ASSERT((rows() == A.cols()) && (cols() == B.cols()),
                  "(rows() == A.cols()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.rows() == B.rows(), "A.rows() == B.rows()");
  const int n = A.rows();
  for (int i = 1; i <= rows(); ++i) {
    for (int j = 1; j <= cols(); ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += A.element(k, i) * B.element(k, j);
      element(i, j) = sum;
    }
  }
}

int MatrixDouble::gaussJordan(MatrixDouble& B) {
  NUMERICS_ASSERT((rows() == cols()) && (B.rows() == rows()),
                  "(rows() == cols()) && (B.rows() == rows())");
  const int n = rows();
  const int m = B.cols();
  if (fullAccess() && B.fullAccess() && n > 0) {
    NUMERICS_ASSERT(data, "m");
    double* a = data.get();
    double* b = B.data.get();
    auto accA = [a, n](int i, int j) -> double& { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
    auto accB = [b, m](int i, int j) -> double& { return b[static_cast<std::size_t>(i - 1) * m + (j - 1)]; };
    return NumericsWatched([&] { return GaussJordanCore(n, m, accA, accB); });
  }
  auto accA = [this](int i, int j) -> double& { return element(i, j); };
  auto accB = [&B](int i, int j) -> double& { return B.element(i, j); };
  return NumericsWatched([&] { return GaussJordanCore(n, m, accA, accB); });
}

int MatrixDouble::invert() {
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  MatrixDouble B(rows(), 1);
  return gaussJordan(B);
}

void MatrixDouble::getSubMatrix(MatrixDouble& M, int firstRow, int firstCol) const {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) M.element(i, j) = element(firstRow + i - 1, firstCol + j - 1);
}

void MatrixDouble::putSubMatrix(const MatrixDouble& M, int firstRow, int firstCol) {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) element(firstRow + i - 1, firstCol + j - 1) = M.element(i, j);
}

int MatrixDouble::rows() const { return numRows; }
int MatrixDouble::cols() const { return numCols; }
int MatrixDouble::fullAccess() const { return 1; }

void MatrixDouble::print(FILE* out) const {
  std::string line = "    ";
  char buf[64];
  for (int j = 1; j <= cols(); ++j) {
    std::snprintf(buf, sizeof buf, "[%7d] ", j);
    line += buf;
  }
  NumericsPrintLine(out, line);
  for (int i = 1; i <= rows(); ++i) {
    std::snprintf(buf, sizeof buf, "[%2d]", i);
    line = buf;
    for (int j = 1; j <= cols(); ++j) line += NumericsFormat("%9.4g ", element(i, j));
    NumericsPrintLine(out, line);
  }
}

void MatrixDouble::zero() {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = 0.0;
}

void MatrixDouble::resize(int, int) { NUMERICS_ASSERT(false, "FALSE"); }

void MatrixDouble::putRow(const double* src, int row, int col, int putCols) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + putCols - 1) <= numCols, "(col+putCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < putCols; ++k) at(row, col + k) = src[k];
}

void MatrixDouble::getRow(double* dst, int row, int col, int getCols) const {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + getCols - 1) <= numCols, "(col+getCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < getCols; ++k) dst[k] = at(row, col + k);
}

int MatrixDouble::decomposeLU() {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  const int n = numRows;
  std::vector<double> s(n + 1, 0.0);
  rowIndex.reset();
  auto index = std::make_unique<MatrixDouble>(n, 1);

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = std::fabs(at(i, j));
      if (t > big) big = t;
    }
    if (big == 0.0) NumericsThrowMath();
    s[i] = 1.0 / big;
  }

  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
      const double t = s[i] * std::fabs(sum);
      if (t >= big) {
        big = t;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= n; ++k) std::swap(at(imax, k), at(j, k));
      s[imax] = s[j];
    }
    index->at(j, 1) = imax;
    if (at(j, j) == 0.0) return 0;
    if (j < n) {
      const double inv = 1.0 / at(j, j);
      for (int i = j + 1; i <= n; ++i) at(i, j) = at(i, j) * inv;
    }
  }
  watch.Check();
  rowIndex = std::move(index);
  return 1;
}

void MatrixDouble::backSubstituteLU(MatrixDouble& b) const {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  NUMERICS_ASSERT(b.rows() == cols(), "b.rows() == cols()");
  NUMERICS_ASSERT(rowIndex, "rowIndex");
  const int n = numRows;
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = static_cast<int>(rowIndex->at(i, 1));
    double sum = b.element(p, 1);
    b.element(p, 1) = b.element(i, 1);
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum -= at(i, j) * b.element(j, 1);
    } else if (sum != 0.0) {
      ii = i;
    }
    b.element(i, 1) = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b.element(i, 1);
    for (int j = i + 1; j <= n; ++j) sum -= at(i, j) * b.element(j, 1);
    b.element(i, 1) = sum / at(i, i);
  }
  watch.Check();
}

double MatrixDouble::maxAsymmetry() const {
  if (rows() != cols()) return -1.0;
  double diff = 0.0;
  for (int i = 1; i <= rows(); ++i) {
    for (int j = i + 1; j <= cols(); ++j) {
      const double d = std::fabs(element(i, j) - element(j, i));
      if (d > diff) diff = d;
    }
  }
  return diff;
}

MatrixDouble& MatrixDouble::operator+=(const MatrixDouble& M) {
  add(*this, M);
  return *this;
}

MatrixDouble& MatrixDouble::operator-=(const MatrixDouble& M) {
  MatrixDouble neg(M);
  neg.scale(-1.0);
  add(*this, neg);
  return *this;
}

MatrixDouble& MatrixDouble::operator*=(double x) {
  scale(x);
  return *this;
}

int MatrixDouble::operator==(const MatrixDouble& M) const {
  if (rows() != M.rows() || cols() != M.cols()) return 0;
  if (fullAccess() && M.fullAccess()) {
    for (std::size_t i = 0; i < storageSize; ++i)
      if (!(data[i] == M.data[i])) return 0;
    return 1;
  }
  for (int i = 1; i <= rows(); ++i)
    for (int j = 1; j <= cols(); ++j)
      if (!(element(i, j) == M.element(i, j))) return 0;
  return 1;
}

int MatrixDouble::operator!=(const MatrixDouble& M) const { return *this == M ? 0 : 1; }

MatrixDouble operator+(const MatrixDouble& A, const MatrixDouble& B) {
  MatrixDouble r(A.rows(), A.cols());
  r.add(A, B);
  return r;
}

MatrixDouble operator-(const MatrixDouble& A, const MatrixDouble& B) {
  MatrixDouble neg(B);
  neg.scale(-1.0);
  MatrixDouble r(A.rows(), A.cols());
  r.add(A, neg);
  return r;
}

MatrixDouble operator*(const MatrixDouble& A, double x) {
  MatrixDouble r(A);
  r.scale(x);
  return r;
}

void MatrixDouble::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  a.putDouble(1.0);
  a.putLong(numRows);
  a.putLong(numCols);
  for (std::size_t i = 0; i < storageSize; ++i) a.putDouble(data[i]);
}

void MatrixDouble::getFrom(VArchiver& a) {
  // Only full matrices are ever written; another record here is damaged data.
  if (!fullAccess()) {
    NumericsRefuseRecord(a, "this matrix is not archived");
    return;
  }
  double version = 0.0;
  if (!NumericsReadVersion(a, MatrixDoubleCls, 1.0, 1.0, version)) return;
  std::int32_t r = 0;
  std::int32_t c = 0;
  if (!a.getLong(r) || !a.getLong(c)) return;
  // A matrix keeps its size: a record of another size is refused before anything is stored.
  if (r != numRows || c != numCols) {
    NumericsRefuseRecord(a, NumericsFormatSize("stored size", r, c, numRows, numCols).c_str());
    return;
  }
  std::vector<double> values(storageSize);
  for (std::size_t i = 0; i < storageSize; ++i)
    if (!a.getDouble(values[i])) return;
  // No matrix written holds a value that is not finite.
  for (double v : values)
    if (!std::isfinite(v)) {
      NumericsRefuseRecord(a, "an element is not finite");
      return;
    }
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = values[i];
}
