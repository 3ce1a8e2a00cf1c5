// MarkPhotoView: the mouse and the pointer: clicks by tool, marking, rubber-band lines,
// moving a mark, the mode cursor and hover tracking.
#include "Tarquil/views/MarkPhotoView.h"

#include <new>

#include <QRegion>
#include <QTimer>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/views/BoxLasso.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/FiducialMeasurer.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkPhotoViewShared.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/QMMdiView.h"
#include "Tarquil/views/ReferenceManager.h"

namespace {

// Turns mouse events into marking, selecting and moving. MouseButton and MouseDrag convert the
// position, and ToolClick picks the step that the tool mode gives a press. In select mode a press
// on a mark arms a move that the drag starts, a press on nothing lets the drag open a selection
// box, and Release finishes either. Line and cylinder tools instead keep the mouse captured
// between clicks while rubber-band lines follow the pointer. The anchors outlive those lines, so
// ShowModeCursor can drop the lines when the pointer leaves and start them again when it returns.
constexpr int kMessageRefuseControl = 724;
constexpr int kMessageThreePoints = 368;

}  // namespace

// ------------------------------------------------------------------ mouse

void MarkPhotoView::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    // Without this the mouse would stay captured by an action that was broken off halfway.
    ReleaseMouse();
    ReportLowMemory();
  } catch (const MathException&) {
  }
}

void MarkPhotoView::Convert(const Point2DDouble& windowPoint, Point2DDouble& logical, Point2DDouble& image) const {
  // Without an image view both results are simply the window position.
  logical = windowPoint;
  image = windowPoint;
  if (!imageView) return;
  imageView->WindowToLogical(windowPoint, logical);
  imageView->WindowToImage(windowPoint, image);
}

void MarkPhotoView::FollowPointer(const Point2DDouble& windowPoint) {
  // Compares with the position of the last handled event, so repeated events on the same pixel do
  // not redraw the lines.
  if (!mouseCaptured || !MarkingTools::DiffersAsPixels(windowPoint, lastWindowPoint)) return;
  if (rubberLines && displayList) displayList->DragTo(windowPoint);
  if (!epipolarShown && IsCurveHelperOn()) DrawEpipolarLine();
}

void MarkPhotoView::Release(int fromDrag) {
  buttonDown = 0;
  // A zoom area is dragged out with the mouse captured, and a move event without button must not
  // end that; a real button release does.
  if (MarkingTools::ReleasesCaptureOnRelease(toolMode) && !(fromDrag && toolMode == MarkingTools::kZoomArea) &&
      mouseCaptured)
    ReleaseMouse();
  // A press on a mark that was never dragged away ends here as a plain selection.
  pendingMove = 0;
  if (movingPoint) EndMove();
  if (lasso) {
    // The box has to be applied before it is dropped, since its rectangle is read from the lasso.
    ApplySelectionBox();
    lasso.reset();
  }
}

void MarkPhotoView::MouseButton(int x, int y, int down) {
  Guarded([&] {
    Point2DDouble windowPoint(x, y), logical, image;
    Convert(windowPoint, logical, image);
    FollowPointer(windowPoint);
    if (down) {
      // The press that merely activated the window is swallowed for these tools: buttonDown is not
      // set and no tool step runs.
      if (justActivated && MarkingTools::IgnoresPressWhenJustActivated(toolMode)) return;
      buttonDown = 1;
      if (OverImage(QPoint(x, y))) {
        ToolClick(windowPoint, logical, image);
        // Stored after the tool step. The window position becomes the first corner of a selection
        // box when a drag follows.
        lastLogicalPoint = logical;
        lastWindowPoint = windowPoint;
      }
      return;
    }
    Release();
    PhotoView::MouseButton(x, y, 0);
  });
}

void MarkPhotoView::MouseDrag(int x, int y, int down) {
  Guarded([&] {
    Point2DDouble windowPoint(x, y), logical, image;
    Convert(windowPoint, logical, image);
    FollowPointer(windowPoint);
    if (!down) {
      // A move without button runs the release steps too, so a move or box still open is finished
      // here.
      Release(1);
      PhotoView::MouseDrag(x, y, 0);
      return;
    }
    // With the button down, positions off the image are ignored, and a moved mark or box corner
    // stays at its last place on the image.
    if (!OverImage(QPoint(x, y))) return;
    if (toolMode != MarkingTools::kSelect) {
      PhotoView::MouseDrag(x, y, 1);
      return;
    }
    if (movingPoint) {
      if (MarkingTools::DiffersAsPixels(windowPoint, lastWindowPoint)) {
        MoveTo(logical);
        if (rubberLines && displayList) displayList->DragTo(windowPoint);
      }
    } else if (pendingMove && MarkingTools::LeftPressPosition(pressPosition, windowPoint)) {
      // Set before StartMove, which ends by moving the mark to lastLogicalPoint.
      lastLogicalPoint = logical;
      StartMove();
    }
    // A press that hit something never opens a box. After a miss at (100, 80), a first drag to
    // (130, 120) opens the box between these two corners, because lastWindowPoint still holds the
    // press; later drags move the second corner.
    if (!pressHitFlag && buttonDown && imageView) {
      if (!lasso) lasso = std::make_unique<BoxLasso>(imageView, lastWindowPoint, windowPoint);
      else lasso->MoveCorner(windowPoint);
    }
    lastLogicalPoint = logical;
    lastWindowPoint = windowPoint;
  });
}

void MarkPhotoView::ToolClick(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint,
                              const Point2DDouble& imagePoint) {
  using Press = MarkingTools::Press;
  const Press press = MarkingTools::PressAction(toolMode);
  // The photo view's own tools work without a display list or point manager; the marking tools use
  // both unchecked from here on.
  if (press != Press::photoView && press != Press::nothing) MPV_ASSERT(displayList && pointManager);
  switch (press) {
    case Press::photoView:
      PhotoView::ToolClick(windowPoint, logicalPoint, imagePoint);
      break;
    case Press::nothing:
      break;
    case Press::select:
      // The hit tests only ever set this flag, so it has to be cleared before a new press is
      // tested.
      pressHitFlag = 0;
      SelectAt(windowPoint, MarkingTools::kRequestAll);
      // Captured so that the drag and its release still arrive when the pointer leaves the view.
      if (!mouseCaptured) CaptureMouse();
      break;
    case Press::measure:
      SelectAt(windowPoint, MarkingTools::kRequestAll);
      break;
    case Press::markPoint: {
      if (MarkingTools::CommitsBeforeMarking(toolMode)) pointManager->CommitChanges();
      BeginAction();
      ShowStatus(MarkPoint(windowPoint, logicalPoint, 1));
      break;
    }
    case Press::markLine:
      MarkLine(windowPoint, logicalPoint);
      break;
    case Press::cylinderReference:
      ReferenceCylinderAt(windowPoint);
      break;
    case Press::surface:
      // Select first: the element is built from the selection that this click has just extended.
      SelectAt(windowPoint, MarkingTools::kRequestSurface);
      MakeSurfaceElement();
      break;
    case Press::markFiducial:
      MarkFiducial(windowPoint, logicalPoint);
      break;
    case Press::cylinder:
      BeginAction();
      // Ends the band of the edge in progress; AddCylinderPoint starts a new one if its point
      // begins another edge.
      if (mouseCaptured && rubberLines) {
        ReleaseMouse();
        ClearRubberLines();
      }
      AddCylinderPoint(logicalPoint);
      break;
  }
}

PhotoPoint* MarkPhotoView::HitTestMarks(const Point2DDouble& windowPoint, int request) {
  PhotoPoint* hit = displayList->HitTestPoints(windowPoint, request);
  if (!hit) return nullptr;
  pressHitFlag = 1;
  // Tools that do not toggle still get the hit and its status contents, but the selection stays as
  // it was.
  if (MarkingTools::TogglesHitMarks(toolMode)) {
    displayList->ToggleHitPoint(hit);
    if (changeCallback) changeCallback(1, 1);
  }
  ShowStatus(hit);
  return hit;
}

Feature* MarkPhotoView::HitTestFeatures(const Point2DDouble& windowPoint, int request) {
  Feature* hit = displayList->HitTestFeatures(windowPoint, request);
  if (!hit) return nullptr;
  pressHitFlag = 1;
  // Unlike marks, a hit feature is toggled in whatever mode asks.
  displayList->ToggleHitFeature(hit);
  if (changeCallback) changeCallback(1, 1);
  if (hit->isA(CylinderCls)) ShowCylinderStatus(static_cast<Cylinder*>(hit));
  return hit;
}

void MarkPhotoView::SelectAt(const Point2DDouble& windowPoint, int request) {
  // Cuts the position to whole pixels, so 12.7 is tested as 12.
  const Point2DDouble at(int(windowPoint.x()), int(windowPoint.y()));
  // Surface mode skips the new action because the picks of several clicks must add up to three
  // points.
  if (toolMode != MarkingTools::kSurface) BeginAction();
  // Marks take precedence over features, and only a mark can be dragged. The position (-1, -1)
  // stands for no armed press.
  if (HitTestMarks(at, request)) {
    pressPosition = at;
    pendingMove = 1;
  } else {
    HitTestFeatures(at, request);
    pressPosition = Point2DDouble(-1.0, -1.0);
    pendingMove = 0;
  }
  DrawDisplayList();
}

PhotoPoint* MarkPhotoView::MarkPoint(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint,
                                     int commitFirst) {
  PhotoPoint* hit = HitTestMarks(windowPoint, MarkingTools::kRequestPoints);
  // A hit on another kind of point, such as a fiducial mark, does not count as a clicked mark: a
  // new mark is made on top of it.
  if (hit && hit->isA(MarkedPointCls)) return ClickedMark(static_cast<MarkedPoint*>(hit), logicalPoint, commitFirst);
  // MarkLine passes 0 here to keep the points of one line in a single undoable action.
  if (commitFirst) pointManager->CommitChanges();
  return CreateMark(logicalPoint);
}

MarkedPoint* MarkPhotoView::ClickedMark(MarkedPoint* mark, const Point2DDouble& logicalPoint, int commitFirst) {
  using Clicked = MarkingTools::ClickedMark;
  // Returning the clicked mark means nothing was created; the other branches put a new mark at the
  // click although one was hit.
  switch (MarkingTools::ClickedMarkAction(toolMode, mark->GetType())) {
    case Clicked::refuseControl:
      WarnUser(kMessageRefuseControl);
      return mark;
    case Clicked::nothing:
      return mark;
    case Clicked::newMark:
      if (commitFirst) pointManager->CommitChanges();
      return CreateMark(logicalPoint);
    case Clicked::restartLines:
      RestartAnchorLines();
      return mark;
    case Clicked::reference:
      // A reference manager may decline the clicked mark, and then the click makes a new one.
      // Without a reference manager the mark is referenced directly.
      if (ReferenceManager* refs = pointManager->GetReferenceManager(); refs && !refs->JoinsClickedMark(mark)) {
        if (commitFirst) pointManager->CommitChanges();
        return CreateMark(logicalPoint);
      }
      pointManager->ReferenceMark(mark);
      return mark;
  }
  return mark;
}

Point2DRandom MarkPhotoView::MarkPosition(const Point2DDouble& logicalPoint) const {
  // Both coordinates get the photograph's marking precision as standard deviation: 0.5 pixels
  // gives a variance of 0.25. Without a photograph the position counts as exact.
  const double precision = photograph ? photograph->GetMarkingPrecision() : 0.0;
  RandomVariable x(logicalPoint.x()), y(logicalPoint.y());
  x.setStandardDeviation(precision);
  y.setStandardDeviation(precision);
  return Point2DRandom(x, y);
}

MarkedPoint* MarkPhotoView::CreateMark(const Point2DDouble& logicalPoint) {
  const Point2DRandom position = MarkPosition(logicalPoint);
  ChangeAgent* agent = pointManager->GetChangeAgent();
  MarkedPoint* mark = nullptr;
  if (toolMode == MarkingTools::kSurfaceDraw) {
    mark = new MarkedPoint(position, agent, MarkedPoint::SurfaceMark);
    if (!pointManager->MarkSurfacePoint(mark)) return nullptr;  // the point manager deleted it
    photograph->AddSurfaceMark(mark);
  } else {
    // Tried first in curve-helper modes. If the point manager does not accept the epipolar mark,
    // an ordinary mark takes its place, so the click is not lost.
    if (MarkingTools::UsesCurveHelper(toolMode) && IsCurveHelperOn()) {
      ClearEpipolarLine();
      mark = new MarkedPoint(position, agent, MarkedPoint::EpipolarMark);
      if (!pointManager->MarkEpipolarPoint(mark)) {
        // A refused epipolar mark still belongs to this method, whereas MarkSurfacePoint deletes
        // the mark it refuses.
        delete mark;
        mark = nullptr;
      }
    }
    if (!mark) {
      mark = new MarkedPoint(position, agent, MarkedPoint::OrdinaryMark);
      // The mark gets its object point before it joins the photograph.
      pointManager->AssignObjectPoint(mark);
      photograph->AddMarkedPoint(mark);
    }
  }
  // Reached for the three kinds of mark alike, once the new mark has been accepted.
  pointManager->PointMarked(mark);
  return mark;
}

void MarkPhotoView::MarkLine(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint) {
  const int mode = toolMode;
  if (MarkingTools::CommitsBeforeMarking(mode)) pointManager->CommitChanges();
  BeginAction();
  // The points of a line drawn without leaving the image form one undoable action.
  if (!mouseCaptured) pointManager->CommitChanges();
  // Has to follow the capture test above, which tells a line in progress from a new one. The band
  // to the previous point ends before the new mark is made.
  if (mouseCaptured && rubberLines) {
    ReleaseMouse();
    ClearRubberLines();
  }
  PhotoPoint* result = MarkPoint(windowPoint, logicalPoint, 0);
  auto* mark = dynamic_cast<MarkedPoint*>(result);
  // Click A, then B: the band from A ends, B is marked and passed to ContinueLine, and a new band
  // starts at B. A null result or a mode that does not continue lines leaves the line where it is.
  if (mark && MarkingTools::ContinuesLine(mode)) {
    pointManager->ContinueLine(mark);
    // The newest mark becomes the sole anchor, so a pointer that leaves and returns resumes from
    // it.
    anchors.reset();
    anchors.add(mark);
    StartRubberLine(mark);
  }
  ShowStatus(result);
}

void MarkPhotoView::ReferenceCylinderAt(const Point2DDouble& windowPoint) {
  BeginAction();
  pointManager->CommitChanges();
  Feature* hit = HitTestFeatures(windowPoint, MarkingTools::kRequestCylinders);
  // The hit test has already shown the clicked cylinder; this replaces it with the one the point
  // manager answers.
  if (hit && hit->isA(CylinderCls)) ShowCylinderStatus(pointManager->ReferenceCylinder(static_cast<Cylinder*>(hit)));
}

void MarkPhotoView::MarkFiducial(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint) {
  BeginAction();
  PhotoPoint* hit = HitTestMarks(windowPoint, MarkingTools::kRequestPoints);
  // Clicking an existing mark just shows its status. Without a current fiducial nothing is placed,
  // and the status is given null.
  if (!hit) {
    pointManager->CommitChanges();
    if (Fiducial* fiducial = pointManager->GetCurrentFiducial()) hit = PlaceFiducialMark(logicalPoint, fiducial);
  }
  ShowStatus(hit);
}

FiducialPoint* MarkPhotoView::PlaceFiducialMark(const Point2DDouble& click, Fiducial* fiducial) {
  // The mark goes where the installed measurer finds the fiducial, with its precision;
  // where it finds nothing the click stands, and the user is told.
  FiducialMeasurer* measurer = FiducialMeasurer::Installed();
  Point2DDouble at = click;
  double sigma = 0;
  // The measured position and sigma are used only when Measure succeeds. With no measurer
  // installed the click is kept without a message.
  if (!measurer || !measurer->Measure(*photograph, *fiducial, click, at, sigma)) {
    FiducialPoint* mark = photograph->AddFiducialMark(click, fiducial);
    if (measurer) WarnUser(FiducialMeasurer::kKeptClickMessage, fiducial->GetName().gets());
    return mark;
  }
  RandomVariable x(at.x()), y(at.y());
  x.setStandardDeviation(sigma);
  y.setStandardDeviation(sigma);
  auto* mark = new FiducialPoint(Point2DRandom(x, y), fiducial, nullptr);
  photograph->AddFiducialPoint(mark, 1);
  return mark;
}

void MarkPhotoView::MakeSurfaceElement() {
  // Asks for the points of selected features as well, so one pick can raise the count by more than
  // one.
  std::unique_ptr<VOrdCollect> points(GetSelectedObjectPoints(1));
  // Fewer than three points keep the selection, waiting for further clicks. Going from two points
  // straight to four is refused and the selection starts over.
  if (points->count() == 3) {
    pointManager->CommitChanges();
    pointManager->AddSurfaceElement(new SurfaceElement(points.get(), photograph));
    ClearSelection();
  } else if (points->count() > 3) {
    WarnUser(kMessageThreePoints);
    ClearSelection();
  }
  DrawDisplayList();
}

void MarkPhotoView::AddCylinderPoint(const Point2DDouble& logicalPoint) {
  auto* point = new CylinderPoint(MarkPosition(logicalPoint), project ? project->GetChangeAgent() : nullptr);
  int startsEdge = 0;
  CylinderMark* mark = pointManager->AddCylinderPoint(point, photograph, startsEdge);
  if (!mark) {
    // A refused point was not taken over and is deleted here.
    delete point;
    return;
  }
  point->SetCylinderMark(mark);
  Watch(*point->GetRegistration());
  // Only a point that opens an edge becomes an anchor; the one that closes it leaves no band
  // behind.
  if (startsEdge) {
    anchors.reset();
    anchors.add(point);
    StartRubberLine(point);
  }
}

// ------------------------------------------------------------------ rubber-band lines

void MarkPhotoView::StartRubberLine(PhotoPoint* anchor) {
  // Does not touch the anchors: callers keep that list in step, as RestartAnchorLines reads it
  // later.
  if (!displayList || !anchor) return;
  displayList->StartDrag(anchor);
  rubberLines = 1;
  CaptureMouse();  // not while Shift is held without the left button
}

void MarkPhotoView::RestartAnchorLines() {
  for (int i = 0; i < anchors.count(); ++i) StartRubberLine(static_cast<PhotoPoint*>(anchors.idAt(i)));
}

void MarkPhotoView::ClearRubberLines() {
  // The anchors are kept on purpose for a later restart.
  rubberLines = 0;
  if (displayList) displayList->EndDrags();
}

int MarkPhotoView::StartNeighbourLines(ObjectPoint* point) {
  // Emptied even when nothing can be started, so no anchor of an earlier point survives.
  anchors.reset();
  if (!point || !project || !project->GetFeatureCollection() || !photograph) return 0;
  int started = 0;
  FeatureCollection* features = project->GetFeatureCollection();
  for (int i = 0; i < features->count(); ++i) {
    auto* feature = static_cast<Feature*>(features->idAt(i));
    // With lines A-B and C-B, point B yields the neighbours A and C. A neighbour without a mark on
    // this photograph is passed over.
    if (!feature->isA(LineCls) || feature->GetNumberOfPoints() != 2) continue;
    ObjectPoint* other = nullptr;
    if (feature->GetPoint(0) == point) other = feature->GetPoint(1);
    else if (feature->GetPoint(1) == point) other = feature->GetPoint(0);
    if (!other) continue;
    if (MarkedPoint* mark = other->FindMarkedPoint(photograph)) {
      anchors.add(mark);
      StartRubberLine(mark);
      started = 1;
    }
  }
  // With the pointer elsewhere this takes the leaving path: the bands come down, but the anchors
  // and referenceChangedFlag bring them back on entry. The answer is still 1.
  if (started && !IsPointerOver()) ShowModeCursor(0);
  return started;
}

// ------------------------------------------------------------------ moving a mark

void MarkPhotoView::StartMove() {
  MPV_ASSERT(!movingPoint);
  std::unique_ptr<VOrdCollect> points(displayList->GetSelectedPointModels());
  std::unique_ptr<VOrdCollect> objectPoints(GetSelectedObjectPoints(0));
  // Only a single selected point can be moved; otherwise the method leaves before changing
  // anything.
  if (points->count() != 1 || objectPoints->count() > 1) return;
  // Separates the move from earlier pending changes.
  pointManager->CommitChanges();
  SetCursorByName("UC_Move");
  movingPoint = 1;
  auto* point = static_cast<PhotoPoint*>(points->idAt(0));
  if (auto* mark = dynamic_cast<MarkedPoint*>(point)) {
    StartNeighbourLines(mark->GetObjectPoint());
  } else if (auto* cylinderPoint = dynamic_cast<CylinderPoint*>(point)) {
    if (CylinderMark* mark = cylinderPoint->GetCylinderMark()) {
      CylinderPoint** slots = mark->GetPoints();
      for (int k = 0; k < 4; ++k) {
        if (slots[k] != cylinderPoint) continue;
        anchors.reset();
        // The four slots pair up as edges 0-1 and 2-3, and k ^ 1 gives the other end: 2 leads to 3
        // and 3 to 2. An empty partner slot means no band.
        if (CylinderPoint* partner = slots[k ^ 1]) {
          anchors.add(partner);
          StartRubberLine(partner);
        }
      }
    }
    // Held back during the drag and paired with ResumeMarkUpdate in EndMove.
    cylinderPoint->SuspendMarkUpdate();
  }
  // The point's own display is hidden while it is dragged; EndMove shows it again.
  displayList->SetPointShown(point, 0);
  if (point->isA(FiducialPointCls) && moveStartMethod) moveStartMethod();
  MoveTo(lastLogicalPoint);
}

void MarkPhotoView::MoveTo(const Point2DDouble& logicalPoint) {
  std::unique_ptr<VOrdCollect> points(displayList->GetSelectedPointModels());
  if (points->count() < 1) return;
  // The moved point is not stored: StartMove, MoveTo and EndMove each look it up in the selection,
  // which must therefore stay the same during a move.
  auto* point = static_cast<PhotoPoint*>(points->idAt(0));
  const Point2DRandom old = point->GetPosition();
  // Moving changes the place but not the precision: a mark with variance 0.25 at (100, 50) still
  // has 0.25 at (120, 60).
  point->SetPosition(Point2DRandom(RandomVariable(logicalPoint.x(), old.x().Variance()),
                                   RandomVariable(logicalPoint.y(), old.y().Variance())));
}

void MarkPhotoView::EndMove() {
  // Cleared before the early return below, so a vanished selection cannot leave the view stuck in
  // a move.
  movingPoint = 0;
  ClearRubberLines();
  SetToolMode(toolMode);
  std::unique_ptr<VOrdCollect> points(displayList->GetSelectedPointModels());
  if (points->count() < 1) return;
  auto* point = static_cast<PhotoPoint*>(points->idAt(0));
  displayList->SetPointShown(point, 1);
  if (point->isA(FiducialPointCls)) {
    if (moveEndMethod) moveEndMethod();
  } else if (auto* mark = dynamic_cast<MarkedPoint*>(point)) {
    pointManager->SurfaceMarkMoved(mark);
  } else if (auto* cylinderPoint = dynamic_cast<CylinderPoint*>(point)) {
    cylinderPoint->ResumeMarkUpdate();
  }
}

void MarkPhotoView::ApplySelectionBox() {
  if (!lasso || !displayList) return;
  const VRectangle r = lasso->GetRect();
  // One pixel is added each way to include the far edge: left 10 with width 10 covers columns 10
  // to 20, and a box of no width still covers one column.
  const QRegion region(QRect(r.left(), r.top(), r.width() + 1, r.height() + 1));
  if (displayList->TogglePointsInRegion(region) && changeCallback) changeCallback(1, 1);
  if (displayList->ToggleFeaturesInRegion(region) && changeCallback) changeCallback(1, 1);
  DrawDisplayList();
}

// ------------------------------------------------------------------ pointer and tracking

void MarkPhotoView::ShowModeCursor(int inside) {
  if (inside) {
    UpdateCursor();
    // The flag was set when the pointer left with the mouse captured, so bands restart after such
    // an exit but not on an ordinary entry.
    if (referenceChangedFlag && anchors.count()) {
      auto* first = static_cast<VObject*>(anchors.idAt(0));
      // Makes the first anchor the last marked point again before its line is continued.
      if (first->isA(MarkedPointCls) && pointManager) pointManager->SetLastMarkedPoint(static_cast<MarkedPoint*>(first));
      RestartAnchorLines();
      if (!mouseCaptured) CaptureMouse();
    }
    if (IsCurveHelperOn() && referenceChangedFlag) CaptureMouse();
    // Cleared after both tests above have used it.
    referenceChangedFlag = 0;
    if (tracking) {
      if (!trackingTimer) {
        // Created on first need and reused. It fires once per start, and a new start while it runs
        // begins the wait again.
        trackingTimer = std::make_unique<QTimer>();
        trackingTimer->setSingleShot(true);
        connect(trackingTimer.get(), &QTimer::timeout, this, [this] {
          try {
            TrackingTimeout();
          } catch (const std::bad_alloc&) {
            ReportLowMemory();
          } catch (const Exception&) {
          }
        });
      }
      trackingTimer->start(kTrackingMs);
    }
    return;
  }
  if (trackingTimer) trackingTimer->stop();
  SetStandardCursor(0);
  // Without capture no band was following the pointer, so there is nothing to remember for the
  // return.
  if (mouseCaptured) {
    ClearRubberLines();
    if (IsCurveHelperOn()) ClearEpipolarLine();
    ReleaseMouse();
    referenceChangedFlag = 1;
  }
}

// A timer already running is not stopped here; TrackingTimeout checks the flag when it fires.
void MarkPhotoView::SetOption(int flag) { tracking = flag; }

bool MarkPhotoView::IsTrackingTimerActive() const { return trackingTimer && trackingTimer->isActive(); }

void MarkPhotoView::TrackingTimeout() {
  if (trackingTimer) trackingTimer->stop();
  if (!tracking) return;
  // The photograph window holds this view (through the window's own client widget).
  QMMdiView* parent = nullptr;
  // Climbs through the widgets in between to the nearest enclosing photograph window.
  for (QWidget* w = parentWidget(); w && !parent; w = w->parentWidget()) parent = dynamic_cast<QMMdiView*>(w);
  CALIB3_ASSERT_TEXT(parent, "parent->isA( QMMdiViewCls )");
  parent->NotifyHover();
  SetJustActivated(0);
}
