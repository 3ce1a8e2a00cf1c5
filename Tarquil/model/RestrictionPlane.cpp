/*
 * Moves a plane through one routine, SetPlanePosition, which lets the layout adjust the request,
 * records the old point with the change agent, stores the new one and then notifies listeners.
 * Undo hands the saved point back to that same routine, so it is constrained, recorded and
 * announced like a first move. The archive holds only the point and the normal; the layout and
 * agent pointers are set separately.
 */
#include "Tarquil/model/RestrictionPlane.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(RestrictionPlane, VObject)

RestrictionPlane::RestrictionPlane() = default;

RestrictionPlane::RestrictionPlane(const Point3DDouble& p, const Point3DDouble& n, ChangeAgent* agent,
                                   CameraLayout* layout)
    : cameraLayout(layout), point(p), normal(n), changeAgent(agent) {}

RestrictionPlane::~RestrictionPlane() = default;

void RestrictionPlane::SetPlanePosition(const Point3DDouble& requested) {
  MODEL_ASSERT(cameraLayout, "cameraLayout");
  Point3DDouble p = requested;
  cameraLayout->ConstrainPlanePosition(p, this);
  // Has to run before the assignment below: it saves the member point, so called afterwards it
  // would record the new position and undo would move nothing.
  RecordPositionChange();
  point = p;
  registration.NotifyListeners(this);
}

void RestrictionPlane::RecordPositionChange() {
  if (!changeAgent) return;
  Point3DRandom saved(RandomVariable(point.x()), RandomVariable(point.y()), RandomVariable(point.z()));
  // The callbacks capture this, so they may run only while the plane exists.
  changeAgent->SubmitChange(new PositionChange(
      saved, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return CommitChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

int RestrictionPlane::CoversChange(ChangeRecord*, ChangeRecord* older) {
  return older->isA(PositionChangeCls) ? 1 : 0;
}

int RestrictionPlane::UndoChange(ChangeRecord* record) {
  MODEL_ASSERT(record->isA(PositionChangeCls), "record->isA(PositionChangeCls)");
  const Point3DRandom saved = static_cast<PositionChange*>(record)->GetPosition();
  SetPlanePosition(Point3DDouble(saved.x().GetValue(), saved.y().GetValue(), saved.z().GetValue()));
  return 1;
}

void RestrictionPlane::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  a.putObject(&point, 0);
  a.putObject(&normal, 0);
}

void RestrictionPlane::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, RestrictionPlaneCls, 1.0, 1.0);
  // A vector that was read but is not 1 x 3 makes the archive refused.
  for (Point3DDouble* p : {&point, &normal})
    if (ModelArchive::ReadInto(a, *p) && !(p->rows() == 1 && p->cols() == 3)) ModelArchive::Refuse(a);
}
