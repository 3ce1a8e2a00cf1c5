#pragma once

#include "platform/classlib/VObject.h"

#include <cstddef>
#include <cstdio>
#include <memory>

#include "Tarquil/numerics/RandomVariable.h"

// Dense matrix of random variables, rows and columns numbered from 1. It mirrors
// MatrixDouble operation for operation with the element arithmetic of RandomVariable, so
// values carry their variances and fixed flags through sums, products and solutions.
// Every element starts as value 0, variance 0, not fixed.
//
// Note the variance rule: a product element A(i, k) * B(k, j) has the mean of its factors'
// variances and every accumulation step averages again, starting from a not-fixed zero, so
// product results are never fixed.
class MatrixRandom : public VObject {
  VCLASS_DECLARE(MatrixRandom);

 public:
  MatrixRandom();
  MatrixRandom(int rows, int cols);
  // Elements copied whole; the LU row index is not copied.
  MatrixRandom(const MatrixRandom& other);
  ~MatrixRandom() override;

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  MatrixRandom& operator=(const MatrixRandom& M);

  virtual RandomVariable& element(int rowIndex, int colIndex);
  const RandomVariable& element(int rowIndex, int colIndex) const;
  virtual void assign(const MatrixRandom& M);
  virtual void transpose(const MatrixRandom& M);
  // Multiplies every element's value by r's value; variances and flags unchanged.
  virtual void scale(const RandomVariable& r);
  virtual void add(const MatrixRandom& A, const MatrixRandom& B);
  virtual void multiply(const MatrixRandom& A, const MatrixRandom& B);
  // As MatrixDouble::gaussJordan, in random-variable arithmetic.
  virtual int gaussJordan(MatrixRandom& B);
  virtual int invert();
  virtual void getSubMatrix(MatrixRandom& M, int firstRow, int firstCol) const;
  virtual void putSubMatrix(const MatrixRandom& M, int firstRow, int firstCol);
  virtual int rows() const;
  virtual int cols() const;
  // Text dump of the values.
  virtual void print(FILE* out) const;
  virtual int fullAccess() const;

  void zero();
  void resize(int rows, int cols);
  void putRow(const RandomVariable* data, int row, int col, int putCols);
  void getRow(RandomVariable* data, int row, int col, int getCols) const;
  void multiplyTransposed(const MatrixRandom& A, const MatrixRandom& B);
  void transposedMultiply(const MatrixRandom& A, const MatrixRandom& B);
  // 1 on success, 0 when a pivot is exactly zero (no factors kept); a zero row raises
  // MathException.
  int decomposeLU();
  // The solution has variance 0 and is not fixed.
  void backSubstituteLU(MatrixRandom& b) const;
  // -1 when not square, else the largest |a(i, j) - a(j, i)| of the values; variance 0.
  RandomVariable maxAsymmetry() const;

  MatrixRandom& operator+=(const MatrixRandom& M);
  MatrixRandom& operator-=(const MatrixRandom& M);
  MatrixRandom& operator*=(const RandomVariable& r);
  // Every element equal in value, variance and flag; different sizes are unequal.
  int operator==(const MatrixRandom& M) const;
  int operator!=(const MatrixRandom& M) const;

 protected:
  bool hasStorage() const { return data != nullptr; }
  RandomVariable& at(int row, int col) { return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)]; }
  const RandomVariable& at(int row, int col) const {
    return data[static_cast<std::size_t>(row - 1) * numCols + (col - 1)];
  }
  std::size_t storeSize() const { return storageSize; }

  std::unique_ptr<MatrixRandom> rowIndex;
  int numRows;
  int numCols;

 private:
  std::unique_ptr<RandomVariable[]> data;
  std::size_t storageSize;
};

MatrixRandom operator+(const MatrixRandom& A, const MatrixRandom& B);
MatrixRandom operator-(const MatrixRandom& A, const MatrixRandom& B);
MatrixRandom operator*(const MatrixRandom& A, const RandomVariable& r);

VCLASS_EXTERN(MatrixRandom);
