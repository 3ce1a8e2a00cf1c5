// MarkPhotoView: ending actions, the tool modes and the curve helper's epipolar line.
#include "Tarquil/views/MarkPhotoView.h"

#include <QTimer>

#include "Tarquil/model/Epipolar.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/views/CurveHelperSource.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/EpipolarLine.h"
#include "Tarquil/views/ImageGraphicView.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkPhotoViewShared.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/ReferenceManager.h"

namespace {

// The position is cut to whole pixels before half the size is taken off. For (120.7, 80.2) and
// size 10 the corner is (115, 75) and the sides are 10.
VRectangle RectAround(const Point2DDouble& p, int size) {
  return VRectangle(VRectangle::CornerDim, int(p.x()) - size / 2, int(p.y()) - size / 2, size, size);
}

}  // namespace

// ------------------------------------------------------------------ actions and modes

void MarkPhotoView::EndAction() {
  // The steps on the view itself need no point manager, so they come before the test for one and
  // run without it too.
  if (mouseCaptured) ReleaseMouse();
  ClearRubberLines();
  if (movingPoint) EndMove();
  if (!pointManager) return;
  pointManager->EndAction();
  // Reads toolMode, so the action has to end before a new mode is stored, or the surface run or
  // unfinished cylinder of the old mode would be left open.
  if (toolMode == MarkingTools::kSurfaceDraw) pointManager->EndSurfaceDrawing();
  if (toolMode == MarkingTools::kCylinder) pointManager->CancelCylinder(photograph);
}

// The action ends before the base class handles the button, so the base handler finds no capture,
// rubber lines or move of this view.
void MarkPhotoView::RightButtonDown() {
  Guarded([&] {
    EndAction();
    PhotoView::RightButtonDown();
  });
}

void MarkPhotoView::ForgetEpipolarState() {
  epipolarSource = nullptr;
  epipolarTarget = nullptr;
  epipolarShown = 0;
  referenceChangedFlag = 0;
}

void MarkPhotoView::SetToolMode(int mode) {
  // Kept because the flag can change twice below: it is cleared when the anchors go, and
  // IsCurveHelperOn can raise it. With the helper on and epipolar state kept, the value from entry
  // wins: 1, cleared to 0, ends as 1 again.
  const int entryFlag = referenceChangedFlag;
  if (!MarkingTools::KeepsAnchors(mode)) {
    anchors.reset();
    referenceChangedFlag = 0;
  }
  if (!MarkingTools::KeepsEpipolarState(mode)) {
    ForgetEpipolarState();
    if (auto* graphic = GetGraphicView()) graphic->SetShowEpipolar(0);
  } else if (IsCurveHelperOn()) {
    referenceChangedFlag = entryFlag;
  }
  PhotoView::SetToolMode(mode);
}

void MarkPhotoView::ShowReferenceCursor() {
  MPV_ASSERT(pointManager);
  SetCursorByName(IsCurveHelperOn() ? "UC_CurveHelper" : "UC_PointRef");
}

int MarkPhotoView::Activated() {
  // The last marked point is forgotten before the base class activates the view.
  if (pointManager) pointManager->ClearLastMarkedPoint();
  return PhotoView::Activated();
}

int MarkPhotoView::Deactivated() {
  const int result = PhotoView::Deactivated();
  anchors.reset();
  return result;
}

void MarkPhotoView::EndPan() {
  // The timer stops first so that no further pan step follows. Positions are refreshed and
  // deferral is switched off before the final Refresh, which then works with the new positions.
  if (panTimer) panTimer->stop();
  if (displayList) displayList->RefreshPositions();
  if (!imageView) return;
  imageView->SetDeferUpdates(0);
  imageView->Refresh();
}

// ------------------------------------------------------------------ curve helper

int MarkPhotoView::IsCurveHelperOn() {
  if (!pointManager) return 0;
  auto* source = dynamic_cast<CurveHelperSource*>(pointManager->GetReferenceManager());
  if (!source) return 0;
  const int flag = source->GetCurveHelper();
  // Only a change to a new nonzero flag counts as a changed reference. Going 0 to 1 raises
  // referenceChangedFlag, 1 to 1 does not, and 1 to 0 is merely stored, so that the next 1 counts
  // again. Asking is therefore not free of side effects.
  if (flag && flag != curveHelperShown) referenceChangedFlag = 1;
  curveHelperShown = flag;
  return flag;
}

// Needs a mark of the point on the source photograph; without one it returns before touching the
// state of an earlier line. It then stores what DrawEpipolarLine reads, so a line that can't be
// drawn now can be drawn later.
void MarkPhotoView::ShowEpipolarLine(Photograph* source, Photograph* target, ObjectPoint* point) {
  MarkedPoint* mark = point && source ? point->FindMarkedPoint(source) : nullptr;
  if (!mark) return;
  epipolarSource = source;
  epipolarTarget = target;
  epipolarPhotoPoint = mark->GetPhotoPosition();
  if (!predictedPosition) predictedPosition = std::make_unique<Point2DDouble>();
  // A null predictedPosition means that there is no prediction, and the line is then drawn without
  // a tick.
  if (!target || !point->ProjectToPhotograph(target, *predictedPosition)) predictedPosition.reset();
  if (!mouseCaptured) CaptureMouse();
  if (!IsPointerOver()) {
    ShowModeCursor(0);
    return;
  }
  if (!epipolarShown && IsCurveHelperOn()) DrawEpipolarLine();
}

void MarkPhotoView::DrawEpipolarLine() {
  // Cleared first, so that each early return below leaves the line marked as not shown.
  epipolarShown = 0;
  if (!epipolarSource || !epipolarTarget || !imageView) return;
  if (!epipolarPoints) epipolarPoints = std::make_unique<VOrdCollect>();
  // The list is refilled by each computation, so the points of the last one are deleted before it
  // is emptied.
  for (int i = 0; i < epipolarPoints->count(); ++i) delete epipolarPoints->idAt(i);
  epipolarPoints->reset();
  CameraStation* from = epipolarSource->GetCameraStation();
  CameraStation* to = epipolarTarget->GetCameraStation();
  if (!from || !to) return;
  // The computation takes the photo position in metres; marks give millimetres.
  const Point2DDouble photoPoint(epipolarPhotoPoint.x().Value() / 1000.0, epipolarPhotoPoint.y().Value() / 1000.0);
  if (!epipolar) {
    epipolar = std::make_unique<Epipolar>(from, to, photoPoint, epipolarPoints.get());
  } else {
    epipolar->SetStations(from, to);
    epipolar->SetPhotoPoint(photoPoint);
  }
  // The line's ends are entries 2 and 3, so fewer than four points can't give one.
  if (!epipolar->ComputeEpipolarLines() || epipolarPoints->count() < 4) return;
  const auto* a = static_cast<Point2DDouble*>(epipolarPoints->idAt(2));
  const auto* b = static_cast<Point2DDouble*>(epipolarPoints->idAt(3));
  Point2DRandom start(RandomVariable(a->x()), RandomVariable(a->y()));
  Point2DRandom end(RandomVariable(b->x()), RandomVariable(b->y()));
  if (!epipolarTarget->PhotoToImage(start) || !epipolarTarget->PhotoToImage(end)) return;

  Point2DDouble tick;
  if (predictedPosition) {
    tick = *predictedPosition;
    imageView->LogicalToWindow(tick);
    // Bringing the predicted position into view may scroll the image, which moves its window
    // position; the tick is then mapped again. The line's ends are mapped after this step for the
    // same reason.
    if (EnsureVisible(RectAround(tick, 10))) {
      UpdateScrollPositions();
      imageView->Refresh();
      tick = *predictedPosition;
      imageView->LogicalToWindow(tick);
    }
  }
  Point2DDouble startWindow(start.x().Value(), start.y().Value());
  Point2DDouble endWindow(end.x().Value(), end.y().Value());
  imageView->LogicalToWindow(startWindow);
  imageView->LogicalToWindow(endWindow);
  const Point2DDouble* tickPoint = predictedPosition ? &tick : nullptr;
  if (!epipolarLine) {
    epipolarLine = std::make_unique<EpipolarLine>(imageView, startWindow, endWindow, tickPoint);
  } else {
    epipolarLine->SetWindow(imageView);
    epipolarLine->Set(startWindow, endWindow, tickPoint);
  }
  if (auto* graphic = GetGraphicView()) {
    graphic->SetEpipolarLine(epipolarLine.get());
    // The line is set in all cases, but the paint is told to show it only in a tool mode that uses
    // the curve helper.
    graphic->SetShowEpipolar(MarkingTools::UsesCurveHelper(toolMode) ? 1 : 0);
  }
  epipolarShown = 1;
}

void MarkPhotoView::ClearEpipolarLine() {
  if (!epipolarLine || !epipolarShown) return;
  if (auto* graphic = GetGraphicView()) graphic->SetShowEpipolar(0);
  epipolarLine->Draw();
  epipolarShown = 0;
}
