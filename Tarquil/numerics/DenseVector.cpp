/*
 * Implements the arithmetic that the two vector classes share on top of their matrix base. Sums
 * run over element(i) from 1 to size(), and the scaling and adding operators hand their work to
 * the matrix operations, then return the object as Self. The constructors and the destructor keep
 * a live count, one counter per instantiation, so double and random vectors are counted apart.
 */
#include "Tarquil/numerics/DenseVector.h"

#include <cmath>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/VectorDouble.h"
#include "Tarquil/numerics/VectorRandom.h"

template <class Matrix, class Self>
int DenseVector<Matrix, Self>::instances = 0;

template <class Matrix, class Self>
DenseVector<Matrix, Self>::DenseVector() {
  ++instances;
}

template <class Matrix, class Self>
DenseVector<Matrix, Self>::DenseVector(int n) : Matrix(1, n) {
  ++instances;
}

template <class Matrix, class Self>
DenseVector<Matrix, Self>::DenseVector(const DenseVector& other) : Matrix(other) {
  // A copy is a new instance too; without this increment the destructor would push the count below
  // the true number.
  ++instances;
}

template <class Matrix, class Self>
DenseVector<Matrix, Self>::~DenseVector() {
  --instances;
}

template <class Matrix, class Self>
typename DenseVector<Matrix, Self>::T DenseVector<Matrix, Self>::dot(const Self& v) const {
  T sum = T();
  if (size() != v.size()) return sum;
  for (int i = 1; i <= size(); ++i) sum += element(i) * v.element(i);
  return sum;
}

template <class Matrix, class Self>
typename DenseVector<Matrix, Self>::T DenseVector<Matrix, Self>::norm() const {
  T sum = T();
  for (int i = 1; i <= size(); ++i) sum += element(i) * element(i);
  sum = std::sqrt(DenseValue(sum));
  return sum;
}

template <class Matrix, class Self>
int DenseVector<Matrix, Self>::normalize() {
  const double n = DenseValue(norm());
  // Written as a negation so that a norm that is not a number also ends here, before the division.
  if (!(n >= 1e-10)) return 0;
  this->scale(T(1.0 / n));
  return 1;
}

template <class Matrix, class Self>
Self& DenseVector<Matrix, Self>::operator+=(const Self& v) {
  // The vector is both first operand and target, so add() has to work element by element in place.
  this->add(static_cast<const Self&>(*this), v);
  return static_cast<Self&>(*this);
}

template <class Matrix, class Self>
Self& DenseVector<Matrix, Self>::operator-=(const Self& v) {
  Matrix::operator-=(v);
  return static_cast<Self&>(*this);
}

template <class Matrix, class Self>
Self& DenseVector<Matrix, Self>::operator*=(Arg x) {
  this->scale(x);
  return static_cast<Self&>(*this);
}

template <class Matrix, class Self>
void DenseVector<Matrix, Self>::resize(int) {
  NUMERICS_ASSERT(false, "FALSE");
}

template <class Matrix, class Self>
int DenseVector<Matrix, Self>::liveCount() {
  return instances;
}

// The member bodies live in this source file, so a further base and vector pair needs its own line
// here to link.
template class DenseVector<MatrixDouble, VectorDouble>;
template class DenseVector<MatrixRandom, VectorRandom>;
