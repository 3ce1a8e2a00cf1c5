#pragma once

#include "platform/classlib/VObject.h"

#include <cstddef>
#include <cstdio>
#include <memory>

// Dense matrix of doubles, rows and columns numbered from 1.
//
// A matrix is made with its final size and keeps it; every element starts at 0.
// Operations write their result into the object they are called on and take the operands
// as arguments; size, index and aliasing preconditions are fatal assertions. A singular
// system is the 0 result of a solver, not an exception.
//
// Subclasses that do not keep their rows directly addressable (the packed symmetric
// matrix) answer 0 from fullAccess(); every operation then goes through the virtual
// element() and gives the same results as the direct path.
//
//   MatrixDouble A(2, 2), B(2, 1);
//   A.element(1, 1) = 2; A.element(2, 2) = 4;
//   B.element(1, 1) = 2; B.element(2, 1) = 4;
//   if (A.gaussJordan(B)) { /* A is now the inverse, B the solution (1, 1) */ }
class MatrixDouble : public VObject {
  VCLASS_DECLARE(MatrixDouble);

 public:
  MatrixDouble();
  MatrixDouble(int rows, int cols);
  // Same size and elements (through element() when the source has no full access, so a
  // packed symmetric source becomes a full matrix). The LU row index is not copied.
  MatrixDouble(const MatrixDouble& other);
  ~MatrixDouble() override;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  // Copies the elements of an equally sized matrix (assign()).
  MatrixDouble& operator=(const MatrixDouble& M);

  // Reference to element (row, col); asserts storage and range.
  virtual double& element(int rowIndex, int colIndex);
  double element(int rowIndex, int colIndex) const;
  // Copies the elements of an equally sized M.
  virtual void assign(const MatrixDouble& M);
  // this(i, j) = M(j, i).
  virtual void transpose(const MatrixDouble& M);
  virtual void scale(double x);
  // this = A + B element by element; this may be A or B.
  virtual void add(const MatrixDouble& A, const MatrixDouble& B);
  // this = A * B; this must be neither operand.
  virtual void multiply(const MatrixDouble& A, const MatrixDouble& B);
  // Gauss-Jordan elimination with full pivoting on this square matrix A and the right-hand
  // sides B (n x m): 1 with A replaced by its inverse and B by the solution of A X = B, 0
  // when A is singular (A and B are then left partly reduced). Reports progress from 21
  // equations on; a cancel arrives as UserTerminatedException after clean-up.
  virtual int gaussJordan(MatrixDouble& B);
  // gaussJordan() with an n x 1 zero right-hand side: 1 inverted, 0 singular.
  virtual int invert();
  // M(i, j) = this(firstRow + i - 1, firstCol + j - 1) for every element of M.
  virtual void getSubMatrix(MatrixDouble& M, int firstRow, int firstCol) const;
  // The reverse copy, M into this matrix.
  virtual void putSubMatrix(const MatrixDouble& M, int firstRow, int firstCol);
  virtual int rows() const;
  virtual int cols() const;
  // Text dump to out, or to the debug output when out is null.
  virtual void print(FILE* out) const;
  // 1 when the rows are directly addressable.
  virtual int fullAccess() const;

  void zero();
  // A matrix keeps its size: always a fatal assertion.
  void resize(int rows, int cols);
  void putRow(const double* data, int row, int col, int putCols);
  void getRow(double* data, int row, int col, int getCols) const;

  // this = A * B'.
  void multiplyTransposed(const MatrixDouble& A, const MatrixDouble& B);
  // this = A' * B.
  void transposedMultiply(const MatrixDouble& A, const MatrixDouble& B);

  // Crout LU decomposition with implicit row scaling, in place. 1 on success; 0 when a
  // pivot is exactly zero (the matrix is singular; no factors are kept). A row of zeros
  // raises MathException.
  int decomposeLU();
  // Solves A x = b for an n x 1 b in place with the factors of decomposeLU().
  void backSubstituteLU(MatrixDouble& b) const;
  // -1 when not square, else the largest |a(i, j) - a(j, i)|.
  double maxAsymmetry() const;

  MatrixDouble& operator+=(const MatrixDouble& M);
  MatrixDouble& operator-=(const MatrixDouble& M);
  MatrixDouble& operator*=(double x);
  // Exact element comparison; matrices of different sizes are unequal.
  int operator==(const MatrixDouble& M) const;
  int operator!=(const MatrixDouble& M) const;

 protected:
  // For subclasses with their own storage layout: allocates storageSize zeroed doubles.
  MatrixDouble(int rows, int cols, std::size_t storageSize);

  bool hasStorage() const { return data != nullptr; }
  // Direct row-major access, valid only with full access.
  double& at(int row, int col) { return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)]; }
  double at(int row, int col) const { return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)]; }
  double* store() { return data.get(); }
  const double* store() const { return data.get(); }
  std::size_t storeSize() const { return storageSize; }

  std::unique_ptr<MatrixDouble> rowIndex;
  int numRows;
  int numCols;

 private:
  std::unique_ptr<double[]> data;
  std::size_t storageSize;
};

MatrixDouble operator+(const MatrixDouble& A, const MatrixDouble& B);
MatrixDouble operator-(const MatrixDouble& A, const MatrixDouble& B);
MatrixDouble operator*(const MatrixDouble& A, double x);

VCLASS_EXTERN(MatrixDouble);
