#pragma once

// The document window of one open photograph in the main window's MDI area. It frames
// one photo view (in the calibrator the marking view), gives it the title prefix
// "Photo", keeps the window at least 64 x 64 pixels, and passes activation, resizing,
// deletion and the main view's commands (zoom to fit, select all, delete, suspend
// updates) on to the photo view and to the client's callbacks.
//
//   auto* window = new MdiPhotoView(photo, project, mdiArea, 0, 1, visibility, 1);
//   if (!window->IsReady()) delete window;   // the photograph could not be shown
//   window->SetDestroyCallback([&](QMMdiView* w) { manager.RemoveView(w); });
//
// The marking view is made by the factory set with SetMarkingViewFactory; without one
// the window holds a plain photo view. Closing the window deletes it.

#include "Tarquil/views/QMMdiView.h"

class Photograph;
class PhotoView;
class Project;

class MdiPhotoView : public QMMdiView {
  VCLASS_DECLARE(MdiPhotoView);

 public:
  // Makes the marking view of a window: (photograph, project, parent window, style,
  // low-resolution flag, visibility word, residual factor).
  using MarkingViewFactory =
      std::function<PhotoView*(Photograph*, Project*, QWidget*, int, int, unsigned, int)>;
  static void SetMarkingViewFactory(MarkingViewFactory factory);

  MdiPhotoView();
  // A window in area (at the area's default place) holding the marking view.
  MdiPhotoView(Photograph* photograph, Project* project, QMdiArea* area, int style, int lowRes,
               unsigned visibility, int residualFactor);
  MdiPhotoView(Photograph* photograph, Project* project, QMdiArea* area, const QRect& frame, int style,
               int lowRes, unsigned visibility, int residualFactor);
  // A window holding a plain photo view at full resolution.
  MdiPhotoView(Photograph* photograph, QMdiArea* area, int style);
  MdiPhotoView(Photograph* photograph, const QRect& frame, QMdiArea* area, int style);
  ~MdiPhotoView() override;

  PhotoView* GetPhotoView() const { return photoView; }
  // Stores hold (keep position and size on activation) and passes option to the photo
  // view's SetOption.
  void SetHoldPosition(int hold, int option);
  void SetTitlePrefix(const char* text);
  int IsSkippingPositionChange() const { return skipNextPositionChange; }

  void ViewChanged() override;
  int IsReady() override;
  int GetToolMode() override;
  void ZoomToFit() override;
  void SetSelectionCallback(PhotoView::SelectionCallback callback) override;
  void SuspendUpdates(int flag) override;
  void RefreshPalette() override;
  void ClearSelection() override;
  void SelectAll() override;
  QWidget* ViewAtScreenPoint(int screenX, int screenY) override;
  // The before-delete callback, the photo view's DeleteSelection, the after-delete one.
  void DeleteSelection() override;
  // Each step reports a framework exception ("mdipv:activate 1" to "4") and the next
  // one runs.
  int Activate(QMMdiView* previous) override;
  int Deactivate() override;

 protected:
  void Minimised() override;
  void SizeCommand() override;
  void mousePressEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Open(QMdiArea* area, const QRect* frame, Photograph* photograph,
            const std::function<PhotoView*(QWidget*)>& makeView);

  int holdPosition = 0;
  int skipNextPositionChange = 0;
  PhotoView* photoView = nullptr;  // a child window, deleted with this one
};

VCLASS_EXTERN(MdiPhotoView);
