#pragma once

// The window that shows one Photograph inside a photograph window. It holds an image
// view at its top-left corner and around it does everything a user does to look at
// the photograph: zoom in and out by steps (ZoomSteps), zoom to fit, zoom to a dragged
// rectangle, pan by dragging, the two scroll bars, the title with the zoom ratio, the
// cursor of the tool mode, and a reduced image first with a later swap to full
// resolution. Mouse events become calls of its virtual operations, which a marking
// view overrides to create, select and move marks.
//
//   PhotoView view(photograph, parent, 0, 1);   // reduced image first
//   if (!view.IsImageReady()) ...               // the photograph is not shown
//   view.SetToolMode(PhotoView::kModeZoomIn);
//
// Tool modes used by the base: 1 zoom in, 2 zoom out, 8 pan, 13 zoom to area; 9 after
// construction. Points handed to the tool operations are window pixels of the image
// view, logical (full-resolution) pixels and pixels of the image shown.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VRectangle.h"
#include "platform/classlib/VString.h"

class BoxLasso;
class Image;
class ImageView;
class Photograph;
class QScrollBar;
class QTimer;
class RegisteredChange;
class RegisteredObject;
class StatusContents;

class PhotoView : public QWidget, public VObject {
  VCLASS_DECLARE(PhotoView);

 public:
  enum ToolMode {
    kModeZoomIn = 1,
    kModeZoomOut = 2,
    kModePan = 8,
    kModeNone = 9,
    kModeZoomArea = 13,
  };
  static constexpr int kPanSettleMs = 500;

  // Performed with two flags: (0, 1) when the selection was deleted, (1, 0) when the
  // view changed.
  using ChangeCallback = std::function<void(int, int)>;
  // Performed by a marking view with the status contents to show (1) or forget (0).
  using SelectionCallback = std::function<void(StatusContents*, int)>;

  PhotoView();
  // The view filling parent, showing photograph (not owned). Without a readable image
  // the view stays disabled and not ready; message 404 and a FileException (cause 6)
  // come from an image without size.
  PhotoView(Photograph* photograph, QWidget* parent, int style, int lowResFirst);
  PhotoView(Photograph* photograph, const QRect& frame, QWidget* parent, int style, int lowResFirst);
  // No photograph and no image view (a derived view builds its own).
  PhotoView(QWidget* parent, int style);
  PhotoView(const QRect& frame, QWidget* parent, int style);
  // A view 0.8 of parent's width and no height on a new photograph of its own that
  // holds image; no image view is built.
  PhotoView(Image* image, QWidget* parent, int style);
  ~PhotoView() override;

  // --- operations a marking view overrides ---
  virtual void SetOption(int option);
  virtual void ShowReferenceCursor();
  // The pan has been still: the image view paints what it collected, and again.
  virtual void EndPan();
  virtual void RightButtonDown();
  virtual void MouseDrag(int x, int y, int down);
  virtual void ShowModeCursor(int flag);
  virtual void MouseButton(int x, int y, int down);
  virtual void ToolClick(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint,
                         const Point2DDouble& imagePoint);
  virtual void BuildImageView(int lowResFirst);
  virtual int SelectionState();
  virtual int Deactivated();
  virtual void ClearSelection();
  virtual void SelectAll();
  virtual void DeleteSelection();
  virtual int Activated();
  virtual int PhotographChanged(VObject* sender, RegisteredChange* hint);
  virtual void SetToolMode(int mode);

  // --- queries and settings ---
  Photograph* GetPhotograph() const { return photograph; }
  ImageView* GetImageView() const { return imageView; }
  int GetToolMode() const { return toolMode; }
  int IsImageReady() const { return ready; }
  void SetTitlePrefix(const char* prefix);
  void SetTitleEnabled(int flag) { titleEnabled = flag; }
  void SetChangeCallback(ChangeCallback callback) { changeCallback = std::move(callback); }
  void SetSelectionCallback(SelectionCallback callback) { selectionCallback = std::move(callback); }
  const SelectionCallback& GetSelectionCallback() const { return selectionCallback; }
  // A cursor resource for a mode instead of the built-in one.
  void SetModeCursor(int mode, const char* name);
  // Replaces (and deletes) the substitute image; the view owns the new one.
  void SetSubstituteImage(Image* image);
  Image* GetSubstituteImage() const { return substituteImage.get(); }
  void SetDeferUpdates(int flag);
  void RefreshPaletteOnce();
  void NotifyViewChanged();
  // The current title text (also set on the window that has the caption).
  const std::string& GetTitle() const { return title; }

  // --- zoom and view ---
  void ZoomIn(int x, int y);
  void ZoomOut(int x, int y);
  void ZoomToFit(int repaint);
  void ZoomToArea(const VRectangle& windowRect);
  void PanBy(double dx, double dy);
  // Centres the image view on the rectangle when any side sticks out: 1, else 0.
  int EnsureVisible(const VRectangle& windowRect);
  void Layout(int width, int height);
  void UpdateScrollRanges();
  void UpdateScrollPositions();
  void HorizontalScrolled(int position);
  void VerticalScrolled(int position);
  // Shows the photograph's own image instead of a reduced copy.
  virtual void SwapToFullResolution();
  void UpdateTitle();
  // This view when the screen point lies over its image view, else null.
  PhotoView* ViewAtPoint(int screenX, int screenY);
  int GetZoomStep() const { return zoomStep; }
  QScrollBar* GetHorizontalBar() const { return horizontalBar; }
  QScrollBar* GetVerticalBar() const { return verticalBar; }
  // The client area: the window without its visible scroll bars.
  int ClientWidth() const;
  int ClientHeight() const;
  bool IsPanPending() const;

  // --- cursor and mouse ---
  void UpdateCursor();
  void SetCursorByName(const char* name);
  // 0: the arrow.
  void SetStandardCursor(int number);
  // The resource name of the cursor set last; empty for a standard cursor.
  const std::string& GetCursorName() const { return cursorName; }
  void CaptureMouse();
  void ReleaseMouse();
  void SetJustActivated(int flag);
  int IsJustActivated() const { return justActivated; }
  BoxLasso* GetZoomLasso() const { return zoomLasso.get(); }

 protected:
  // The image view for BuildImageView (a marking view makes a graphic view).
  virtual ImageView* CreateImageView(const QRect& frame, Image* image);
  // Building steps after BuildImageView: first paint, watcher, scroll ranges, ready.
  void FinishBuilding();
  void ChooseSubstituteImage();
  // True when the point (this window's pixels) lies over the image view.
  bool OverImage(const QPoint& point) const;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int titleEnabled = 1;
  std::unique_ptr<VString> titlePrefix;
  int zoomStep = 0;
  int pointerOutside = 0;
  std::map<int, std::string> modeCursors;
  double panAccumY = 0.0;
  double panAccumX = 0.0;
  int justActivated = 0;
  int buttonDown = 0;
  ChangeCallback changeCallback;
  Photograph* photograph = nullptr;
  std::unique_ptr<BoxLasso> zoomLasso;
  SelectionCallback selectionCallback;
  std::unique_ptr<QTimer> panTimer;
  int toolMode = kModeNone;
  Point2DDouble lastWindowPoint;
  Point2DDouble lastLogicalPoint;
  int pressHitFlag = 0;
  int referenceChangedFlag = 0;
  int mouseCaptured = 0;
  std::unique_ptr<RegisteredObject> photographWatcher;
  ImageView* imageView = nullptr;  // a child window, deleted with this one
  int ready = 0;
  std::string cursorName;
  std::unique_ptr<Image> substituteImage;

 private:
  // One step of the zoom table in or out, centred on (x, y) when the image does not fit.
  void ZoomStep(bool in, int x, int y);
  std::unique_ptr<Photograph> ownPhotograph;
  void Init();
  void MakeScrollBars();
  // Places the bars for the window size; true when the client size changed.
  bool PlaceScrollBars();
  void SetBarRange(QScrollBar* bar, int maximum, int minimum, int lineStep, int pageStep);
  void SetBarPosition(QScrollBar* bar, int position);
  void DeleteImageView();
  void EndZoomLasso(bool erase);
  void WithHandlers(const std::function<void()>& body);

  QScrollBar* horizontalBar = nullptr;
  QScrollBar* verticalBar = nullptr;
  std::string title;
  int settingBars = 0;
  int layoutDepth = 0;
};

VCLASS_EXTERN(PhotoView);
