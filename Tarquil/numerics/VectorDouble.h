#pragma once

#include "Tarquil/numerics/MatrixDouble.h"

// Row vector of doubles: a 1 x n MatrixDouble, elements numbered from 1 and starting at 0.
class VectorDouble : public MatrixDouble {
  VCLASS_DECLARE(VectorDouble);

 public:
  VectorDouble();
  explicit VectorDouble(int n);
  VectorDouble(const VectorDouble& other);
  ~VectorDouble() override;

  using MatrixDouble::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  // Element-wise copy; the sizes must match.
  VectorDouble& operator=(const VectorDouble& v);

  using MatrixDouble::element;
  int size() const { return numCols; }
  // Element i, the matrix element (1, i).
  double& element(int i) { return MatrixDouble::element(1, i); }
  double element(int i) const { return MatrixDouble::element(1, i); }

  // Sum of this(i) * v(i) in ascending order; 0 when the sizes differ.
  double dot(const VectorDouble& v) const;
  double norm() const;
  // Scales to unit length and answers 1; answers 0 and changes nothing when the norm is not
  // at least 1e-10 (or not a number).
  int normalize();

  VectorDouble& operator+=(const VectorDouble& v);
  VectorDouble& operator-=(const VectorDouble& v);
  VectorDouble& operator*=(double x);

  // A vector keeps its size: always a fatal assertion.
  void resize(int n);

  // Live instances of this class and its subclasses.
  static int liveCount();

 private:
  static int instances;
};

VCLASS_EXTERN(VectorDouble);
