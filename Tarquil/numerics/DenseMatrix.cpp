/*
 * Implements dense matrix arithmetic once for plain doubles and for random variables. Operations
 * check their sizes with fatal assertions, then run either straight over the row-major storage,
 * when the matrices involved report full access, or through the virtual element(), which lets
 * packed subclasses join in. Linear systems can be solved in two ways: gaussJordan() inverts and
 * solves in a single call, while decomposeLU() overwrites the matrix with its factors and leaves a
 * row index that backSubstituteLU() needs. That index is the only state passed from one call to a
 * later one, so a successful decomposition must come before any back substitution.
 */
#include "Tarquil/numerics/DenseMatrix.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/MatrixRandom.h"
#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/SolveProgress.h"
#include "platform/classlib/VArchiver.h"

namespace {

// Each factor is widened before the multiplication, so 50000 x 50000 gives 2,500,000,000 instead
// of overflowing int. A zero dimension is allowed and gives 0.
std::size_t CheckedCount(int rows, int cols) {
  NUMERICS_ASSERT(rows >= 0 && cols >= 0, "rows >= 0 && cols >= 0");
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

// Gauss-Jordan elimination with full pivoting on n x n a and n x m b, both reached through
// accessors returning T&. Pivot ties go to the last candidate in row-major order.
template <class T, class AccA, class AccB>
int GaussJordanCore(int n, int m, AccA a, AccB b) {
  SolveProgress progress(n);
  // Slot 0 of these vectors stays unused so that they share the matrices' numbering from 1.
  // useCount[k] becomes 1 once index k has supplied a pivot; pivotRow and pivotCol record the
  // interchanges for the final column swaps.
  std::vector<int> useCount(n + 1, 0);
  std::vector<int> pivotRow(n + 1, 0);
  std::vector<int> pivotCol(n + 1, 0);

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 0;
    int icol = 0;
    for (int j = 1; j <= n; ++j) {
      // The interchange below moves a pivot row to the index of its pivot column, so one counter
      // marks both the row and the column as finished.
      if (useCount[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (useCount[k] == 0) {
          const double mag = std::fabs(DenseValue(a(j, k)));
          // Because big starts at 0 and the test is >=, an all-zero remainder still selects a
          // candidate, which the magnitude test then rejects. A NaN fails the comparison and is
          // never chosen.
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

    // Exchanging rows brings the pivot onto the diagonal. b has to follow, or its right-hand sides
    // would belong to other equations.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a(irow, l), a(icol, l));
      for (int l = 1; l <= m; ++l) std::swap(b(irow, l), b(icol, l));
    }
    pivotRow[i] = irow;
    pivotCol[i] = icol;

    const int c = icol;
    // Written as a negated >= so that a NaN pivot is rejected as well. The limit is absolute: a
    // matrix whose entries are all below 1e-10 counts as singular whatever their ratios.
    if (!(std::fabs(DenseValue(a(c, c))) >= 1e-10)) return 0;
    const double pivinv = 1.0 / DenseValue(a(c, c));
    // Putting 1 in the pivot's place before scaling the row leaves 1/pivot there, which is how the
    // inverse grows inside a without a second matrix. For n = 1, a = 4 and b = 8: a becomes 1,
    // then 0.25, and b becomes 2.
    a(c, c) = T(1.0);
    for (int l = 1; l <= n; ++l) a(c, l) *= pivinv;
    for (int l = 1; l <= m; ++l) b(c, l) *= pivinv;

    for (int r = 1; r <= n; ++r) {
      if (r == c) continue;
      // d must be a copy, since its element is cleared next and then receives the inverse's entry.
      // With a = [4 2; 2 3] and pivot 4, row 1 becomes [0.25 0.5]; for row 2, d = 2, giving 0 -
      // 0.25 * 2 = -0.5 and 3 - 0.5 * 2 = 2.
      const T d = a(r, c);
      a(r, c) = T(0.0);
      for (int l = 1; l <= n; ++l) a(r, l) = a(r, l) - a(c, l) * d;
      for (int l = 1; l <= m; ++l) b(r, l) = b(r, l) - b(c, l) * d;
    }
    progress.Step(2 * i);
  }

  // The loop has inverted the matrix with its rows interchanged, and a row interchange in a matrix
  // is a column interchange in its inverse. Undoing them in reverse order restores the inverse of
  // the original; b is already in the order of the unknowns.
  for (int l = n; l >= 1; --l) {
    if (pivotRow[l] != pivotCol[l]) {
      for (int k = 1; k <= n; ++k) std::swap(a(k, pivotRow[l]), a(k, pivotCol[l]));
    }
  }
  return 1;
}

// Whether the result of a product, self, is one of its operands.
template <class Base, class Self>
bool Aliases(const Base* self, const Self& A, const Self& B) {
  return static_cast<const Base*>(&A) == self || static_cast<const Base*>(&B) == self;
}

// out(i, j) = the sum over k of a(i, k) * b(k, j), accumulated from T() in ascending k, for
// every element of a rows x cols result.
template <class T, class GetA, class GetB, class Out>
void Products(int rows, int cols, int n, GetA a, GetB b, Out out) {
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      // The sum is kept in a local and stored once, so the target's old content never enters the
      // result. With n = 0 every element becomes T().
      T sum = T();
      for (int k = 1; k <= n; ++k) sum += a(i, k) * b(k, j);
      out(i, j) = sum;
    }
  }
}

// The products' assertion that the result is neither operand, as the system words it.
const char* AliasText(const MatrixDouble*) {
  // The argument's value is ignored; its type alone selects the text, so the template can pass a
  // null Self pointer.
  return "((const MatrixDouble*)this != &A) && ((const MatrixDouble*)this != &B)";
}
const char* AliasText(const MatrixRandom*) {
  return "((const MatrixRandom*)this != &A) && ((const MatrixRandom*)this != &B)";
}

}  // namespace

// Leaves a 0 x 0 matrix with no storage: hasStorage() is false, and operations that assert data
// fail on it.
template <class T, class Self>
DenseMatrix<T, Self>::DenseMatrix() : numRows(0), numCols(0), storageSize(0) {}

// Members are initialized in declaration order, data before storageSize, so the count is computed
// twice; sizing the allocation from storageSize would read it uninitialized. The extra element is
// not counted in storageSize, and the trailing () sets doubles to 0.
template <class T, class Self>
DenseMatrix<T, Self>::DenseMatrix(int rows, int cols)
    : numRows(rows), numCols(cols), data(new T[CheckedCount(rows, cols) + 1]()),
      storageSize(CheckedCount(rows, cols)) {}

// The caller chooses the element count, which need not be rows * cols, so only the signs of the
// dimensions are checked here.
template <class T, class Self>
DenseMatrix<T, Self>::DenseMatrix(int rows, int cols, std::size_t size)
    : numRows(rows), numCols(cols), data(new T[size + 1]()), storageSize(size) {
  CheckedCount(rows, cols);
}

// Writes use at() because a virtual element() called on the object under construction would not
// reach a subclass's override. The new storage is always rows * cols, even for a packed source; a
// source without storage gives a copy without storage.
template <class T, class Self>
DenseMatrix<T, Self>::DenseMatrix(const DenseMatrix& other)
    : VObject(other), numRows(other.rows()), numCols(other.cols()), storageSize(0) {
  if (!other.hasStorage()) return;
  storageSize = CheckedCount(numRows, numCols);
  data.reset(new T[storageSize + 1]());
  if (other.fullAccess()) {
    for (std::size_t i = 0; i < storageSize; ++i) data[i] = other.data[i];
  } else {
    for (int i = 1; i <= numRows; ++i)
      for (int j = 1; j <= numCols; ++j) at(i, j) = other.element(i, j);
  }
}

template <class T, class Self>
DenseMatrix<T, Self>::~DenseMatrix() = default;

template <class T, class Self>
DenseMatrix<T, Self>& DenseMatrix<T, Self>::operator=(const DenseMatrix& M) {
  if (this != &M) assign(static_cast<const Self&>(M));
  return *this;
}

template <class T, class Self>
T& DenseMatrix<T, Self>::element(int r, int c) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(r >= 1 && r <= numRows && c >= 1 && c <= numCols,
                  "rowIndex >= 1 && rowIndex <= numRows && colIndex >= 1 && colIndex <= numCols");
  return at(r, c);
}

// Forwards to the virtual overload, so one override serves reads and writes alike. An override
// must therefore not alter the matrix merely by being called.
template <class T, class Self>
typename DenseMatrix<T, Self>::ConstRef DenseMatrix<T, Self>::element(int r, int c) const {
  return const_cast<DenseMatrix*>(this)->element(r, c);
}

// The target needs full access because it is written with at(), while the source may have any
// layout. The flat copy depends on full access meaning rows * cols elements in row-major order on
// both sides.
template <class T, class Self>
void DenseMatrix<T, Self>::assign(const Self& M) {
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

// In place, j starts at i + 1 so that each pair is exchanged once; starting at 1 would swap every
// pair back again.
template <class T, class Self>
void DenseMatrix<T, Self>::transpose(const Self& M) {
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

template <class T, class Self>
void DenseMatrix<T, Self>::scale(Arg x) {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  // The factor is read before the loop because x can be a reference to an element of this matrix,
  // whose value would change partway through.
  const double f = DenseValue(x);
  for (std::size_t i = 0; i < storageSize; ++i) data[i] *= f;
}

// An element depends only on the same position in A and B, so the target may be an operand;
// operator+= and operator-= rely on this.
template <class T, class Self>
void DenseMatrix<T, Self>::add(const Self& A, const Self& B) {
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

template <class T, class Self>
void DenseMatrix<T, Self>::multiply(const Self& A, const Self& B) {
  // Writing into an operand would corrupt later sums: element (1, 1) is stored first, yet element
  // (1, 2) still reads A(1, 1).
  NUMERICS_ASSERT(!Aliases(this, A, B), AliasText(static_cast<const Self*>(nullptr)));
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.cols()),
                  "(rows() == A.rows()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.cols() == B.rows(), "A.cols() == B.rows()");
  const int n = A.cols();
  if (fullAccess() && A.fullAccess() && B.fullAccess()) {
    Products<T>(numRows, numCols, n, [&](int i, int k) -> const T& { return A.at(i, k); },
                [&](int k, int j) -> const T& { return B.at(k, j); },
                [this](int i, int j) -> T& { return at(i, j); });
    return;
  }
  Products<T>(rows(), cols(), n, [&](int i, int k) -> ConstRef { return A.element(i, k); },
              [&](int k, int j) -> ConstRef { return B.element(k, j); },
              [this](int i, int j) -> T& { return element(i, j); });
}

// B is read with its indices exchanged, so no transposed copy is made: a 2 x 3 A and a 4 x 3 B
// give a 2 x 4 result.
template <class T, class Self>
void DenseMatrix<T, Self>::multiplyTransposed(const Self& A, const Self& B) {
  NUMERICS_ASSERT(!Aliases(this, A, B), AliasText(static_cast<const Self*>(nullptr)));
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT((rows() == A.rows()) && (cols() == B.rows()),
                  "(rows() == A.rows()) && (cols() == B.rows())");
  NUMERICS_ASSERT(A.cols() == B.cols(), "A.cols() == B.cols()");
  Products<T>(rows(), cols(), A.cols(), [&](int i, int k) -> ConstRef { return A.element(i, k); },
              [&](int k, int j) -> ConstRef { return B.element(j, k); },
              [this](int i, int j) -> T& { return element(i, j); });
}

// Here A's indices are exchanged and the sum runs over the shared rows: a 3 x 2 A and a 3 x 4 B
// give a 2 x 4 result. Storage is checked by element() at each access.
template <class T, class Self>
void DenseMatrix<T, Self>::transposedMultiply(const Self& A, const Self& B) {
  NUMERICS_ASSERT(!Aliases(this, A, B), AliasText(static_cast<const Self*>(nullptr)));
  NUMERICS_ASSERT((rows() == A.cols()) && (cols() == B.cols()),
                  "(rows() == A.cols()) && (cols() == B.cols())");
  NUMERICS_ASSERT(A.rows() == B.rows(), "A.rows() == B.rows()");
  Products<T>(rows(), cols(), A.rows(), [&](int i, int k) -> ConstRef { return A.element(k, i); },
              [&](int k, int j) -> ConstRef { return B.element(k, j); },
              [this](int i, int j) -> T& { return element(i, j); });
}

template <class T, class Self>
int DenseMatrix<T, Self>::gaussJordan(Self& B) {
  NUMERICS_ASSERT((rows() == cols()) && (B.rows() == rows()),
                  "(rows() == cols()) && (B.rows() == rows())");
  const int n = rows();
  const int m = B.cols();
  // Both matrices must be directly addressable for the raw pointers to be valid. An empty system
  // takes the other path, where the elimination touches no element and returns 1.
  if (fullAccess() && B.fullAccess() && n > 0) {
    NUMERICS_ASSERT(data, "m");
    T* a = data.get();
    T* b = B.data.get();
    auto accA = [a, n](int i, int j) -> T& { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
    auto accB = [b, m](int i, int j) -> T& { return b[static_cast<std::size_t>(i - 1) * m + (j - 1)]; };
    return NumericsWatched([&] { return GaussJordanCore<T>(n, m, accA, accB); });
  }
  auto accA = [this](int i, int j) -> T& { return element(i, j); };
  auto accB = [&B](int i, int j) -> T& { return B.element(i, j); };
  return NumericsWatched([&] { return GaussJordanCore<T>(n, m, accA, accB); });
}

template <class T, class Self>
int DenseMatrix<T, Self>::invert() {
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  // The elimination needs a right-hand side; this zero column stays zero and is discarded.
  Self B(rows(), 1);
  return gaussJordan(B);
}

// M's own size sets the block. From a 5 x 5 matrix, a 2 x 3 M at (4, 3) just fits, since 4 + 2 - 1
// = 5 and 3 + 3 - 1 = 5; M(2, 3) receives element (5, 5).
template <class T, class Self>
void DenseMatrix<T, Self>::getSubMatrix(Self& M, int firstRow, int firstCol) const {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) M.element(i, j) = element(firstRow + i - 1, firstCol + j - 1);
}

template <class T, class Self>
void DenseMatrix<T, Self>::putSubMatrix(const Self& M, int firstRow, int firstCol) {
  NUMERICS_ASSERT((firstRow >= 1) && (firstCol >= 1), "(firstRow >= 1) && (firstCol >= 1)");
  NUMERICS_ASSERT((firstRow + M.rows() - 1) <= numRows, "(firstRow+M.rows()-1) <= numRows");
  NUMERICS_ASSERT((firstCol + M.cols() - 1) <= numCols, "(firstCol+M.cols()-1) <= numCols");
  for (int i = 1; i <= M.rows(); ++i)
    for (int j = 1; j <= M.cols(); ++j) element(firstRow + i - 1, firstCol + j - 1) = M.element(i, j);
}

template <class T, class Self>
int DenseMatrix<T, Self>::rows() const {
  return numRows;
}

template <class T, class Self>
int DenseMatrix<T, Self>::cols() const {
  return numCols;
}

template <class T, class Self>
int DenseMatrix<T, Self>::fullAccess() const {
  return 1;
}

template <class T, class Self>
void DenseMatrix<T, Self>::print(FILE* out) const {
  // The four blanks match the width of a row label such as "[ 1]", and a heading is ten characters
  // wide like a formatted value with its space, which keeps the columns aligned.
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
    for (int j = 1; j <= cols(); ++j) line += NumericsFormat("%9.4g ", DenseValue(element(i, j)));
    NumericsPrintLine(out, line);
  }
}

// Assigning T() also resets a random variable's variance and flag, which scaling by 0 would leave
// in place.
template <class T, class Self>
void DenseMatrix<T, Self>::zero() {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = T();
}

template <class T, class Self>
void DenseMatrix<T, Self>::resize(int, int) {
  NUMERICS_ASSERT(false, "FALSE");
}

// src counts from 0 while row and col count from 1. With 4 columns, col = 3 and putCols = 2 fill
// columns 3 and 4. A count of 0 copies nothing, but row and col must still be in range.
template <class T, class Self>
void DenseMatrix<T, Self>::putRow(const T* src, int row, int col, int putCols) {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + putCols - 1) <= numCols, "(col+putCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < putCols; ++k) at(row, col + k) = src[k];
}

template <class T, class Self>
void DenseMatrix<T, Self>::getRow(T* dst, int row, int col, int getCols) const {
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(row >= 1 && row <= numRows && col >= 1 && col <= numCols,
                  "row >= 1 && row <= numRows && col >= 1 && col <= numCols");
  NUMERICS_ASSERT((col + getCols - 1) <= numCols, "(col+getCols-1) <= numCols");
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  for (int k = 0; k < getCols; ++k) dst[k] = at(row, col + k);
}

template <class T, class Self>
int DenseMatrix<T, Self>::decomposeLU() {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(data, "m");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  const int n = numRows;
  std::vector<double> s(n + 1, 0.0);
  // Dropping the old index first means that a failed decomposition leaves none, so
  // backSubstituteLU() asserts instead of using partial factors. The new index stays local until
  // everything has succeeded.
  rowIndex.reset();
  auto index = std::make_unique<Self>(n, 1);

  // s[i] holds the reciprocal of row i's largest magnitude, letting pivots be compared relative to
  // their rows. A row of zeros has no such scale.
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = std::fabs(DenseValue(at(i, j)));
      if (t > big) big = t;
    }
    if (big == 0.0) NumericsThrowMath();
    s[i] = 1.0 / big;
  }

  // Column by column, the part above the diagonal is finished first because the rest of the column
  // uses it. L's diagonal of ones is implied, not stored: [4 2; 2 3] ends as [4 2; 0.5 2], where
  // 0.5 = 2 / 4 and the last 2 = 3 - 0.5 * 2.
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      T sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      T sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
      // Rows (1, 1000) and (1, 1) have equal first elements, but scaled they give 0.001 and 1, so
      // the second row becomes the pivot.
      const double t = s[i] * std::fabs(DenseValue(sum));
      if (t >= big) {
        big = t;
        imax = i;
      }
    }
    if (imax != j) {
      // Whole rows move, including the multipliers already stored to the left, so that L stays
      // consistent with the row order. The scale is copied one way only, since later columns never
      // look at s[j] again.
      for (int k = 1; k <= n; ++k) std::swap(at(imax, k), at(j, k));
      s[imax] = s[j];
    }
    index->at(j, 1) = static_cast<double>(imax);
    // Only an exact zero stops here; by then the matrix has been partly overwritten.
    if (DenseValue(at(j, j)) == 0.0) return 0;
    if (j < n) {
      const double inv = 1.0 / DenseValue(at(j, j));
      for (int i = j + 1; i <= n; ++i) at(i, j) *= inv;
    }
  }
  watch.Check();
  rowIndex = std::move(index);
  return 1;
}

template <class T, class Self>
void DenseMatrix<T, Self>::backSubstituteLU(Self& b) const {
  FloatingPointWatch watch;
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  NUMERICS_ASSERT(rows() == cols(), "rows() == cols()");
  NUMERICS_ASSERT(b.rows() == cols(), "b.rows() == cols()");
  NUMERICS_ASSERT(rowIndex, "rowIndex");
  const int n = numRows;
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    // Replays the decomposition's interchanges during forward substitution. With index (2, 2) and
    // b = (5, 7), the first step takes 7 as the sum, moves 5 to row 2 and stores 7 in row 1.
    const int p = static_cast<int>(DenseValue(rowIndex->at(i, 1)));
    T sum = b.element(p, 1);
    b.element(p, 1) = b.element(i, 1);
    // ii is the first row with a nonzero sum. Terms before it would multiply zeros, so they are
    // skipped: for b = (0, 0, 3) without interchanges, no product is formed until after row 3.
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum -= at(i, j) * b.element(j, 1);
    } else if (DenseValue(sum) != 0.0) {
      ii = i;
    }
    b.element(i, 1) = sum;
  }
  // Solves from the last unknown upwards. With factors [4 2; 0.5 2] and b = (8, 8), the forward
  // pass leaves (8, 4); then x2 = 4 / 2 = 2 and x1 = (8 - 2 * 2) / 4 = 1.
  for (int i = n; i >= 1; --i) {
    T sum = b.element(i, 1);
    for (int j = i + 1; j <= n; ++j) sum -= at(i, j) * b.element(j, 1);
    b.element(i, 1) = DenseValue(sum) / DenseValue(at(i, i));
  }
  watch.Check();
}

// Visits each pair above the diagonal once: [1 2; 5 1] gives 3. A true difference is never
// negative, so -1 is unambiguous.
template <class T, class Self>
T DenseMatrix<T, Self>::maxAsymmetry() const {
  if (rows() != cols()) return T(-1.0);
  double diff = 0.0;
  for (int i = 1; i <= rows(); ++i) {
    for (int j = i + 1; j <= cols(); ++j) {
      const double d = std::fabs(DenseValue(element(i, j) - element(j, i)));
      if (d > diff) diff = d;
    }
  }
  return T(diff);
}

template <class T, class Self>
Self& DenseMatrix<T, Self>::operator+=(const Self& M) {
  add(static_cast<const Self&>(*this), M);
  return static_cast<Self&>(*this);
}

template <class T, class Self>
Self& DenseMatrix<T, Self>::operator-=(const Self& M) {
  // Negating a copy leaves M unchanged and lets M be this matrix. Going through add() makes
  // variances combine by the rule for sums, as scaling by -1 does not change them.
  Self neg(M);
  neg.scale(T(-1.0));
  add(static_cast<const Self&>(*this), neg);
  return static_cast<Self&>(*this);
}

template <class T, class Self>
Self& DenseMatrix<T, Self>::operator*=(Arg x) {
  scale(x);
  return static_cast<Self&>(*this);
}

// Sizes are compared first, so the flat loop stays within both stores. A double matrix holding a
// NaN is unequal even to itself.
template <class T, class Self>
int DenseMatrix<T, Self>::operator==(const Self& M) const {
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

template <class T, class Self>
int DenseMatrix<T, Self>::operator!=(const Self& M) const {
  return *this == M ? 0 : 1;
}

// The order and types written here must match what getRecordHead() reads.
template <class T, class Self>
void DenseMatrix<T, Self>::putRecordHead(VArchiver& a) const {
  a.putDouble(1.0);
  a.putLong(numRows);
  a.putLong(numCols);
}

template <class T, class Self>
bool DenseMatrix<T, Self>::getRecordHead(VArchiver& a, const VClassRecord* cls) {
  double version = 0.0;
  if (!NumericsReadVersion(a, cls, 1.0, 1.0, version)) return false;
  // Dimensions are read into locals, so a failed or mismatched record leaves this matrix's size
  // untouched.
  std::int32_t r = 0;
  std::int32_t c = 0;
  if (!a.getLong(r) || !a.getLong(c)) return false;
  // A matrix keeps its size: a record of another size is refused before anything is stored.
  if (r != numRows || c != numCols) {
    NumericsRefuseRecord(a, NumericsFormatSize("stored size", r, c, numRows, numCols).c_str());
    return false;
  }
  return true;
}

int DenseGaussJordan(int n, int m, double* a, double* b) {
  auto accA = [a, n](int i, int j) -> double& { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
  auto accB = [b, m](int i, int j) -> double& { return b[static_cast<std::size_t>(i - 1) * m + (j - 1)]; };
  // An n of 0 or less returns 0 without touching the arrays, whereas gaussJordan() returns 1 for
  // an empty matrix.
  return n > 0 ? GaussJordanCore<double>(n, m, accA, accB) : 0;
}

// The member bodies are visible only in this source file, so another element type needs its own
// instantiation here, along with an AliasText() overload for its Self.
template class DenseMatrix<double, MatrixDouble>;
template class DenseMatrix<RandomVariable, MatrixRandom>;
