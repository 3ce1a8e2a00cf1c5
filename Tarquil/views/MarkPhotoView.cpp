#include "Tarquil/views/MarkPhotoView.h"

#include <new>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegion>
#include <QTimer>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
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
#include "Tarquil/views/CurveHelperSource.h"
#include "Tarquil/views/CylinderStatusBar.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/DisplaySEL.h"
#include "Tarquil/views/EpipolarLine.h"
#include "Tarquil/views/FiducialMeasurer.h"
#include "Tarquil/views/FiducialPointStatusBar.h"
#include "Tarquil/views/ImageGraphicView.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/QMMdiView.h"
#include "Tarquil/views/ReferenceManager.h"
#include "Tarquil/views/SurfaceDrawManager.h"
#include "Tarquil/views/SurfaceDrawView.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(MarkPhotoView, PhotoView)

#define MPV_ASSERT(expr) CALIB3_ASSERT_IN(expr, "Markphvw")

namespace {

constexpr int kStringOpenPhoto = 925;
constexpr int kMessageRefuseControl = 724;
constexpr int kMessageThreePoints = 368;
constexpr int kMessageScalePoint = 356;
constexpr int kStringSurfacePointsText = 727;
constexpr int kStringSurfacePointsCaption = 728;
constexpr int kStateSelected = kDisplaySelected;

bool ShiftDown() { return QApplication::keyboardModifiers() & Qt::ShiftModifier; }
bool LeftButtonDown() { return QApplication::mouseButtons() & Qt::LeftButton; }

// Defines scale or rotation and is marked on one photograph only.
bool DefinesScaleHereOnly(ObjectPoint* point) {
  return point && point->IsInUse() && point->GetNumberOfPhotographs(0) == 1;
}

VRectangle RectAround(const Point2DDouble& p, int size) {
  return VRectangle(VRectangle::CornerDim, int(p.x()) - size / 2, int(p.y()) - size / 2, size, size);
}

}  // namespace

// The view as the point manager and the reference managers reach it.
class MarkPhotoView::Window : public MarkingWindow {
 public:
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
  void ShowEpipolarLine(ObjectPoint* point, Photograph* from) override {
    view->ShowEpipolarLine(from, view->PhotoView::GetPhotograph(), point);
  }
  void ClearEpipolarLine() override { view->ClearEpipolarLine(); }
  void SetTitleWord(int stringId) override {
    view->SetTitlePrefix(VString::fromId(stringId).c_str());
    view->UpdateTitle();
  }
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
  Point2DDouble LogicalToWindow(const Point2DDouble& logical) override {
    Point2DDouble p = logical;
    if (view->imageView) view->imageView->LogicalToWindow(p);
    return p;
  }
  SurfaceElement* HitTestElements(const Point2DDouble& window) override {
    if (!view->displayList) return nullptr;
    auto* hit = dynamic_cast<DisplaySEL*>(view->displayList->HitTestLinesAndElements(window, kRequestElements));
    return hit ? hit->GetModel() : nullptr;
  }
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
  DisplaySEL* Find(SurfaceElement* element) const {
    return view->displayList ? dynamic_cast<DisplaySEL*>(view->displayList->FindFeatureDisplay(element)) : nullptr;
  }
  MarkPhotoView* view;
};

MarkPhotoView::MarkPhotoView() : PhotoView() { Init(); }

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

void MarkPhotoView::Init() {
  markingWindow = std::make_unique<Window>(this);
  surfaceWindow = std::make_unique<SurfaceWindow>(this);
}

MarkPhotoView::~MarkPhotoView() {
  // No notification may reach a view that is half destroyed.
  photographWatcher.reset();
  if (trackingTimer) trackingTimer->stop();
  ClearStatusContents();
  if (SurfaceDrawManager* surfaces = pointManager ? pointManager->GetSurfaceDrawManager() : nullptr;
      surfaces && surfaces->GetView() == surfaceWindow.get())
    surfaces->SetView(nullptr);
  if (auto* graphic = GetGraphicView()) {
    graphic->SetDisplayList(nullptr);
    graphic->SetEpipolarLine(nullptr);
  }
  lasso.reset();
  epipolarLine.reset();
  if (epipolarPoints) {
    for (int i = 0; i < epipolarPoints->count(); ++i) delete epipolarPoints->idAt(i);
    epipolarPoints->reset();
  }
  displayList.reset();
}

MarkingWindow* MarkPhotoView::GetMarkingWindow() const { return markingWindow.get(); }

SurfaceDrawView* MarkPhotoView::GetSurfaceDrawView() const { return surfaceWindow.get(); }

MarkPhotoView* MarkPhotoView::FromMarkingWindow(MarkingWindow* window) {
  auto* w = dynamic_cast<Window*>(window);
  return w ? w->view : nullptr;
}

ImageGraphicView* MarkPhotoView::GetGraphicView() const { return dynamic_cast<ImageGraphicView*>(imageView); }

ImageView* MarkPhotoView::CreateImageView(const QRect& frame, Image* image) {
  auto* view = new ImageGraphicView(frame, this, 0, image);
  view->installEventFilter(this);
  return view;
}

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

int MarkPhotoView::IsPointerOver() const {
  QPoint p = QCursor::pos();
  return const_cast<MarkPhotoView*>(this)->ViewAtPoint(p.x(), p.y()) ? 1 : 0;
}

// ------------------------------------------------------------------ building

void MarkPhotoView::BuildImageView(int lowResFirst) {
  if (!photograph) return;
  Progress progress(kStringOpenPhoto, 1, 2);
  progress.SetValue(1);
  lasso.reset();
  PhotoView::BuildImageView(lowResFirst);
  if (imageView && epipolarLine) epipolarLine->SetWindow(imageView);
  BuildDisplayList();
  progress.SetValue(2);
}

void MarkPhotoView::SwapToFullResolution() {
  // The box and the epipolar line draw into the image view that is about to go.
  lasso.reset();
  if (epipolarLine) epipolarLine->SetWindow(nullptr);
  if (auto* graphic = GetGraphicView()) graphic->SetEpipolarLine(nullptr);
  PhotoView::SwapToFullResolution();
}

void MarkPhotoView::BuildDisplayList() {
  if (!photograph || !imageView) return;
  if (!displayList) displayList = std::make_unique<DisplayList>(photograph, project ? project->GetFeatureCollection() : nullptr);
  if (auto* graphic = GetGraphicView()) graphic->SetDisplayList(displayList.get());
  displayList->SetPositionCallback([this](Point2DDouble& p) {
    if (imageView) imageView->LogicalToWindow(p);
  });
  displayList->AttachWindow(static_cast<QWidget*>(imageView));
  displayList->BuildDisplayList();
}

void MarkPhotoView::Watch(Registration& registration) {
  if (photographWatcher) photographWatcher->AttachTo(registration);
}

void MarkPhotoView::Unwatch(Registration& registration) {
  if (photographWatcher) photographWatcher->DetachFrom(registration);
}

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
      for (int k = 0; k < 4; ++k)
        if (points[k]) Watch(*points[k]->GetRegistration());
    }
  }
  if (project && project->GetFeatureCollection()) Watch(project->GetFeatureCollection()->GetRegistration());
}

void MarkPhotoView::SetPhotograph(Photograph* photo, Project* proj) {
  ClearStatusContents();
  if (photographWatcher) {
    // Listen afresh: the old photograph's marks are no longer this view's.
    photographWatcher = std::make_unique<RegisteredObject>(&PhotoView::PhotographChanged, this);
  }
  photograph = photo;
  project = proj;
  if (displayList) displayList->SetSource(photo, proj ? proj->GetFeatureCollection() : nullptr);
  if (imageView && !substituteImage && photo && photo->GetImage()) {
    Image* image = photo->GetImage();
    image->GetImageHandle();  // its pixels
    imageView->SetImage(image);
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
    if (displayList) InvalidateArea(displayList->UpdateFeatureDisplay(feature));
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void MarkPhotoView::SetPointState(ObjectPoint* point, int bits) {
  if (!displayList) return;
  displayList->SetMarkStateBits(point, bits);
  DrawDisplayList();
}

void MarkPhotoView::SetPointState(PhotoPoint* point, int bits) {
  if (!displayList) return;
  if (auto* mark = dynamic_cast<MarkedPoint*>(point)) return SetPointState(mark->GetObjectPoint(), bits);
  if (DisplayPoint* display = displayList->FindPointDisplay(point)) {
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
  if (displayList && displayList->SetCylinderStateBits(cylinder, bits)) DrawDisplayList();
}

void MarkPhotoView::ClearCylinderState(Cylinder* cylinder, int bits) {
  if (displayList && displayList->ClearCylinderStateBits(cylinder, bits)) DrawDisplayList();
}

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
  if (!displayList) return PhotoView::PhotographChanged(sender, hint);
  try {
    if (hint && hint->isA(CollectionRegChngCls)) {
      auto* change = static_cast<CollectionRegChng*>(hint);
      VObject* element = change->GetElement();
      if (!element) return 1;
      if (change->GetKind() == CollectionRegChng::kAdded) {
        if (element->isA(MarkedPointCls)) {
          auto* mark = static_cast<MarkedPoint*>(element);
          Watch(*mark->GetRegistration());
          ObjectPoint* point = mark->GetObjectPoint();
          if (point) Watch(point->GetRegistration());
          displayList->AddMarkDisplay(mark);
          const bool pointMode = toolMode == MarkingTools::kMarkPoint || toolMode == MarkingTools::kMarkLine;
          if (point && !(pointMode && !point->IsReferenced())) displayList->AddFeaturesOfObjectPoint(point);
        } else if (element->isA(FeatureCls)) {
          displayList->AddFeatureDisplay(static_cast<Feature*>(element));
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
          InvalidateArea(displayList->RemoveMarkDisplay(mark));
          DropStatusOf(mark);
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
      if (static_cast<ObjectPointRegChng*>(hint)->GetKind() != 0 && sender && sender->isA(ObjectPointCls))
        displayList->InvalidateMarkOfObjectPoint(static_cast<ObjectPoint*>(sender));
    } else if (!hint && sender) {
      if (sender->isA(MarkedPointCls)) {
        auto* mark = static_cast<MarkedPoint*>(sender);
        if (mark->GetObjectPoint()) Watch(mark->GetObjectPoint()->GetRegistration());
        InvalidateArea(displayList->MarkReassigned(mark));
      } else if (sender->isA(CylinderCls)) {
        displayList->UpdateCylinderDisplay(static_cast<Cylinder*>(sender));
      } else if (sender->isA(PhotographCls)) {
        PhotoView::PhotographChanged(sender, hint);
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
  return 1;
}

// ------------------------------------------------------------------ selection

void MarkPhotoView::ClearSelectionState() {
  if (displayList) displayList->ClearStateBits(kStateSelected);
  if (changeCallback) changeCallback(0, 1);
  if (selectionCallback) selectionCallback(nullptr, 0);
  if (pointManager) pointManager->ReferenceViewUsed(markingWindow.get());
}

void MarkPhotoView::BeginAction() {
  if (!(ShiftDown() && LeftButtonDown())) ClearSelectionState();
  DrawDisplayList();
}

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
  RedrawImage();
}

int MarkPhotoView::SelectionState() { return HasSelection(); }

namespace {

// The object points of the marks in the list, each once, appended to out.
void AddPointsOfMarks(VOrdCollect* marks, VOrdCollect& out) {
  for (int i = 0; marks && i < marks->count(); ++i) {
    auto* mark = dynamic_cast<MarkedPoint*>(static_cast<VObject*>(marks->idAt(i)));
    if (mark && mark->GetObjectPoint() && !out.containsSame(mark->GetObjectPoint())) out.add(mark->GetObjectPoint());
  }
}

VOrdCollect* PointsOf(VOrdCollect* marks) {
  auto* out = new VOrdCollect;
  AddPointsOfMarks(marks, *out);
  delete marks;
  return out;
}

}  // namespace

VOrdCollect* MarkPhotoView::GetSelectedObjectPoints(int withFeaturePoints) {
  auto* out = new VOrdCollect;
  if (!displayList) return out;
  std::unique_ptr<VOrdCollect> marks(displayList->GetSelectedMarks());
  AddPointsOfMarks(marks.get(), *out);
  if (withFeaturePoints) {
    std::unique_ptr<VOrdCollect> features(displayList->GetSelectedFeatures());
    for (int i = 0; i < features->count(); ++i) {
      auto* feature = static_cast<Feature*>(features->idAt(i));
      if (feature->isA(CylinderCls)) continue;
      for (int k = 0; k < feature->GetNumberOfPoints(); ++k)
        if (ObjectPoint* p = feature->GetPoint(k); p && !out->containsSame(p)) out->add(p);
    }
  }
  return out;
}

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
  std::unique_ptr<VOrdCollect> features(GetSelectedFeatures());
  for (int i = 0; i < features->count(); ++i)
    if (static_cast<VObject*>(features->idAt(i))->isA(CylinderCls)) out->add(features->idAt(i));
  return out;
}

int MarkPhotoView::IsCylinderSelected() {
  std::unique_ptr<VOrdCollect> cylinders(GetSelectedCylinders());
  return cylinders->count() > 0 ? 1 : 0;
}

MarkedPoint* MarkPhotoView::GetMarkedPoint(ObjectPoint* point) {
  return point && photograph ? point->FindMarkedPoint(photograph) : nullptr;
}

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

// ------------------------------------------------------------------ deletion

int MarkPhotoView::ConfirmSurfacePointRemoval(VOrdCollect* features, VOrdCollect* marks, int checkUse) {
  MPV_ASSERT(pointManager);
  pointManager->CommitChanges();
  std::unique_ptr<VOrdCollect> points(pointManager->FindSurfacePoints(features, marks, photograph));
  const int n = points->count();
  if (n == 0) return 1;
  const std::string text = FormatTextId(kStringSurfacePointsText, n);
  if (CurrentUserInterface().AskYesNo(LoadText(kStringSurfacePointsCaption), text, this) != UiAnswer::yes) return 0;
  if (checkUse) {
    for (int i = 0; i < n; ++i)
      if (DefinesScaleHereOnly(static_cast<ObjectPoint*>(points->idAt(i)))) {
        WarnUser(kMessageScalePoint);
        return 0;
      }
  }
  pointManager->DeleteSurfacePoints(points.get());
  return 1;
}

int MarkPhotoView::RemoveDependentFeatures(MarkedPoint* mark) {
  MPV_ASSERT(pointManager);
  while (Feature* feature = pointManager->FindFeature(mark, photograph)) {
    VOrdCollect one;
    one.add(feature);
    pointManager->RemoveFeatures(&one);
  }
  return 1;
}

void MarkPhotoView::RemoveCylinderMarks(VOrdCollect* features) {
  MPV_ASSERT(pointManager);
  VOrdCollect gone;
  for (int i = features->count() - 1; i >= 0; --i) {
    auto* feature = static_cast<VObject*>(features->idAt(i));
    if (!feature->isA(CylinderCls)) continue;
    auto* cylinder = static_cast<Cylinder*>(feature);
    if (displayList) InvalidateArea(displayList->RemoveFeatureDisplay(cylinder));
    photograph->RemoveCylinderMark(cylinder);
    features->removeAt(i);
    // A removed mark stays with its cylinder (for undo) but leaves its photograph.
    int marked = 0;
    for (int k = 0; cylinder->GetMarks() && k < cylinder->GetMarks()->count(); ++k)
      if (static_cast<CylinderMark*>(cylinder->GetMarks()->idAt(k))->GetPhotograph()) ++marked;
    if (!marked) gone.add(cylinder);
  }
  pointManager->RemoveFeatures(&gone);
}

void MarkPhotoView::DeleteSelection() {
  if (!displayList || !pointManager) return;
  try {
    std::unique_ptr<VOrdCollect> features(displayList->GetSelectedFeatures());
    std::unique_ptr<VOrdCollect> marks(displayList->GetSelectedMarks());
    if (!ConfirmSurfacePointRemoval(features.get(), marks.get(), 1)) return;
    RemoveCylinderMarks(features.get());
    pointManager->RemoveFeatures(features.get());

    std::unique_ptr<VOrdCollect> fiducials(displayList->GetSelectedFiducialMarks());
    for (int i = 0; i < fiducials->count(); ++i) photograph->RemovePhotoPoint(static_cast<PhotoPoint*>(fiducials->idAt(i)));

    const auto removeMarks = [&](VOrdCollect* selection, bool epipolar) {
      std::unique_ptr<VOrdCollect> copy(selection);
      for (int i = 0; i < copy->count(); ++i) {
        auto* mark = static_cast<MarkedPoint*>(copy->idAt(i));
        if (DefinesScaleHereOnly(mark->GetObjectPoint())) {
          WarnUser(kMessageScalePoint);
          continue;
        }
        RemoveDependentFeatures(mark);
        if (epipolar) pointManager->DeleteEpipolarMark(mark, photograph);
        else photograph->RemovePhotoPoint(mark);
      }
    };
    removeMarks(displayList->GetSelectedOrdinaryMarks(), false);
    removeMarks(displayList->GetSelectedSurfaceMarks(), false);
    removeMarks(displayList->GetSelectedEpipolarMarks(), true);

    displayList->ClearStateBits(kStateSelected);
    if (changeCallback) changeCallback(0, 1);
    RedrawImage();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void MarkPhotoView::UnreferenceSelected() {
  if (!displayList || !pointManager) return;
  pointManager->CommitChanges();
  const auto unreference = [&](VOrdCollect* selection, bool epipolar) {
    std::unique_ptr<VOrdCollect> copy(selection);
    for (int i = 0; i < copy->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(copy->idAt(i));
      std::unique_ptr<VOrdCollect> features(pointManager->FindFeatures(mark, photograph));
      VOrdCollect one;
      one.add(mark);
      if (!ConfirmSurfacePointRemoval(features.get(), &one, 0)) continue;
      if (epipolar) pointManager->SplitEpipolarPoint(mark, photograph);
      else pointManager->UnreferenceMark(mark, photograph);
    }
  };
  unreference(displayList->GetSelectedOrdinaryMarks(), false);
  unreference(displayList->GetSelectedEpipolarMarks(), true);
  std::unique_ptr<VOrdCollect> cylinders(GetSelectedCylinders());
  for (int i = 0; i < cylinders->count(); ++i)
    pointManager->UnreferenceCylinder(static_cast<Cylinder*>(cylinders->idAt(i)), photograph);
  pointManager->RefreshReference();
}

// ------------------------------------------------------------------ mouse

void MarkPhotoView::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    ReleaseMouse();
    ReportLowMemory();
  } catch (const MathException&) {
  }
}

void MarkPhotoView::Convert(const Point2DDouble& windowPoint, Point2DDouble& logical, Point2DDouble& image) const {
  logical = windowPoint;
  image = windowPoint;
  if (!imageView) return;
  imageView->WindowToLogical(windowPoint, logical);
  imageView->WindowToImage(windowPoint, image);
}

void MarkPhotoView::FollowPointer(const Point2DDouble& windowPoint) {
  if (!mouseCaptured || !MarkingTools::DiffersAsPixels(windowPoint, lastWindowPoint)) return;
  if (rubberLines && displayList) displayList->DragTo(windowPoint);
  if (!epipolarShown && IsCurveHelperOn()) DrawEpipolarLine();
}

void MarkPhotoView::Release(int fromDrag) {
  buttonDown = 0;
  if (MarkingTools::ReleasesCaptureOnRelease(toolMode) && !(fromDrag && toolMode == MarkingTools::kZoomArea) &&
      mouseCaptured)
    ReleaseMouse();
  pendingMove = 0;
  if (movingPoint) EndMove();
  if (lasso) {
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
      if (justActivated && MarkingTools::IgnoresPressWhenJustActivated(toolMode)) return;
      buttonDown = 1;
      if (OverImage(QPoint(x, y))) {
        ToolClick(windowPoint, logical, image);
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
      Release(1);
      PhotoView::MouseDrag(x, y, 0);
      return;
    }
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
      lastLogicalPoint = logical;
      StartMove();
    }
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
  if (press != Press::photoView && press != Press::nothing) MPV_ASSERT(displayList && pointManager);
  switch (press) {
    case Press::photoView:
      PhotoView::ToolClick(windowPoint, logicalPoint, imagePoint);
      break;
    case Press::nothing:
      break;
    case Press::select:
      pressHitFlag = 0;
      SelectAt(windowPoint, MarkingTools::kRequestAll);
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
      SelectAt(windowPoint, MarkingTools::kRequestSurface);
      MakeSurfaceElement();
      break;
    case Press::markFiducial:
      MarkFiducial(windowPoint, logicalPoint);
      break;
    case Press::cylinder:
      BeginAction();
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
  displayList->ToggleHitFeature(hit);
  if (changeCallback) changeCallback(1, 1);
  if (hit->isA(CylinderCls)) ShowCylinderStatus(static_cast<Cylinder*>(hit));
  return hit;
}

void MarkPhotoView::SelectAt(const Point2DDouble& windowPoint, int request) {
  const Point2DDouble at(int(windowPoint.x()), int(windowPoint.y()));
  if (toolMode != MarkingTools::kSurface) BeginAction();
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
  if (hit && hit->isA(MarkedPointCls)) return ClickedMark(static_cast<MarkedPoint*>(hit), logicalPoint, commitFirst);
  if (commitFirst) pointManager->CommitChanges();
  return CreateMark(logicalPoint);
}

MarkedPoint* MarkPhotoView::ClickedMark(MarkedPoint* mark, const Point2DDouble& logicalPoint, int commitFirst) {
  using Clicked = MarkingTools::ClickedMark;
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
    if (MarkingTools::UsesCurveHelper(toolMode) && IsCurveHelperOn()) {
      ClearEpipolarLine();
      mark = new MarkedPoint(position, agent, MarkedPoint::EpipolarMark);
      if (!pointManager->MarkEpipolarPoint(mark)) {
        delete mark;
        mark = nullptr;
      }
    }
    if (!mark) {
      mark = new MarkedPoint(position, agent, MarkedPoint::OrdinaryMark);
      pointManager->AssignObjectPoint(mark);
      photograph->AddMarkedPoint(mark);
    }
  }
  pointManager->PointMarked(mark);
  return mark;
}

void MarkPhotoView::MarkLine(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint) {
  const int mode = toolMode;
  if (MarkingTools::CommitsBeforeMarking(mode)) pointManager->CommitChanges();
  BeginAction();
  // The points of a line drawn without leaving the image form one undoable action.
  if (!mouseCaptured) pointManager->CommitChanges();
  if (mouseCaptured && rubberLines) {
    ReleaseMouse();
    ClearRubberLines();
  }
  PhotoPoint* result = MarkPoint(windowPoint, logicalPoint, 0);
  auto* mark = dynamic_cast<MarkedPoint*>(result);
  if (mark && MarkingTools::ContinuesLine(mode)) {
    pointManager->ContinueLine(mark);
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
  if (hit && hit->isA(CylinderCls)) ShowCylinderStatus(pointManager->ReferenceCylinder(static_cast<Cylinder*>(hit)));
}

void MarkPhotoView::MarkFiducial(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint) {
  BeginAction();
  PhotoPoint* hit = HitTestMarks(windowPoint, MarkingTools::kRequestPoints);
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
  std::unique_ptr<VOrdCollect> points(GetSelectedObjectPoints(1));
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
    delete point;
    return;
  }
  point->SetCylinderMark(mark);
  Watch(*point->GetRegistration());
  if (startsEdge) {
    anchors.reset();
    anchors.add(point);
    StartRubberLine(point);
  }
}

// ------------------------------------------------------------------ rubber-band lines

void MarkPhotoView::StartRubberLine(PhotoPoint* anchor) {
  if (!displayList || !anchor) return;
  displayList->StartDrag(anchor);
  rubberLines = 1;
  CaptureMouse();  // not while Shift is held without the left button
}

void MarkPhotoView::RestartAnchorLines() {
  for (int i = 0; i < anchors.count(); ++i) StartRubberLine(static_cast<PhotoPoint*>(anchors.idAt(i)));
}

void MarkPhotoView::ClearRubberLines() {
  rubberLines = 0;
  if (displayList) displayList->EndDrags();
}

int MarkPhotoView::StartNeighbourLines(ObjectPoint* point) {
  anchors.reset();
  if (!point || !project || !project->GetFeatureCollection() || !photograph) return 0;
  int started = 0;
  FeatureCollection* features = project->GetFeatureCollection();
  for (int i = 0; i < features->count(); ++i) {
    auto* feature = static_cast<Feature*>(features->idAt(i));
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
  if (started && !IsPointerOver()) ShowModeCursor(0);
  return started;
}

// ------------------------------------------------------------------ moving a mark

void MarkPhotoView::StartMove() {
  MPV_ASSERT(!movingPoint);
  std::unique_ptr<VOrdCollect> points(displayList->GetSelectedPointModels());
  std::unique_ptr<VOrdCollect> objectPoints(GetSelectedObjectPoints(0));
  if (points->count() != 1 || objectPoints->count() > 1) return;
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
        if (CylinderPoint* partner = slots[k ^ 1]) {
          anchors.add(partner);
          StartRubberLine(partner);
        }
      }
    }
    cylinderPoint->SuspendMarkUpdate();
  }
  displayList->SetPointShown(point, 0);
  if (point->isA(FiducialPointCls) && moveStartMethod) moveStartMethod();
  MoveTo(lastLogicalPoint);
}

void MarkPhotoView::MoveTo(const Point2DDouble& logicalPoint) {
  std::unique_ptr<VOrdCollect> points(displayList->GetSelectedPointModels());
  if (points->count() < 1) return;
  auto* point = static_cast<PhotoPoint*>(points->idAt(0));
  const Point2DRandom old = point->GetPosition();
  point->SetPosition(Point2DRandom(RandomVariable(logicalPoint.x(), old.x().Variance()),
                                   RandomVariable(logicalPoint.y(), old.y().Variance())));
}

void MarkPhotoView::EndMove() {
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
  const QRegion region(QRect(r.left(), r.top(), r.width() + 1, r.height() + 1));
  if (displayList->TogglePointsInRegion(region) && changeCallback) changeCallback(1, 1);
  if (displayList->ToggleFeaturesInRegion(region) && changeCallback) changeCallback(1, 1);
  DrawDisplayList();
}

// ------------------------------------------------------------------ actions and modes

void MarkPhotoView::EndAction() {
  if (mouseCaptured) ReleaseMouse();
  ClearRubberLines();
  if (movingPoint) EndMove();
  if (!pointManager) return;
  pointManager->EndAction();
  if (toolMode == MarkingTools::kSurfaceDraw) pointManager->EndSurfaceDrawing();
  if (toolMode == MarkingTools::kCylinder) pointManager->CancelCylinder(photograph);
}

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
  if (pointManager) pointManager->ClearLastMarkedPoint();
  return PhotoView::Activated();
}

int MarkPhotoView::Deactivated() {
  const int result = PhotoView::Deactivated();
  anchors.reset();
  return result;
}

void MarkPhotoView::EndPan() {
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
  if (flag && flag != curveHelperShown) referenceChangedFlag = 1;
  curveHelperShown = flag;
  return flag;
}

void MarkPhotoView::ShowEpipolarLine(Photograph* source, Photograph* target, ObjectPoint* point) {
  MarkedPoint* mark = point && source ? point->FindMarkedPoint(source) : nullptr;
  if (!mark) return;
  epipolarSource = source;
  epipolarTarget = target;
  epipolarPhotoPoint = mark->GetPhotoPosition();
  if (!predictedPosition) predictedPosition = std::make_unique<Point2DDouble>();
  if (!target || !point->ProjectToPhotograph(target, *predictedPosition)) predictedPosition.reset();
  if (!mouseCaptured) CaptureMouse();
  if (!IsPointerOver()) {
    ShowModeCursor(0);
    return;
  }
  if (!epipolarShown && IsCurveHelperOn()) DrawEpipolarLine();
}

void MarkPhotoView::DrawEpipolarLine() {
  epipolarShown = 0;
  if (!epipolarSource || !epipolarTarget || !imageView) return;
  if (!epipolarPoints) epipolarPoints = std::make_unique<VOrdCollect>();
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

// ------------------------------------------------------------------ pointer and tracking

void MarkPhotoView::ShowModeCursor(int inside) {
  if (inside) {
    UpdateCursor();
    if (referenceChangedFlag && anchors.count()) {
      auto* first = static_cast<VObject*>(anchors.idAt(0));
      if (first->isA(MarkedPointCls) && pointManager) pointManager->SetLastMarkedPoint(static_cast<MarkedPoint*>(first));
      RestartAnchorLines();
      if (!mouseCaptured) CaptureMouse();
    }
    if (IsCurveHelperOn() && referenceChangedFlag) CaptureMouse();
    referenceChangedFlag = 0;
    if (tracking) {
      if (!trackingTimer) {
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
  if (mouseCaptured) {
    ClearRubberLines();
    if (IsCurveHelperOn()) ClearEpipolarLine();
    ReleaseMouse();
    referenceChangedFlag = 1;
  }
}

void MarkPhotoView::SetOption(int flag) { tracking = flag; }

bool MarkPhotoView::IsTrackingTimerActive() const { return trackingTimer && trackingTimer->isActive(); }

void MarkPhotoView::TrackingTimeout() {
  if (trackingTimer) trackingTimer->stop();
  if (!tracking) return;
  // The photograph window holds this view (through the window's own client widget).
  QMMdiView* parent = nullptr;
  for (QWidget* w = parentWidget(); w && !parent; w = w->parentWidget()) parent = dynamic_cast<QMMdiView*>(w);
  CALIB3_ASSERT_TEXT(parent, "parent->isA( QMMdiViewCls )");
  parent->NotifyHover();
  SetJustActivated(0);
}

// ------------------------------------------------------------------ status contents

void MarkPhotoView::ShowSelectionContents(VObject* contents, int show) {
  if (selectionCallback) selectionCallback(static_cast<StatusContents*>(contents), show);
}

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

void MarkPhotoView::DropStatusOf(VObject* model) {
  // The contents would outlive what they describe once the removal is committed.
  if (markedPointStatus && static_cast<VObject*>(markedPointStatus->GetMarkedPoint()) == model) {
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

void MarkPhotoView::ClearStatusContents() {
  if (markedPointStatus) ShowSelectionContents(markedPointStatus.get(), 0);
  markedPointStatus.reset();
  if (cylinderStatus) ShowSelectionContents(cylinderStatus.get(), 0);
  cylinderStatus.reset();
  if (fiducialStatus) ShowSelectionContents(fiducialStatus.get(), 0);
  fiducialStatus.reset();
}
