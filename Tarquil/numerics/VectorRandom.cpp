#include "Tarquil/numerics/VectorRandom.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

#include <cmath>

#include "Tarquil/numerics/NumericsAssert.h"

VCLASS_DEFINE(VectorRandom, MatrixRandom)

int VectorRandom::instances = 0;

VectorRandom::VectorRandom() { ++instances; }

VectorRandom::VectorRandom(int n) : MatrixRandom(1, n) { ++instances; }

VectorRandom::VectorRandom(const VectorRandom& other) : MatrixRandom(other) { ++instances; }

VectorRandom::~VectorRandom() { --instances; }

VectorRandom& VectorRandom::operator=(const VectorRandom& v) {
  if (this != &v) assign(v);
  return *this;
}

RandomVariable VectorRandom::dot(const VectorRandom& v) const {
  RandomVariable sum;
  if (size() != v.size()) return sum;
  for (int i = 1; i <= size(); ++i) sum += element(i) * v.element(i);
  return sum;
}

RandomVariable VectorRandom::norm() const {
  RandomVariable sum;
  for (int i = 1; i <= size(); ++i) sum += element(i) * element(i);
  sum = std::sqrt(sum.GetValue());
  return sum;
}

int VectorRandom::normalize() {
  const double n = norm().GetValue();
  if (!(n >= 1e-10)) return 0;
  scale(RandomVariable(1.0 / n));
  return 1;
}

VectorRandom& VectorRandom::operator+=(const VectorRandom& v) {
  add(*this, v);
  return *this;
}

VectorRandom& VectorRandom::operator-=(const VectorRandom& v) {
  MatrixRandom::operator-=(v);
  return *this;
}

VectorRandom& VectorRandom::operator*=(const RandomVariable& r) {
  scale(r);
  return *this;
}

void VectorRandom::resize(int) { NUMERICS_ASSERT(false, "FALSE"); }

int VectorRandom::liveCount() { return instances; }

void VectorRandom::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  MatrixRandom::putTo(a);
}

void VectorRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, VectorRandomCls, 1.0, 1.0, version)) return;
  MatrixRandom::getFrom(a);
}
