#pragma once

#include <cstddef>

#include "Tarquil/numerics/DenseMatrix.h"
#include "Tarquil/numerics/RandomVariable.h"

// Dense matrix of random variables, rows and columns numbered from 1. It is MatrixDouble
// operation for operation (DenseMatrix) with the element arithmetic of RandomVariable, so
// values carry their variances and fixed flags through sums, products and solutions.
// Every element starts as value 0, variance 0, not fixed.
//
// Note the variance rule: a product element A(i, k) * B(k, j) has the mean of its factors'
// variances and every accumulation step averages again, starting from a not-fixed zero, so
// product results are never fixed.
class MatrixRandom : public DenseMatrix<RandomVariable, MatrixRandom> {
  VCLASS_DECLARE(MatrixRandom);

 public:
  MatrixRandom() = default;
  MatrixRandom(int rows, int cols) : DenseMatrix(rows, cols) {}
  // Elements copied whole; the LU row index is not copied.
  MatrixRandom(const MatrixRandom& other) = default;
  ~MatrixRandom() override = default;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  MatrixRandom& operator=(const MatrixRandom& M) = default;
};

extern template class DenseMatrix<RandomVariable, MatrixRandom>;

MatrixRandom operator+(const MatrixRandom& A, const MatrixRandom& B);
MatrixRandom operator-(const MatrixRandom& A, const MatrixRandom& B);
MatrixRandom operator*(const MatrixRandom& A, const RandomVariable& r);

VCLASS_EXTERN(MatrixRandom);
