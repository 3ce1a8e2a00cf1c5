#pragma once

#include "Tarquil/numerics/MatrixRandom.h"

// Row vector of random variables: a 1 x n MatrixRandom, elements numbered from 1.
class VectorRandom : public MatrixRandom {
  VCLASS_DECLARE(VectorRandom);

 public:
  VectorRandom();
  explicit VectorRandom(int n);
  VectorRandom(const VectorRandom& other);
  ~VectorRandom() override;

  using MatrixRandom::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  VectorRandom& operator=(const VectorRandom& v);

  using MatrixRandom::element;
  int size() const { return numCols; }
  RandomVariable& element(int i) { return MatrixRandom::element(1, i); }
  const RandomVariable& element(int i) const { return MatrixRandom::element(1, i); }

  // Accumulates += this(i) * v(i) from a not-fixed zero, so the result is never fixed;
  // the zero random variable when the sizes differ.
  RandomVariable dot(const VectorRandom& v) const;
  // Square root of the accumulated squares as a plain value: variance 0, not fixed.
  RandomVariable norm() const;
  // Scales the values to unit length (variances and flags unchanged) and answers 1; 0 and
  // no change when the norm is not at least 1e-10.
  int normalize();

  VectorRandom& operator+=(const VectorRandom& v);
  VectorRandom& operator-=(const VectorRandom& v);
  VectorRandom& operator*=(const RandomVariable& r);

  void resize(int n);

  static int liveCount();

 private:
  static int instances;
};

VCLASS_EXTERN(VectorRandom);
