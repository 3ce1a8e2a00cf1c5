/*
 * Builds the outline of a tube around a segment and archives the line's kind. Line::BuildWireframe
 * takes the approximations of its two solved points and hands them to BuildWireframeTube, which
 * works in untransformed coordinates and passes each resulting point through Finish last. The
 * circles come from a flat circle rotated until it stands across the axis. Line::BuildWireframe
 * expects both output pointers to be null, and they are set only on full success with sides above
 * 0.
 */
#include "Tarquil/model/Line.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/OwningOrdCollect.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/numerics/BasicAffine.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(Line, Feature)

Line::Line() : Feature(2) {}

Line::Line(ChangeAgent* agent, int kind) : Feature(agent, 2), lineKind(kind) {}

Line::~Line() = default;

void Line::SetMaterial(Material* m) { Feature::SetMaterial(m && m->GetKind() != 0 ? nullptr : m); }

namespace {

Point3DDouble Value(const Point3DRandom& p) { return Point3DDouble(p.x().Value(), p.y().Value(), p.z().Value()); }

double Dot(const Point3DDouble& a, const Point3DDouble& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// Transform (when given), scale, flip; false when the transform fails.
bool Finish(Point3DDouble& p, BasicAffine* transform, double scale, int flipZ) {
  // The scale applies to transformed coordinates and the flip comes last: without a transform, (1,
  // 2, 3) at scale 2 with a flip gives (2, 4, -6).
  if (transform && !transform->TransformPoint(p)) return false;
  p *= scale;
  if (flipZ) p.z() = -p.z();
  return true;
}

}  // namespace

int Line::BuildWireframe(int sides, OwningOrdCollect** starts, OwningOrdCollect** ends, Point3DDouble endPoints[2],
                         double radius, BasicAffine* transform, double scale, int flipZ) {
  MODEL_ASSERT(*starts == nullptr && *ends == nullptr, "*starts == NULL && *ends == NULL");
  if (!AllPointsSolved() || GetNumberOfPoints() < 2) return 0;
  ObjectPoint* p0 = GetPoint(0);
  ObjectPoint* p1 = GetPoint(1);
  if (!p0 || !p1) return 0;
  Point3DRandom r0, r1;
  if (!p0->GetApproximation(r0) || !p1->GetApproximation(r1)) return 0;
  return BuildWireframeTube(Value(r0), Value(r1), sides, starts, ends, endPoints, radius, transform, scale, flipZ);
}

int BuildWireframeTube(const Point3DDouble& e0, const Point3DDouble& e1, int sides, OwningOrdCollect** starts,
                       OwningOrdCollect** ends, Point3DDouble endPoints[2], double radius, BasicAffine* transform,
                       double scale, int flipZ) {
  endPoints[0] = e0;
  endPoints[1] = e1;
  if (!Finish(endPoints[0], transform, scale, flipZ) || !Finish(endPoints[1], transform, scale, flipZ)) return 0;
  // Ends only: this precedes the length check, so coincident points still succeed when no circles
  // are wanted.
  if (sides <= 0) return 1;

  const Point3DDouble axis = e1 - e0;
  const double length = std::sqrt(Dot(axis, axis));
  if (length == 0) return 0;
  const double ux = axis.x() / length, uy = axis.y() / length, c = axis.z() / length;
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Rows 0 and 1 of r span the plane of the circle and row 2 is the axis direction; an axis along
  // x gives rows (0, 0, -1), (0, 1, 0) and (1, 0, 0). Within about 1.8 degrees of vertical the
  // plain z axis is used instead, because vn nears 0 there and would be a zero divisor at exactly
  // vertical.
  if (std::fabs(c) <= 0.9995) {
    double vx = -uy, vy = ux;
    const double vn = std::sqrt(vx * vx + vy * vy);
    vx /= vn;
    vy /= vn;
    const double s = std::sqrt(1 - c * c);
    r[0][0] = (1 - c) * vx * vx + c;
    r[1][1] = (1 - c) * vy * vy + c;
    r[2][2] = c;
    r[0][1] = r[1][0] = (1 - c) * vx * vy;
    r[0][2] = -s * vy;
    r[1][2] = s * vx;
    r[2][0] = -r[0][2];
    r[2][1] = -r[1][2];
  } else if (c < 0) {
    r[1][1] = -1;
    r[2][2] = -1;
  }
  auto offset = [&](double t) {
    const double a = radius * std::cos(t), b = radius * std::sin(t);
    return Point3DDouble(a * r[0][0] + b * r[1][0], a * r[0][1] + b * r[1][1], a * r[0][2] + b * r[1][2]);
  };
  double step = 2 * std::numbers::pi / sides;
  {
    Point3DDouble q0 = e0, q1 = e0;
    q0 += offset(0);
    q1 += offset(step);
    q0 += axis;
    q1 += axis;
    // Positive means the points turn counter-clockwise seen from beyond e1 looking back; the
    // negated step makes them run clockwise. Four sides then step by -pi/2.
    if (Dot((q0 - e1).cross(q1 - e1), axis) > 0) step = -step;
  }
  auto startCircle = std::make_unique<OwningOrdCollect>();
  auto endCircle = std::make_unique<OwningOrdCollect>();
  for (int i = 0; i < sides; ++i) {
    auto start = std::make_unique<Point3DDouble>(e0);
    *start += offset(i * step);
    auto end = std::make_unique<Point3DDouble>(*start);
    *end += axis;
    // Both circles stay in local owners until all points are done, so a failed transform leaves
    // the caller's pointers untouched.
    if (!Finish(*start, transform, scale, flipZ) || !Finish(*end, transform, scale, flipZ)) return 0;
    startCircle->add(start.release());
    endCircle->add(end.release());
  }
  *starts = startCircle.release();
  *ends = endCircle.release();
  return 1;
}

void Line::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  Feature::putTo(a);
  a.putLong(lineKind);
}

void Line::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, LineCls, 1.0, 1.1);
  Feature::getFrom(a);
  lineKind = v >= 1.1 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
}
