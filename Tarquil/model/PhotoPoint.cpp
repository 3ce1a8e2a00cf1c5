/*
 * Implements the movable image position that marks share, with undo, notification and archiving. A
 * move records the old position, stores the new one and then tells the listeners. Undo runs
 * through the same SetPosition, so with a change agent set it leaves a record of its own.
 */
#include "Tarquil/model/PhotoPoint.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Photograph.h"

VCLASS_DEFINE(PhotoPoint, VObject)

PhotoPoint::PhotoPoint() = default;

PhotoPoint::PhotoPoint(const Point2DRandom& p, ChangeAgent* agent) : changeAgent(agent), position(p) {}

PhotoPoint::PhotoPoint(const PhotoPoint& other)
    : VObject(other), photograph(other.photograph), position(other.position) {}

PhotoPoint::~PhotoPoint() = default;

void PhotoPoint::SetPosition(const Point2DRandom& p) {
  // Has to precede the assignment, because the record copies the current position.
  RecordPositionChange();
  position = p;
  MovementRegChng hint;
  registration.NotifyChange(this, &hint);
}

void PhotoPoint::RecordPositionChange() {
  if (!changeAgent) return;
  Point3DRandom saved;
  saved.x() = position.x();
  saved.y() = position.y();
  // The callbacks capture this, so the mark must outlive the record.
  changeAgent->SubmitChange(new PositionChange(
      saved, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return DiscardChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

int PhotoPoint::CoversChange(ChangeRecord*, ChangeRecord* older) { return older->isA(PositionChangeCls) ? 1 : 0; }

int PhotoPoint::UndoChange(ChangeRecord* record) {
  if (!record->isA(PositionChangeCls)) return 0;
  const Point3DRandom saved = static_cast<PositionChange*>(record)->GetPosition();
  SetPosition(Point2DRandom(saved.x(), saved.y()));
  return 1;
}

void PhotoPoint::ReadPosition(VArchiver& a) {
  // A position is a 1 by 2 matrix; another shape is refused here, before x() and y() reach into
  // it.
  if (ModelArchive::ReadInto(a, position) && !(position.rows() == 1 && position.cols() == 2))
    ModelArchive::Refuse(a);
}

void PhotoPoint::putTo(VArchiver& a) const {
  a.putDouble(1.2);
  a.putObject(&position, 0);
  a.putObject(photograph, 0);
}

void PhotoPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, PhotoPointCls, 1.0, 1.2);
  ReadPosition(a);
  // Records up to 1.1 hold no photograph, and the link then stays as it was.
  if (v > 1.1) photograph = ModelArchive::Read<Photograph>(a);
}
