/*
 * Gives the progress monitor its timer, input block, message pump and windows on Qt. The block
 * works from a list of windows collected once in BeginInputBlock; the application-wide filter
 * compares each input or close event's window with that list until EndInputBlock. Remember keeps
 * track of the windows made here, so that a later block leaves them out. The timer can fire only
 * while events are processed, which during a computation is the work of PumpMessages.
 */
#include "Tarquil/framework/QtProgressBackend.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cfenv>

#include "Tarquil/framework/ProgressBar.h"
#include "Tarquil/framework/ProgressDialog.h"

namespace {

// False for a plain QCoreApplication as well as for none, since widgets need a QApplication.
bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The widget an event for target acts on: target itself, or the nearest widget it
// belongs to (actions and shortcuts of a window).
const QWidget* WidgetOf(const QObject* target) {
  for (const QObject* o = target; o; o = o->parent()) {
    if (o->isWidgetType()) return static_cast<const QWidget*>(o);
  }
  return nullptr;
}

}  // namespace

QtProgressBackend::QtProgressBackend() : filter(this) {
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [this] {
    // Moved out before the call, so that the function may stop or restart the timer without
    // destroying itself while it runs.
    std::function<void()> fire = std::move(timerTarget);
    timerTarget = nullptr;
    if (fire) fire();
  });
}

QtProgressBackend::~QtProgressBackend() { EndInputBlock(); }

bool QtProgressBackend::StartTimer(int ms, std::function<void()> fire) {
  // A QTimer needs an application's event loop. On false the monitor calls ShowProgressDialog at
  // once.
  if (!QCoreApplication::instance()) return false;
  timerTarget = std::move(fire);
  timer.start(ms);
  return timer.isActive();
}

void QtProgressBackend::StopTimer() {
  timer.stop();
  // Also releases what the function captured, such as the monitor.
  timerTarget = nullptr;
}

void QtProgressBackend::BeginInputBlock() {
  // A second call while blocking keeps the first list. Without a GUI blocking stays false, so
  // EndInputBlock has nothing to undo.
  if (blocking || !HaveGui()) return;
  blocking = true;
  blocked.clear();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;  // one shown later, such as a box, gets its input
    // A bar graph left open by an earlier operation is such a window and stays usable during this
    // one.
    bool ours = std::any_of(progressWindows.begin(), progressWindows.end(),
                            [w](const QPointer<QWidget>& p) { return p == w; });
    if (!ours) blocked.emplace_back(w);
  }
  qApp->installEventFilter(&filter);
}

void QtProgressBackend::EndInputBlock() {
  if (!blocking) return;
  blocking = false;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(&filter);
  blocked.clear();
}

void QtProgressBackend::PumpMessages() {
  if (!QCoreApplication::instance()) return;
  // What the window system does meanwhile must not count as a fault of the computation
  // that stepped its progress.
  std::fexcept_t flags;
  std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
  // Handles the events that are pending and returns; it does not wait for new ones.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Restores the flags without raising an exception: one set only by the pump is cleared again,
  // one set before it remains.
  std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

bool QtProgressBackend::IsBlocked(const QObject* target) const {
  if (!blocking) return false;
  const QWidget* widget = WidgetOf(target);
  if (!widget) return false;  // window-system objects pass on to their widgets
  const QWidget* window = widget->window();
  // A QPointer turns null when its window is destroyed, so a dead entry matches nothing.
  return std::any_of(blocked.begin(), blocked.end(),
                     [window](const QPointer<QWidget>& p) { return p == window; });
}

bool QtProgressBackend::InputFilter::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if (IsInput(type)) {
    if (!owner->IsBlocked(watched)) return false;
    // An accepted override keeps the key from being taken as a shortcut.
    if (type == QEvent::ShortcutOverride) event->accept();
    // True ends the event's delivery here; false lets it go on to its target.
    return true;
  }
  // Only the close of a blocked top-level window is refused; a child widget may still be closed.
  if (type == QEvent::Close && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow() && owner->IsBlocked(watched)) {
    event->ignore();  // a swallowed close event would otherwise still count as accepted
    QApplication::beep();
    return true;
  }
  return false;
}

std::unique_ptr<ProgressDialogView> QtProgressBackend::MakeProgressDialog(QWidget* appView,
                                                                          ProgressMonitor* monitor) {
  // The monitor accepts null and carries on without a dialog.
  if (!HaveGui()) return nullptr;
  auto dialog = std::make_unique<ProgressDialog>(appView, monitor, &ProgressMonitor::ConfirmQuit,
                                                 &ProgressMonitor::ShowHelp);
  Remember(dialog.get());
  return dialog;
}

std::unique_ptr<BarGraphView> QtProgressBackend::MakeBarGraph(QWidget* appView,
                                                              ProgressMonitor* monitor) {
  if (!HaveGui()) return nullptr;
  auto graph = std::make_unique<ProgressBar>(appView, monitor);
  // The graph can outlive the operation, so the next BeginInputBlock has to recognize it.
  Remember(graph.get());
  return graph;
}

void QtProgressBackend::Remember(QWidget* window) {
  // Drops the entries of deleted windows, so the list does not grow with each operation.
  std::erase_if(progressWindows, [](const QPointer<QWidget>& p) { return p.isNull(); });
  progressWindows.emplace_back(window);
}
