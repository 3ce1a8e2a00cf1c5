#pragma once

#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Transform.h"

class CameraStation;
class MarkedPoint;
class Point3DRandom;
class SurfaceElement;

// Places a surface point from one photograph: the ray of its mark meets the plane
// of the element's three corners.
class SurfaceDraw : public Transform {
  VCLASS_DECLARE(SurfaceDraw);

 public:
  SurfaceDraw() = default;
  SurfaceDraw(MarkedPoint* m, SurfaceElement* e, Point3DRandom* result);

  // 1 with the intersection written to the result; 0 leaves it untouched.
  int Run();

  // The plane n . x + d = 0 of the corners; 0 when a corner has no position or the
  // corners are collinear.
  static int ElementPlane(SurfaceElement* e, Point3DDouble& n, double& d);
  // 0 when the ray runs parallel to the plane. A plane behind the origin gives no
  // point either: the ray only looks forward.
  static int IntersectRayWithPlane(const Point3DDouble& n, double d, const Point3DDouble& origin,
                                   const Point3DDouble& direction, Point3DDouble& out);

 private:
  Point3DRandom* target = nullptr;
  CameraStation* station = nullptr;
  SurfaceElement* surfaceElement = nullptr;
  MarkedPoint* markedPoint = nullptr;
};
VCLASS_EXTERN(SurfaceDraw);
