#pragma once

// The base of the main window's document windows (a QMdiSubWindow): it holds the
// client callbacks (destroy, resize and hover, delete before and after) and keeps the
// window at least its minimum size. A derived window gives the operations their
// meaning; the base answers 0 or does nothing, and ViewChanged is the derived class's.
//
// Activation and deactivation come from the window's state changes (Activate with the
// window that was active before, Deactivate); after every resize the resize callback
// gets (this window, tool mode) and ViewChanged runs. Minimising performs the resize
// callback with a null window.

#include <functional>

#include <QMdiSubWindow>
#include <QPointer>

#include "Tarquil/views/PhotoView.h"
#include "platform/classlib/VObject.h"

class QMdiArea;

class QMMdiView : public QMdiSubWindow, public VObject {
  VCLASS_DECLARE(QMMdiView);

 public:
  using DestroyCallback = std::function<void(QMMdiView*)>;
  // (window, tool mode); the window is null when it was minimised.
  using ResizeCallback = std::function<void(QMMdiView*, int)>;
  using HoverCallback = std::function<void(QMMdiView*)>;
  using DeleteCallback = std::function<void()>;

  explicit QMMdiView(QWidget* parent = nullptr);
  ~QMMdiView() override;

  virtual void ViewChanged() = 0;
  virtual int IsReady() { return 0; }
  virtual void GetMinimumSize(int& width, int& height) {
    width = 64;
    height = 64;
  }
  virtual int GetToolMode() { return 0; }
  virtual void ZoomToFit() {}
  virtual void SetSelectionCallback(PhotoView::SelectionCallback) {}
  virtual void SuspendUpdates(int flag) { updatesSuspended = flag; }
  virtual void RefreshPalette() {}
  // The resize callback with (this window, tool mode), then ViewChanged; 1.
  virtual int NotifyResize(int unused, int toolMode);
  virtual void ClearSelection() {}
  virtual void SelectAll() {}
  // The view under the global screen point: this window in the base.
  virtual QWidget* ViewAtScreenPoint(int screenX, int screenY);
  virtual void DeleteSelection() {}

  // The window became active; previous is the window active before it (or null). 1.
  virtual int Activate(QMMdiView* previous);
  virtual int Deactivate() { return 1; }

  void SetDestroyCallback(DestroyCallback callback) { destroyCallback = std::move(callback); }
  void SetResizeCallback(ResizeCallback resize, HoverCallback hover);
  void SetDeleteCallbacks(DeleteCallback before, DeleteCallback after);
  // The hover callback with this window (the marking view's pointer tracking).
  void NotifyHover();
  // Restores a maximised window, then gives it the size, keeping its position.
  void RestoreAndResize(int width, int height);
  int GetUpdatesSuspended() const { return updatesSuspended; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The window was minimised (state change): the resize callback with a null window.
  virtual void Minimised();
  // The window was maximised or minimised by the user.
  virtual void SizeCommand() {}
  // Performs the destroy callback once and stops watching the window's state (derived
  // destructors call it first).
  void NotifyDestroyed();
  void StopWatchingState();
  // Raises the minimum size to GetMinimumSize.
  void ApplyMinimumSize();

  DestroyCallback destroyCallback;
  int updatesSuspended = 0;
  DeleteCallback deleteAfterMethod;
  DeleteCallback deleteBeforeMethod;
  ResizeCallback resizeMethod;
  HoverCallback hoverMethod;

 private:
  void StateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);

  // The window activated last: the previous one of the next activation.
  static QPointer<QMMdiView> lastActivated;
  bool destroyNotified = false;
  QMetaObject::Connection stateConnection;
};

VCLASS_EXTERN(QMMdiView);
