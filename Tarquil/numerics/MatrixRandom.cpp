#include "Tarquil/numerics/MatrixRandom.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/SolveProgress.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(MatrixRandom, VObject)

namespace {

std::size_t CheckedCount(int rows, int cols) {
  NUMERICS_ASSERT(rows >= 0 && cols >= 0, "rows >= 0 && cols >= 0");
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

}  // namespace

MatrixRandom::MatrixRandom() : numRows(0), numCols(0), storageSize(0) {}

MatrixRandom::MatrixRandom(int rows, int cols)
    : numRows(rows), numCols(cols), data(new RandomVariable[CheckedCount(rows, cols) + 1]),
      storageSize(CheckedCount(rows, cols)) {}

MatrixRandom::MatrixRandom(const MatrixRandom& other)
    : VObject(other), numRows(other.rows()), numCols(other.cols()), storageSize(0) {
  if (!other.hasStorage()) return;
  storageSize = CheckedCount(numRows, numCols);
  data.reset(new RandomVariable[storageSize + 1]);
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = other.data[i];
}

MatrixRandom::~MatrixRandom() = default;

MatrixRandom& MatrixRandom::operator=(const MatrixRandom& M) {
  if (this != &M) assign(M);
  return *this;
}

RandomVariable& MatrixRandom::element(int r, int c) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(r >= 1 && r <= numRows && c >= 1 && c <= numCols,
                  "rowIndex >= 1 && rowIndex <= numRows && colIndex >= 1 && colIndex <= numCols");
  return at(r, c);
}

const RandomVariable& MatrixRandom::element(int r, int c) const {
  return const_cast<MatrixRandom*>(this)->element(r, c);
}

void MatrixRandom::assign(const MatrixRandom& M) {
  NUMERICS_ASSERT(numRows == M.numRows && numCols == M.numCols,
                  "numRows == M.numRows && numCols == M.numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  if (this == &M) return;
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = M.data[i];
}

void MatrixRandom::transpose(const MatrixRandom& M) {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT((M.cols() == rows()) && (M.rows() == cols()),
                  "(M.cols() == rows()) && (M.rows() == cols())");
  NUMERICS_ASSERT(data, "m");
  if (this == &M) {
    for (int i = 1; i <= numRows; ++i)
      for (int j = i + 1; j <= numCols; ++j) std::swap(at(i, j), at(j, i));
    return;
  }
  for (int i = 1; i <= numRows; ++i)
    for (int j = 1; j <= numCols; ++j) at(i, j) = M.at(j, i);
}

void MatrixRandom::scale(const RandomVariable& r) {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  const double x = r.GetValue();
  for (std::size_t i = 0; i < storageSize; ++i) data[i] *= x;
}

void MatrixRandom::add(const MatrixRandom& A, const MatrixRandom& B) {
  NUMERICS_ASSERT((A.cols() == cols()) && (A.rows() == rows()),
                  "(A.cols() == cols()) && (A.rows() == rows())");
  NUMERICS_ASSERT((B.cols() == cols()) && (B.rows() == rows()),
                  "(B.cols() == cols()) && (B.rows() == rows())");
  NUMERICS_ASSERT(data, "m");
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = A.data[i] + B.data[i];
}

void MatrixRandom::multiply(const MatrixRandom& A, const MatrixRandom& B) {
  NUMERICS_ASSERT(((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B),
                  "((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B)");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.cols()),
                  "(rows() == A.rows()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.cols() == B.rows(), "A.cols() == B.rows()");
  const int n = A.cols();
  for (int i = 1; i <= numRows; ++i) {
    for (int j = 1; j <= numCols; ++j) {
      RandomVariable sum;
      for (int k = 1; k <= n; ++k) sum += A.at(i, k) * B.at(k, j);
      at(i, j) = sum;
    }
  }
}

void MatrixRandom::multiplyTransposed(const MatrixRandom& A, const MatrixRandom& B) {
  NUMERICS_ASSERT(((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B),
                  "((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B)");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.rows()),
                  "(rows() == A.rows()) && (cols() == B.rows())");
  NUMERICS_ASSERT(A.cols() == B.cols(), "A.cols() == B.cols()");
  const int n = A.cols();
  for (int i = 1; i <= rows(); ++i) {
    for (int j = 1; j <= cols(); ++j) {
      RandomVariable sum;
      for (int k = 1; k <= n; ++k) sum += A.element(i, k) * B.element(j, k);
      element(i, j) = sum;
    }
  }
}

void MatrixRandom::transposedMultiply(const MatrixRandom& A, const MatrixRandom& B) {
  NUMERICS_ASSERT(((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B),
                  "((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B)");
  NUMERICS_ASSERT((rows() == A.cols()) && (cols() == B.cols()),
                  "(rows() == A.cols()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.rows() == B.rows(), "A.rows() == B.rows()");
  const int n = A.rows();
  for (int i = 1; i <= rows(); ++i) {
    for (int j = 1; j <= cols(); ++j) {
      RandomVariable sum;
      for (int k = 1; k <= n; ++k) sum += A.element(k, i) * B.element(k, j);
      element(i, j) = sum;
    }
  }
}

int MatrixRandom::gaussJordan(MatrixRandom& B) {
  FloatingPointWatch watch;
  NUMERICS_ASSERT((rows() == cols()) && (B.rows() == rows()),
                  "(rows() == cols()) && (B.rows() == rows())");
  const int n = rows();
  const int m = B.cols();
  auto a = [this](int i, int j) -> RandomVariable& { return element(i, j); };
  auto b = [&B](int i, int j) -> RandomVariable& { return B.element(i, j); };

  SolveProgress progress(n);
  std::vector<int> useCount(n + 1, 0);
  std::vector<int> pivotRow(n + 1, 0);
  std::vector<int> pivotCol(n + 1, 0);

  for (int i = 1; i <= n; ++i) {
    RandomVariable big(0.0);
    int irow = 0;
    int icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (useCount[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (useCount[k] == 0) {
          const double mag = std::fabs(a(j, k).GetValue());
          if (mag >= big.GetValue()) {
            big = mag;
            irow = j;
            icol = k;
          }
        } else if (useCount[k] > 1) {
          return 0;
        }
      }
    }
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
    if (!(std::fabs(a(c, c).GetValue()) >= 1e-10)) return 0;
    const double pivinv = 1.0 / a(c, c).GetValue();
    a(c, c) = RandomVariable(1.0);
    for (int l = 1; l <= n; ++l) a(c, l) *= pivinv;
    for (int l = 1; l <= m; ++l) b(c, l) *= pivinv;

    for (int r = 1; r <= n; ++r) {
      if (r == c) continue;
      const RandomVariable d = a(r, c);
      a(r, c) = RandomVariable(0.0);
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
  watch.Check();
  return 1;
}

int MatrixRandom::invert() {
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  MatrixRandom B(rows(), 1);
  return gaussJordan(B);
}

void MatrixRandom::getSubMatrix(MatrixRandom& M, int firstRow, int firstCol) const {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) M.element(i, j) = element(firstRow + i - 1, firstCol + j - 1);
}

void MatrixRandom::putSubMatrix(const MatrixRandom& M, int firstRow, int firstCol) {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) element(firstRow + i - 1, firstCol + j - 1) = M.element(i, j);
}

int MatrixRandom::rows() const { return numRows; }
int MatrixRandom::cols() const { return numCols; }
int MatrixRandom::fullAccess() const { return 1; }

void MatrixRandom::print(FILE* out) const {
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
    for (int j = 1; j <= cols(); ++j) line += NumericsFormat("%9.4g ", element(i, j).GetValue());
    NumericsPrintLine(out, line);
  }
}

void MatrixRandom::zero() {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = RandomVariable();
}

void MatrixRandom::resize(int, int) { NUMERICS_ASSERT(false, "FALSE"); }

void MatrixRandom::putRow(const RandomVariable* src, int row, int col, int putCols) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + putCols - 1) <= numCols, "(col+putCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < putCols; ++k) at(row, col + k) = src[k];
}

void MatrixRandom::getRow(RandomVariable* dst, int row, int col, int getCols) const {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + getCols - 1) <= numCols, "(col+getCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < getCols; ++k) dst[k] = at(row, col + k);
}

int MatrixRandom::decomposeLU() {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  const int n = numRows;
  std::vector<double> s(n + 1, 0.0);
  rowIndex.reset();
  auto index = std::make_unique<MatrixRandom>(n, 1);

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = std::fabs(at(i, j).GetValue());
      if (t > big) big = t;
    }
    if (big == 0.0) NumericsThrowMath();
    s[i] = 1.0 / big;
  }

  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      RandomVariable sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      RandomVariable sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
      const double t = s[i] * std::fabs(sum.GetValue());
      if (t >= big) {
        big = t;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= n; ++k) std::swap(at(imax, k), at(j, k));
      s[imax] = s[j];
    }
    index->at(j, 1) = static_cast<double>(imax);
    if (at(j, j).GetValue() == 0.0) return 0;
    if (j < n) {
      const double inv = 1.0 / at(j, j).GetValue();
      for (int i = j + 1; i <= n; ++i) at(i, j) *= inv;
    }
  }
  watch.Check();
  rowIndex = std::move(index);
  return 1;
}

void MatrixRandom::backSubstituteLU(MatrixRandom& b) const {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  NUMERICS_ASSERT(b.rows() == cols(), "b.rows() == cols()");
  NUMERICS_ASSERT(rowIndex, "rowIndex");
  const int n = numRows;
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = static_cast<int>(rowIndex->at(i, 1).GetValue());
    RandomVariable sum = b.element(p, 1);
    b.element(p, 1) = b.element(i, 1);
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum -= at(i, j) * b.element(j, 1);
    } else if (sum.GetValue() != 0.0) {
      ii = i;
    }
    b.element(i, 1) = sum;
  }
  for (int i = n; i >= 1; --i) {
    RandomVariable sum = b.element(i, 1);
    for (int j = i + 1; j <= n; ++j) sum -= at(i, j) * b.element(j, 1);
    b.element(i, 1) = sum.GetValue() / at(i, i).GetValue();
  }
  watch.Check();
}

RandomVariable MatrixRandom::maxAsymmetry() const {
  if (rows() != cols()) return RandomVariable(-1.0);
  double diff = 0.0;
  for (int i = 1; i <= rows(); ++i) {
    for (int j = i + 1; j <= cols(); ++j) {
      const double d = std::fabs((element(i, j) - element(j, i)).GetValue());
      if (d > diff) diff = d;
    }
  }
  return RandomVariable(diff);
}

MatrixRandom& MatrixRandom::operator+=(const MatrixRandom& M) {
  add(*this, M);
  return *this;
}

MatrixRandom& MatrixRandom::operator-=(const MatrixRandom& M) {
  MatrixRandom neg(M);
  neg.scale(RandomVariable(-1.0));
  add(*this, neg);
  return *this;
}

MatrixRandom& MatrixRandom::operator*=(const RandomVariable& r) {
  scale(r);
  return *this;
}

int MatrixRandom::operator==(const MatrixRandom& M) const {
  if (rows() != M.rows() || cols() != M.cols()) return 0;
  for (std::size_t i = 0; i < storageSize; ++i)
    if (!(data[i] == M.data[i])) return 0;
  return 1;
}

int MatrixRandom::operator!=(const MatrixRandom& M) const { return *this == M ? 0 : 1; }

MatrixRandom operator+(const MatrixRandom& A, const MatrixRandom& B) {
  MatrixRandom r(A.rows(), A.cols());
  r.add(A, B);
  return r;
}

MatrixRandom operator-(const MatrixRandom& A, const MatrixRandom& B) {
  MatrixRandom neg(B);
  neg.scale(RandomVariable(-1.0));
  MatrixRandom r(A.rows(), A.cols());
  r.add(A, neg);
  return r;
}

MatrixRandom operator*(const MatrixRandom& A, const RandomVariable& r) {
  MatrixRandom c(A);
  c.scale(r);
  return c;
}

void MatrixRandom::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  a.putDouble(1.0);
  a.putLong(numRows);
  a.putLong(numCols);
  for (std::size_t i = 0; i < storageSize; ++i) a.putObject(&data[i], 0);
}

void MatrixRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, MatrixRandomCls, 1.0, 1.0, version)) return;
  std::int32_t r = 0;
  std::int32_t c = 0;
  if (!a.getLong(r) || !a.getLong(c)) return;
  if (r != numRows || c != numCols) {
    NumericsRefuseRecord(a, NumericsFormatSize("stored size", r, c, numRows, numCols).c_str());
    return;
  }
  for (std::size_t i = 0; i < storageSize; ++i) {
    VObject* got = a.getObject(&data[i]);
    if (a.errorCode() != 0) return;
    // Each element is a record of its own, read in place; anything else (a null record, a
    // reference to another object) is damaged data.
    if (got != &data[i]) {
      NumericsRefuseRecord(a, "an element is not a random-variable record");
      return;
    }
  }
}
