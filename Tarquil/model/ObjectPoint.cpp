/*
 * Finds the position of a 3-D point from the rays of its marks, caches it, and keeps the point's
 * links to marks, features and its owner collection. GetApproximation computes on demand:
 * IntersectRays joins the usable rays in pairs and ComputeApproximation stores the weighted
 * result, while ProjectToPhotograph goes the opposite way, from position to pixels. Validity flags
 * guard the cached position, miss distance and ray angle. AddMarkedPoint and RemoveMarkedPoint
 * leave these flags alone, so InvalidateApproximation has to follow when a new intersection is
 * wanted. Two process-wide lists hold the live points and those waiting for DeleteRetired, and
 * undo records call back into UndoChange.
 */
#include "Tarquil/model/ObjectPoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/VectorRandom.h"

VCLASS_DEFINE(ObjectPoint, VObject)

namespace {

// putTo writes this number first and ReadBase branches on it, so a change to the record's layout
// needs a new number here and a branch there.
constexpr double kVersion = 1.4;

// Holds each constructed point until its destructor runs. As a local static the list is built on
// first use, so a point constructed during static initialization finds it ready.
std::vector<ObjectPoint*>& Live() {
  static std::vector<ObjectPoint*> live;
  return live;
}

// Points that left their owner collection without an undo record. They still count as live until
// DeleteRetired deletes them.
std::vector<ObjectPoint*>& Retired() {
  static std::vector<ObjectPoint*> retired;
  return retired;
}

// A null list drops the message before any string is made. Otherwise the string is allocated here
// and left to whoever empties the list.
void AppendMessage(VOrdCollect* messages, int id, long a = 0, long b = 0, long c = 0) {
  if (messages)
    messages->add(new VString(FormatTextId(id, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)).c_str()));
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// -(row 3 of R) . (m - p) < 0: the point lies behind the camera of the station.
bool Behind(CameraStation* station, const double* m) {
  MatrixDouble* r = station->GetRotationMatrix();
  const Point3DRandom p = station->GetPosition();
  const double d[3] = {m[0] - p.x().Value(), m[1] - p.y().Value(), m[2] - p.z().Value()};
  // In the terms of ProjectToPhotograph this is w > 0. A point exactly in the camera's plane, w =
  // 0, is not behind by this test, yet it has no projection there.
  return -(r->element(3, 1) * d[0] + r->element(3, 2) * d[1] + r->element(3, 3) * d[2]) < 0;
}

}  // namespace

ObjectPoint::ObjectPoint()
    : featureCollection(std::make_unique<VOrdCollect>()), markedPoints(std::make_unique<VOrdCollect>()) {
  Live().push_back(this);
}

// Delegating to the default constructor enters the point in the live list exactly once. The owner
// is only remembered: the caller still has to add the point to that collection.
ObjectPoint::ObjectPoint(ChangableCollection* owner, long id, ChangeAgent* agent) : ObjectPoint() {
  this->owner = owner;
  this->id = id;
  changeAgent = agent;
}

ObjectPoint::~ObjectPoint() {
  if (featureCollection) {
    // The member is emptied before the features are told, so a RemovePoint that calls back into
    // RemoveFeature finds no list and cannot disturb this loop. The live check skips features that
    // were deleted earlier.
    VOrdCollect features(*featureCollection);
    featureCollection.reset();
    for (int i = 0; i < features.count(); ++i) {
      auto* f = static_cast<Feature*>(features.idAt(i));
      if (Feature::IsLive(f)) f->RemovePoint(this);
    }
  }
  // Marks must not keep pointing at a deleted point.
  if (markedPoints) {
    VOrdCollect copy(*markedPoints);
    markedPoints.reset();
    for (int i = 0; i < copy.count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(copy.idAt(i));
      // A mark may have been given to another point in the meantime; only one that still names
      // this point is made to forget it.
      if (MarkedPoint::IsLive(mark) && mark->GetObjectPoint() == this) mark->ForgetObjectPoint();
    }
  }
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  auto& retired = Retired();
  // A retired point can also be deleted directly. Taking it off this list keeps DeleteRetired from
  // deleting it a second time.
  retired.erase(std::remove(retired.begin(), retired.end(), this), retired.end());
}

std::unique_ptr<VOrdCollect> ObjectPoint::GetMembers() {
  auto members = std::make_unique<VOrdCollect>();
  for (ObjectPoint* p : Live()) members->add(p);
  return members;
}

bool ObjectPoint::IsLive(const ObjectPoint* p) {
  const auto& live = Live();
  return std::find(live.begin(), live.end(), p) != live.end();
}

void ObjectPoint::DeleteRetired() {
  std::vector<ObjectPoint*> retired;
  // The list is swapped out first because each destructor erases from Retired(); erasing from the
  // vector being walked would invalidate the loop.
  retired.swap(Retired());
  for (ObjectPoint* p : retired) delete p;
}

void ObjectPoint::SetMaterial(Material* m) {
  // A material whose kind is not 0 is refused by storing null, which also drops the previous
  // material. Listeners are notified in either case.
  material = m && m->GetKind() != 0 ? nullptr : m;
  PropertyChange hint;
  registration.NotifyChange(this, &hint);
}

void ObjectPoint::SetObjectName(ObjectName* n) {
  objectName = n;
  PropertyChange hint;
  registration.NotifyChange(this, &hint);
}

// One photograph is not enough: the result turns to 1 at the second.
int ObjectPoint::IsReferenced() { return GetNumberOfPhotographs(0) > 1; }

// Identity decides, so adding the same mark twice lists it once. The mark's own pointer to its
// point is not set here; CheckConsistency pairs the two in pass 2.
void ObjectPoint::AddMarkedPoint(MarkedPoint* mark) {
  if (!markedPoints) markedPoints = std::make_unique<VOrdCollect>();
  if (!markedPoints->containsSame(mark)) markedPoints->add(mark);
}

void ObjectPoint::RemoveMarkedPoint(MarkedPoint* mark) {
  // A mark that is not listed ends the call here, so a repeated removal cannot take the point out
  // of its collection again.
  if (!markedPoints || !markedPoints->removeSame(mark)) return;
  if (markedPoints->count() != 0 || !owner || !owner->containsSame(this)) return;
  // A point that a transform refers to stays: the transform would keep a dead reference.
  if (IsInUse()) return;
  // Never deleted inside this call: without an undo list the point is retired.
  owner->Remove(this, [](VObject* p) { Retired().push_back(static_cast<ObjectPoint*>(p)); });
}

MarkedPoint* ObjectPoint::FindMarkedPoint(const Photograph* photograph) const {
  if (!markedPoints) return nullptr;
  for (int i = 0; i < markedPoints->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    if (mark && mark->GetPhotograph() == photograph) return mark;
  }
  return nullptr;
}

int ObjectPoint::HasMarkedPoint(const MarkedPoint* mark) const {
  return markedPoints && markedPoints->containsSame(mark) ? 1 : 0;
}

// Walks the marks in list order and skips those without a photograph. The result is never null,
// only empty, and a kind outside 0 to 4 selects nothing.
VOrdCollect* ObjectPoint::GetPhotographs(int kind) const {
  auto* list = new VOrdCollect;
  if (!markedPoints) return list;
  for (int i = 0; i < markedPoints->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    Photograph* p = mark ? mark->GetPhotograph() : nullptr;
    if (!p) continue;
    const bool take = kind == 0 || (kind == 1 && p->GetCameraStation()) || (kind == 2 && p->GetQuality() == 2) ||
                      (kind == 3 && p->GetQuality() != 0) || (kind == 4 && p->IsIncluded());
    if (take) list->add(p);
  }
  return list;
}

int ObjectPoint::GetNumberOfPhotographs(int kind) const {
  std::unique_ptr<VOrdCollect> list(GetPhotographs(kind));
  return list->count();
}

void ObjectPoint::AddFeature(Feature* f) {
  MODEL_ASSERT(featureCollection, "featureCollection");
  if (!featureCollection->containsSame(f)) featureCollection->add(f);
}

void ObjectPoint::RemoveFeature(Feature* f) {
  // The null test matters during destruction, when the list has already been given up before the
  // features are told.
  if (featureCollection) featureCollection->removeSame(f);
}

void ObjectPoint::UpdateFeatures() {
  if (!featureCollection) return;
  // Works on a copy, so that a feature may add or remove itself from the point while it reacts.
  VOrdCollect features(*featureCollection);
  for (int i = 0; i < features.count(); ++i) static_cast<Feature*>(features.idAt(i))->PointChanged();
}

// Also declares the stored position valid, whichever flag is passed. GetApproximation then returns
// that position instead of intersecting the rays, so the position has to be in place before this
// call.
void ObjectPoint::SetFixed(int f) {
  fixed = f;
  approximationValid = 1;
}

// Computes lazily and leaves out untouched when it returns 0. A failed intersection is not
// remembered, so the next call tries again.
int ObjectPoint::GetApproximation(Point3DRandom& out) {
  if (!approximationValid) ComputeApproximation();
  if (!approximationValid) return 0;
  out = approximation;
  return 1;
}

void ObjectPoint::SetApproximation(const Point3DRandom& p) {
  approximation = p;
  approximationValid = 1;
  rayAngleValid = 0;
  tightnessValid = 0;
  // The features come last so that they read the new position. Registered listeners are not told
  // here; callers use NotifyPositionChanged for that.
  UpdateFeatures();
}

// A fixed point must already have a valid position, and a control point keeps what SetControl gave
// it. Other points are intersected afresh, even if the stored position is still valid.
void ObjectPoint::ComputeApproximation() {
  if (fixed) {
    MODEL_ASSERT(approximationValid, "approximation");
    return;
  }
  if (IsControl()) return;
  Point3DRandom p = approximation;
  if (IntersectRays(p, nullptr, nullptr)) {
    // Only the three values are copied, so the standard deviations set by SetPrecision survive a
    // new intersection.
    for (int k = 1; k <= 3; ++k) approximation.element(k).Value() = p.element(k).Value();
    approximationValid = 1;
  } else {
    // The audits judge the point's quality; a failed intersection only forgets the position.
    approximationValid = 0;
    fixed = 0;
  }
}

void ObjectPoint::InvalidateApproximation() {
  if (IsControl()) return;
  approximationValid = 0;
  fixed = 0;
  rayAngleValid = 0;
  tightnessValid = 0;
  // The flags are cleared before anyone is told: a listener or feature that asks for the position
  // at once gets a new intersection and not the old value.
  ObjectPointRegChng hint(ObjectPointRegChng::kPosition);
  registration.NotifyChange(this, &hint);
  UpdateFeatures();
}

// Counts usable photographs and stops at the second, without touching the rays. A result of 1 is
// therefore no promise: the rays may still be parallel or meet behind a camera.
int ObjectPoint::CanComputeApproximation(int orientedOnly) {
  if (fixed || IsControl()) return 1;
  if (!markedPoints) return 0;
  int usable = 0;
  for (int i = 0; i < markedPoints->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    Photograph* p = mark ? mark->GetPhotograph() : nullptr;
    if (!p || !p->IsUsable()) continue;
    // The station is used without a null check, so this line relies on IsUsable being false for a
    // photograph that has none.
    if (orientedOnly && !p->GetCameraStation()->IsOriented()) continue;
    if (++usable >= 2) return 1;
  }
  return 0;
}

void ObjectPoint::SetPrecision(double s) {
  // The precision of a control point overrides the argument unless it is practically zero. With
  // 0.002 stored there, a call with 0.01 sets 0.002.
  if (IsControl() && controlPoint && std::fabs(controlPoint->GetPrecision()) > 1e-10) s = controlPoint->GetPrecision();
  for (int k = 1; k <= 3; ++k) approximation.element(k).setStandardDeviation(s);
}

// Turning control on copies the coordinates of the given point, or keeps the present position if
// there are none, and marks it valid. Turning it off discards validity and the fixed flag, so the
// next request goes back to the rays.
void ObjectPoint::SetControl(int flag, GeomPoint* point) {
  // Must come before the assignments, because the undo record stores the old flag and the old
  // control point.
  RecordControlChange();
  control = flag;
  controlPoint = point;
  if (control) {
    if (point) {
      Point3DRandom p = approximation;
      const Point3DDouble* g = point->GetPoint();
      if (g) {
        p.x().Value() = g->x();
        p.y().Value() = g->y();
        p.z().Value() = g->z();
      }
      SetApproximation(p);
    }
    approximationValid = 1;
  } else {
    approximationValid = 0;
    fixed = 0;
  }
  ObjectPointRegChng hint(ObjectPointRegChng::kControl);
  registration.NotifyChange(this, &hint);
}

// The callbacks capture this, so the point has to outlive every record that can still call it.
// Without a change agent nothing is recorded.
void ObjectPoint::RecordControlChange() {
  if (!changeAgent) return;
  changeAgent->SubmitChange(new ControlChange(
      controlPoint, control, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return DiscardChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

void ObjectPoint::RecordPositionChange() {
  Point3DRandom p;
  // Called before the position changes, since it saves the present one. GetApproximation may
  // compute it first; a point that has no position leaves no record.
  if (!changeAgent || !GetApproximation(p)) return;
  changeAgent->SubmitChange(new PositionChange(
      p, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return DiscardChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

void ObjectPoint::NotifyPositionChanged() {
  ObjectPointRegChng hint(ObjectPointRegChng::kPosition);
  registration.NotifyChange(this, &hint);
}

// The record's dynamic type selects what is restored, and other records are ignored with the same
// result of 1. SetControl notifies listeners itself, whereas SetApproximation reaches only the
// features, hence the extra call in the position branch.
int ObjectPoint::UndoChange(ChangeRecord* record) {
  if (auto* c = dynamic_cast<ControlChange*>(record)) {
    SetControl(c->GetControlFlag(), c->GetControlData<GeomPoint>());
  } else if (auto* p = dynamic_cast<PositionChange*>(record)) {
    SetApproximation(p->GetPosition<Point3DRandom>());
    registration.NotifyListeners(this);
  }
  return 1;
}

// Only the older record counts: a position change is covered by whatever newer record is compared
// with it, a control change by none.
int ObjectPoint::CoversChange(ChangeRecord*, ChangeRecord* older) {
  return dynamic_cast<PositionChange*>(older) ? 1 : 0;
}

// The gate for IntersectTwoRays, which uses photograph, station and ray direction without null
// checks. A camera with fiducials also needs at least two of them marked on the photograph.
int ObjectPoint::UsableForRays(MarkedPoint* mark) const {
  Photograph* p = mark ? mark->GetPhotograph() : nullptr;
  if (!p || !p->GetCamera() || !p->GetCameraStation()) return 0;
  if (p->GetQuality() == 0 || !p->IsIncluded() || !p->GetCameraStation()->IsOriented()) return 0;
  if (p->GetCamera()->HasFiducials() && p->GetNumberOfFiducialMarks() < 2) return 0;
  return mark->GetRayDirection() ? 1 : 0;
}

// Finds the midpoint of the shortest segment between two rays and its length d. From (-1, 0, 10)
// along (1, 0, -10) and from (1, 0.2, 10) along (-1, 0, -10), n is (0, 20, 0), n2 is 400, t1 is 1
// and e is 4. That gives d = 4 / 20 = 0.2 and the midpoint (0, 0.1, 0).
int ObjectPoint::IntersectTwoRays(MarkedPoint* a, MarkedPoint* b, Point3DRandom& m, double* d) {
  const Point3DDouble* ra = a->GetRayDirection();
  const Point3DDouble* rb = b->GetRayDirection();
  const double d1[3] = {ra->x(), ra->y(), ra->z()};
  const double d2[3] = {rb->x(), rb->y(), rb->z()};
  CameraStation* s1 = a->GetPhotograph()->GetCameraStation();
  CameraStation* s2 = b->GetPhotograph()->GetCameraStation();
  const Point3DRandom p1 = s1->GetPosition();
  const Point3DRandom p2 = s2->GetPosition();
  const double dd[3] = {p2.x().Value() - p1.x().Value(), p2.y().Value() - p1.y().Value(),
                        p2.z().Value() - p1.z().Value()};
  double n[3], dxd2[3];
  Cross(d1, d2, n);
  const double n2 = Dot(n, n);
  if (!(n2 > 0) || !std::isfinite(n2)) return 0;  // parallel rays have no midpoint
  Cross(dd, d2, dxd2);
  const double t1 = Dot(dxd2, n) / n2;
  const double e = Dot(dd, n);
  *d = std::fabs(e / std::sqrt(n2));
  // Starts from the first station's position so that m carries its other data; the three values
  // are replaced below.
  m = p1;
  double mid[3];
  for (int k = 0; k < 3; ++k) {
    mid[k] = p1.element(k + 1).Value() + t1 * d1[k] + 0.5 * (e / n2) * n[k];
    m.element(k + 1).Value() = mid[k];
  }
  // Lines also cross backwards. Such a midpoint is refused here, after d and m have been written,
  // so both count only when the result is 1.
  if (Behind(s1, mid) || Behind(s2, mid)) return 0;
  return 1;
}

// Tries each pair of usable rays, so four rays make six pairs, and averages the midpoints. io is
// written only on success; fewer than two usable rays, or no accepted pair, return 0.
int ObjectPoint::IntersectRays(Point3DRandom& io, double* maxMiss, int* behind) {
  if (maxMiss) *maxMiss = 0;
  if (behind) *behind = 0;
  std::vector<MarkedPoint*> usable;
  if (markedPoints) {
    for (int i = 0; i < markedPoints->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
      if (UsableForRays(mark)) usable.push_back(mark);
    }
  }
  if (usable.size() < 2) return 0;
  std::vector<Point3DRandom> mids;
  std::vector<double> misses;
  for (size_t i = 0; i < usable.size(); ++i) {
    for (size_t j = i + 1; j < usable.size(); ++j) {
      Point3DRandom m;
      double d = 0;
      if (IntersectTwoRays(usable[i], usable[j], m, &d)) {
        mids.push_back(m);
        misses.push_back(d);
      } else if (behind) {
        *behind = 1;
      }
    }
  }
  if (mids.empty()) return 0;
  double sumWeights = 0, largest = 0;
  for (double d : misses) {
    // Weights are the inverse miss distances. Misses of 0.001 and 0.003 weigh 1000 and 333.3, so
    // the midpoints count 0.75 and 0.25. The floor of 1e-40 avoids a division by zero and lets a
    // pair that meets exactly outweigh the rest.
    sumWeights += 1.0 / std::max(d, 1e-40);
    largest = std::max(largest, d);
  }
  if (maxMiss) *maxMiss = largest;
  for (int k = 1; k <= 3; ++k) {
    double v = 0;
    for (size_t i = 0; i < mids.size(); ++i)
      v += (1.0 / std::max(misses[i], 1e-40)) / sumWeights * mids[i].element(k).Value();
    io.element(k).Value() = v;
  }
  return 1;
}

// Returns the largest miss among the accepted pairs. Only success is cached, and behind is written
// only when the rays are intersected anew.
double ObjectPoint::GetTightness(int* behind) {
  if (tightnessValid) return tightness;
  Point3DRandom p = approximation;
  double miss = 0;
  int b = 0;
  const int ok = IntersectRays(p, &miss, &b);
  if (behind) *behind = b;
  if (!ok) return -1.0;
  tightness = miss;
  tightnessValid = 1;
  return tightness;
}

int ObjectPoint::GetMaxRayAngle(int* behind) {
  if (rayAngleValid) return static_cast<int>(maxRayAngle);
  // A control point is measured from its stored position. Other points, fixed ones too, use a new
  // intersection, and its failure gives -1 without caching.
  Point3DRandom x = approximation;
  if (!IsControl()) {
    int b = 0;
    const int ok = IntersectRays(x, nullptr, &b);
    if (behind) *behind = b;
    if (!ok) return -1;
  }
  std::vector<Point3DRandom> stations;
  if (markedPoints) {
    for (int i = 0; i < markedPoints->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
      Photograph* p = mark ? mark->GetPhotograph() : nullptr;
      // Needs only an oriented station on an included photograph that has not failed. Camera,
      // fiducials and ray direction play no part, because the angle comes from the station
      // positions and x.
      if (!p || p->GetQuality() == 0 || !p->IsIncluded() || !p->GetCameraStation() ||
          !p->GetCameraStation()->IsOriented())
        continue;
      stations.push_back(p->GetCameraStation()->GetPosition());
    }
  }
  if (stations.size() < 2) return -1;
  double largest = 0;
  for (size_t i = 0; i < stations.size(); ++i) {
    for (size_t j = i + 1; j < stations.size(); ++j) {
      double vi[3], vj[3];
      for (int k = 0; k < 3; ++k) {
        vi[k] = x.element(k + 1).Value() - stations[i].element(k + 1).Value();
        vj[k] = x.element(k + 1).Value() - stations[j].element(k + 1).Value();
      }
      const double len = std::sqrt(Dot(vi, vi)) * std::sqrt(Dot(vj, vj));
      // A station that coincides with the point has no direction to it, so its pairs are passed
      // over.
      if (!(len > 0)) continue;
      // Rounding can push the cosine just past 1, for which acos returns NaN; the clamp prevents
      // that.
      const double c = std::clamp(Dot(vi, vj) / len, -1.0, 1.0);
      double a = std::fabs(std::acos(c) * 57.2957795);
      // The angle is taken between lines, not directions: 170 degrees counts as 10, as such rays
      // intersect just as poorly.
      if (a > 90) a = 180 - a;
      largest = std::max(largest, a);
    }
  }
  maxRayAngle = largest;
  rayAngleValid = 1;
  // The cache keeps the fraction and the result drops it: 11.8 is returned as 11.
  return static_cast<int>(maxRayAngle);
}

int ObjectPoint::ProjectToPhotograph(Photograph* photo, Point2DDouble& out) {
  MODEL_ASSERT(photo, "pPhoto");
  CameraStation* station = photo->GetCameraStation();
  Camera* camera = photo->GetCamera();
  Point3DRandom x;
  if (!station || !camera || !GetApproximation(x)) return 0;
  const Point3DRandom p = station->GetPosition();
  MatrixDouble* r = station->GetRotationMatrix();
  RandomVariable focal;
  camera->GetFocalLength(focal, 1);
  VectorRandom k(4);
  camera->GetLensDistortion(k, 1);
  const double d[3] = {x.x().Value() - p.x().Value(), x.y().Value() - p.y().Value(), x.z().Value() - p.z().Value()};
  double uvw[3];
  // Turns the offset from the station into camera axes with the rotation matrix, whose elements
  // are numbered from 1.
  for (int i = 0; i < 3; ++i) uvw[i] = r->element(i + 1, 1) * d[0] + r->element(i + 1, 2) * d[1] + r->element(i + 1, 3) * d[2];
  // In front of the camera w is negative: the camera looks along -w.
  if (!(uvw[2] < 0)) return 0;
  const double f = focal.Value();
  const double px = -f * uvw[0] / uvw[2], py = -f * uvw[1] / uvw[2];
  const double k1 = k.element(1).Value(), k2 = k.element(2).Value();
  const double p1 = k.element(3).Value(), p2 = k.element(4).Value();
  const double r2 = px * px + py * py;
  // The lens correction is evaluated once, at the ideal point, and subtracted. With f 50, u 1, v 0
  // and w -10, px is 5 and r2 is 25; k1 = 2e-4 alone gives radial 0.005 and moves x from 5 to
  // 4.975.
  const double radial = k1 * r2 + k2 * r2 * r2;
  Point2DRandom photoPoint;
  photoPoint.x().Value() = px - (px * radial + p1 * (r2 + 2 * px * px) + 2 * p2 * px * py);
  photoPoint.y().Value() = py - (py * radial + p2 * (r2 + 2 * py * py) + 2 * p1 * px * py);
  if (!photo->PhotoToImage(photoPoint)) return 0;
  out.x() = photoPoint.x().Value();
  out.y() = photoPoint.y().Value();
  return 1;
}

int ObjectPoint::GetImagePosition(Photograph* photo, Point2DDouble& out) {
  // A measured mark takes precedence over the projection, so this works even for a point without a
  // position.
  if (MarkedPoint* mark = FindMarkedPoint(photo)) {
    const Point2DRandom p = mark->GetPosition();
    out.x() = p.x().Value();
    out.y() = p.y().Value();
    return 1;
  }
  return ProjectToPhotograph(photo, out);
}

namespace {

// Asks the transforms themselves and not the point's use count, which RemoveMarkedPoint relies on.
// Without a project the answer is no.
bool UsedByTransform(Project* project, ObjectPoint* point) {
  if (!project) return false;
  if (Affine* axes = project->GetAffineAxesTransform(); axes && axes->UsesObjectPoint(point)) return true;
  Affine3Point* three = project->GetAffine3PointTransform();
  return three && three->UsesObjectPoint(point);
}

}  // namespace

// Pass 0 only reports and returns 0 for a finding. Pass 1 repairs the mark list or asks for
// deletion, pass 2 corrects the marks' back pointers, and both return 1. The point never deletes
// itself: deleteMe tells the caller to do so.
int ObjectPoint::CheckConsistency(Project* project, VOrdCollect* messages, int pass, int* deleteMe) {
  if (deleteMe) *deleteMe = 0;
  int result = 1;
  if (pass == 0 || pass == 1) {
    if (!markedPoints) {
      if (pass == 0) {
        AppendMessage(messages, 849, id);
        return 0;
      }
      markedPoints = std::make_unique<VOrdCollect>();
      AppendMessage(messages, 850, id);
    }
    // Walks the items and compares with the stored count; a difference means the list itself is
    // damaged and is rebuilt in pass 1.
    const int walked = CountItems(markedPoints.get());
    if (walked != markedPoints->count()) {
      if (pass == 0) {
        AppendMessage(messages, 851, id, walked, markedPoints->count());
        result = 0;
      } else {
        RebuildCollection(markedPoints.get());
        AppendMessage(messages, 852, id, markedPoints->count());
      }
    } else if (markedPoints->count() == 0 && !IsControl() && !UsedByTransform(project, this)) {
      // A control point takes its position from its control data, not from marks: one
      // that is not marked yet is sound. So is one that a transform refers to.
      if (pass == 0) {
        AppendMessage(messages, 853, id);
        result = 0;
      } else {
        AppendMessage(messages, 854, id);
        MODEL_ASSERT(project, "project");
        FeatureCollection* feats = project ? project->GetFeatureCollection() : nullptr;
        MODEL_ASSERT(feats, "feats");
        // The users are gathered first, since removing features while walking by index would skip
        // the one after each removal.
        std::vector<Feature*> users;
        for (int i = 0; i < feats->count(); ++i) {
          auto* f = static_cast<Feature*>(feats->idAt(i));
          int index = -1;
          if (f && f->FindIndex(this, &index)) users.push_back(f);
        }
        for (Feature* f : users) {
          feats->removeSame(f);
          AppendMessage(messages, 857, id);
        }
        // Pending records may hold callbacks into this point, so they are committed before the
        // caller is told to delete it.
        if (changeAgent) changeAgent->CommitChanges();
        if (deleteMe) *deleteMe = 1;
      }
    }
  }
  if ((pass == 0 || pass == 2) && markedPoints) {
    for (int i = 0; i < markedPoints->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
      if (!mark || mark->GetObjectPoint() == this) continue;
      if (pass == 0) {
        AppendMessage(messages, 855, id);
        result = 0;
      } else {
        mark->SetObjectPoint(this);
        AppendMessage(messages, 856, id);
      }
    }
  }
  return result;
}

namespace {
// Compares instead of subtracting, as a difference such as 0.3 would be cut to 0 in an int. The
// callers return -10 for an object that is not a point, which keeps it apart from an ordinary
// "less".
int CompareValues(double a, double b) { return a > b ? 1 : (a < b ? -1 : 0); }
}  // namespace

int ObjectPoint::CompareById(const VObject* other) const {
  auto* o = dynamic_cast<const ObjectPoint*>(other);
  return o ? CompareValues(id, o->id) : -10;
}
// Counts only included photographs.
int ObjectPoint::CompareByPhotographCount(const VObject* other) const {
  auto* o = dynamic_cast<const ObjectPoint*>(other);
  return o ? CompareValues(GetNumberOfPhotographs(4), o->GetNumberOfPhotographs(4)) : -10;
}
// A point whose rays give no result has -1 and so sorts below all computed distances.
int ObjectPoint::CompareByTightness(VObject* other) {
  auto* o = dynamic_cast<ObjectPoint*>(other);
  return o ? CompareValues(GetTightness(nullptr), o->GetTightness(nullptr)) : -10;
}
// Works on whole degrees, so 11.2 and 11.8 compare as equal.
int ObjectPoint::CompareByRayAngle(VObject* other) {
  auto* o = dynamic_cast<ObjectPoint*>(other);
  return o ? CompareValues(GetMaxRayAngle(nullptr), o->GetMaxRayAngle(nullptr)) : -10;
}
// The coordinate comparisons read the stored values without computing anything, even when the
// position is marked invalid.
int ObjectPoint::CompareByX(const VObject* other) const {
  auto* o = dynamic_cast<const ObjectPoint*>(other);
  return o ? CompareValues(approximation.x().Value(), o->approximation.x().Value()) : -10;
}
int ObjectPoint::CompareByY(const VObject* other) const {
  auto* o = dynamic_cast<const ObjectPoint*>(other);
  return o ? CompareValues(approximation.y().Value(), o->approximation.y().Value()) : -10;
}
int ObjectPoint::CompareByZ(const VObject* other) const {
  auto* o = dynamic_cast<const ObjectPoint*>(other);
  return o ? CompareValues(approximation.z().Value(), o->approximation.z().Value()) : -10;
}

// Joins the numbers with commas, as in "3,7,12". Null entries add no comma, and a null list gives
// an empty text.
void ObjectPoint::FormatPhotographNumbers(VString& out, const VOrdCollect* photographs) {
  std::string text;
  if (photographs) {
    for (int i = 0; i < photographs->count(); ++i) {
      auto* p = static_cast<Photograph*>(photographs->idAt(i));
      if (!p) continue;
      if (!text.empty()) text += ",";
      text += std::to_string(p->GetNumber());
    }
  }
  out = VString(text.c_str());
}

// The order has to match ReadBase field by field. Marks, features, owner and the cached measures
// are not written.
void ObjectPoint::putTo(VArchiver& a) const {
  a.putDouble(kVersion);
  a.putObject(&approximation, 0);
  a.putLong(control);
  a.putLong(useCount);
  a.putLong(approximationValid);
  a.putLong(quality);
  a.putLong(id);
  a.putLong(fixed);
  a.putObject(controlPoint, 0);
  a.putObject(material, 0);
  a.putObject(objectName, 0);
}

void ObjectPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, ObjectPointCls, 1.0, kVersion);
  ReadBase(a, v);
}

// Versions below 1.2 carry an extra long that is read and dropped to keep the rest aligned. The id
// came after 1.0, the fixed flag after 1.1, the control point after 1.2, material and name with
// 1.4; fields an old record lacks keep their present values.
void ObjectPoint::ReadBase(VArchiver& a, double v) {
  ModelArchive::ReadInto(a, approximation);
  if (v < 1.2) ModelArchive::ReadLong(a);
  control = static_cast<int>(ModelArchive::ReadLong(a));
  useCount = static_cast<int>(ModelArchive::ReadLong(a));
  approximationValid = static_cast<int>(ModelArchive::ReadLong(a));
  quality = static_cast<int>(ModelArchive::ReadLong(a));
  if (v > 1.0) id = ModelArchive::ReadLong(a);
  if (v > 1.1) fixed = static_cast<int>(ModelArchive::ReadLong(a));
  if (v > 1.2) {
    controlPoint = ModelArchive::Read<GeomPoint>(a);
    // Made here, it is a shape's point no shape listed before: it goes when this point's
    // read fails (the project drops such strays once the read is done).
    if (a.lastObjectMade()) a.holdRead(this, controlPoint);
  }
  if (v >= 1.4) {
    material = ModelArchive::Read<Material>(a);
    objectName = ModelArchive::ReadName(a, legacyName, this);
  }
  // The measures are not in the archive, so those cached before the read no longer belong to this
  // position.
  rayAngleValid = 0;
  tightnessValid = 0;
}
