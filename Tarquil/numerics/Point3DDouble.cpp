/*
 * Adds the cross product, the y-z exchange and a live-object count to a three-element vector.
 * Archiving writes a version and then the base record, and reading follows the same order.
 * In-place arithmetic goes through the base, while the difference and the cross product build new
 * points from the components.
 */
#include "Tarquil/numerics/Point3DDouble.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

#include <utility>

VCLASS_DEFINE(Point3DDouble, VectorDouble)

int Point3DDouble::instances = 0;

Point3DDouble::Point3DDouble() : VectorDouble(3) { ++instances; }

Point3DDouble::Point3DDouble(double xv, double yv, double zv) : VectorDouble(3) {
  ++instances;
  x() = xv;
  y() = yv;
  z() = zv;
}

Point3DDouble::Point3DDouble(const Point3DDouble& other) : VectorDouble(other) { ++instances; }

Point3DDouble::~Point3DDouble() { --instances; }

Point3DDouble& Point3DDouble::operator=(const Point3DDouble& p) {
  VectorDouble::operator=(p);
  return *this;
}

Point3DDouble Point3DDouble::cross(const Point3DDouble& v) const {
  // Builds a new point, so neither operand changes and v may be this point itself, giving zero for
  // finite components. Example: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  return Point3DDouble(y() * v.z() - z() * v.y(), z() * v.x() - x() * v.z(), x() * v.y() - y() * v.x());
}

void Point3DDouble::swapYZ() { std::swap(y(), z()); }

Point3DDouble& Point3DDouble::operator+=(const Point3DDouble& p) {
  VectorDouble::operator+=(p);
  return *this;
}

Point3DDouble& Point3DDouble::operator-=(const Point3DDouble& p) {
  VectorDouble::operator-=(p);
  return *this;
}

Point3DDouble& Point3DDouble::operator*=(double f) {
  VectorDouble::operator*=(f);
  return *this;
}

// Temporaries, such as the results of cross and operator-, are included while they exist.
int Point3DDouble::liveCount() { return instances; }

Point3DDouble operator-(const Point3DDouble& a, const Point3DDouble& b) {
  return Point3DDouble(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

void Point3DDouble::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  VectorDouble::putTo(a);
}

void Point3DDouble::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, Point3DDoubleCls, 1.0, 1.0, version)) return;
  VectorDouble::getFrom(a);
}
