/*
 * Run builds a plane from the element's corner approximations, casts the mark's ray from the
 * station and writes the hit into the caller's target, which result then points to as well. A step
 * that fails returns 0 before the target is changed. The station is looked up once, in the
 * constructor, so Run does not notice a photograph assigned to the mark later.
 */
#include "Tarquil/model/SurfaceDraw.h"

#include <cmath>

#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(SurfaceDraw, Transform)

SurfaceDraw::SurfaceDraw(MarkedPoint* m, SurfaceElement* e, Point3DRandom* out)
    : target(out), surfaceElement(e), markedPoint(m) {
  MODEL_ASSERT(m, "mp");
  MODEL_ASSERT(e, "sel");
  station = m && m->GetPhotograph() ? m->GetPhotograph()->GetCameraStation() : nullptr;
}

int SurfaceDraw::ElementPlane(SurfaceElement* e, Point3DDouble& n, double& d) {
  Point3DDouble c[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* p = e->GetPoint(i);
    Point3DRandom v;
    if (!p || !p->GetApproximation(v)) return 0;
    c[i] = Point3DDouble(v.x().Value(), v.y().Value(), v.z().Value());
  }
  const Point3DDouble ac(c[0].x() - c[2].x(), c[0].y() - c[2].y(), c[0].z() - c[2].z());
  const Point3DDouble bc(c[1].x() - c[2].x(), c[1].y() - c[2].y(), c[1].z() - c[2].z());
  n = ac.cross(bc);
  if (!n.normalize()) return 0;
  // Puts corner 0 on the plane: for corners at z = 5 and n = (0, 0, 1), d is -5. Reversing the
  // corner order flips n and d together, so the intersection stays the same.
  d = -n.dot(c[0]);
  return 1;
}

int SurfaceDraw::IntersectRayWithPlane(const Point3DDouble& n, double d, const Point3DDouble& o,
                                       const Point3DDouble& dir, Point3DDouble& out) {
  const double nd = n.dot(dir);
  if (std::fabs(nd) < 1e-10) return 0;
  // From height 10 straight down onto z = 0, nd is -1 and t is -(0 + 10) / -1 = 10.
  const double t = -(d + n.dot(o)) / nd;
  if (t <= 0) return 0;
  out = Point3DDouble(o.x() + t * dir.x(), o.y() + t * dir.y(), o.z() + t * dir.z());
  return 1;
}

int SurfaceDraw::Run() {
  if (!station || !target) return 0;
  Point3DDouble n;
  double d = 0;
  if (!ElementPlane(surfaceElement, n, d)) return 0;
  const Point3DRandom p = station->GetPosition();
  const Point3DDouble o(p.x().Value(), p.y().Value(), p.z().Value());
  const Point3DDouble* dir = markedPoint->GetRayDirection();
  if (!dir) return 0;
  Point3DDouble hit;
  if (!IntersectRayWithPlane(n, d, o, *dir, hit)) return 0;
  *target = Point3DRandom();
  target->x().Value() = hit.x();
  target->y().Value() = hit.y();
  target->z().Value() = hit.z();
  result = target;
  return 1;
}
