/*
 * Runs the photograph windows of the calibration main view on top of one PhotoViewManager. Open
 * and OpenAll have the manager create windows in the view's MDI area, Attach connects a window to
 * the view and puts it on the manager's list, and Remove takes it off. The other operations
 * receive a plain QMdiSubWindow and mostly look it up in that list first, so they do nothing, or
 * return null or 0, for a window that is not on it.
 */
#include "Calib/app/CalibPhotoWindows.h"

#include <QMdiArea>

#include <algorithm>

#include "Calib/app/CalibView.h"
#include "Calib/app/PhotoWindows.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/shell/ImageProcess.h"
#include "Tarquil/shell/StateUIManager.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MdiPhotoView.h"
#include "Tarquil/views/PhotoViewManager.h"
#include "platform/classlib/VOrdCollect.h"

namespace {

// A photograph window's photo view as the enhancement dialog reaches it.
class EnhanceableWindow : public EnhanceablePhotoView {
 public:
  // Borrows the view without owning it, so the view must outlive this adapter.
  explicit EnhanceableWindow(PhotoView* view) : view(view) {}
  Photograph* GetPhotograph() override { return view->GetPhotograph(); }
  // A view can lack an image view; the answer is then null, and ShowImage does nothing.
  Image* GetShownImage() override { return view->GetImageView() ? view->GetImageView()->GetImage() : nullptr; }
  void ShowImage(Image* image) override {
    if (view->GetImageView()) view->GetImageView()->ReplaceImage(image);
  }
  void Redraw() override {
    view->update();
    if (view->GetImageView()) view->GetImageView()->update();
  }
  void SetSubstituteImage(Image* image) override { view->SetSubstituteImage(image); }

 private:
  PhotoView* view;
};

class CalibPhotoWindows : public PhotoWindows {
 public:
  // Null both for a window that is not on the manager's list and for one without a marking view,
  // which lets callers use it as a test for a photograph window.
  MarkingWindow* Find(QMdiSubWindow* child) override {
    MdiPhotoView* window = Known(child);
    MarkPhotoView* view = window ? PhotoViewManager::MarkingViewOf(window) : nullptr;
    return view ? view->GetMarkingWindow() : nullptr;
  }
  MarkingWindows* GetMarkingWindows() override { return &manager; }
  void SetProject(Project* project) override { manager.SetProject(project); }

  QMdiSubWindow* Open(Photograph* photo, CalibView* view, Project* project) override {
    MdiPhotoView* window = manager.OpenPhotoView(nullptr, photo, view->GetMdiArea(), project, 0, 1);
    // The manager may return no window; null then goes back to the caller and the active window
    // stays as it was.
    if (window) {
      window->showMaximized();
      view->GetMdiArea()->setActiveSubWindow(window);
    }
    return window;
  }
  void OpenAll(const std::vector<Photograph*>& photos, CalibView* view, Project* project) override {
    VOrdCollect list;
    for (Photograph* photo : photos) list.add(photo);
    manager.OpenPhotoViews(&list, view->GetMdiArea(), project, 1, 1);
  }
  // Ignores a child that is not an MdiPhotoView. The type is tested with a cast because Known
  // cannot find the window until AddView below has listed it. The callbacks hold raw pointers to
  // the view and to this object, so both must still exist whenever the window calls them.
  void Attach(QMdiSubWindow* child, CalibView* view) override {
    auto* window = dynamic_cast<MdiPhotoView*>(child);
    if (!window) return;
    if (MarkPhotoView* marking = PhotoViewManager::MarkingViewOf(window)) {
      marking->SetPointManager(view->GetPointManager());
      marking->SetChangeCallback([view](int, int) { view->GetUIManager()->Refresh(); });
      // Moving a fiducial mark redraws every photograph once, at the end.
      marking->SetFiducialMoveCallbacks([this] { SuspendAll(1); }, [this] { SuspendAll(0); });
    }
    window->SetDestroyCallback([view](QMMdiView* closing) { view->photoViewClosed(closing); });
    manager.AddView(window);
    window->SetResizeCallback([view](QMMdiView* resized, int mode) { view->photoViewResized(resized, mode); }, {});
    window->SetSelectionCallback([view](StatusContents* contents, int flag) {
      view->GetUIManager()->ShowSelectionStatus(contents, flag);
    });
  }
  void Remove(QMdiSubWindow* child) override {
    if (MdiPhotoView* window = Known(child)) manager.RemoveView(window);
  }
  // Uses the cast instead of Known, so it also answers for a window that has not been attached
  // yet.
  int IsImageReady(QMdiSubWindow* child) override {
    auto* window = dynamic_cast<MdiPhotoView*>(child);
    return window ? window->IsReady() : 0;
  }
  void Activated(QMdiSubWindow* child) override {
    if (MdiPhotoView* window = Known(child)) window->Activate(nullptr);
  }
  int HasSelection(QMdiSubWindow* child) override {
    MdiPhotoView* window = Known(child);
    PhotoView* view = window ? window->GetPhotoView() : nullptr;
    return view && view->SelectionState() ? 1 : 0;
  }
  void SelectAll(QMdiSubWindow* child) override {
    if (MdiPhotoView* window = Known(child)) window->SelectAll();
  }
  void DeleteSelection(QMdiSubWindow* child) override {
    if (MdiPhotoView* window = Known(child)) window->DeleteSelection();
  }
  void ZoomToFit(QMdiSubWindow* child) override {
    if (MdiPhotoView* window = Known(child)) window->ZoomToFit();
  }
  void SuspendUpdates(QMdiSubWindow* child, int flag) override {
    if (MdiPhotoView* window = Known(child)) window->SuspendUpdates(flag);
  }
  void EnhanceImage(QMdiSubWindow* child) override {
    MdiPhotoView* window = Known(child);
    PhotoView* view = window ? window->GetPhotoView() : nullptr;
    if (!view) return;
    // The dialog works through this adapter, so it is declared first and outlives the dialog. Both
    // last only as long as Run.
    EnhanceableWindow enhanceable(view);
    ImageProcess dialog(window, &enhanceable);
    dialog.Run();
  }

 private:
  // The window when the manager keeps it (a closing window has left already).
  MdiPhotoView* Known(QMdiSubWindow* child) {
    // Only compares addresses and never reads through child, so a pointer to a window already
    // being torn down can be passed in. A cast of child itself would need a live object.
    const std::vector<MdiPhotoView*>& views = manager.GetViews();
    auto it = std::find_if(views.begin(), views.end(), [child](MdiPhotoView* v) {
      return static_cast<QMdiSubWindow*>(v) == child;
    });
    return it == views.end() ? nullptr : *it;
  }
  // Calls come in pairs: 1 before a fiducial move and 0 after it. Without the second call the
  // windows would be left suspended.
  void SuspendAll(int flag) {
    for (MdiPhotoView* window : manager.GetViews()) window->SuspendUpdates(flag);
  }

  PhotoViewManager manager;
};

}  // namespace

std::unique_ptr<PhotoWindows> MakeCalibPhotoWindows() { return std::make_unique<CalibPhotoWindows>(); }
