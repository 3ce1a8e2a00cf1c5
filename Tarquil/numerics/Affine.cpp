/*
 * Turns borrowed reference points, a known distance and the origin coordinates into the scale,
 * translation and rotation held by the BasicAffine part. The setters and the archive reader store
 * their input and set dirty; the next Apply derives scale, origin and rotation in that order and
 * then lets BasicAffine::Apply do the transforming. Positions are sampled during that derivation,
 * so a reference point that moves later takes effect once dirty is set again.
 */
#include "Tarquil/numerics/Affine.h"

#include <cmath>

#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/ReferencePoint.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Affine, BasicAffine)

Affine::Affine() = default;

// The copy shares the same reference points. Its dirty flag starts at 1 whatever the source holds,
// so the copy derives its own parameters on its first Apply.
Affine::Affine(const Affine& other)
    : BasicAffine(other),
      dirty(1),
      zAxisPoint(other.zAxisPoint),
      yAxisPoint(other.yAxisPoint),
      xAxisPoint(other.xAxisPoint),
      originPoint(other.originPoint),
      scalePoint2(other.scalePoint2),
      scalePoint1(other.scalePoint1),
      axisMode(other.axisMode),
      originCoordinates(other.originCoordinates),
      scaleDistance(other.scaleDistance) {}

Affine::~Affine() = default;

void Affine::Reset() {
  BasicAffine::Reset();
  scaleDistance = 1.0;
  scalePoint1 = scalePoint2 = originPoint = nullptr;
  xAxisPoint = yAxisPoint = zAxisPoint = nullptr;
  originCoordinates = Point3DDouble();
  axisMode = 0;
  dirty = 1;
}

void Affine::SetScaleDistance(double distance, ReferencePoint* point1, ReferencePoint* point2) {
  scaleDistance = distance;
  scalePoint1 = point1;
  scalePoint2 = point2;
  dirty = 1;
}

void Affine::GetScaleDistance(double& distance, ReferencePoint*& point1, ReferencePoint*& point2) const {
  distance = scaleDistance;
  point1 = scalePoint1;
  point2 = scalePoint2;
}

void Affine::SetAxes(int mode, ReferencePoint* xPoint, ReferencePoint* yPoint, ReferencePoint* zPoint) {
  axisMode = mode;
  xAxisPoint = xPoint;
  yAxisPoint = yPoint;
  zAxisPoint = zPoint;
  dirty = 1;
}

void Affine::GetAxes(int& mode, ReferencePoint*& xPoint, ReferencePoint*& yPoint, ReferencePoint*& zPoint) const {
  mode = axisMode;
  xPoint = xAxisPoint;
  yPoint = yAxisPoint;
  zPoint = zAxisPoint;
}

void Affine::SetOrigin(const Point3DDouble& coordinates, ReferencePoint* point) {
  originCoordinates = coordinates;
  originPoint = point;
  dirty = 1;
}

void Affine::GetOrigin(Point3DDouble& coordinates, ReferencePoint*& point) const {
  coordinates = originCoordinates;
  point = originPoint;
}

// Hands out the address of the member, so a caller can swap the reference in place; doing so does
// not set dirty. An unknown role gives null, which has to be tested before use.
ReferencePoint** Affine::RoleSlot(int role) {
  switch (role) {
    case 0:
      return &scalePoint1;
    case 1:
      return &scalePoint2;
    case 2:
      return &originPoint;
    case 3:
      return &xAxisPoint;
    case 4:
      return &yAxisPoint;
    case 5:
      return &zAxisPoint;
    default:
      return nullptr;
  }
}

int Affine::Apply() {
  if (dirty) {
    // Scale comes first because ComputeOrigin reads it back through GetScale. The chain stops at
    // the first failing step and dirty stays 1, so the next Apply derives again instead of using
    // half-derived parameters.
    const int computed = NumericsWatched([this] { return ComputeScale() && ComputeOrigin() && ComputeRotation(); });
    if (!computed) {
      return 0;
    }
  }
  dirty = 0;
  return BasicAffine::Apply();
}

int Affine::ComputeScale() {
  if (!scalePoint1 || !scalePoint2) {
    return 1;
  }
  Point3DDouble d = PositionOf(scalePoint1) - PositionOf(scalePoint2);
  double length = d.norm();
  if (length < 1e-10) {
    return 0;
  }
  // A zero or unusable distance makes no transform.
  return SetScale(scaleDistance / length);
}

int Affine::ComputeOrigin() {
  if (!originPoint) {
    return 1;
  }
  double s = 1.0;
  GetScale(s);
  // The shift before the rotation puts the scaled origin point at zero, where no rotation can move
  // it, and the second shift then carries it to originCoordinates. With the point at (1, 2, 3) and
  // scale 0.5, before is (-0.5, -1, -1.5).
  Point3DDouble before = PositionOf(originPoint);
  before *= -s;
  SetTranslations(before, originCoordinates);
  return 1;
}

int Affine::ComputeRotation() {
  ReferencePoint* first = nullptr;
  ReferencePoint* second = nullptr;
  bool known = true;
  switch (axisMode) {
    case 0:
      first = xAxisPoint;
      second = yAxisPoint;
      break;
    case 1:
      first = yAxisPoint;
      second = zAxisPoint;
      break;
    case 2:
      first = zAxisPoint;
      second = xAxisPoint;
      break;
    default:
      known = false;
      break;
  }
  // Storing the identity, rather than just returning, replaces a rotation left by an earlier
  // derivation.
  if (!originPoint || (known && (!first || !second))) {
    MatrixDouble identity(3, 3);
    for (int i = 1; i <= 3; ++i) identity.element(i, i) = 1.0;
    SetMatrix(&identity);
    return 1;
  }
  Point3DDouble u, v;
  if (known) {
    Point3DDouble origin = PositionOf(originPoint);
    u = PositionOf(first) - origin;
    v = PositionOf(second) - origin;
  }
  // n is normal to the plane of both directions and w completes the right-handed frame; v itself
  // goes no further than the length check. In mode 0 with u = (0, 2, 0) and v = (-3, 1, 0), n
  // points along (0, 0, 1) and w along (-1, 0, 0), so as columns u, w, n they take the X point to
  // (2, 0, 0) and the Y point to (1, 3, 0).
  Point3DDouble n = u.cross(v);
  Point3DDouble w = n.cross(u);
  if (!n.normalize() || !u.normalize() || !v.normalize() || !w.normalize()) {
    return 0;
  }
  const Point3DDouble* columns[3];
  switch (axisMode) {
    case 0:
      columns[0] = &u, columns[1] = &w, columns[2] = &n;
      break;
    case 1:
      columns[0] = &n, columns[1] = &u, columns[2] = &w;
      break;
    default:
      columns[0] = &w, columns[1] = &n, columns[2] = &u;
      break;
  }
  MatrixDouble r(3, 3);
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 3; ++i) {
      r.element(i, j) = columns[j - 1]->element(i);
    }
  }
  SetMatrix(&r);
  return 1;
}

void Affine::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putDouble(scaleDistance);
  PutReference(a, scalePoint1);
  PutReference(a, scalePoint2);
  a.putObject(&originCoordinates);
  PutReference(a, originPoint);
  a.putLong(axisMode);
  PutReference(a, xAxisPoint);
  PutReference(a, yAxisPoint);
  PutReference(a, zAxisPoint);
  BasicAffine::putTo(a);
}

void Affine::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, AffineCls, 1.0, 1.1, version)) return;
  double distance = 1.0;
  if (!a.getDouble(distance)) return;
  if (!AcceptFinite(a, {distance}, "the scale distance is not finite")) return;
  ReferencePoint *s1 = nullptr, *s2 = nullptr, *o = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;
  if (!GetReference(a, s1) || !GetReference(a, s2)) return;
  if (!GetEmbedded(a, originCoordinates, "the origin coordinates are missing")) return;
  std::int32_t mode = 0;
  if (!GetReference(a, o) || !a.getLong(mode)) return;
  if (!GetReference(a, x) || !GetReference(a, y) || !GetReference(a, z)) return;
  // Version 1.0 records end with the axis references. Reading a base part from them would run into
  // whatever follows in the archive.
  if (version > 1.0) {
    BasicAffine::getFrom(a);
    if (a.errorCode() != 0) return;
  }
  scaleDistance = distance;
  scalePoint1 = s1;
  scalePoint2 = s2;
  originPoint = o;
  axisMode = mode;
  xAxisPoint = x;
  yAxisPoint = y;
  zAxisPoint = z;
  dirty = 1;
}
