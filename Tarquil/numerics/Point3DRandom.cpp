/*
 * Gives three random variables the operations of a 3-D point, together with a live-object count
 * and a versioned archive record. The cross product and the difference use the operators of
 * RandomVariable, so variances are averaged and flags combined at each step.
 */
#include "Tarquil/numerics/Point3DRandom.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

#include <utility>

VCLASS_DEFINE(Point3DRandom, VectorRandom)

int Point3DRandom::instances = 0;

Point3DRandom::Point3DRandom() : VectorRandom(3) { ++instances; }

Point3DRandom::Point3DRandom(const RandomVariable& xv, const RandomVariable& yv, const RandomVariable& zv)
    : VectorRandom(3) {
  ++instances;
  x() = xv;
  y() = yv;
  z() = zv;
}

Point3DRandom::Point3DRandom(const Point3DRandom& other) : VectorRandom(other) { ++instances; }

Point3DRandom::~Point3DRandom() { --instances; }

Point3DRandom& Point3DRandom::operator=(const Point3DRandom& p) {
  VectorRandom::operator=(p);
  return *this;
}

Point3DRandom Point3DRandom::cross(const Point3DRandom& v) const {
  // Each product averages two variances and the subtraction averages those two means, so a
  // component gets the mean of its four factors' variances. With 4, 0, 0 and 0 that is (2 + 0) / 2
  // = 1.
  return Point3DRandom(y() * v.z() - z() * v.y(), z() * v.x() - x() * v.z(), x() * v.y() - y() * v.x());
}

void Point3DRandom::swapYZ() { std::swap(y(), z()); }

Point3DRandom& Point3DRandom::operator+=(const Point3DRandom& p) {
  VectorRandom::operator+=(p);
  return *this;
}

Point3DRandom& Point3DRandom::operator-=(const Point3DRandom& p) {
  VectorRandom::operator-=(p);
  return *this;
}

Point3DRandom& Point3DRandom::operator*=(const RandomVariable& r) {
  VectorRandom::operator*=(r);
  return *this;
}

int Point3DRandom::liveCount() { return instances; }

Point3DRandom operator-(const Point3DRandom& a, const Point3DRandom& b) {
  return Point3DRandom(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

void Point3DRandom::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  VectorRandom::putTo(a);
}

void Point3DRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  // Only version 1.0 is accepted, the one putTo writes; otherwise the base record is not read.
  if (!NumericsReadVersion(a, Point3DRandomCls, 1.0, 1.0, version)) return;
  VectorRandom::getFrom(a);
}
