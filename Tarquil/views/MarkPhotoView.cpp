/*
 * Shows one photograph with its marks and features, and keeps that display in step with the model
 * and the selection. Construction builds the image view, then the display list that draws over it,
 * and then attaches a watcher to the photograph, its marks and the project's features. Model
 * changes arrive in PhotographChanged, which edits the display list and repaints the area
 * affected. State and selection calls go through the same list, while two small adapter objects
 * let the point and surface managers use the view without knowing its class. Most methods tolerate
 * a missing image view or display list, since either may not have been built.
 */
#include "Tarquil/views/MarkPhotoView.h"

#include <new>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/Epipolar.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/views/BoxLasso.h"
#include "Tarquil/views/CylinderStatusBar.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/DisplaySEL.h"
#include "Tarquil/views/EpipolarLine.h"
#include "Tarquil/views/FiducialPointStatusBar.h"
#include "Tarquil/views/ImageGraphicView.h"
#include "Tarquil/views/MarkPhotoViewShared.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/SurfaceDrawManager.h"
#include "Tarquil/views/SurfaceDrawView.h"

VCLASS_DEFINE(MarkPhotoView, PhotoView)

namespace {

constexpr int kStringOpenPhoto = 925;

bool ShiftDown() { return QApplication::keyboardModifiers() & Qt::ShiftModifier; }
bool LeftButtonDown() { return QApplication::mouseButtons() & Qt::LeftButton; }

}  // namespace

// The view as the point manager and the reference managers reach it.
class MarkPhotoView::Window : public MarkingWindow {
 public:
  // Keeps a plain pointer to the view that owns it through markingWindow, so the adapter must not
  // be used after the view is gone.
  explicit Window(MarkPhotoView* view) : view(view) {}

  Photograph* GetPhotograph() override { return view->PhotoView::GetPhotograph(); }
  int GetToolMode() override { return view->PhotoView::GetToolMode(); }
  void SetToolMode(int mode) override { view->SetToolMode(mode); }
  void SetModeCursor(int mode, const char* name) override { view->PhotoView::SetModeCursor(mode, name); }
  void SetPointState(ObjectPoint* point, int state) override { view->SetPointState(point, state); }
  void ClearPointState(ObjectPoint* point, int state) override { view->ClearPointState(point, state); }
  void ClearStateAll(int state) override { view->ClearStateAll(state); }
  void SetCylinderState(Cylinder* cylinder, int state) override { view->SetCylinderState(cylinder, state); }
  void ClearCylinderState(Cylinder* cylinder, int state) override { view->ClearCylinderState(cylinder, state); }
  void ShowState(int state) override { view->ShowState(state); }
  void DrawDisplayList() override { view->DrawDisplayList(); }
  int StartNeighbourLines(ObjectPoint* point) override { return view->StartNeighbourLines(point); }
  void SuspendRedraw() override {
    if (view->GetImageView()) view->SetDeferUpdates(1);
  }
  void ResumeRedraw() override {
    if (view->GetImageView()) view->SetDeferUpdates(0);
  }
  VOrdCollect* GetSelectedPoints() override { return view->GetSelectedPoints(); }
  VOrdCollect* GetSelectedCylinders() override { return view->GetSelectedCylinders(); }
  // The arguments change places here: the view's method takes the source photograph first, then
  // the photograph to draw in, which is this view's own, and the point last.
  void ShowEpipolarLine(ObjectPoint* point, Photograph* from) override {
    view->ShowEpipolarLine(from, view->PhotoView::GetPhotograph(), point);
  }
  void ClearEpipolarLine() override { view->ClearEpipolarLine(); }
  void SetTitleWord(int stringId) override {
    view->SetTitlePrefix(VString::fromId(stringId).c_str());
    view->UpdateTitle();
  }
  // Climbs the parent chain to the nearest MDI subwindow, activates it in its area and raises it.
  // If the view is not inside one, the loop runs out and the top-level window is raised instead.
  void BringToTop() override {
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
        sub->raise();
        return;
      }
    }
    view->window()->raise();
  }
  void Deactivated() override { view->Deactivated(); }
  SurfaceDrawView* GetSurfaceDrawView() override { return view->GetSurfaceDrawView(); }

  MarkPhotoView* view;
};

// The view as the surface draw manager reaches it: the image view's conversion and the
// surface-element displays of the display list.
class MarkPhotoView::SurfaceWindow : public SurfaceDrawView {
 public:
  explicit SurfaceWindow(MarkPhotoView* view) : view(view) {}

  Photograph* GetPhotograph() override { return view->photograph; }
  // The image view converts in place, so a copy is passed and the caller's point stays as it was.
  // Without an image view the logical coordinates come back unchanged.
  Point2DDouble LogicalToWindow(const Point2DDouble& logical) override {
    Point2DDouble p = logical;
    if (view->imageView) view->imageView->LogicalToWindow(p);
    return p;
  }
  SurfaceElement* HitTestElements(const Point2DDouble& window) override {
    if (!view->displayList) return nullptr;
    // The hit test can return a display of another kind or null; the cast turns both into null, so
    // only a surface element is reported.
    auto* hit = dynamic_cast<DisplaySEL*>(view->displayList->HitTestLinesAndElements(window, kRequestElements));
    return hit ? hit->GetModel() : nullptr;
  }
  // Returns 1 only when the element has a display whose polygon has exactly three corners. On 0
  // neither corners nor extent has been written, so the caller must test the result before using
  // them.
  int GetElementTriangle(SurfaceElement* element, Point2DDouble corners[3], VRectangle& extent) override {
    DisplaySEL* display = Find(element);
    if (!display) return 0;
    const QPolygon triangle = display->BuildTriangle();
    if (triangle.size() != 3) return 0;
    for (int i = 0; i < 3; ++i) corners[i] = Point2DDouble(triangle[i].x(), triangle[i].y());
    display->GetExtent(extent);
    return 1;
  }
  int HitsElement(SurfaceElement* element, const Point2DDouble& window) override {
    DisplaySEL* display = Find(element);
    return display && display->HitTest(window) ? 1 : 0;
  }

 private:
  static constexpr int kRequestElements = 0x020;
  // Gives null when there is no display list, or when the display found for the element is not a
  // surface element's.
  DisplaySEL* Find(SurfaceElement* element) const {
    return view->displayList ? dynamic_cast<DisplaySEL*>(view->displayList->FindFeatureDisplay(element)) : nullptr;
  }
  MarkPhotoView* view;
};

MarkPhotoView::MarkPhotoView() : PhotoView() { Init(); }

// The photograph and project must be stored before BuildImageView, which returns at once without a
// photograph. Visibility and residual factor are applied before FinishBuilding. If building
// throws, the widget is enabled again before the exception passes on.
MarkPhotoView::MarkPhotoView(Photograph* photo, Project* proj, QWidget* parent, int style, int lowResFirst,
                             unsigned visibility, int residualFactor)
    : PhotoView(parent, style) {
  Init();
  project = proj;
  photograph = photo;
  try {
    BuildImageView(lowResFirst);
    if (displayList) {
      displayList->SetVisibility(int(visibility));
      displayList->SetResidualFactor(residualFactor);
    }
    if (imageView) {
      FinishBuilding();
      WatchPhotograph();
    }
  } catch (...) {
    setEnabled(true);
    throw;
  }
}

// No photograph is assigned here, so BuildImageView does something only if the base constructor
// has already set one. The display list keeps its own visibility and residual factor.
MarkPhotoView::MarkPhotoView(Image* image, Project* proj, QWidget* parent, int style)
    : PhotoView(image, parent, style) {
  Init();
  project = proj;
  try {
    BuildImageView(0);
    if (imageView) {
      FinishBuilding();
      WatchPhotograph();
    }
  } catch (...) {
    setEnabled(true);
    throw;
  }
}

// Both constructors with a photograph or image call this before building, so that the adapters
// exist by the time anything asks for GetMarkingWindow or GetSurfaceDrawView.
void MarkPhotoView::Init() {
  markingWindow = std::make_unique<Window>(this);
  surfaceWindow = std::make_unique<SurfaceWindow>(this);
}

MarkPhotoView::~MarkPhotoView() {
  // No notification may reach a view that is half destroyed.
  photographWatcher.reset();
  if (trackingTimer) trackingTimer->stop();
  ClearStatusContents();
  // The surface manager is shared, and another view may have registered with it since; its view is
  // cleared only if it still points to this view's adapter.
  if (SurfaceDrawManager* surfaces = pointManager ? pointManager->GetSurfaceDrawManager() : nullptr;
      surfaces && surfaces->GetView() == surfaceWindow.get())
    surfaces->SetView(nullptr);
  // The image view is a child widget, which Qt deletes in the base class destructor, after this
  // body. It must therefore let go of the display list and the epipolar line before they are freed
  // below.
  if (auto* graphic = GetGraphicView()) {
    graphic->SetDisplayList(nullptr);
    graphic->SetEpipolarLine(nullptr);
  }
  lasso.reset();
  epipolarLine.reset();
  // The collection holds plain pointers that belong to this view, so each point is deleted first
  // and the list is emptied afterwards.
  if (epipolarPoints) {
    for (int i = 0; i < epipolarPoints->count(); ++i) delete epipolarPoints->idAt(i);
    epipolarPoints->reset();
  }
  displayList.reset();
}

MarkingWindow* MarkPhotoView::GetMarkingWindow() const { return markingWindow.get(); }

SurfaceDrawView* MarkPhotoView::GetSurfaceDrawView() const { return surfaceWindow.get(); }

// A null window, or a MarkingWindow of another class, gives null.
MarkPhotoView* MarkPhotoView::FromMarkingWindow(MarkingWindow* window) {
  auto* w = dynamic_cast<Window*>(window);
  return w ? w->view : nullptr;
}

// Null both when no image view exists and when it is of another class, so callers test the result
// instead of imageView.
ImageGraphicView* MarkPhotoView::GetGraphicView() const { return dynamic_cast<ImageGraphicView*>(imageView); }

ImageView* MarkPhotoView::CreateImageView(const QRect& frame, Image* image) {
  auto* view = new ImageGraphicView(frame, this, 0, image);
  // The filter lets this view see the image view's events before the image view handles them;
  // eventFilter relies on it for paint events.
  view->installEventFilter(this);
  return view;
}

// Decides just before each paint of the image view whether the epipolar line is shown: the tool
// must use the curve helper, the pointer must be over the view and the helper must be switched on.
// The filter runs ahead of paintEvent, so the flag is current for that very paint. An exception
// must not escape into Qt's event delivery, so it hides the line instead. The event itself then
// goes to the base class.
bool MarkPhotoView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched == imageView) {
    if (auto* graphic = GetGraphicView()) {
      try {
        const int show = MarkingTools::UsesCurveHelper(toolMode) && IsPointerOver() && IsCurveHelperOn();
        graphic->SetShowEpipolar(show);
      } catch (...) {
        graphic->SetShowEpipolar(0);
      }
    }
  }
  return PhotoView::eventFilter(watched, event);
}

void MarkPhotoView::SetFiducialMoveCallbacks(MoveCallback start, MoveCallback end) {
  moveStartMethod = std::move(start);
  moveEndMethod = std::move(end);
}

// Uses the cursor's global position at the moment of the call, not that of the last mouse event.
// The const_cast is needed because ViewAtPoint is not const; it is only used as a test here.
int MarkPhotoView::IsPointerOver() const {
  QPoint p = QCursor::pos();
  return const_cast<MarkPhotoView*>(this)->ViewAtPoint(p.x(), p.y()) ? 1 : 0;
}

// ------------------------------------------------------------------ building

void MarkPhotoView::BuildImageView(int lowResFirst) {
  // Without a photograph neither an image view nor a display list is made, which is why the
  // constructors test imageView and displayList after this call.
  if (!photograph) return;
  Progress progress(kStringOpenPhoto, 1, 2);
  progress.SetValue(1);
  // The lasso is dropped before the base class makes the image view, so it cannot refer to one
  // that is being replaced. An existing epipolar line is kept and pointed at the new window below.
  lasso.reset();
  PhotoView::BuildImageView(lowResFirst);
  if (imageView && epipolarLine) epipolarLine->SetWindow(imageView);
  // Comes after the base class call because the display list is attached to the image view and is
  // not built without one.
  BuildDisplayList();
  progress.SetValue(2);
}

void MarkPhotoView::SwapToFullResolution() {
  // The box and the epipolar line draw into the image view that is about to go.
  lasso.reset();
  // The link is cut from both sides: the line forgets the window, and the window forgets the line.
  if (epipolarLine) epipolarLine->SetWindow(nullptr);
  if (auto* graphic = GetGraphicView()) graphic->SetEpipolarLine(nullptr);
  PhotoView::SwapToFullResolution();
}

void MarkPhotoView::BuildDisplayList() {
  if (!photograph || !imageView) return;
  // The list is made once and kept, so when the image view is replaced the same list is attached
  // to the new one instead of starting empty.
  if (!displayList) displayList = std::make_unique<DisplayList>(photograph, project ? project->GetFeatureCollection() : nullptr);
  if (auto* graphic = GetGraphicView()) graphic->SetDisplayList(displayList.get());
  // The callback reads imageView each time it is called, so it follows a replaced image view.
  // While there is none, the point keeps its logical coordinates.
  displayList->SetPositionCallback([this](Point2DDouble& p) {
    if (imageView) imageView->LogicalToWindow(p);
  });
  displayList->AttachWindow(static_cast<QWidget*>(imageView));
  displayList->BuildDisplayList();
}

// Does nothing until WatchPhotograph has made the watcher, so it must not be relied on before
// then.
void MarkPhotoView::Watch(Registration& registration) {
  if (photographWatcher) photographWatcher->AttachTo(registration);
}

void MarkPhotoView::Unwatch(Registration& registration) {
  if (photographWatcher) photographWatcher->DetachFrom(registration);
}

// Attaches one watcher to everything whose change can alter the picture: the photograph, its mark
// lists, the marks in them, their object points, the cylinder marks' points and the project's
// feature list. Watching a list reports additions and removals, while watching an element reports
// its own changes. Elements added later are attached one at a time in PhotographChanged.
void MarkPhotoView::WatchPhotograph() {
  if (!photograph) return;
  if (!photographWatcher) photographWatcher = std::make_unique<RegisteredObject>(&PhotoView::PhotographChanged, this);
  Watch(photograph->GetRegistration());
  for (ChangableCollection* marks :
       {photograph->GetMarkedPoints(), photograph->GetEpipolarMarks(), photograph->GetSurfaceMarks()}) {
    if (!marks) continue;
    Watch(marks->GetRegistration());
    for (int i = 0; i < marks->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
      Watch(*mark->GetRegistration());
      // A mark may have no object point yet; PhotographChanged attaches to it when the mark later
      // reports a change.
      if (mark->GetObjectPoint()) Watch(mark->GetObjectPoint()->GetRegistration());
    }
  }
  if (ChangableCollection* fiducials = photograph->GetFiducialMarks()) {
    Watch(fiducials->GetRegistration());
    for (int i = 0; i < fiducials->count(); ++i) Watch(*static_cast<PhotoPoint*>(fiducials->idAt(i))->GetRegistration());
  }
  if (ChangableCollection* cylinders = photograph->GetCylinderMarks()) {
    Watch(cylinders->GetRegistration());
    for (int i = 0; i < cylinders->count(); ++i) {
      CylinderPoint** points = static_cast<CylinderMark*>(cylinders->idAt(i))->GetPoints();
      // A cylinder mark has four point slots, and those not yet filled are null.
      for (int k = 0; k < 4; ++k)
        if (points[k]) Watch(*points[k]->GetRegistration());
    }
  }
  if (project && project->GetFeatureCollection()) Watch(project->GetFeatureCollection()->GetRegistration());
}

// Switches the view to another photograph without rebuilding its widgets. The status bar contents
// go first, while the old photograph is still current; then the display list gets its new source,
// and the new model is watched last. A null photo leaves the image as it is and attaches nothing.
void MarkPhotoView::SetPhotograph(Photograph* photo, Project* proj) {
  ClearStatusContents();
  if (photographWatcher) {
    // Listen afresh: the old photograph's marks are no longer this view's.
    photographWatcher = std::make_unique<RegisteredObject>(&PhotoView::PhotographChanged, this);
  }
  photograph = photo;
  project = proj;
  if (displayList) displayList->SetSource(photo, proj ? proj->GetFeatureCollection() : nullptr);
  // A substitute image stays on screen when the photograph changes; the display list still gets
  // the new source.
  if (imageView && !substituteImage && photo && photo->GetImage()) {
    Image* image = photo->GetImage();
    image->GetImageHandle();  // its pixels
    imageView->SetImage(image);
    // The logical size becomes the image's full size in pixels, so marks are placed by the new
    // photograph's dimensions and not the old one's.
    int width = 0, height = 0;
    image->GetSize(width, height);
    imageView->SetLogicalSize(width, height);
    imageView->Refresh();
  }
  WatchPhotograph();
}

// ------------------------------------------------------------------ drawing

void MarkPhotoView::InvalidateArea(const VRectangle& area) {
  if (imageView && !area.isEmpty()) imageView->Invalidate(area);
}

void MarkPhotoView::DrawDisplayList() {
  // Only running out of memory is caught and reported; any other exception reaches the caller.
  try {
    if (displayList) displayList->RedrawChanged();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void MarkPhotoView::RedrawImage() {
  if (imageView) imageView->Refresh();
}

void MarkPhotoView::RedrawFeature(Feature* feature) {
  try {
    // UpdateFeatureDisplay returns the area to repaint, and InvalidateArea ignores it when it is
    // empty.
    if (displayList) InvalidateArea(displayList->UpdateFeatureDisplay(feature));
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

// Sets the bits through the object point and then repaints what the list has noted as changed, so
// the caller need not redraw.
void MarkPhotoView::SetPointState(ObjectPoint* point, int bits) {
  if (!displayList) return;
  displayList->SetMarkStateBits(point, bits);
  DrawDisplayList();
}

void MarkPhotoView::SetPointState(PhotoPoint* point, int bits) {
  if (!displayList) return;
  // A marked point is handled through its object point, as in the overload above. Other photo
  // points, such as fiducial marks, have no object point and are looked up by their own display.
  if (auto* mark = dynamic_cast<MarkedPoint*>(point)) return SetPointState(mark->GetObjectPoint(), bits);
  if (DisplayPoint* display = displayList->FindPointDisplay(point)) {
    // ToggleHitPoint flips the selection, so it is called only when the point is not yet selected;
    // on a selected point it would deselect it. The test has to come before SetStateBits, which
    // would already make the point look selected.
    if ((bits & kStateSelected) && !display->IsSelected()) displayList->ToggleHitPoint(point);
    display->SetStateBits(bits);
    displayList->RedrawPoint(display);
  }
}

void MarkPhotoView::ClearPointState(ObjectPoint* point, int bits) {
  if (!displayList) return;
  displayList->ClearMarkStateBits(point, bits);
  DrawDisplayList();
}

void MarkPhotoView::ClearPointState(PhotoPoint* point, int bits) {
  if (!displayList) return;
  if (auto* mark = dynamic_cast<MarkedPoint*>(point)) return ClearPointState(mark->GetObjectPoint(), bits);
  if (DisplayPoint* display = displayList->FindPointDisplay(point)) {
    // The mirror of SetPointState: the toggle runs only for a selected point, and before the bit
    // is cleared, because the test reads that bit's state.
    if ((bits & kStateSelected) && display->IsSelected()) displayList->ToggleHitPoint(point);
    display->ClearStateBits(bits);
    displayList->RedrawPoint(display);
  }
}

void MarkPhotoView::ClearStateAll(int bits) {
  if (!displayList) return;
  displayList->ClearStateBits(bits);
  DrawDisplayList();
}

void MarkPhotoView::SetCylinderState(Cylinder* cylinder, int bits) {
  // The list reports whether any state changed, and nothing is redrawn when it did not.
  if (displayList && displayList->SetCylinderStateBits(cylinder, bits)) DrawDisplayList();
}

void MarkPhotoView::ClearCylinderState(Cylinder* cylinder, int bits) {
  if (displayList && displayList->ClearCylinderStateBits(cylinder, bits)) DrawDisplayList();
}

// Brings whatever carries the given state into sight. An empty extent means there is nothing to
// show. If EnsureVisible reports that the view was moved, the scroll positions are updated and the
// whole image is repainted; otherwise the picture is left alone.
void MarkPhotoView::ShowState(int bits) {
  if (!displayList || !imageView) return;
  try {
    VRectangle area = displayList->GetStateExtent(bits);
    if (area.isEmpty()) return;
    if (EnsureVisible(area)) {
      UpdateScrollPositions();
      imageView->Refresh();
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void MarkPhotoView::SetVisibilityBit(int bits, int on) {
  if (displayList) displayList->SetVisibilityBit(bits, on);
}

void MarkPhotoView::InvalidateMarkOfObjectPoint(ObjectPoint* point) {
  if (displayList) displayList->InvalidateMarkOfObjectPoint(point);
}

void MarkPhotoView::SetResidualFactor(int factor) {
  if (displayList) displayList->SetResidualFactor(factor);
}

int MarkPhotoView::HasSelection() { return displayList ? displayList->HasSelection() : 0; }
int MarkPhotoView::SelectionHasMarks() { return displayList ? displayList->SelectionHasMarks() : 0; }
int MarkPhotoView::SelectionHasMarksOrFeatures() {
  return displayList ? displayList->SelectionHasMarksOrFeatures() : 0;
}

// ------------------------------------------------------------------ model changes

int MarkPhotoView::PhotographChanged(VObject* sender, RegisteredChange* hint) {
  // With no display list there is nothing here to keep in step, so the base class handles the
  // change alone.
  if (!displayList) return PhotoView::PhotographChanged(sender, hint);
  try {
    // The hint's class decides the branch: a collection change adds or removes a display, a
    // movement shifts one, and an object point change invalidates its mark. A null hint means the
    // sender itself changed in some unspecified way.
    if (hint && hint->isA(CollectionRegChngCls)) {
      auto* change = static_cast<CollectionRegChng*>(hint);
      VObject* element = change->GetElement();
      if (!element) return 1;
      if (change->GetKind() == CollectionRegChng::kAdded) {
        if (element->isA(MarkedPointCls)) {
          auto* mark = static_cast<MarkedPoint*>(element);
          // A new mark and its object point are attached at once; otherwise their later moves and
          // changes would not reach this view.
          Watch(*mark->GetRegistration());
          ObjectPoint* point = mark->GetObjectPoint();
          if (point) Watch(point->GetRegistration());
          displayList->AddMarkDisplay(mark);
          const bool pointMode = toolMode == MarkingTools::kMarkPoint || toolMode == MarkingTools::kMarkLine;
          // In point or line marking mode, the features of an object point that nothing references
          // are not added; the mark itself is still displayed. In any other mode, or once the
          // point is referenced, its features are added as well.
          if (point && !(pointMode && !point->IsReferenced())) displayList->AddFeaturesOfObjectPoint(point);
        } else if (element->isA(FeatureCls)) {
          displayList->AddFeatureDisplay(static_cast<Feature*>(element));
          // Cylinders are attached individually because they report their own changes without a
          // hint, which the last branch turns into UpdateCylinderDisplay. Other features are not
          // attached here.
          if (element->isA(CylinderCls)) Watch(static_cast<Feature*>(element)->GetRegistration());
        } else if (element->isA(FiducialPointCls)) {
          auto* mark = static_cast<FiducialPoint*>(element);
          Watch(*mark->GetRegistration());
          displayList->AddFiducialDisplay(mark);
        }
      } else if (change->GetKind() == CollectionRegChng::kRemoved) {
        if (element->isA(MarkedPointCls)) {
          auto* mark = static_cast<MarkedPoint*>(element);
          Unwatch(*mark->GetRegistration());
          if (ObjectPoint* point = mark->GetObjectPoint()) Unwatch(point->GetRegistration());
          // The display is removed first and returns the area it covered, so the repaint that
          // follows no longer draws it.
          InvalidateArea(displayList->RemoveMarkDisplay(mark));
          DropStatusOf(mark);
          // The removed mark may be one that a marking action in progress hangs on. That action
          // cannot go on, so the anchor is dropped, the manager forgets its last marked point and
          // the mouse is released.
          if (anchors.containsSame(mark)) {
            anchors.removeSame(mark);
            if (pointManager) pointManager->ClearLastMarkedPoint();
            ReleaseMouse();
          }
        } else if (element->isA(FeatureCls)) {
          InvalidateArea(displayList->RemoveFeatureDisplay(static_cast<Feature*>(element)));
          DropStatusOf(element);
        } else if (element->isA(FiducialPointCls)) {
          InvalidateArea(displayList->RemovePointDisplay(static_cast<PhotoPoint*>(element)));
          DropStatusOf(element);
        }
      }
    } else if (hint && hint->isA(MovementRegChngCls)) {
      if (sender && sender->isA(PhotoPointCls)) displayList->MovePointDisplay(static_cast<PhotoPoint*>(sender));
    } else if (hint && hint->isA(ObjectPointRegChngCls)) {
      // Changes of kind 0 are passed over without a repaint.
      if (static_cast<ObjectPointRegChng*>(hint)->GetKind() != 0 && sender && sender->isA(ObjectPointCls))
        displayList->InvalidateMarkOfObjectPoint(static_cast<ObjectPoint*>(sender));
    } else if (!hint && sender) {
      if (sender->isA(MarkedPointCls)) {
        auto* mark = static_cast<MarkedPoint*>(sender);
        // The mark may have been given another object point, so the current one is attached before
        // the display is updated.
        if (mark->GetObjectPoint()) Watch(mark->GetObjectPoint()->GetRegistration());
        InvalidateArea(displayList->MarkReassigned(mark));
      } else if (sender->isA(CylinderCls)) {
        displayList->UpdateCylinderDisplay(static_cast<Cylinder*>(sender));
      } else if (sender->isA(PhotographCls)) {
        // A change of the photograph itself is left to the base class.
        PhotoView::PhotographChanged(sender, hint);
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
  // Returned after a handled change, after one that needed no action and after a reported memory
  // shortage alike.
  return 1;
}

// ------------------------------------------------------------------ selection

void MarkPhotoView::ClearSelectionState() {
  // Clears the selection and tells the listeners, but does not repaint; BeginAction does that
  // afterwards. Unlike ClearSelection, it also calls changeCallback.
  if (displayList) displayList->ClearStateBits(kStateSelected);
  if (changeCallback) changeCallback(0, 1);
  if (selectionCallback) selectionCallback(nullptr, 0);
  if (pointManager) pointManager->ReferenceViewUsed(markingWindow.get());
}

void MarkPhotoView::BeginAction() {
  // Holding Shift with the left button keeps the current selection, so a new action extends it
  // instead of replacing it. The redraw happens in both cases.
  if (!(ShiftDown() && LeftButtonDown())) ClearSelectionState();
  DrawDisplayList();
}

// Clears and repaints in one call, without calling changeCallback, so code that depends on that
// callback is not told.
void MarkPhotoView::ClearSelection() {
  if (displayList) displayList->ClearStateBits(kStateSelected);
  if (selectionCallback) selectionCallback(nullptr, 0);
  if (pointManager) pointManager->ReferenceViewUsed(markingWindow.get());
  DrawDisplayList();
}

void MarkPhotoView::SelectAll() {
  if (!displayList) return;
  displayList->SelectAll();
  if (changeCallback) changeCallback(1, 1);
  // Everything may have changed its look, so the whole image is repainted instead of the changed
  // areas.
  RedrawImage();
}

int MarkPhotoView::SelectionState() { return HasSelection(); }

namespace {

// The object points of the marks in the list, each once, appended to out.
void AddPointsOfMarks(VOrdCollect* marks, VOrdCollect& out) {
  for (int i = 0; marks && i < marks->count(); ++i) {
    // Entries that are not marked points are skipped, as are marks without an object point, so the
    // result can be shorter than the list.
    auto* mark = dynamic_cast<MarkedPoint*>(static_cast<VObject*>(marks->idAt(i)));
    if (mark && mark->GetObjectPoint() && !out.containsSame(mark->GetObjectPoint())) out.add(mark->GetObjectPoint());
  }
}

// Takes over the list of marks and deletes it; the caller owns the new list. The marks and points
// themselves are not touched.
VOrdCollect* PointsOf(VOrdCollect* marks) {
  auto* out = new VOrdCollect;
  AddPointsOfMarks(marks, *out);
  delete marks;
  return out;
}

}  // namespace

// The caller owns the returned list, which is empty, not null, when nothing is selected or there
// is no display list. With withFeaturePoints the points of selected features are added too: a
// selected mark of A and a selected line from A to B give A and B, not A twice.
VOrdCollect* MarkPhotoView::GetSelectedObjectPoints(int withFeaturePoints) {
  auto* out = new VOrdCollect;
  if (!displayList) return out;
  std::unique_ptr<VOrdCollect> marks(displayList->GetSelectedMarks());
  AddPointsOfMarks(marks.get(), *out);
  if (withFeaturePoints) {
    std::unique_ptr<VOrdCollect> features(displayList->GetSelectedFeatures());
    for (int i = 0; i < features->count(); ++i) {
      auto* feature = static_cast<Feature*>(features->idAt(i));
      // Cylinders contribute no points here; GetSelectedCylinders returns them as features.
      if (feature->isA(CylinderCls)) continue;
      for (int k = 0; k < feature->GetNumberOfPoints(); ++k)
        if (ObjectPoint* p = feature->GetPoint(k); p && !out->containsSame(p)) out->add(p);
    }
  }
  return out;
}

// The temporary list of marks is deleted inside PointsOf, so the caller has only the returned list
// to delete. The same holds for the epipolar and surface variants below.
VOrdCollect* MarkPhotoView::GetSelectedPoints() {
  return displayList ? PointsOf(displayList->GetSelectedOrdinaryMarks()) : new VOrdCollect;
}

VOrdCollect* MarkPhotoView::GetSelectedEpipolarPoints() {
  return displayList ? PointsOf(displayList->GetSelectedEpipolarMarks()) : new VOrdCollect;
}

VOrdCollect* MarkPhotoView::GetSelectedSurfacePoints() {
  return displayList ? PointsOf(displayList->GetSelectedSurfaceMarks()) : new VOrdCollect;
}

VOrdCollect* MarkPhotoView::GetSelectedFeatures() {
  return displayList ? displayList->GetSelectedFeatures() : new VOrdCollect;
}

VOrdCollect* MarkPhotoView::GetSelectedCylinders() {
  auto* out = new VOrdCollect;
  // GetSelectedFeatures returns a new list, which is freed on leaving; the cylinders copied into
  // the result are still the model's.
  std::unique_ptr<VOrdCollect> features(GetSelectedFeatures());
  for (int i = 0; i < features->count(); ++i)
    if (static_cast<VObject*>(features->idAt(i))->isA(CylinderCls)) out->add(features->idAt(i));
  return out;
}

int MarkPhotoView::IsCylinderSelected() {
  // The list is built just to be counted, so it is held in a unique_ptr and freed on return.
  std::unique_ptr<VOrdCollect> cylinders(GetSelectedCylinders());
  return cylinders->count() > 0 ? 1 : 0;
}

MarkedPoint* MarkPhotoView::GetMarkedPoint(ObjectPoint* point) {
  // Null for a null point and when the view has no photograph; otherwise the answer is the point's
  // own mark on this photograph.
  return point && photograph ? point->FindMarkedPoint(photograph) : nullptr;
}

// Searches the ordinary marks in order and returns the first whose object point is a control point
// tied to this very object. Pointers are compared, so an equal point at another address does not
// match.
MarkedPoint* MarkPhotoView::FindControlMark(GeomPoint* control) {
  if (!photograph || !control) return nullptr;
  ChangableCollection* marks = photograph->GetMarkedPoints();
  for (int i = 0; marks && i < marks->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
    ObjectPoint* p = mark->GetObjectPoint();
    if (p && p->IsControl() && p->GetControlPoint() == control) return mark;
  }
  return nullptr;
}
