/*
 * Keeps the list of open photograph windows and runs work over it. Opening looks the photograph up
 * first, then has windowFactory build a window and lists it once it is ready; the grid layout
 * repeats this for a collection. views and closeWatches run in step, and a listed window deleted
 * elsewhere drops out through Qt's destroyed signal. Broadcasts and selection queries walk views
 * and skip windows without a marking view. visibility and residualFactor outlive the windows,
 * because they are handed to those opened later.
 */
#include "Tarquil/views/PhotoViewManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <QMainWindow>
#include <QMdiArea>
#include <QRect>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MdiPhotoView.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(PhotoViewManager, VObject)

namespace {

int RoundHalfUp(double value) { return int(std::floor(value + 0.5)); }

// The default windowFactory. The parent is reduced to its MDI area here, so the window gets a null
// area when the parent has none.
MdiPhotoView* MakeWindow(const QRect* frame, Photograph* photograph, QWidget* parent, Project* project, int style,
                         int lowRes, unsigned visibility, int residualFactor) {
  QMdiArea* area = PhotoViewManager::MdiAreaOf(parent);
  if (frame) return new MdiPhotoView(photograph, project, area, *frame, style, lowRes, visibility, residualFactor);
  return new MdiPhotoView(photograph, project, area, style, lowRes, visibility, residualFactor);
}

PhotoView* MakeMarkingView(Photograph* photograph, Project* project, QWidget* parent, int style, int lowRes,
                           unsigned visibility, int residualFactor) {
  return new MarkPhotoView(photograph, project, parent, style, lowRes, visibility, residualFactor);
}

void BringToTop(MdiPhotoView* window) {
  if (QMdiArea* area = window->mdiArea()) area->setActiveSubWindow(window);
  window->raise();
}

}  // namespace

// The marking view factory is a static setting of MdiPhotoView, so it also reaches windows built
// without this manager.
PhotoViewManager::PhotoViewManager() : windowFactory(MakeWindow) {
  // Photograph windows hold marking views.
  MdiPhotoView::SetMarkingViewFactory(MakeMarkingView);
}

// The manager does not own the windows, so they can outlive it. Their destroyed signals capture
// this and must be cut here, or a later close would call into a dead object.
PhotoViewManager::~PhotoViewManager() {
  for (const QMetaObject::Connection& c : closeWatches) QObject::disconnect(c);
}

// ------------------------------------------------------------------ the windows

MdiPhotoView* PhotoViewManager::ViewAt(int index) const { return views.at(size_t(index)); }

void PhotoViewManager::AddView(MdiPhotoView* view) {
  // A second entry for the same window would survive RemoveView, which erases one, and leave a
  // dangling pointer.
  if (!view || std::find(views.begin(), views.end(), view) != views.end()) return;
  views.push_back(view);
  // A window that goes away leaves the list, whoever deletes it.
  closeWatches.push_back(QObject::connect(view, &QObject::destroyed, [this, view] { RemoveView(view); }));
}

// Also runs from the destroyed signal, when the window is already mostly torn down, so the pointer
// may only be compared here. An unknown window is ignored, which makes a repeated removal
// harmless.
void PhotoViewManager::RemoveView(MdiPhotoView* view) {
  auto it = std::find(views.begin(), views.end(), view);
  if (it == views.end()) return;
  const size_t index = size_t(it - views.begin());
  // Cutting the connection first keeps a later delete from calling back. Both vectors then lose
  // the same index, so each connection stays beside its window.
  QObject::disconnect(closeWatches[index]);
  closeWatches.erase(closeWatches.begin() + long(index));
  views.erase(it);
}

MdiPhotoView* PhotoViewManager::FindView(Photograph* photograph) {
  for (MdiPhotoView* view : views)
    if (view->GetPhotoView() && view->GetPhotoView()->GetPhotograph() == photograph) return view;
  return nullptr;
}

// Null comes back for a null window, one without a photo view and one with a plain PhotoView; the
// broadcasts rely on that to skip them.
MarkPhotoView* PhotoViewManager::MarkingViewOf(MdiPhotoView* window) {
  return window ? dynamic_cast<MarkPhotoView*>(window->GetPhotoView()) : nullptr;
}

QMdiArea* PhotoViewManager::MdiAreaOf(QWidget* parent) {
  if (auto* area = qobject_cast<QMdiArea*>(parent)) return area;
  if (auto* main = qobject_cast<QMainWindow*>(parent)) return qobject_cast<QMdiArea*>(main->centralWidget());
  return parent ? parent->findChild<QMdiArea*>() : nullptr;
}

MdiPhotoView* PhotoViewManager::OpenPhotoView(const QRect* frame, Photograph* photograph, QWidget* parent,
                                              Project* project, int style, int lowRes) {
  try {
    // Readiness is tested after the swap to full resolution, and an unready window is dropped.
    // Null is returned either way, so null does not tell the caller that the photograph failed to
    // open.
    if (MdiPhotoView* open = FindView(photograph)) {
      if (open->isMinimized()) open->showNormal();
      if (PhotoView* view = open->GetPhotoView()) view->SwapToFullResolution();
      if (open->IsReady()) {
        BringToTop(open);
      } else {
        RemoveView(open);
        delete open;
      }
      return nullptr;
    }
    MdiPhotoView* window = windowFactory(frame, photograph, parent, project, style, lowRes, visibility, residualFactor);
    if (!window) return nullptr;
    if (window->IsReady()) {
      AddView(window);
      return window;
    }
    RemoveView(window);
    if (QMdiArea* area = window->mdiArea()) area->removeSubWindow(window);
    delete window;
    return nullptr;
  } catch (const std::bad_alloc&) {
    // Low memory is reported here and thrown on, which ends the loop in OpenPhotoViews; a
    // FileException passes through without a report.
    ReportLowMemory();
    throw;
  }
}

// Takes the smallest k x k grid that holds n windows and drops the last row if it would stay
// empty. For n = 5 on 900 x 600, k is 3 and 2 * 3 = 6 places suffice, so 2 rows of 300 x 300. For
// n = 7 they do not, so 3 rows of 300 x 200.
void PhotoViewManager::ComputeTileSize(int areaWidth, int areaHeight, int n, int& tileWidth, int& tileHeight,
                                       int& perRow) {
  if (n <= 1) {
    perRow = 1;
    tileWidth = areaWidth;
    tileHeight = areaHeight;
    return;
  }
  // n is at least 2 from here, so k is at least 2 and rows at least 1, which keeps the divisions
  // below defined.
  int k = int(std::ceil(std::sqrt(double(n))));
  while (k * k < n) ++k;  // no rounding below the square root
  while (k > 1 && (k - 1) * (k - 1) >= n) --k;
  const int rows = (k - 1) * k >= n ? k - 1 : k;
  perRow = k;
  tileHeight = RoundHalfUp(double(areaHeight) / rows);
  tileWidth = RoundHalfUp(double(areaWidth) / k);
}

void PhotoViewManager::ComputeTileSize(QWidget* area, int n, int& tileWidth, int& tileHeight, int& perRow) {
  const int w = area ? area->width() : 0;
  const int h = area ? area->height() : 0;
  ComputeTileSize(w, h, n, tileWidth, tileHeight, perRow);
}

void PhotoViewManager::OpenPhotoViews(VOrdCollect* photographs, QWidget* parent, Project* project, int lowRes,
                                      int tile) {
  const int n = photographs ? photographs->count() : 0;
  if (n == 0) return;
  try {
    openProgress = std::make_unique<Progress>(kStringOpenPhotos, 1, n);
    int width = 0, height = 0, perRow = 1;
    QMdiArea* area = MdiAreaOf(parent);
    // Window positions are relative to the viewport, so the grid is measured on it and not on the
    // area around it.
    QWidget* client = area ? static_cast<QWidget*>(area->viewport()) : parent;
    ComputeTileSize(client, n, width, height, perRow);
    int column = 0, row = 0;
    for (int i = 0; i < n; ++i) {
      auto* photograph = static_cast<Photograph*>(photographs->idAt(i));
      const QRect frame(column * width, row * height, width, height);
      // An open window is handled here and not through OpenPhotoView, so this loop does not swap
      // it to full resolution.
      if (MdiPhotoView* open = FindView(photograph)) {
        if (open->isMinimized()) open->showNormal();
        if (tile) {
          open->RestoreAndResize(frame.width(), frame.height());
          open->move(frame.topLeft());
        } else {
          BringToTop(open);
        }
      } else {
        try {
          OpenPhotoView(&frame, photograph, parent, project, 0, lowRes);
        } catch (const FileException&) {
          // Its window has said why the file cannot be read; the others open.
          openProgress->SetValue(i + 1);
          // Skips the step to the next cell, so the following photograph takes the place meant for
          // this one.
          continue;
        }
      }
      // With perRow 2, the first three windows get column and row (0, 0), (1, 0) and (0, 1). An
      // open window that is not tiled still uses up a cell.
      if (++column >= perRow) {
        column = 0;
        ++row;
      }
      openProgress->SetValue(i + 1);
    }
    openProgress.reset();
  } catch (...) {
    openProgress.reset();
    throw;
  }
}

// ------------------------------------------------------------------ project

void PhotoViewManager::SetProject(Project* project) {
  // The old watcher goes first, so passing a null project simply ends the watching.
  photoWatcher.reset();
  if (!project || !project->GetPhotoCollection()) return;
  photoWatcher = std::make_unique<RegisteredObject>(&PhotoViewManager::PhotographsChanged, this);
  photoWatcher->AttachTo(project->GetPhotoCollection()->GetPhotographs()->GetRegistration());
}

// Returns 1 for a removed photograph and 0 for changes it ignores. The class check has to come
// before the cast to Photograph.
int PhotoViewManager::PhotographsChanged(VObject*, RegisteredChange* hint) {
  if (!hint || !hint->isA(CollectionRegChngCls)) return 0;
  auto* change = static_cast<CollectionRegChng*>(hint);
  if (change->GetKind() != CollectionRegChng::kRemoved || !change->GetElement() ||
      !change->GetElement()->isA(PhotographCls))
    return 0;
  if (MdiPhotoView* window = FindView(static_cast<Photograph*>(change->GetElement()))) {
    RemoveView(window);
    delete window;
  }
  return 1;
}

// ------------------------------------------------------------------ broadcasts

int PhotoViewManager::CountWindows() { return int(views.size()); }

// The index counts windows as CountWindows does, including those that yield null here. An index
// out of range throws from vector::at, a negative one too, since it becomes a huge size_t.
MarkingWindow* PhotoViewManager::GetWindow(int index) {
  MarkPhotoView* view = MarkingViewOf(ViewAt(index));
  return view ? view->GetMarkingWindow() : nullptr;
}

void PhotoViewManager::RedrawFeature(Feature* feature) {
  for (MdiPhotoView* window : views)
    if (MarkPhotoView* view = MarkingViewOf(window)) view->RedrawFeature(feature);
}

void PhotoViewManager::SetPointStateAll(ObjectPoint* point, int set, int bits) {
  for (MdiPhotoView* window : views) {
    MarkPhotoView* view = MarkingViewOf(window);
    if (!view || !view->GetMarkedPoint(point)) continue;
    if (set) view->SetPointState(point, bits);
    else view->ClearPointState(point, bits);
  }
}

void PhotoViewManager::ShowStateAll(int bits) {
  for (MdiPhotoView* window : views)
    if (MarkPhotoView* view = MarkingViewOf(window)) view->ShowState(bits);
}

void PhotoViewManager::InvalidatePointMarks(ObjectPoint* point) {
  for (MdiPhotoView* window : views) {
    MarkPhotoView* view = MarkingViewOf(window);
    if (view && view->GetMarkedPoint(point)) view->InvalidateMarkOfObjectPoint(point);
  }
}

void PhotoViewManager::SetVisibility(unsigned bits, int on) {
  if (((visibility & bits) != 0) == (on != 0)) return;
  {
    WaitCursor busy;
    for (MdiPhotoView* window : views) {
      if (MarkPhotoView* view = MarkingViewOf(window)) {
        view->SetVisibilityBit(int(bits), on);
        view->RedrawImage();
      }
    }
  }
  // Changed after the views, so if one of them throws, the next call is not taken for a repeat.
  // From the default 0x1C7, turning on bit 0x8 gives 0x1CF.
  if (on) visibility |= bits;
  else visibility &= ~bits;
}

// Unlike SetVisibility, this leaves the visibility word alone: windows opened later get the new
// factor, but kShowResiduals only if the word already holds it.
void PhotoViewManager::SetResidualDisplay(int factor, int on) {
  WaitCursor busy;
  residualFactor = factor;
  for (MdiPhotoView* window : views) {
    if (MarkPhotoView* view = MarkingViewOf(window)) {
      view->SetVisibilityBit(kShowResiduals, on);
      view->SetResidualFactor(factor);
      view->RedrawImage();
    }
  }
}

// The caller keeps member, which must match what the views show now, or the early return skips a
// needed update. Windows opened later do not get the value from here.
void PhotoViewManager::SetViewOption(int value, int& member, const std::function<void(MarkPhotoView*, int)>& method) {
  if (value == member) return;
  {
    WaitCursor busy;
    for (MdiPhotoView* window : views) {
      if (MarkPhotoView* view = MarkingViewOf(window)) {
        method(view, value);
        view->RedrawImage();
      }
    }
  }
  member = value;
}

// The query must return a new collection, never null; it is deleted after its elements are merged.
// An element selected in two views appears once, at its place in the first. With no windows the
// result is empty, not null.
VOrdCollect* PhotoViewManager::Union(const std::function<VOrdCollect*(MarkPhotoView*)>& query) {
  auto* all = new VOrdCollect;
  for (MdiPhotoView* window : views) {
    MarkPhotoView* view = MarkingViewOf(window);
    if (!view) continue;
    std::unique_ptr<VOrdCollect> some(query(view));
    for (int i = 0; i < some->count(); ++i)
      if (!all->containsSame(some->idAt(i))) all->add(some->idAt(i));
  }
  return all;
}

VOrdCollect* PhotoViewManager::SelectedPointsAllViews() {
  return Union([](MarkPhotoView* v) { return v->GetSelectedPoints(); });
}

VOrdCollect* PhotoViewManager::SelectedObjectPointsAllViews(int withFeaturePoints) {
  return Union([withFeaturePoints](MarkPhotoView* v) { return v->GetSelectedObjectPoints(withFeaturePoints); });
}

VOrdCollect* PhotoViewManager::SelectedEpipolarPointsAllViews() {
  return Union([](MarkPhotoView* v) { return v->GetSelectedEpipolarPoints(); });
}

VOrdCollect* PhotoViewManager::SelectedSurfacePointsAllViews() {
  return Union([](MarkPhotoView* v) { return v->GetSelectedSurfacePoints(); });
}
