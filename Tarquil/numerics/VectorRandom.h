#pragma once

#include "Tarquil/numerics/DenseVector.h"
#include "Tarquil/numerics/MatrixRandom.h"

// Row vector of random variables: a 1 x n MatrixRandom, elements numbered from 1; the operations and their contracts are DenseVector's.
class VectorRandom : public DenseVector<MatrixRandom, VectorRandom> {
  VCLASS_DECLARE(VectorRandom);

 public:
  VectorRandom() = default;
  explicit VectorRandom(int n) : DenseVector(n) {}
  VectorRandom(const VectorRandom& other) = default;
  ~VectorRandom() override = default;

  using MatrixRandom::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  // Element-wise copy; the sizes must match.
  VectorRandom& operator=(const VectorRandom& v) = default;
};

extern template class DenseVector<MatrixRandom, VectorRandom>;

VCLASS_EXTERN(VectorRandom);
