/*
 * Keeps the fit of a cylinder in step with the marks it is measured from. Adding a mark, removing
 * one of several or changing a four-point mark leads to Refit, which hands the cylinder to
 * FitCylinder once two marks are usable and otherwise clears the fitted flag. Residuals and view
 * angles are not stored but computed on request from the current axis and marks. Each mark holds a
 * link back, so list and link must change together, normally through CylinderMark::SetCylinder.
 */
#include "Tarquil/model/Cylinder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/FitCylinder.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/BasicAffine.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(Cylinder, Feature)

namespace {

void AppendMessage(VOrdCollect* messages, int id, int a = 0, int b = 0, int c = 0) {
  if (messages) messages->add(new VString(FormatTextId(id, a, b, c).c_str()));
}

// A null mark, photograph or station gives false, so IsUsableMark may use the photograph once this
// has passed.
bool OnOrientedStation(const CylinderMark* m) {
  Photograph* p = m ? m->GetPhotograph() : nullptr;
  return p && p->GetCameraStation() && p->GetCameraStation()->IsOriented();
}

}  // namespace

Cylinder::Cylinder() : Feature(0) {}

Cylinder::Cylinder(Project* project, ChangeAgent* agent) : Feature(agent, 0) {
  if (project) number = project->NewCylinderId();
}

Cylinder::~Cylinder() {
  // SetCylinder(nullptr) below calls back into RemoveMark, which returns at once while this flag
  // is set; the list is thus not altered during the walk. The mark also reads the flag to skip its
  // undo record.
  destroying = 1;
  if (marks) {
    refitSuspended = 1;
    for (int i = marks->count() - 1; i >= 0; --i) {
      auto* m = static_cast<CylinderMark*>(marks->idAt(i));
      // The liveness test comes first because it compares pointers without following them. A mark
      // linked to another cylinder, as after operator=, keeps its link.
      if (CylinderMark::IsLive(m) && m->GetCylinder() == this) m->SetCylinder(nullptr);
    }
  }
  marks.reset();
}

Cylinder& Cylinder::operator=(const Cylinder& other) {
  if (this == &other) return *this;
  axisEnd[0] = other.axisEnd[0];
  axisEnd[1] = other.axisEnd[1];
  fitted = other.fitted;
  radius = other.radius;
  number = other.number;
  marks = std::make_unique<VOrdCollect>();
  for (int i = 0; other.marks && i < other.marks->count(); ++i) marks->add(other.marks->idAt(i));
  return *this;
}

int Cylinder::BuildWireframe(int sides, OwningOrdCollect** starts, OwningOrdCollect** ends,
                             Point3DDouble endPoints[2], double givenRadius, BasicAffine* transform, double scale,
                             int flipZ, int useGivenRadius) {
  MODEL_ASSERT(*starts == nullptr && *ends == nullptr, "*starts == NULL && *ends == NULL");
  if (!fitted) return 0;
  double r = givenRadius;
  // A radius of 2 under a transform of scale 3 becomes 6; if the transform reports no scale it
  // stays 2. A given radius is passed on unscaled.
  if (!useGivenRadius) {
    r = radius;
    double s = 1;
    if (transform && transform->GetScale(s)) r *= s;
  }
  return BuildWireframeTube(axisEnd[0], axisEnd[1], sides, starts, ends, endPoints, r, transform, scale, flipZ);
}

void Cylinder::GetAxisEndPoints(Point3DDouble pair[2]) const {
  pair[0] = axisEnd[0];
  pair[1] = axisEnd[1];
}

void Cylinder::SetAxisEndPoints(const Point3DDouble pair[2]) {
  axisEnd[0] = pair[0];
  axisEnd[1] = pair[1];
}

void Cylinder::RefitAndNotify() {
  try {
    Refit();
    registration.NotifyListeners(this);
  } catch (const Exception&) {
    // The mark operation completes; the fit stays as it was.
  }
}

// Expects the mark's own link to be set by the caller. A mark already listed causes neither a
// refit nor a notification, and so is not counted twice.
void Cylinder::AddMark(CylinderMark* m) {
  if (!marks) marks = std::make_unique<VOrdCollect>();
  if (marks->containsSame(m)) return;
  marks->add(m);
  RefitAndNotify();
}

// Losing the last mark takes the cylinder out of its collection, which may delete it, so no member
// may be touched after that step.
void Cylinder::RemoveMark(CylinderMark* m) {
  if (destroying) return;
  MODEL_ASSERT(marks, "marks");
  if (!marks) return;
  marks->removeSame(m);
  if (marks->count() > 0) {
    RefitAndNotify();
  } else if (collection && collection->containsSame(this)) {
    collection->removeSame(this);
  }
}

// An incomplete mark leaves the previous fit in place, yet listeners still hear of the change.
// Unlike in RefitAndNotify, an exception from Refit reaches the caller.
void Cylinder::MarkChanged(CylinderMark* m) {
  if (m && m->GetPointCount() == 4) Refit();
  registration.NotifyListeners(this);
}

int Cylinder::IsUsableMark(const CylinderMark* m) {
  return m && m->GetPointCount() == 4 && OnOrientedStation(m) && m->GetPhotograph()->IsIncluded();
}

void Cylinder::Refit() {
  if (refitSuspended) return;
  int usable = 0;
  for (int i = 0; marks && i < marks->count(); ++i)
    usable += IsUsableMark(static_cast<CylinderMark*>(marks->idAt(i)));
  // Three marks with one on an unoriented station still leave two, enough to fit. Below two the
  // flag is cleared without a warning, and the old axis and radius stay in their fields.
  if (usable < 2) {
    fitted = 0;
    return;
  }
  WaitCursor wait;
  FitCylinder fit(this);
  if (fit.Run()) {
    fitted = 1;
  } else {
    fitted = 0;
    WarnUser(887);
  }
}

void Cylinder::ResumeRefit() {
  // The flag must be cleared first, or Refit would return without doing anything.
  refitSuspended = 0;
  Refit();
}

CylinderMark* Cylinder::FindMarkOn(const Photograph* p) const {
  for (int i = 0; marks && i < marks->count(); ++i) {
    auto* m = static_cast<CylinderMark*>(marks->idAt(i));
    if (m->GetPhotograph() == p) return m;
  }
  return nullptr;
}

// An outline ray should just touch the cylinder, so a point's error is how far the distance
// between its ray and the axis differs from the radius. All outputs stay 0 with fewer than two
// marks on oriented stations.
void Cylinder::ComputeFitResiduals(int* maxIndex, double* maxError, double* rms, int* markCount) {
  *maxIndex = 0;
  *maxError = 0;
  *rms = 0;
  *markCount = 0;
  if (!marks || marks->count() < 2) return;
  std::vector<CylinderMark*> list;
  for (int i = 0; i < marks->count(); ++i) {
    auto* m = static_cast<CylinderMark*>(marks->idAt(i));
    // Looser than IsUsableMark: marks with missing points or on photographs not included are
    // measured too.
    if (OnOrientedStation(m)) list.push_back(m);
  }
  if (list.size() < 2) return;
  *markCount = static_cast<int>(list.size());
  const Point3DDouble& p = axisEnd[0];
  Point3DDouble a = axisEnd[1];
  a -= axisEnd[0];
  double sum = 0;
  int used = 0;
  for (CylinderMark* m : list) {
    for (int slot = 0; slot < 4; ++slot) {
      CylinderPoint* pt = m->GetPoints()[slot];
      Point3DDouble c, d;
      if (!pt || !FitCylinder::ViewingRay(m->GetPhotograph(), pt->GetPosition(), c, d)) continue;
      const Point3DDouble w = a.cross(d);
      const double len = std::sqrt(w.dot(w));
      // A ray parallel to the axis has a cross product near zero and would spoil the division. The
      // negated test also skips NaN.
      if (!(len > 1e-10)) continue;
      Point3DDouble s = p;
      s -= c;
      // Distance between two lines by the triple product. With a = (0,0,10), d = (1,0,0) and s =
      // (0,5.2,0), w is (0,10,0) and the distance 52 / 10 = 5.2; a radius of 5 leaves an error of
      // 0.2.
      const double error = std::fabs(std::fabs(w.dot(s)) / len - radius);
      // The index counts measured points, not slots: if slot 2 of the first mark gives no ray,
      // slot 0 of the second has index 3. Of equal errors the first is kept.
      if (error > *maxError) {
        *maxError = error;
        *maxIndex = used;
      }
      sum += error * error;
      ++used;
    }
  }
  if (used) *rms = std::sqrt(sum / used);
}

double Cylinder::GetRmsResidual() {
  int index = 0, count = 0;
  double maxError = 0, rms = 0;
  ComputeFitResiduals(&index, &maxError, &rms, &count);
  return rms;
}

// Takes the directions from the middle of the axis to each pair of distinct stations and returns
// the widest angle in degrees, folded into 0 to 90: 150 counts as 30.
double Cylinder::GetMaxViewAngle() {
  if (!marks || marks->count() < 2) return 0;
  Point3DDouble mid = axisEnd[0];
  mid += axisEnd[1];
  for (int k = 1; k <= 3; ++k) mid.element(k) *= 0.5;
  std::vector<CameraStation*> stations;
  for (int i = 0; i < marks->count(); ++i) {
    auto* m = static_cast<CylinderMark*>(marks->idAt(i));
    CameraStation* s = m->GetPhotograph() ? m->GetPhotograph()->GetCameraStation() : nullptr;
    if (s && std::find(stations.begin(), stations.end(), s) == stations.end()) stations.push_back(s);
  }
  if (stations.size() < 2) return 0;
  double largest = 0;
  for (size_t i = 0; i < stations.size(); ++i) {
    for (size_t j = i + 1; j < stations.size(); ++j) {
      const Point3DRandom pi = stations[i]->GetPosition(), pj = stations[j]->GetPosition();
      Point3DDouble u(pi.x().Value() - mid.x(), pi.y().Value() - mid.y(), pi.z().Value() - mid.z());
      Point3DDouble v(pj.x().Value() - mid.x(), pj.y().Value() - mid.y(), pj.z().Value() - mid.z());
      if (!u.normalize() || !v.normalize()) continue;
      // Rounding can push the dot product of unit vectors slightly past 1, where acos gives NaN;
      // the clamp prevents that.
      double angle = std::fabs(std::acos(std::clamp(u.dot(v), -1.0, 1.0)) * 57.2957804);
      if (angle > 90) angle = 180 - angle;
      largest = std::max(largest, angle);
    }
  }
  return largest;
}

ObjectName* Cylinder::GetObjectName(int qualified) {
  if (!qualified) return objectName;
  // Built on first use and then kept: the name "Pipe" with number 7 gives "PipeC7". The cylinder
  // owns the result.
  if (!derivedName) {
    derivedName = std::make_unique<ObjectName>(objectName ? *objectName : ObjectName::DefaultObjectName());
    const std::string text = FormatText("%sC%d", derivedName->GetName().gets(), number);
    derivedName->SetName(VString(text.c_str()));
  }
  return derivedName.get();
}

void Cylinder::SetObjectName(ObjectName* name) {
  // The cached name contains the old one, so it must be rebuilt on the next request; pointers to
  // it handed out earlier become invalid.
  derivedName.reset();
  Feature::SetObjectName(name);
}

void Cylinder::SetMaterial(Material* m) { Feature::SetMaterial(m && m->GetKind() != 0 ? nullptr : m); }

// Pass 0 only reports and returns 0 on a finding. Pass 1 repairs the mark list, pass 2 the links
// from marks back to this cylinder, and a completed repair still returns 1.
int Cylinder::CheckConsistency(Project* project, VOrdCollect* messages, int pass) {
  if (!VerifyClassCode("Cylinder", classCode, kClassCode, pass != 0, messages)) {
    if (pass != 0 && project) project->GetFeatureCollection()->removeSame(this);
    return 0;
  }
  int result = 1;
  if (pass == 0 || pass == 1) {
    if (!marks || marks->count() == 0) {
      if (pass == 0) {
        AppendMessage(messages, 1030, number);
        result = 0;
      } else {
        AppendMessage(messages, 1062, number);
        if (project) project->GetFeatureCollection()->removeSame(this);
        return 1;
      }
    } else {
      const int walked = CountItems(marks.get());
      if (walked != marks->count()) {
        if (pass == 0) {
          AppendMessage(messages, 1031, number, walked, marks->count());
          result = 0;
        } else {
          RebuildCollection(marks.get());
          AppendMessage(messages, 1032, number, marks->count());
        }
      }
    }
  }
  if (result == 1 && (pass == 0 || pass == 2) && marks) {
    // Walks a copy, because SetCylinder calls back into AddMark and RemoveMark while links are
    // being repaired.
    VOrdCollect list(*marks);
    for (int i = 0; i < list.count(); ++i) {
      auto* m = static_cast<CylinderMark*>(list.idAt(i));
      if (!m || m->GetCylinder() == this) continue;
      if (pass == 0) {
        AppendMessage(messages, 1033);
        result = 0;
      } else {
        m->SetCylinder(this);
        AppendMessage(messages, 1034);
      }
    }
  }
  return result;
}

void Cylinder::putTo(VArchiver& a) const {
  a.putDouble(1.3);
  a.putLong(static_cast<long>(classCode));
  Feature::putTo(a);
  a.putObject(marks.get(), 0);
  a.putObject(&axisEnd[0], 0);
  a.putObject(&axisEnd[1], 0);
  a.putDouble(radius);
  a.putLong(number);
  a.putLong(fitted);
}

void Cylinder::getFrom(VArchiver& a) {
  // Version 1.1 added the Feature data, 1.2 the fitted flag and 1.3 the class code. A 1.2 archive
  // therefore leaves classCode as it is, and one before 1.2 loads as not fitted. The reads must
  // follow the order of putTo.
  const double v = ReadArchiveVersion(a, CylinderCls, 1.0, 1.3);
  if (v >= 1.3) classCode = static_cast<std::uint32_t>(ModelArchive::ReadLong(a));
  if (v >= 1.1) Feature::getFrom(a);
  marks.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  ModelArchive::ElementsAre<CylinderMark>(a, marks.get());
  ModelArchive::ReadInto(a, axisEnd[0]);
  ModelArchive::ReadInto(a, axisEnd[1]);
  radius = ModelArchive::ReadDouble(a);
  number = static_cast<int>(ModelArchive::ReadLong(a));
  fitted = v >= 1.2 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
}
