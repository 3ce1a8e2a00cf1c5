// MarkPhotoView: the status bar contents of the selection.
#include "Tarquil/views/MarkPhotoView.h"

#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/views/CylinderStatusBar.h"
#include "Tarquil/views/FiducialPointStatusBar.h"
#include "Tarquil/views/MarkPhotoViewShared.h"
#include "Tarquil/views/MarkedPointStatusBar.h"

// ------------------------------------------------------------------ status contents

void MarkPhotoView::ShowSelectionContents(VObject* contents, int show) {
  if (selectionCallback) selectionCallback(static_cast<StatusContents*>(contents), show);
}

// Picks the contents by the point's dynamic type. The first point of a kind creates its contents
// and later ones only re-aim them, so the callback gets the same address again. A cylinder point
// has no contents of its own: its mark leads to the cylinder, and without a mark nothing is shown.
void MarkPhotoView::ShowStatus(PhotoPoint* point) {
  if (!selectionCallback || !point) return;
  if (auto* mark = dynamic_cast<MarkedPoint*>(point)) {
    if (!markedPointStatus) markedPointStatus = std::make_unique<MarkedPointStatusBar>(mark, project);
    else markedPointStatus->SetMarkedPoint(mark);
    selectionCallback(markedPointStatus.get(), 1);
  } else if (auto* fiducial = dynamic_cast<FiducialPoint*>(point)) {
    if (!fiducialStatus) fiducialStatus = std::make_unique<FiducialPointStatusBar>(fiducial);
    else fiducialStatus->SetFiducialPoint(fiducial);
    selectionCallback(fiducialStatus.get(), 1);
  } else if (auto* cylinderPoint = dynamic_cast<CylinderPoint*>(point)) {
    if (CylinderMark* mark = cylinderPoint->GetCylinderMark()) ShowCylinderStatus(mark->GetCylinder());
  }
}

void MarkPhotoView::ShowCylinderStatus(Cylinder* cylinder) {
  if (!selectionCallback || !cylinder) return;
  if (!cylinderStatus) cylinderStatus = std::make_unique<CylinderStatusBar>(cylinder, project);
  else cylinderStatus->SetCylinder(cylinder);
  selectionCallback(cylinderStatus.get(), 1);
}

// Compares as VObject pointers because the three contents describe unrelated types. Contents that
// describe some other object stay as they are.
void MarkPhotoView::DropStatusOf(VObject* model) {
  // The contents would outlive what they describe once the removal is committed.
  if (markedPointStatus && static_cast<VObject*>(markedPointStatus->GetMarkedPoint()) == model) {
    // The callback gets a pointer to contents that still exist; resetting first would make
    // ShowSelectionContents pass null.
    ShowSelectionContents(markedPointStatus.get(), 0);
    markedPointStatus.reset();
  }
  if (fiducialStatus && static_cast<VObject*>(fiducialStatus->GetFiducialPoint()) == model) {
    ShowSelectionContents(fiducialStatus.get(), 0);
    fiducialStatus.reset();
  }
  if (cylinderStatus && static_cast<VObject*>(cylinderStatus->GetCylinder()) == model) {
    ShowSelectionContents(cylinderStatus.get(), 0);
    cylinderStatus.reset();
  }
}

// Unlike DropStatusOf, this withdraws all three contents whatever they describe, each before its
// own reset. With nothing created yet no callback is made, and the next ShowStatus builds the
// contents anew.
void MarkPhotoView::ClearStatusContents() {
  if (markedPointStatus) ShowSelectionContents(markedPointStatus.get(), 0);
  markedPointStatus.reset();
  if (cylinderStatus) ShowSelectionContents(cylinderStatus.get(), 0);
  cylinderStatus.reset();
  if (fiducialStatus) ShowSelectionContents(fiducialStatus.get(), 0);
  fiducialStatus.reset();
}
