#pragma once

#include "platform/classlib/VObject.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "Tarquil/numerics/RandomVariable.h"

class VClassRecord;

// The value an element stands for: the double itself, or a random variable's value.
inline double DenseValue(double x) { return x; }
inline double DenseValue(const RandomVariable& x) { return x.GetValue(); }

// Dense matrix of elements T, rows and columns numbered from 1: the one implementation of
// MatrixDouble (T double) and MatrixRandom (T RandomVariable), Self being the class built on it.
//
// A matrix is made with its final size and keeps it; every element starts as T() (0, or a
// random variable of value 0, variance 0, not fixed). Operations write their result into
// the object they are called on and take the operands as arguments; size, index and
// aliasing preconditions are fatal assertions. A singular system is the 0 result of a
// solver, not an exception. Element arithmetic is T's own: with random variables a pivot,
// a scale factor and a comparison use the values alone, sums and products follow
// RandomVariable's variance rule.
//
// Subclasses that do not keep their rows directly addressable (the packed symmetric
// matrix) answer 0 from fullAccess(); every operation then goes through the virtual
// element() and gives the same results as the direct path.
template <class T, class Self>
class DenseMatrix : public VObject {
 public:
  using Element = T;
  // How an element is passed as a factor, and read from a const matrix.
  using Arg = std::conditional_t<std::is_class_v<T>, const T&, T>;
  using ConstRef = Arg;

  // Same size and elements (through element() when the source has no full access, so a
  // packed symmetric source becomes a full matrix). The LU row index is not copied.
  DenseMatrix(const DenseMatrix& other);
  ~DenseMatrix() override;
  // Copies the elements of an equally sized matrix (assign()).
  DenseMatrix& operator=(const DenseMatrix& M);

  // Reference to element (row, col); asserts storage and range.
  virtual T& element(int rowIndex, int colIndex);
  ConstRef element(int rowIndex, int colIndex) const;
  // Copies the elements of an equally sized M.
  virtual void assign(const Self& M);
  // this(i, j) = M(j, i).
  virtual void transpose(const Self& M);
  // Multiplies every element by x (a random variable's value: variances and flags unchanged).
  virtual void scale(Arg x);
  // this = A + B element by element; this may be A or B.
  virtual void add(const Self& A, const Self& B);
  // this = A * B; this must be neither operand.
  virtual void multiply(const Self& A, const Self& B);
  // Gauss-Jordan elimination with full pivoting on this square matrix A and the right-hand
  // sides B (n x m): 1 with A replaced by its inverse and B by the solution of A X = B, 0
  // when A is singular (A and B are then left partly reduced). Pivot ties go to the last
  // candidate in row-major order; a pivot below 1e-10 in magnitude is singular. Reports
  // progress from 21 equations on; a cancel arrives as UserTerminatedException after
  // clean-up. A result that is not finite raises MathException.
  virtual int gaussJordan(Self& B);
  // gaussJordan() with an n x 1 zero right-hand side: 1 inverted, 0 singular.
  virtual int invert();
  // M(i, j) = this(firstRow + i - 1, firstCol + j - 1) for every element of M.
  virtual void getSubMatrix(Self& M, int firstRow, int firstCol) const;
  // The reverse copy, M into this matrix.
  virtual void putSubMatrix(const Self& M, int firstRow, int firstCol);
  virtual int rows() const;
  virtual int cols() const;
  // Text dump of the values to out, or to the debug output when out is null.
  virtual void print(FILE* out) const;
  // 1 when the rows are directly addressable.
  virtual int fullAccess() const;

  void zero();
  // A matrix keeps its size: always a fatal assertion.
  void resize(int rows, int cols);
  void putRow(const T* data, int row, int col, int putCols);
  void getRow(T* data, int row, int col, int getCols) const;

  // this = A * B'.
  void multiplyTransposed(const Self& A, const Self& B);
  // this = A' * B.
  void transposedMultiply(const Self& A, const Self& B);

  // Crout LU decomposition with implicit row scaling, in place. 1 on success; 0 when a
  // pivot is exactly zero (the matrix is singular; no factors are kept). A row of zeros
  // raises MathException.
  int decomposeLU();
  // Solves A x = b for an n x 1 b in place with the factors of decomposeLU(); a random
  // variable solution has variance 0 and is not fixed.
  void backSubstituteLU(Self& b) const;
  // -1 when not square, else the largest |a(i, j) - a(j, i)| of the values (a random
  // variable of variance 0).
  T maxAsymmetry() const;

  Self& operator+=(const Self& M);
  Self& operator-=(const Self& M);
  Self& operator*=(Arg x);
  // Every element exactly equal (value, variance and flag); different sizes are unequal.
  int operator==(const Self& M) const;
  int operator!=(const Self& M) const;

 protected:
  DenseMatrix();
  DenseMatrix(int rows, int cols);
  // For subclasses with their own storage layout: allocates storageSize elements T().
  DenseMatrix(int rows, int cols, std::size_t storageSize);

  // An archive record's head: version 1.0, then the rows and the columns.
  void putRecordHead(VArchiver& archiver) const;
  // Reads the head of a record of class cls: true when its version is readable and its
  // size this matrix's (the elements follow); else false, with the record refused or the
  // archive's own error set.
  bool getRecordHead(VArchiver& archiver, const VClassRecord* cls);

  bool hasStorage() const { return data != nullptr; }
  // Direct row-major access, valid only with full access.
  T& at(int row, int col) { return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)]; }
  const T& at(int row, int col) const { return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)]; }
  T* store() { return data.get(); }
  const T* store() const { return data.get(); }
  std::size_t storeSize() const { return storageSize; }

  std::unique_ptr<Self> rowIndex;
  int numRows;
  int numCols;

 private:
  // The class built on it reads and writes the storage in its archive records.
  friend Self;

  std::unique_ptr<T[]> data;
  std::size_t storageSize;
};

// DenseMatrix::gaussJordan's elimination on plain arrays, without its floating-point watch:
// a row-major n x n matrix a and n x m right-hand sides b, the results bit for bit the
// same. 1 with a replaced by its inverse and b by the solution, 0 when a is singular.
int DenseGaussJordan(int n, int m, double* a, double* b);

// A + B, A - B and A * x as new matrices of A's size (of Self, a full matrix).
template <class Self>
Self DenseSum(const Self& A, const Self& B) {
  Self r(A.rows(), A.cols());
  r.add(A, B);
  return r;
}

template <class Self>
Self DenseDifference(const Self& A, const Self& B) {
  Self neg(B);
  neg.scale(typename Self::Element(-1.0));
  Self r(A.rows(), A.cols());
  r.add(A, neg);
  return r;
}

template <class Self>
Self DenseScaled(const Self& A, typename Self::Arg x) {
  Self r(A);
  r.scale(x);
  return r;
}
