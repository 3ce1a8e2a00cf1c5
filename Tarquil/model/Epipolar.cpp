/*
 * Turns a point on the first photograph into line segments on both photographs. SetStations copies
 * positions, targets and focal lengths; Compute spans a plane through both camera centres and the
 * point's ray, cuts it with the two image planes, turns the lines into camera coordinates and
 * clips them to the frames. Lengths are in metres until the end points are written out in
 * millimetres. The output list is touched after the last step that can fail, so a failed run
 * leaves it alone.
 */
#include "Tarquil/model/Epipolar.h"

#include <cmath>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Plane3D.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "platform/classlib/VOrdCollect.h"

VCLASS_DEFINE(Epipolar, Transform)

namespace {

Point3DDouble Values(const Point3DRandom& p) { return Point3DDouble(p.x().Value(), p.y().Value(), p.z().Value()); }

// v as a row vector times m.
Point3DDouble RowTimes(const Point3DDouble& v, const MatrixDouble& m) {
  Point3DDouble out;
  for (int j = 1; j <= 3; ++j) out.element(j) = v.x() * m.element(1, j) + v.y() * m.element(2, j) + v.z() * m.element(3, j);
  return out;
}

}  // namespace

Epipolar::Epipolar(CameraStation* s1, CameraStation* s2, const Point2DDouble& p, VOrdCollect* out)
    : output(out), photoPoint(p) {
  SetStations(s1, s2);
}

void Epipolar::SetStations(CameraStation* s1, CameraStation* s2) {
  MODEL_ASSERT(s1 && s2, "stat1 && stat2");
  station1 = s1;
  station2 = s2;
  // Null stations are stored all the same, and Compute refuses them. With both present, the values
  // below are copied, so a station that moves later needs another call of SetStations.
  if (!s1 || !s2) return;
  position1 = Values(s1->GetPosition());
  position2 = Values(s2->GetPosition());
  target1 = s1->GetTargetPoint();
  target2 = s2->GetTargetPoint();
  RandomVariable f;
  // A station without a camera keeps focal length 0. ImagePlane then scales its vector to nothing,
  // normalize fails and no line is computed.
  focal1 = focal2 = 0;
  if (s1->GetCamera()) {
    s1->GetCamera()->GetFocalLength(f, 0);
    focal1 = f.Value();
  }
  if (s2->GetCamera()) {
    s2->GetCamera()->GetFocalLength(f, 0);
    focal2 = f.Value();
  }
}

int Epipolar::ImagePlane(const Point3DDouble& position, const Point3DDouble& target, double focal, Plane3D& out) {
  Point3DDouble v = position;
  v -= target;
  const double len = std::sqrt(v.dot(v));
  if (len < 1e-10) return 0;
  // v points from the target to the camera and is cut to the focal length, so c lies that far in
  // front of the camera. For position (0, 0, 10), target at the origin and focal length 0.05, c is
  // (0, 0, 9.95) and the plane is z = 9.95.
  for (int k = 1; k <= 3; ++k) v.element(k) *= focal / len;
  Point3DDouble c = position;
  c -= v;
  if (!v.normalize()) return 0;
  out.Set(v, -v.dot(c));
  return 1;
}

int Epipolar::IntersectSegmentWithLine(const Point2DDouble& p, const Point2DDouble& d, const Point2DDouble& s0,
                                       const Point2DDouble& s1, Point2DDouble& out) {
  const double ex = s1.x() - s0.x(), ey = s1.y() - s0.y();
  const double det = ey * d.x() - ex * d.y();
  if (std::fabs(det) < 1e-10) return 0;
  // u is the position along the segment, from 0 at s0 to 1 at s1. For s0 = (0, 0), s1 = (1, 0), p
  // = (0.25, 3) and d = (0, 1), det is -1 and u = -0.25 / -1 = 0.25. Parallel lines have det 0 and
  // were refused above.
  const double u = ((p.y() - s0.y()) * d.x() - (p.x() - s0.x()) * d.y()) / det;
  if (u < 0 || u > 1) return 0;
  out = Point2DDouble(s0.x() + u * ex, s0.y() + u * ey);
  return 1;
}

int Epipolar::ClipLineToPhotoFrame(Photograph* photo, const Point3DDouble& direction, const Point3DDouble& point,
                                   Point2DDouble& end1, Point2DDouble& end2) {
  if (!photo) return 0;
  Image* image = photo->GetImage();
  int w = 0, h = 0;
  // Without an image the size stays 0 by 0. The frame shrinks to a point, no edge is crossed and
  // the result is 0.
  if (image) image->GetSize(w, h);
  Point2DRandom a{RandomVariable(w), RandomVariable(h)}, b{RandomVariable(0), RandomVariable(0)};
  if (!photo->ImageToPhoto(a) || !photo->ImageToPhoto(b)) return 0;
  const Point2DDouble A(a.x().Value() / 1000.0, a.y().Value() / 1000.0);
  const Point2DDouble B(b.x().Value() / 1000.0, b.y().Value() / 1000.0);
  const Point2DDouble p(point.x(), point.y()), d(direction.x(), direction.y());
  const Point2DDouble edges[4][2] = {{B, Point2DDouble(A.x(), B.y())},
                                     {Point2DDouble(B.x(), A.y()), A},
                                     {Point2DDouble(A.x(), B.y()), A},
                                     {B, Point2DDouble(B.x(), A.y())}};
  std::vector<Point2DDouble> found;
  for (int e = 0; e < 4; ++e) {
    // The two edges of constant y come first. A line along the diagonal meets both at corners, and
    // stopping here keeps the same corners from being found again on the other edges.
    if (e >= 2 && found.size() >= 2) break;
    Point2DDouble hit;
    if (IntersectSegmentWithLine(p, d, edges[e][0], edges[e][1], hit)) found.push_back(hit);
  }
  if (found.size() != 2) return 0;
  end1 = found[0];
  end2 = found[1];
  return 1;
}

int Epipolar::ComputeEpipolarLines() {
  try {
    return Compute();
  } catch (const Exception&) {
    return 0;
  }
}

int Epipolar::Compute() {
  if (!station1 || !station2) return 0;
  Photograph* photo1 = station1->GetPhotograph();
  Photograph* photo2 = station2->GetPhotograph();
  if (!photo1 || !photo2 || !photo1->GetCamera() || !photo1->GetCameraStation()) return 0;
  photo1->PhotoPointToRayPoint(rayPoint, photoPoint);
  Plane3D epipolar;
  // Coincident stations, or a ray along the line between them, span no plane.
  if (!epipolar.PlaneFromPoints(position1, position2, rayPoint)) return 0;
  Plane3D image1, image2;
  if (!ImagePlane(position1, target1, focal1, image1) || !ImagePlane(position2, target2, focal2, image2)) return 0;
  Point3DDouble l1, d1, l2, d2;
  if (!epipolar.IntersectPlanes(image1, l1, d1) || !epipolar.IntersectPlanes(image2, l2, d2)) return 0;
  // Copies are inverted; the stations keep their own matrices.
  MatrixDouble r1(*station1->GetRotationMatrix()), r2(*station2->GetRotationMatrix());
  if (!r1.invert() || !r2.invert()) return 0;
  // Points are taken relative to the camera centre before they are rotated; directions need no
  // shift.
  l1 -= position1;
  l2 -= position2;
  const Point3DDouble l1c = RowTimes(l1, r1), d1c = RowTimes(d1, r1);
  const Point3DDouble l2c = RowTimes(l2, r2), d2c = RowTimes(d2, r2);
  Point2DDouble a1, b1, a2, b2;
  if (!ClipLineToPhotoFrame(photo1, d1c, l1c, a1, b1) || !ClipLineToPhotoFrame(photo2, d2c, l2c, a2, b2)) return 0;
  if (!output) return 1;
  // The list's old points are deleted, so it must hold heap objects that nobody else owns.
  for (int i = 0; i < output->count(); ++i) delete output->idAt(i);
  output->reset();
  for (const Point2DDouble* p : {&a1, &b1, &a2, &b2})
    output->add(new Point2DDouble(p->x() * 1000.0, p->y() * 1000.0));
  return 1;
}
