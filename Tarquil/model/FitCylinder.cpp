/*
 * Finds the axis and radius whose distance from every viewing ray comes closest to the radius, by
 * iterative least squares. Run collects the marks on oriented stations, turns their outline points
 * into rays, has PrepareStart fill the five starting parameters, and lets NLSCon refine them
 * through the residual and Jacobian callbacks before AxisEnds cuts the axis to length. The ray
 * vectors run in parallel, and the callbacks rely on them, on solveFor and on the equation counts,
 * so all of these must be set before the solver starts. The plane methods supply the starting axis
 * and can also be called without a run.
 */
#include "Tarquil/model/FitCylinder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/NLSCon.h"
#include "Tarquil/numerics/Plane3D.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(FitCylinder, Regression)

namespace {

Point3DDouble Minus(const Point3DDouble& a, const Point3DDouble& b) {
  return Point3DDouble(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

double Length(const Point3DDouble& v) { return std::sqrt(v.dot(v)); }

bool OnOrientedStation(const CylinderMark* m) {
  Photograph* p = m ? m->GetPhotograph() : nullptr;
  return p && p->GetCameraStation() && p->GetCameraStation()->IsOriented();
}

}  // namespace

FitCylinder::FitCylinder(Cylinder* c) : cylinder(c) { MODEL_ASSERT(c, "inc"); }

FitCylinder::~FitCylinder() = default;

// Works on a copy because ImageToPhoto converts its argument in place. Origin and direction are
// left untouched when 0 is returned.
int FitCylinder::ViewingRay(Photograph* photo, const Point2DRandom& pixel, Point3DDouble& origin,
                            Point3DDouble& direction) {
  if (!photo || !photo->GetCamera() || !photo->GetCameraStation()) return 0;
  Point2DRandom p = pixel;
  if (!photo->ImageToPhoto(p)) return 0;
  Point3DRandom o, d;
  photo->CorrectLensDistortion(p, o, d);
  origin = Point3DDouble(o.x().Value(), o.y().Value(), o.z().Value());
  direction = Point3DDouble(d.x().Value(), d.y().Value(), d.z().Value());
  return 1;
}

// The index counts the four slots of each included mark, empty ones too, so leftOut names a slot
// and not a position in the ray vectors. With leftOut 5, slot 1 of the second included mark is
// dropped (4 + 1); the default -1 drops none.
int FitCylinder::BuildRays() {
  rayOrigins.clear();
  rayDirections.clear();
  int i = 0;
  for (CylinderMark* m : cmarks) {
    if (!OnOrientedStation(m) || !m->GetPhotograph()->IsIncluded()) continue;
    for (int slot = 0; slot < 4; ++slot) {
      CylinderPoint* p = m->GetPoints()[slot];
      const int index = i++;
      if (index == leftOut || !p) continue;
      Point3DDouble c, d;
      if (!ViewingRay(m->GetPhotograph(), p->GetPosition(), c, d)) continue;
      rayOrigins.push_back(c);
      rayDirections.push_back(d);
    }
  }
  return static_cast<int>(rayOrigins.size());
}

Plane3D* FitCylinder::PlaneThroughStation(Photograph* photo, const Point2DRandom& a, const Point2DRandom& b) {
  MODEL_ASSERT(photo, "ph");
  CameraStation* cs = photo ? photo->GetCameraStation() : nullptr;
  MODEL_ASSERT(cs, "cs");
  if (!cs || !photo->GetCamera()) return nullptr;
  Point2DRandom pa = a, pb = b;
  if (!photo->ImageToPhoto(pa) || !photo->ImageToPhoto(pb)) return nullptr;
  Point3DDouble A, B;
  photo->PhotoPointToRayPoint(A, Point2DDouble(pa.x().Value() / 1000, pa.y().Value() / 1000));
  photo->PhotoPointToRayPoint(B, Point2DDouble(pb.x().Value() / 1000, pb.y().Value() / 1000));
  const Point3DRandom s = cs->GetPosition();
  // Held by a unique_ptr until it succeeds, so a plane that cannot be formed is freed.
  auto plane = std::make_unique<Plane3D>();
  if (!plane->PlaneFromPoints(A, B, Point3DDouble(s.x().Value(), s.y().Value(), s.z().Value()))) return nullptr;
  return plane.release();
}

Plane3D* FitCylinder::MidPlane(CylinderMark* cm) {
  MODEL_ASSERT(cm, "cm");
  CylinderPoint** pts = cm ? cm->GetPoints() : nullptr;
  MODEL_ASSERT(pts, "pts");
  if (!pts || cm->GetPointCount() != 4) return nullptr;
  Point2DDouble m[4];
  for (int i = 0; i < 4; ++i) m[i] = Point2DDouble(pts[i]->GetPosition().x().Value(), pts[i]->GetPosition().y().Value());
  auto dist = [](const Point2DDouble& a, const Point2DDouble& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
  auto mid = [](const Point2DDouble& a, const Point2DDouble& b) {
    return Point2DRandom(RandomVariable((a.x() + b.x()) / 2), RandomVariable((a.y() + b.y()) / 2));
  };
  // Points 0-1 and 2-3 are the two side lines, but the second may run either way, so the nearer of
  // 2 and 3 is paired with 0. For (0,0), (0,10), (4,0), (4,10) point 2 is nearer (4 against 10.8),
  // and the plane passes through (2,0) and (2,10), midway between the sides. With 2 and 3
  // exchanged the other branch gives the same midpoints.
  if (dist(m[2], m[0]) < dist(m[3], m[0])) return PlaneThroughStation(cm->GetPhotograph(), mid(m[0], m[2]), mid(m[1], m[3]));
  return PlaneThroughStation(cm->GetPhotograph(), mid(m[0], m[3]), mid(m[1], m[2]));
}

Plane3D* FitCylinder::SidePlane(int side, CylinderMark* cm) {
  MODEL_ASSERT(cm && side <= 2 && side >= 1, "cm && side <= 2 && side >= 1");
  CylinderPoint** pts = cm ? cm->GetPoints() : nullptr;
  MODEL_ASSERT(pts, "pts");
  if (!pts || side < 1 || side > 2) return nullptr;
  CylinderPoint* a = pts[side == 1 ? 0 : 2];
  CylinderPoint* b = pts[side == 1 ? 1 : 3];
  if (!a || !b) return nullptr;
  return PlaneThroughStation(cm->GetPhotograph(), a->GetPosition(), b->GetPosition());
}

void FitCylinder::CollectPlanes(VOrdCollect* list) {
  if (!list) return;
  // A list left by a run is used as it stands, with its marks on unoriented stations already
  // removed; only an empty one is filled from the cylinder, unfiltered.
  if (cmarks.empty() && cylinder && cylinder->GetMarks()) {
    VOrdCollect* marks = cylinder->GetMarks();
    for (int i = 0; i < marks->count(); ++i) cmarks.push_back(static_cast<CylinderMark*>(marks->idAt(i)));
  }
  for (CylinderMark* m : cmarks) {
    if (!m || m->GetPointCount() != 4 || !m->GetPhotograph() || !m->GetPhotograph()->GetCameraStation()) continue;
    std::unique_ptr<Plane3D> side1(SidePlane(1, m)), side2(SidePlane(2, m));
    if (!side1 || !side2) continue;
    // Entries come in threes (mark, side 1, side 2), and a reader must step through the list that
    // way. The mark is not owned by the list's reader as the planes are.
    list->add(m);
    list->add(side1.release());
    list->add(side2.release());
  }
}

// The caller sets best and sum beforehand: best is compared with the value it already holds, so a
// search starts it large. The line outputs change only when a station is nearer than that.
int FitCylinder::BestAxisFromPlanes(const Plane3D& a, const Plane3D& b, CylinderMark* m1, CylinderMark* m2,
                                    double* best, Point3DDouble& linePoint, Point3DDouble& lineDirection,
                                    double* sum) {
  Point3DDouble p, d;
  if (!a.IntersectPlanes(b, p, d)) return 0;
  for (CylinderMark* m : {m1, m2}) {
    Photograph* photo = m ? m->GetPhotograph() : nullptr;
    CameraStation* station = photo ? photo->GetCameraStation() : nullptr;
    if (!station) return 0;
    const Point3DRandom s = station->GetPosition();
    const double distance =
        Length(Minus(Point3DDouble(s.x().Value(), s.y().Value(), s.z().Value()), p).cross(d));
    if (sum) *sum += distance;
    if (best && distance < *best) {
      *best = distance;
      linePoint = p;
      lineDirection = d;
    }
  }
  return 1;
}

// Fills the five parameters and turns the rays to suit them. The start is the cylinder's present
// fit when that is good enough, otherwise the line where two marks' mid planes meet.
int FitCylinder::PrepareStart(int* m) {
  *m = BuildRays();
  if (*m < 4) return 0;
  Point3DDouble p0, d0;
  double r0 = 0;
  bool haveStart = false;
  if (cylinder->IsFitted()) {
    r0 = *cylinder->GetRadius();
    int maxIndex = 0, count = 0;
    double maxError = 0, rms = 0;
    cylinder->ComputeFitResiduals(&maxIndex, &maxError, &rms, &count);
    // The old fit is reused only if its largest error is under 15 % of the radius: with radius 2,
    // an error of 0.2 (10 %) passes and 0.4 (20 %) does not. The first test also keeps a vanishing
    // radius out of the division.
    if (r0 > 1e-10 && maxError / r0 * 100 < 15) {
      Point3DDouble ends[2];
      cylinder->GetAxisEndPoints(ends);
      p0 = ends[0];
      d0 = Minus(ends[1], ends[0]);
      haveStart = true;
    }
  }
  if (!haveStart) {
    CylinderMark* first[2] = {nullptr, nullptr};
    int found = 0;
    for (CylinderMark* cm : cmarks)
      if (found < 2 && cm->GetPhotograph() && cm->GetPointCount() == 4) first[found++] = cm;
    if (found < 2) return 0;
    std::unique_ptr<Plane3D> a(MidPlane(first[0])), b(MidPlane(first[1]));
    if (!a || !b || !a->IntersectPlanes(*b, p0, d0)) return 0;
    double sum = 0;
    int n = 0;
    // The starting radius is the mean distance between the axis and the rays. Dividing by the
    // length of w cancels the length of d0, which is not normalised yet. Axis direction (0,0,2)
    // through the origin and a ray from (-5,3,0) along (1,0,0) give w = (0,2,0), a product of -6
    // and a distance of 3.
    for (size_t j = 0; j < rayOrigins.size(); ++j) {
      const Point3DDouble w = d0.cross(rayDirections[j]);
      const double len = Length(w);
      if (!(len > 1e-10)) continue;  // a ray along the axis says nothing of the radius
      sum += std::fabs(w.dot(Minus(p0, rayOrigins[j]))) / len;
      ++n;
    }
    if (n == 0) return 0;
    r0 = sum / n;
  }
  // The residuals use the signed distance, without fabs, so it stays differentiable; each ray is
  // reversed where needed to make that distance positive at the start. The ray of -6 / 2 = -3 then
  // gives +3, which can be compared with a radius.
  for (size_t j = 0; j < rayOrigins.size(); ++j) {
    if (d0.cross(rayDirections[j]).dot(Minus(p0, rayOrigins[j])) < 0)
      for (int k = 1; k <= 3; ++k) rayDirections[j].element(k) = -rayDirections[j].element(k);
  }
  if (!d0.normalize()) return 0;
  double e = 0, a = 0;
  Regression::DirectionFromAngles(1, e, a, d0);
  parameters[0] = e;
  parameters[1] = a;
  // The axis point is slid along the axis until its coordinate of largest direction component is
  // 0. That component of a unit vector is at least 0.577, so the division is well conditioned. For
  // point (1,2,3) and direction (0,0.6,0.8), solveFor is 2, t is -3.75 and the stored pair is 1
  // and -0.25.
  solveFor = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(d0.element(k + 1)) > std::fabs(d0.element(solveFor + 1))) solveFor = k;
  MODEL_ASSERT(solveFor != -1, "solveFor != -1");
  const double t = -p0.element(solveFor + 1) / d0.element(solveFor + 1);
  double q[3];
  for (int k = 0; k < 3; ++k) q[k] = p0.element(k + 1) + t * d0.element(k + 1);
  int slot = 2;
  for (int k = 0; k < 3; ++k)
    if (k != solveFor) parameters[slot++] = q[k];
  parameters[4] = r0;
  return 1;
}

// Undoes the packing of PrepareStart: slots 2 and 3 hold the free coordinates in x, y, z order. It
// needs solveFor set, or the radius in slot 4 would be read as a coordinate.
void FitCylinder::AxisPoint(const double* x, Point3DDouble& p) const {
  double q[3];
  int slot = 2;
  for (int k = 0; k < 3; ++k) q[k] = k == solveFor ? 0.0 : x[slot++];
  p = Point3DDouble(q[0], q[1], q[2]);
}

// Each residual is the ray's signed distance from the axis less the radius x[4], zero where the
// ray just touches the cylinder.
void FitCylinder::CylinderResiduals(const double* x, double* f, int& code) {
  code = 0;
  Point3DDouble p, d;
  AxisPoint(x, p);
  double e = x[0], a = x[1];
  Regression::DirectionFromAngles(0, e, a, d);
  int dataIndex = constraintCount;
  for (size_t j = 0; j < rayOrigins.size(); ++j, ++dataIndex) {
    MODEL_ASSERT(dataIndex < equationCount, "dataIndex < m");
    const Point3DDouble s = Minus(p, rayOrigins[j]);
    const Point3DDouble w = d.cross(rayDirections[j]);
    const double len = Length(w);
    // A ray along the axis: its distance from the axis is that of its origin.
    f[dataIndex] = (len > 1e-10 ? w.dot(s) / len : Length(d.cross(s))) - x[4];
  }
}

// Derivatives of CylinderResiduals, stored column by column: parameter q of ray j is at q * m + j,
// so with 8 rays the radius column starts at 32. A change to the residual or to the parameter
// order must be made here too.
void FitCylinder::CylinderJacobian(const double* x, double* jac, int& code) {
  code = 0;
  const int m = equationCount;
  Point3DDouble p, d;
  AxisPoint(x, p);
  const double e = x[0], a = x[1];
  double ee = e, aa = a;
  Regression::DirectionFromAngles(0, ee, aa, d);
  // Derivatives of the axis direction (cos e cos a, cos e sin a, sin e) by elevation and by
  // azimuth.
  const Point3DDouble dde(-std::sin(e) * std::cos(a), -std::sin(e) * std::sin(a), std::cos(e));
  const Point3DDouble dda(-std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), 0);
  int dataIndex = constraintCount;
  for (size_t j = 0; j < rayOrigins.size(); ++j, ++dataIndex) {
    const Point3DDouble& n = rayDirections[j];
    const Point3DDouble s = Minus(p, rayOrigins[j]);
    const Point3DDouble w = d.cross(n);
    const double len = Length(w);
    jac[4 * m + dataIndex] = -1;
    // The quotient below would divide by almost nothing; a ray along the axis therefore acts on
    // the radius alone.
    if (!(len >= 1e-10)) {
      for (int k = 0; k < 4; ++k) jac[k * m + dataIndex] = 0;
      continue;
    }
    const double nj = w.dot(s);
    const Point3DDouble* dd[2] = {&dde, &dda};
    for (int q = 0; q < 2; ++q) {
      const Point3DDouble dw = dd[q]->cross(n);
      // Quotient rule for w.s / |w|, in which only w depends on the angles; s changes with the
      // axis point alone.
      jac[q * m + dataIndex] = (dw.dot(s) - nj * (2 * w.dot(dw)) / (2 * len * len)) / len;
    }
    int column = 2;
    for (int k = 0; k < 3; ++k)
      if (k != solveFor) jac[column++ * m + dataIndex] = w.element(k + 1) / len;
  }
  MODEL_ASSERT(dataIndex == m, "dataIndex == m");
}

// Cuts the endless axis to the stretch the rays touch: t is the place on the axis nearest to a
// ray, and the smallest and largest t give the ends. Places 4, -1 and 2.5 give ends at -1 and 4.
// If no ray can be used, both ends fall on the axis point.
void FitCylinder::AxisEnds(Point3DDouble ends[2]) {
  Point3DDouble p, d;
  AxisPoint(parameters.get(), p);
  double e = parameters[0], a = parameters[1];
  Regression::DirectionFromAngles(0, e, a, d);
  bool any = false;
  double tmin = 0, tmax = 0;
  for (size_t j = 0; j < rayOrigins.size(); ++j) {
    Point3DDouble n = rayDirections[j];
    if (!n.normalize()) continue;
    const Point3DDouble w = d.cross(n);
    const double w2 = w.dot(w);
    if (!(std::sqrt(w2) > 1e-10)) continue;
    const double t = Minus(rayOrigins[j], p).cross(n).dot(w) / w2;
    tmin = any ? std::min(tmin, t) : t;
    tmax = any ? std::max(tmax, t) : t;
    any = true;
  }
  for (int k = 1; k <= 3; ++k) {
    ends[0].element(k) = p.element(k) + tmin * d.element(k);
    ends[1].element(k) = p.element(k) + tmax * d.element(k);
  }
}

int FitCylinder::Run() {
  if (!cylinder || !cylinder->GetMarks()) return 0;
  cmarks.clear();
  VOrdCollect* marks = cylinder->GetMarks();
  for (int i = 0; i < marks->count(); ++i) cmarks.push_back(static_cast<CylinderMark*>(marks->idAt(i)));
  cmarks.erase(std::remove_if(cmarks.begin(), cmarks.end(), [](CylinderMark* m) { return !OnOrientedStation(m); }),
               cmarks.end());
  // The starting axis may need the mid planes of two marks, so a single mark is not enough.
  if (cmarks.size() <= 1) return 0;
  parameterCount = 5;
  parameters = std::make_unique<double[]>(5);
  parameterScale = std::make_unique<double[]>(5);
  int m = 0;
  // PrepareStart writes into the parameters, so they are allocated before it. At least seven rays
  // are required, two more than the unknowns; two full marks give eight and still pass with one
  // point left out.
  if (!PrepareStart(&m) || m <= 6) return 0;
  constraintCount = 0;
  measurementCount = m;
  equationCount = m;
  // make_unique zeroes the array, and zero is the wanted value, as the residuals already have the
  // radius subtracted.
  measurements = std::make_unique<double[]>(static_cast<size_t>(m));
  for (int k = 0; k < 5; ++k) parameterScale[k] = 1.0;
  const double tolerance = preferences ? preferences->Get(kSettingFitCylinderTolerance)
                                       : kSettingFitCylinderTolerance.defaultValue;
  try {
    NLSCon solver(this, static_cast<NLSCon::ResidualFunction>(&FitCylinder::CylinderResiduals),
                  static_cast<NLSCon::JacobianFunction>(&FitCylinder::CylinderJacobian), 5, m, m, parameters.get(),
                  measurements.get(), parameterScale.get(), tolerance, 50, 4, 1, 1);
    const int status = solver.Solve();
    // A status above 2 or an exception ends the run before anything is written to the cylinder.
    if (status > 2) return 0;
  } catch (const Exception&) {
    return 0;
  }
  Point3DDouble ends[2];
  AxisEnds(ends);
  cylinder->SetAxisEndPoints(ends);
  cylinder->SetRadius(parameters[4]);
  return 1;
}
