/*
 * Derives a unit normal and matching offset from three points, and solves a 3 x 3 system for the
 * line that two planes with unit normals share.
 */
#include "Tarquil/numerics/Plane3D.h"

#include <cmath>

#include "Tarquil/numerics/MatrixDouble.h"

VCLASS_DEFINE(Plane3D, VObject)

Plane3D::Plane3D() : offset(0.0) {}

Plane3D::Plane3D(const Plane3D& other) : VObject(other), offset(other.offset), normal(other.normal) {}

Plane3D::~Plane3D() = default;

Plane3D& Plane3D::operator=(const Plane3D& other) {
  normal = other.normal;
  offset = other.offset;
  return *this;
}

void Plane3D::Set(const Point3DDouble& n, double d) {
  normal = n;
  offset = d;
}

void Plane3D::Get(Point3DDouble& n, double& d) const {
  n = normal;
  d = offset;
}

int Plane3D::PlaneFromPoints(const Point3DDouble& a, const Point3DDouble& b, const Point3DDouble& c) {
  normal = (a - c).cross(b - c);
  if (!normal.normalize()) return 0;
  offset = -normal.dot(c);
  return 1;
}

int Plane3D::IntersectPlanes(const Plane3D& other, Point3DDouble& point, Point3DDouble& direction) const {
  // The limit is on a cosine, so both normals must have unit length; Set does not normalise them.
  if (std::fabs(normal.dot(other.normal)) >= 1.0 - 1e-10) return 0;
  Point3DDouble q = normal.cross(other.normal);
  if (!q.normalize()) return 0;
  direction = q;

  // Rows one and two put the point on both planes; the third, with right side 0, selects the point
  // of the line whose position vector is perpendicular to it.
  MatrixDouble A(3, 3);
  for (int j = 1; j <= 3; ++j) {
    A.element(1, j) = normal.element(j);
    A.element(2, j) = other.normal.element(j);
    A.element(3, j) = q.element(j);
  }
  // direction has already been written if this returns 0.
  if (!A.invert()) return 0;
  const Point3DDouble rhs(-offset, -other.offset, 0.0);
  point.multiplyTransposed(rhs, A);
  return 1;
}
