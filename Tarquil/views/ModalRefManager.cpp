/*
 * Leads the user through the points and cylinders selected in a reference window, so that each can
 * be marked in the active one. StartReference sets the reference window and ActivePV the active
 * one; once both are set and differ, RebuildLists collects the items and TakeNextItem offers the
 * first without a mark in the active photograph. ReferenceDone and CylinderDone then move on,
 * points before cylinders, until nothing is left and the active window's mode becomes kNone.
 */
#include "Tarquil/views/ModalRefManager.h"

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(ModalRefManager, ReferenceManager)

namespace {

constexpr int kPhotoTitle = 320;
constexpr int kReferenceTitle = 326;

// A missing photograph or camera station counts as not oriented.
int IsOrientedPhoto(Photograph* photo) {
  CameraStation* station = photo ? photo->GetCameraStation() : nullptr;
  return station && station->IsOriented() ? 1 : 0;
}

}  // namespace

ModalRefManager::ModalRefManager()
    : pointList(std::make_unique<VOrdCollect>()), cylinderList(std::make_unique<VOrdCollect>()) {}

ModalRefManager::~ModalRefManager() = default;

Photograph* ModalRefManager::ActivePhotograph() const { return activeView ? activeView->GetPhotograph() : nullptr; }

Photograph* ModalRefManager::ReferencePhotograph() const {
  return referenceView ? referenceView->GetPhotograph() : nullptr;
}

// The reference view loses the highlight also when no window is active, so that
// no stale highlight is left for the next walk.
void ModalRefManager::ClearCurrentPoint() {
  if (currentPoint && referenceView) {
    referenceView->ClearPointState(currentPoint, kReferenceState);
    if (curveHelper && activeView) activeView->ClearEpipolarLine();
  }
  currentPoint = nullptr;
}

void ModalRefManager::ClearCurrentCylinder() {
  if (currentCylinder && referenceView) referenceView->ClearCylinderState(currentCylinder, kReferenceState);
  currentCylinder = nullptr;
}

void ModalRefManager::ResetView(MarkingWindow* window) {
  window->ClearStateAll(kReferenceState);
  window->DrawDisplayList();
}

// Gives the window back its title word and the mode it had before the walk. The highlights must go
// before referenceView is set to null, because the two Clear methods leave a null window alone.
void ModalRefManager::EndReferenceView() {
  if (!referenceView) return;
  referenceView->SetTitleWord(kPhotoTitle);
  referenceView->SetToolMode(savedToolMode);
  ClearCurrentPoint();
  ClearCurrentCylinder();
  referenceView = nullptr;
}

// A null window ends the walk. The client and method replace the former ones in either case.
void ModalRefManager::StartReference(MarkingWindow* window, const void* client, NotifyMethod method) {
  notifyClient = client;
  notifyMethod = std::move(method);
  WaitCursor busy;
  if (activeView) ResetView(activeView);
  ClearCurrentPoint();
  ClearCurrentCylinder();
  // A window cannot be its own reference: if the active window is chosen, no active window remains
  // until ActivePV names another.
  MarkingWindow* active = activeView != window ? activeView : nullptr;
  EndReferenceView();
  referenceView = window;
  if (window) {
    window->SetTitleWord(kReferenceTitle);
    // Read after EndReferenceView: when the same window is chosen again, its own mode is back by
    // then, and kSelect is not saved in its place.
    savedToolMode = window->GetToolMode();
    window->SetToolMode(MarkingTools::kSelect);
  }
  if (active) {
    active->BringToTop();
    // Called with the window that is already active, so nothing is reset as old, but the lists are
    // rebuilt for the new reference.
    ActivePV(active);
  } else {
    activeView = nullptr;
  }
}

void ModalRefManager::ActivePV(MarkingWindow* window) {
  MarkingWindow* old = activeView;
  activeView = window;
  if (referenceView) {
    if (old && old != window) {
      // A failure while tidying the old window must not stop the switch to the new one.
      try {
        ResetView(old);
        old->Deactivated();
      } catch (const Exception&) {
      }
    }
    // Going to the reference window itself pauses the walk; activating another window later
    // rebuilds the lists from the selection at that time.
    if (!window || window == referenceView) {
      ClearCurrentPoint();
      ClearCurrentCylinder();
    } else {
      try {
        RebuildLists();
        TakeNextItem();
      } catch (const Exception&) {
      }
    }
  }
  Notify();
}

void ModalRefManager::Notify() {
  if (!notifyMethod || !activeView || !referenceView) return;
  // The flag is 1 only when both photographs are oriented.
  const int flag = IsOrientedPhoto(ActivePhotograph()) && IsOrientedPhoto(ReferencePhotograph()) ? 1 : 0;
  notifyMethod(flag, this);
}

// Starts the walk afresh. Needs both views, which ActivePV has checked. The lists belong to this
// object but their contents do not, and a null list is replaced by an empty one so the loops can
// count it.
void ModalRefManager::RebuildLists() {
  ClearCurrentPoint();
  ClearCurrentCylinder();
  pointList.reset(referenceView->GetSelectedPoints());
  cylinderList.reset(referenceView->GetSelectedCylinders());
  if (!pointList) pointList = std::make_unique<VOrdCollect>();
  if (!cylinderList) cylinderList = std::make_unique<VOrdCollect>();
  pointIndex = 0;
  cylinderIndex = 0;

  // From here on the highlight in the active window shows what both photographs already share; old
  // highlights go first.
  activeView->ClearStateAll(kReferenceState);
  Photograph* active = ActivePhotograph();
  Photograph* reference = ReferencePhotograph();
  if (active && reference) {
    for (ChangableCollection* marks : {reference->GetMarkedPoints(), reference->GetEpipolarMarks()})
      for (int i = 0; i < marks->count(); ++i) {
        ObjectPoint* point = static_cast<MarkedPoint*>(marks->idAt(i))->GetObjectPoint();
        // A point marked only in the reference photograph gets no highlight here.
        if (point && point->FindMarkedPoint(active)) activeView->SetPointState(point, kReferenceState);
      }
    ChangableCollection* cylinderMarks = reference->GetCylinderMarks();
    for (int i = 0; i < cylinderMarks->count(); ++i) {
      Cylinder* cylinder = static_cast<CylinderMark*>(cylinderMarks->idAt(i))->GetCylinder();
      if (cylinder && active->FindCylinderMark(cylinder)) activeView->SetCylinderState(cylinder, kReferenceState);
    }
  }
  activeView->DrawDisplayList();
}

// Offers one item and returns. The indexes move past every item looked at, so none comes twice
// before the lists are rebuilt. With three points of which the second is already marked, the first
// call takes item 0, the next skips 1 and takes 2, and the third goes on to the cylinders.
void ModalRefManager::TakeNextItem() {
  if (!referenceView || !activeView || referenceView == activeView) return;
  Photograph* active = ActivePhotograph();
  Photograph* reference = ReferencePhotograph();

  ClearCurrentPoint();
  while (pointIndex < pointList->count()) {
    auto* point = static_cast<ObjectPoint*>(pointList->idAt(pointIndex++));
    // Checked when the point's turn comes, as it may have been marked since the list was made.
    if (!point || point->FindMarkedPoint(active)) continue;
    currentPoint = point;
    referenceView->SetPointState(point, kReferenceState);
    referenceView->ShowState(kReferenceState);
    activeView->ShowEpipolarLine(point, reference);
    const int neighbours = activeView->StartNeighbourLines(point);
    // A point with line neighbours is marked in the curve mode, one without in the point mode.
    activeView->SetToolMode(neighbours ? MarkingTools::kCurveReference : MarkingTools::kPointReference);
    referenceView->DrawDisplayList();
    return;
  }

  ClearCurrentCylinder();
  while (cylinderIndex < cylinderList->count()) {
    auto* cylinder = static_cast<Cylinder*>(cylinderList->idAt(cylinderIndex++));
    if (!cylinder || (active && active->FindCylinderMark(cylinder))) continue;
    currentCylinder = cylinder;
    referenceView->SetCylinderState(cylinder, kReferenceState);
    referenceView->ShowState(kReferenceState);
    activeView->SetToolMode(MarkingTools::kCylinderReference);
    referenceView->DrawDisplayList();
    return;
  }

  // Both lists are used up, so the active window is left without a tool.
  activeView->SetToolMode(MarkingTools::kNone);
  referenceView->DrawDisplayList();
}

// Returns 0 when no walk is under way. The mark passed in is not used; the point concerned is
// currentPoint.
int ModalRefManager::ReferenceDone(MarkedPoint*, int skipped) {
  if (!referenceView || !activeView || referenceView == activeView) return 0;
  // Must come before TakeNextItem, which clears currentPoint. A skipped point gets no highlight
  // and is not offered again in this walk.
  if (!skipped && currentPoint) activeView->SetPointState(currentPoint, kReferenceState);
  TakeNextItem();
  return 1;
}

void ModalRefManager::CylinderDone(int skipped) {
  if (!referenceView || !activeView || referenceView == activeView) return;
  // The same order as for points: TakeNextItem may replace currentCylinder.
  if (!skipped && currentCylinder) activeView->SetCylinderState(currentCylinder, kReferenceState);
  TakeNextItem();
}

void ModalRefManager::SetMarkingMode(int mode) {
  ReferenceManager::SetMarkingMode(mode);
  // Kept because EndReferenceView sets referenceView to null and the window is still needed below.
  MarkingWindow* former = referenceView;
  if (!former) return;
  EndReferenceView();
  // With another window active, only its highlights go; otherwise the former reference window is
  // handed to the point manager as the active one.
  if (former != activeView && activeView)
    ResetView(activeView);
  else if (pointManager)
    pointManager->ActivePV(former);
}

void ModalRefManager::ViewClosed(MarkingWindow* window) {
  if (!window) return;
  // The closing window is asked for nothing more.
  if (window == activeView) activeView = nullptr;
  if (window == referenceView) {
    // Set directly instead of through EndReferenceView, which would call the closing window.
    referenceView = nullptr;
    currentPoint = nullptr;
    currentCylinder = nullptr;
    if (activeView) ResetView(activeView);
  }
}
