/*
 * Translates Qt's state-change signal and resize events into the virtual calls and client
 * callbacks of a document window. The constructor makes one connection, which feeds StateChanged;
 * resizeEvent goes to NotifyResize. All windows share one static pointer to the last activated
 * one, so that the next can be handed its predecessor. The connection has to be cut before a
 * derived part is gone, because the handler calls virtual methods.
 */
#include "Tarquil/views/QMMdiView.h"

#include <QMdiArea>
#include <QResizeEvent>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"

VCLASS_DEFINE_ABSTRACT(QMMdiView, VObject)

QPointer<QMMdiView> QMMdiView::lastActivated;

QMMdiView::QMMdiView(QWidget* parent) : QMdiSubWindow(parent) {
  setMinimumSize(64, 64);
  stateConnection = connect(this, &QMdiSubWindow::windowStateChanged, this,
          [this](Qt::WindowStates oldState, Qt::WindowStates newState) { StateChanged(oldState, newState); });
}

QMMdiView::~QMMdiView() { StopWatchingState(); }

void QMMdiView::StopWatchingState() { disconnect(stateConnection); }

void QMMdiView::ApplyMinimumSize() {
  int width = 64, height = 64;
  GetMinimumSize(width, height);
  setMinimumSize(width, height);
}

void QMMdiView::NotifyDestroyed() {
  StopWatchingState();
  if (destroyNotified) return;
  // Set before the callback runs, so that a nested call returns without a second notification.
  destroyNotified = true;
  if (destroyCallback) destroyCallback(this);
}

void QMMdiView::SetResizeCallback(ResizeCallback resize, HoverCallback hover) {
  resizeMethod = std::move(resize);
  hoverMethod = std::move(hover);
}

void QMMdiView::SetDeleteCallbacks(DeleteCallback before, DeleteCallback after) {
  deleteBeforeMethod = std::move(before);
  deleteAfterMethod = std::move(after);
}

void QMMdiView::NotifyHover() {
  if (hoverMethod) hoverMethod(this);
}

int QMMdiView::NotifyResize(int, int toolMode) {
  if (resizeMethod) resizeMethod(this, toolMode);
  ViewChanged();
  return 1;
}

QWidget* QMMdiView::ViewAtScreenPoint(int, int) { return this; }

int QMMdiView::Activate(QMMdiView*) { return 1; }

void QMMdiView::RestoreAndResize(int width, int height) {
  if (isMaximized()) showNormal();
  resize(width, height);
}

void QMMdiView::Minimised() {
  if (resizeMethod) resizeMethod(nullptr, GetToolMode());
}

void QMMdiView::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  // Exceptions must not travel through Qt's event dispatch, so these kinds end here.
  try {
    NotifyResize(0, GetToolMode());
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
}

void QMMdiView::StateChanged(Qt::WindowStates oldState, Qt::WindowStates newState) {
  try {
    // Only bits that changed count: going from maximised and active to just active gains nothing
    // and loses the maximised bit, so no handler runs.
    Qt::WindowStates gained = newState & ~oldState;
    Qt::WindowStates lost = oldState & ~newState;
    if (gained & (Qt::WindowMinimized | Qt::WindowMaximized)) SizeCommand();
    if (gained & Qt::WindowMinimized) Minimised();
    if (lost & Qt::WindowActive) Deactivate();
    if (gained & Qt::WindowActive) {
      QMMdiView* previous = lastActivated.data();
      // A predecessor from another MDI area, or this window itself, is passed as null; a destroyed
      // one already reads as null through the QPointer.
      if (previous == this || (previous && previous->mdiArea() != mdiArea())) previous = nullptr;
      lastActivated = this;
      Activate(previous);
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
}
