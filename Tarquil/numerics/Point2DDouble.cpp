/*
 * Fixes a vector at two elements, counts the live points and puts a version number in front of the
 * base record when archiving. Arithmetic and assignment are left to the base and only restore the
 * derived return type.
 */
#include "Tarquil/numerics/Point2DDouble.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Point2DDouble, VectorDouble)

int Point2DDouble::instances = 0;

Point2DDouble::Point2DDouble() : VectorDouble(2) { ++instances; }

Point2DDouble::Point2DDouble(double xv, double yv) : VectorDouble(2) {
  ++instances;
  x() = xv;
  y() = yv;
}

// Copies must count too, since the destructor decrements for every point, however it was built.
Point2DDouble::Point2DDouble(const Point2DDouble& other) : VectorDouble(other) { ++instances; }

Point2DDouble::~Point2DDouble() { --instances; }

Point2DDouble& Point2DDouble::operator=(const Point2DDouble& p) {
  VectorDouble::operator=(p);
  return *this;
}

Point2DDouble& Point2DDouble::operator+=(const Point2DDouble& p) {
  VectorDouble::operator+=(p);
  return *this;
}

Point2DDouble& Point2DDouble::operator-=(const Point2DDouble& p) {
  VectorDouble::operator-=(p);
  return *this;
}

Point2DDouble& Point2DDouble::operator*=(double f) {
  VectorDouble::operator*=(f);
  return *this;
}

int Point2DDouble::liveCount() { return instances; }

void Point2DDouble::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  VectorDouble::putTo(a);
}

void Point2DDouble::getFrom(VArchiver& a) {
  double version = 0.0;
  // A refused version returns before the base reads anything, leaving the coordinates as they
  // were.
  if (!NumericsReadVersion(a, Point2DDoubleCls, 1.0, 1.0, version)) return;
  VectorDouble::getFrom(a);
}
