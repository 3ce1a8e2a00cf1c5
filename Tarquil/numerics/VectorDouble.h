#pragma once

#include "Tarquil/numerics/DenseVector.h"
#include "Tarquil/numerics/MatrixDouble.h"

// Row vector of doubles: a 1 x n MatrixDouble, elements numbered from 1 and starting at 0; the operations and their contracts are DenseVector's.
class VectorDouble : public DenseVector<MatrixDouble, VectorDouble> {
  VCLASS_DECLARE(VectorDouble);

 public:
  VectorDouble() = default;
  explicit VectorDouble(int n) : DenseVector(n) {}
  VectorDouble(const VectorDouble& other) = default;
  ~VectorDouble() override = default;

  using MatrixDouble::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  // Element-wise copy; the sizes must match.
  VectorDouble& operator=(const VectorDouble& v) = default;
};

extern template class DenseVector<MatrixDouble, VectorDouble>;

VCLASS_EXTERN(VectorDouble);
