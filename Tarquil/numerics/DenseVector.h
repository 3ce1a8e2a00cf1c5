#pragma once

// Row vector on a dense matrix class Matrix (MatrixDouble or MatrixRandom): a 1 x n matrix,
// elements numbered from 1; the one implementation of VectorDouble and VectorRandom, Self
// being the class built on it.
template <class Matrix, class Self>
class DenseVector : public Matrix {
 public:
  using T = typename Matrix::Element;
  using Arg = typename Matrix::Arg;
  using ConstRef = typename Matrix::ConstRef;

  using Matrix::element;
  int size() const { return this->numCols; }
  // Element i, the matrix element (1, i).
  T& element(int i) { return Matrix::element(1, i); }
  ConstRef element(int i) const { return Matrix::element(1, i); }

  // Sum of this(i) * v(i) in ascending order, accumulated from T() (for random variables a
  // not-fixed zero, so the result is never fixed); T() when the sizes differ.
  T dot(const Self& v) const;
  // Square root of the sum of the squares, as a plain value (a random variable of variance
  // 0, not fixed).
  T norm() const;
  // Scales to unit length (a random variable's values: variances and flags unchanged) and
  // answers 1; answers 0 and changes nothing when the norm is not at least 1e-10 (or not a
  // number).
  int normalize();

  Self& operator+=(const Self& v);
  Self& operator-=(const Self& v);
  Self& operator*=(Arg x);

  // A vector keeps its size: always a fatal assertion.
  void resize(int n);

  // Live instances of Self and its subclasses.
  static int liveCount();

 protected:
  DenseVector();
  explicit DenseVector(int n);
  DenseVector(const DenseVector& other);
  ~DenseVector() override;
  DenseVector& operator=(const DenseVector& v) = default;

 private:
  static int instances;
};
