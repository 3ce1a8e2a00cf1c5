/*
 * Places an object point where the ray of its single mark meets the plane of a surface element.
 * SetSurfaceElement ties the point to its element, AddMarkedPoint keeps it to one mark, and
 * ComputeApproximation hands both to SurfaceDraw for the position. Element and flag changes are
 * recorded with the change agent, if there is one, before they take effect, and UndoChange replays
 * the old values through the same setters. Losing the last mark takes the point off its element
 * and out of its owner.
 */
#include "Tarquil/model/SurfacePoint.h"

#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceDraw.h"
#include "Tarquil/model/SurfaceElement.h"

VCLASS_DEFINE(SurfacePoint, ObjectPoint)

namespace {
constexpr double kVersion = 1.0;
}

SurfacePoint::SurfacePoint() = default;

SurfacePoint::SurfacePoint(ChangableCollection* owner, long id, ChangeAgent* agent) : ObjectPoint(owner, id, agent) {}

SurfacePoint::~SurfacePoint() {
  // The element is not owned and may have been destroyed first, hence the liveness test before
  // calling it.
  if (surfaceElement && Feature::IsLive(surfaceElement)) surfaceElement->RemoveSurfacePoint(this);
  surfaceElement = nullptr;
}

void SurfacePoint::SetSurfaceElement(SurfaceElement* e) {
  if (e) {
    int index = 0;
    MODEL_ASSERT(!e->FindIndex(this, &index), "sel->FindIndex( this, &dumInd ) == FALSE");
  }
  // A record is made only when there is an old element to go back to, so joining the first element
  // adds nothing to the undo list.
  if (surfaceElement) {
    if (changeAgent)
      changeAgent->SubmitChange(new SELAssociationChange(
          surfaceElement, this, [this](ChangeRecord* r) { return UndoChange(r); },
          [this](ChangeRecord* r) { return DiscardChange(r); },
          [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
    surfaceElement->RemoveSurfacePoint(this);
  }
  surfaceElement = e;
  if (e) e->AddSurfacePoint(this);
  // The old position lay on the old element's plane.
  InvalidateApproximation();
}

void SurfacePoint::SetOnSurface(int f) {
  // The record takes the flag's value before the assignment below overwrites it.
  if (changeAgent)
    changeAgent->SubmitChange(new SurfacePointChange(
        onSurface, this, [this](ChangeRecord* r) { return UndoChange(r); },
        [this](ChangeRecord* r) { return DiscardChange(r); },
        [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
  onSurface = f;
}

// Exactly one photograph counts as referenced; none or several give 0.
int SurfacePoint::IsReferenced() { return GetNumberOfPhotographs(0) == 1; }

int SurfacePoint::UndoChange(ChangeRecord* record) {
  ObjectPoint::UndoChange(record);
  // Restoring through the setters also puts the point back on the old element's list and drops the
  // cached position.
  if (auto* s = dynamic_cast<SELAssociationChange*>(record))
    SetSurfaceElement(s->GetSurfaceElement());
  else if (auto* c = dynamic_cast<SurfacePointChange*>(record))
    SetOnSurface(c->GetOnSurface());
  return 1;
}

void SurfacePoint::AddMarkedPoint(MarkedPoint* mark) {
  if (!markedPoints) markedPoints = std::make_unique<VOrdCollect>();
  // Without this return the mark would land among the replaced ones and be detached from its own
  // point.
  if (markedPoints->containsSame(mark)) return;
  // A copy, because detaching a mark below can change markedPoints during the loop.
  std::vector<MarkedPoint*> replaced;
  for (int i = 0; i < markedPoints->count(); ++i) replaced.push_back(static_cast<MarkedPoint*>(markedPoints->idAt(i)));
  // The new mark goes in first, so the point never runs out of marks on the way.
  markedPoints->add(mark);
  // A replaced mark leaves the point and its photograph (both undoably): a mark of no
  // point must not stay behind.
  for (MarkedPoint* old : replaced) {
    // Marks already destroyed, or since moved to another point, are not this point's to detach.
    if (!MarkedPoint::IsLive(old) || old->GetObjectPoint() != this) continue;
    Photograph* photo = old->GetPhotograph();
    old->SetObjectPoint(nullptr);
    if (photo && Photograph::IsLive(photo)) photo->RemoveMarkedPoint(old);
  }
  // Clears out entries the loop skipped, so that exactly one mark remains.
  markedPoints->reset();
  markedPoints->add(mark);
}

MarkedPoint* SurfacePoint::GetKeptMark() const {
  if (!markedPoints) return nullptr;
  // Scans from the end, so after LinkMarkedPoint has appended A and then B, B is kept, or A if B
  // is dead or names another point.
  for (int i = markedPoints->count() - 1; i >= 0; --i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    if (MarkedPoint::IsLive(mark) && mark->GetObjectPoint() == this) return mark;
  }
  return nullptr;
}

void SurfacePoint::RemoveMarkedPoint(MarkedPoint* mark) {
  if (!markedPoints) return;
  markedPoints->removeSame(mark);
  if (markedPoints->count() != 0) return;
  if (surfaceElement) {
    surfaceElement->RemoveSurfacePoint(this);
    surfaceElement = nullptr;
  }
  // The base removal leaves the owner; it needs the mark list empty, as it is now.
  if (owner && owner->containsSame(this)) {
    // The mark goes back in so that the base removal has it to take out.
    markedPoints->add(mark);
    ObjectPoint::RemoveMarkedPoint(mark);
  }
}

// One mark in a usable photograph is enough, given an element whose corners can all be solved;
// orientedOnly also asks for an oriented camera station.
int SurfacePoint::CanComputeApproximation(int orientedOnly) {
  if (!markedPoints || !surfaceElement) return 0;
  bool usable = false;
  for (int i = 0; i < markedPoints->count() && !usable; ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    Photograph* p = mark ? mark->GetPhotograph() : nullptr;
    if (!p || !p->IsUsable()) continue;
    if (orientedOnly && !p->GetCameraStation()->IsOriented()) continue;
    usable = true;
  }
  return usable && surfaceElement->AllCornersSolvable() ? 1 : 0;
}

void SurfacePoint::ComputeApproximation() {
  if (!markedPoints) return;
  int counted = 0;
  for (int i = 0; i < markedPoints->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    Photograph* p = mark ? mark->GetPhotograph() : nullptr;
    if (!p || !p->GetCamera() || !p->GetCameraStation() || p->GetQuality() != 2) continue;
    if (!p->GetCameraStation()->IsOriented()) continue;
    if (p->GetCamera()->HasFiducials() && p->GetNumberOfFiducialMarks() < 2) continue;
    mark->GetRayDirection();
    ++counted;
  }
  // The single-ray solution needs exactly one qualifying mark; with none or several the stored
  // position is left alone.
  if (counted != 1 || !surfaceElement) return;
  auto* first = static_cast<MarkedPoint*>(markedPoints->idAt(0));
  // A local result, so a failed Run leaves the approximation and its valid flag as they were.
  Point3DRandom hit;
  SurfaceDraw draw(first, surfaceElement, &hit);
  if (!draw.Run()) return;
  approximation = hit;
  approximationValid = 1;
}

void SurfacePoint::putTo(VArchiver& a) const {
  a.putDouble(kVersion);
  ObjectPoint::putTo(a);
  a.putLong(onSurface);
  a.putObject(surfaceElement, 0);
}

void SurfacePoint::getFrom(VArchiver& a) {
  // Lowest and highest accepted version are the same. The reads must follow the order of putTo:
  // version, base record, flag, element.
  ReadArchiveVersion(a, SurfacePointCls, kVersion, kVersion);
  ObjectPoint::getFrom(a);
  onSurface = static_cast<int>(ModelArchive::ReadLong(a));
  // A point whose element went (a repair, a removed feature) is saved without one and
  // reads so: it cannot be placed until it gets an element again.
  surfaceElement = ModelArchive::Read<SurfaceElement>(a);
}
