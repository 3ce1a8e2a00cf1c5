#pragma once

#include "Tarquil/numerics/MatrixDouble.h"

// Square symmetric matrix that stores only its upper triangle, packed row by row.
// Elements (i, j) and (j, i) are one double: writing one changes the other.
//
// It has no full access, so every inherited MatrixDouble operation runs through element().
// Operations that need directly addressable rows (transpose into it, putRow, getRow, the LU
// solver, archiving) refuse it through their "fullAccess()" assertion. The inherited
// invert() and gaussJordan() always answer 0: use invert(useCholesky).
class SymMatrixDouble : public MatrixDouble {
  VCLASS_DECLARE(SymMatrixDouble);

 public:
  SymMatrixDouble();
  explicit SymMatrixDouble(int n);
  SymMatrixDouble(const SymMatrixDouble& other);
  ~SymMatrixDouble() override;
  SymMatrixDouble& operator=(const SymMatrixDouble& M);

  using MatrixDouble::add;
  using MatrixDouble::assign;
  using MatrixDouble::element;
  using MatrixDouble::getSubMatrix;
  using MatrixDouble::invert;
  using MatrixDouble::putSubMatrix;
  using MatrixDouble::transpose;

  double& element(int rowIndex, int colIndex) override;
  // Copies the upper triangle of M (its lower triangle is not read).
  void assign(const MatrixDouble& M) override;
  void scale(double x) override;
  // Always 0: a symmetric matrix is inverted with invert(useCholesky).
  int gaussJordan(MatrixDouble& B) override;
  int fullAccess() const override;

  virtual void assign(const SymMatrixDouble& M);
  virtual void transpose(const SymMatrixDouble& M);
  virtual void add(const SymMatrixDouble& A, const SymMatrixDouble& B);
  // this = A' * B * A for A m x n and B m x m; only the upper triangle is computed.
  virtual void multiplyATBA(const MatrixDouble& A, const MatrixDouble& B);
  // this = A * B * A' for A m x n and B n x n.
  virtual void multiplyABAT(const MatrixDouble& A, const MatrixDouble& B);
  // Inverts in place: 1 on success, 0 on failure. useCholesky nonzero: through the
  // Cholesky factor (0 when not positive definite, the matrix then partly factorised).
  // useCholesky 0: Gauss-Jordan on a full copy, the matrix unchanged on failure; an inverse
  // that is not symmetric within 1e-5 raises MathException. Progress from 21 equations on.
  virtual int invert(int useCholesky);
  // The diagonal block starting at (firstRow, firstRow); asserts firstRow == firstCol.
  virtual void getSubMatrix(SymMatrixDouble& M, int firstRow, int firstCol) const;
  virtual void putSubMatrix(const SymMatrixDouble& M, int firstRow, int firstCol);

  void zero();
  // Upper factor U with A = U' U in place: 0 on success, else the row at which the
  // remaining diagonal was not positive.
  int choleskyDecompose();

 private:
  // Packed position of (i, j), i <= j.
  std::size_t offset(int i, int j) const {
    const std::size_t r = static_cast<std::size_t>(i - 1);
    return r * numRows - r * (r - 1) / 2 + static_cast<std::size_t>(j - i);
  }
  double& u(int i, int j) { return store()[i <= j ? offset(i, j) : offset(j, i)]; }
};

VCLASS_EXTERN(SymMatrixDouble);
