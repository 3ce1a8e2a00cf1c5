#pragma once

#include "platform/classlib/VObject.h"

#include "Tarquil/numerics/Point3DDouble.h"

// Infinite plane: the points x with normal . x + offset = 0. Both zero after construction.
// Never archived.
class Plane3D : public VObject {
  VCLASS_DECLARE(Plane3D);

 public:
  Plane3D();
  Plane3D(const Plane3D& other);
  ~Plane3D() override;
  Plane3D& operator=(const Plane3D& other);

  // Stores the normal as given (not normalised).
  void Set(const Point3DDouble& normal, double offset);
  void Get(Point3DDouble& normal, double& offset) const;

  // The plane through a, b and c with the unit normal (a - c) x (b - c): 1, or 0 when the
  // points are (nearly) collinear (the normal then holds the raw cross product and the
  // offset keeps its earlier value).
  int PlaneFromPoints(const Point3DDouble& a, const Point3DDouble& b, const Point3DDouble& c);
  // The line where this plane and the other meet: the point of the line nearest to the
  // origin and the unit direction nA x nB. 0 when the normals are parallel within 1e-10
  // (nothing written) or the system cannot be solved.
  int IntersectPlanes(const Plane3D& other, Point3DDouble& point, Point3DDouble& direction) const;

 private:
  double offset;
  Point3DDouble normal;
};

VCLASS_EXTERN(Plane3D);
