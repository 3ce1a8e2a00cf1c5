#pragma once

#include <cstddef>

#include "Tarquil/numerics/DenseMatrix.h"

// Dense matrix of doubles, rows and columns numbered from 1: the operations and their
// contracts are DenseMatrix's.
//
//   MatrixDouble A(2, 2), B(2, 1);
//   A.element(1, 1) = 2; A.element(2, 2) = 4;
//   B.element(1, 1) = 2; B.element(2, 1) = 4;
//   if (A.gaussJordan(B)) { /* A is now the inverse, B the solution (1, 1) */ }
class MatrixDouble : public DenseMatrix<double, MatrixDouble> {
  VCLASS_DECLARE(MatrixDouble);

 public:
  MatrixDouble() = default;
  MatrixDouble(int rows, int cols) : DenseMatrix(rows, cols) {}
  // Same size and elements (through element() when the source has no full access, so a
  // packed symmetric source becomes a full matrix). The LU row index is not copied.
  MatrixDouble(const MatrixDouble& other) = default;
  ~MatrixDouble() override = default;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  // Copies the elements of an equally sized matrix (assign()).
  MatrixDouble& operator=(const MatrixDouble& M) = default;

 protected:
  // For subclasses with their own storage layout: allocates storageSize zeroed doubles.
  MatrixDouble(int rows, int cols, std::size_t storageSize) : DenseMatrix(rows, cols, storageSize) {}
};

extern template class DenseMatrix<double, MatrixDouble>;

MatrixDouble operator+(const MatrixDouble& A, const MatrixDouble& B);
MatrixDouble operator-(const MatrixDouble& A, const MatrixDouble& B);
MatrixDouble operator*(const MatrixDouble& A, double x);

VCLASS_EXTERN(MatrixDouble);
