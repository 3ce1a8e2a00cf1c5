#include "Tarquil/numerics/VectorDouble.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

#include <cmath>

#include "Tarquil/numerics/NumericsAssert.h"

VCLASS_DEFINE(VectorDouble, MatrixDouble)

int VectorDouble::instances = 0;

VectorDouble::VectorDouble() { ++instances; }

VectorDouble::VectorDouble(int n) : MatrixDouble(1, n) { ++instances; }

VectorDouble::VectorDouble(const VectorDouble& other) : MatrixDouble(other) { ++instances; }

VectorDouble::~VectorDouble() { --instances; }

VectorDouble& VectorDouble::operator=(const VectorDouble& v) {
  if (this != &v) assign(v);
  return *this;
}

double VectorDouble::dot(const VectorDouble& v) const {
  if (size() != v.size()) return 0.0;
  double sum = 0.0;
  for (int i = 1; i <= size(); ++i) sum += element(i) * v.element(i);
  return sum;
}

double VectorDouble::norm() const {
  double sum = 0.0;
  for (int i = 1; i <= size(); ++i) sum += element(i) * element(i);
  return std::sqrt(sum);
}

int VectorDouble::normalize() {
  const double n = norm();
  if (!(n >= 1e-10)) return 0;
  scale(1.0 / n);
  return 1;
}

VectorDouble& VectorDouble::operator+=(const VectorDouble& v) {
  add(*this, v);
  return *this;
}

VectorDouble& VectorDouble::operator-=(const VectorDouble& v) {
  MatrixDouble::operator-=(v);
  return *this;
}

VectorDouble& VectorDouble::operator*=(double x) {
  scale(x);
  return *this;
}

void VectorDouble::resize(int) { NUMERICS_ASSERT(false, "FALSE"); }

int VectorDouble::liveCount() { return instances; }

void VectorDouble::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  MatrixDouble::putTo(a);
}

void VectorDouble::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, VectorDoubleCls, 1.0, 1.0, version)) return;
  MatrixDouble::getFrom(a);
}
