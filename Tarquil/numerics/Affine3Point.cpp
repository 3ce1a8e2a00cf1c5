/*
 * Fits a similarity transform to three borrowed reference points and their three target positions.
 * Setters and the archive reader set dirty, and the next Apply derives scale, translation and
 * rotation before passing on to BasicAffine::Apply. The order is fixed: the translation uses the
 * scale, and the rotation works on points already scaled and shifted by both. A missing point
 * makes the derivation fail here; there is no fallback to an identity.
 */
#include "Tarquil/numerics/Affine3Point.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/ReferencePoint.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Affine3Point, BasicAffine)

Affine3Point::Affine3Point() = default;

Affine3Point::Affine3Point(const Affine3Point& other)
    : BasicAffine(other),
      originPoint(other.originPoint),
      planeTarget(other.planeTarget),
      xAxisTarget(other.xAxisTarget),
      originTarget(other.originTarget),
      planePoint(other.planePoint),
      xAxisPoint(other.xAxisPoint),
      dirty(1) {}

Affine3Point::~Affine3Point() = default;

void Affine3Point::SetPoints(ReferencePoint* origin, ReferencePoint* xAxis, ReferencePoint* plane) {
  originPoint = origin;
  xAxisPoint = xAxis;
  planePoint = plane;
  dirty = 1;
}

void Affine3Point::GetPoints(ReferencePoint*& origin, ReferencePoint*& xAxis, ReferencePoint*& plane) const {
  origin = originPoint;
  xAxis = xAxisPoint;
  plane = planePoint;
}

void Affine3Point::SetTargets(const Point3DDouble& origin, const Point3DDouble& xAxis, const Point3DDouble& plane) {
  originTarget = origin;
  xAxisTarget = xAxis;
  planeTarget = plane;
  dirty = 1;
}

void Affine3Point::GetTargets(Point3DDouble& origin, Point3DDouble& xAxis, Point3DDouble& plane) const {
  origin = originTarget;
  xAxis = xAxisTarget;
  plane = planeTarget;
}

ReferencePoint** Affine3Point::RoleSlot(int role) {
  switch (role) {
    case 0:
      return &originPoint;
    case 1:
      return &xAxisPoint;
    case 2:
      return &planePoint;
    default:
      return nullptr;
  }
}

int Affine3Point::Apply() {
  if (dirty) {
    // A failing step leaves dirty at 1, so a later call derives again, for example after the
    // points have been corrected.
    const int computed = NumericsWatched([this] { return ComputeScale() && ComputeTranslation() && ComputeRotation(); });
    if (!computed) {
      return 0;
    }
  }
  dirty = 0;
  return BasicAffine::Apply();
}

int Affine3Point::ComputeScale() {
  if (!originPoint || !xAxisPoint) {
    return 0;
  }
  double dm = (PositionOf(originPoint) - PositionOf(xAxisPoint)).norm();
  if (dm < 1e-10) {
    return 0;
  }
  double dt = (originTarget - xAxisTarget).norm();
  if (dt < 1e-10) {
    return 0;
  }
  // Object points 2 apart with targets 1 apart give a scale of 0.5. Both lengths were checked
  // above, so neither a division by almost zero nor a collapsing scale gets this far.
  return SetScale(dt / dm);
}

int Affine3Point::ComputeTranslation() {
  if (!originPoint) {
    return 0;
  }
  double s = 1.0;
  GetScale(s);
  Point3DDouble before = PositionOf(originPoint);
  before *= -s;
  SetTranslations(before, originTarget);
  return 1;
}

int Affine3Point::ComputeRotation() {
  if (!originPoint || !xAxisPoint || !planePoint) {
    return 0;
  }
  Point3DDouble a = PositionOf(originPoint);
  Point3DDouble b = PositionOf(xAxisPoint);
  Point3DDouble c = PositionOf(planePoint);
  if (IsCollinear(originTarget, xAxisTarget, planeTarget) || IsCollinear(a, b, c)) {
    return 0;
  }
  // After this a lies at zero, because the translation is minus the scaled origin point. The turns
  // below therefore leave it in place.
  ScaleAndShift(a);
  ScaleAndShift(b);
  ScaleAndShift(c);
  Point3DDouble mx = b - a;
  Point3DDouble tx = xAxisTarget - originTarget;
  if (!mx.normalize() || !tx.normalize()) {
    return 0;
  }
  MatrixDouble s(3, 3);
  RotationBetween(mx, tx, s);
  RotatePoint(s, a);
  RotatePoint(s, b);
  RotatePoint(s, c);
  // The first turn has brought the x direction onto tx, so it is measured again. Both plane
  // normals are now perpendicular to tx, and the second turn between them runs about tx without
  // disturbing the x direction.
  mx = b - a;
  Point3DDouble mp = c - a;
  Point3DDouble tp = planeTarget - originTarget;
  if (!mx.normalize() || !mp.normalize() || !tp.normalize()) {
    return 0;
  }
  Point3DDouble mn = mx.cross(mp);
  Point3DDouble tn = tx.cross(tp);
  if (!mn.normalize() || !tn.normalize()) {
    return 0;
  }
  MatrixDouble f(3, 3);
  // For normals (0, 0, 1) and (0, 0, -1) RotationBetween would turn about (0, 1, 0), which also
  // reverses an x direction of (1, 0, 0).
  if (mn.cross(tn).norm() < 1e-10 && (tn - mn).norm() >= 1e-10) {
    // Opposite normals: the half-turn must keep the common x direction.
    RotationAboutAxis(std::numbers::pi, tx, &f);
  } else {
    RotationBetween(mn, tn, f);
  }
  MatrixDouble r(3, 3);
  // Points are row vectors, so the turn applied first stands on the left. Swapping the factors
  // would give a different rotation.
  r.multiply(s, f);
  SetMatrix(&r);
  return 1;
}

int Affine3Point::IsCollinear(const Point3DDouble& a, const Point3DDouble& b, const Point3DDouble& c) {
  Point3DDouble u = b - a;
  Point3DDouble v = c - a;
  if (!u.normalize() || !v.normalize()) {
    return 1;
  }
  // The limit corresponds to about 0.81 degrees. The absolute value also catches points lying on
  // opposite sides of a.
  return std::fabs(u.dot(v)) > 0.9999 ? 1 : 0;
}

void Affine3Point::RotationBetween(const Point3DDouble& u, const Point3DDouble& v, MatrixDouble& out) {
  Point3DDouble axis = u.cross(v);
  double angle = 0.0;
  if (axis.norm() >= 1e-10) {
    axis.normalize();
    // Rounding can lift the dot product of two unit vectors slightly above 1, where acos gives
    // NaN.
    angle = std::acos(std::clamp(u.dot(v), -1.0, 1.0));
  } else if ((v - u).norm() >= 1e-10) {
    // Opposite directions: a half-turn about an axis perpendicular to u.
    double p, q;
    int k;
    if (u.x() >= u.y() && u.x() >= u.z()) {
      k = 0, p = u.y(), q = u.z();
    } else if (u.y() >= u.z()) {
      k = 1, p = u.x(), q = u.z();
    } else {
      k = 2, p = u.x(), q = u.y();
    }
    // The sine and cosine of phi are proportional to -q and p, and -q * p + p * q is zero, so the
    // axis is perpendicular to u whichever component k leaves out. With p and q both near zero, u
    // lies along the omitted axis and phi = 0 serves.
    double phi = (std::fabs(p) >= 1e-10 || std::fabs(q) >= 1e-10) ? std::atan2(-q, p) : 0.0;
    double sp = std::sin(phi), cp = std::cos(phi);
    if (k == 0) {
      axis = Point3DDouble(0.0, sp, cp);
    } else if (k == 1) {
      axis = Point3DDouble(sp, 0.0, cp);
    } else {
      axis = Point3DDouble(sp, cp, 0.0);
    }
    angle = 3.1415926;
  } else {
    // Equal directions keep the angle at 0, so this arbitrary unit axis yields the identity.
    axis = Point3DDouble(1.0, 0.0, 0.0);
  }
  RotationAboutAxis(angle, axis, &out);
}

void Affine3Point::RotationAboutAxis(double theta, const Point3DDouble& axis, MatrixDouble* m) {
  NUMERICS_ASSERT(m, "rotMat");
  // The signs of the sine terms follow the row-vector convention. A quarter turn about (0, 0, 1)
  // gives the first row (0, 1, 0), so (1, 0, 0) turns to (0, 1, 0). The axis must have unit
  // length, or the result is no rotation.
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  const double x = axis.x(), y = axis.y(), z = axis.z();
  m->element(1, 1) = c + x * x * t;
  m->element(1, 2) = x * y * t + z * s;
  m->element(1, 3) = x * z * t - y * s;
  m->element(2, 1) = x * y * t - z * s;
  m->element(2, 2) = c + y * y * t;
  m->element(2, 3) = y * z * t + x * s;
  m->element(3, 1) = x * z * t + y * s;
  m->element(3, 2) = y * z * t - x * s;
  m->element(3, 3) = c + z * z * t;
}

void Affine3Point::RotatePoint(const MatrixDouble& m, Point3DDouble& p) {
  // Each result component needs all three old ones, so p is overwritten last.
  Point3DDouble r;
  for (int j = 1; j <= 3; ++j) {
    r.element(j) = p.element(1) * m.element(1, j) + p.element(2) * m.element(2, j) + p.element(3) * m.element(3, j);
  }
  p = r;
}

void Affine3Point::ScaleAndShift(Point3DDouble& p) const {
  double s = 1.0;
  if (GetScale(s)) {
    p *= s;
  }
  Point3DDouble before, after;
  if (GetTranslations(before, after)) {
    p += before;
  }
}

void Affine3Point::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  PutReference(a, originPoint);
  PutReference(a, xAxisPoint);
  PutReference(a, planePoint);
  a.putObject(&originTarget);
  a.putObject(&xAxisTarget);
  a.putObject(&planeTarget);
  BasicAffine::putTo(a);
}

void Affine3Point::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, Affine3PointCls, 1.0, 1.0, version)) return;
  ReferencePoint *o = nullptr, *x = nullptr, *p = nullptr;
  if (!GetReference(a, o) || !GetReference(a, x) || !GetReference(a, p)) return;
  if (!GetEmbedded(a, originTarget, "a target is missing") || !GetEmbedded(a, xAxisTarget, "a target is missing") ||
      !GetEmbedded(a, planeTarget, "a target is missing"))
    return;
  // The base part comes last, as putTo writes it. The references stay in locals until it has been
  // read without error.
  BasicAffine::getFrom(a);
  if (a.errorCode() != 0) return;
  originPoint = o;
  xAxisPoint = x;
  planePoint = p;
  dirty = 1;
}
