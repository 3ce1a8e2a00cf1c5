/*
 * Handles the main window's commands, its keyboard and mouse input, its close requests and the
 * life of the open project. QuerySaveChanges guards the project: it saves on request, then
 * CloseProject detaches the change agent and deletes the project. A close request arrives in
 * closeEvent, which asks QueryClose unless Exit has set closeQueried. The cursor commands imitate
 * a mouse drag: MoveCursor sends a button press to the view under the pointer and grabs the mouse,
 * the mouse handlers pass moves to dragWin, and EndDrag sends the release. The layout methods work
 * without uiManager, but MenuItemHighlighted asserts that it is set.
 */
#include "Tarquil/shell/ProjectView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <cmath>
#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/shell/AboutDlg.h"
#include "Tarquil/shell/Splash.h"
#include "Tarquil/shell/StateUIManager.h"
#include "Tarquil/shell/UncaughtException.h"
#include "Tarquil/views/QMMdiView.h"
#include "Tarquil/views/TextStatusBar.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE_ABSTRACT(ProjectView, VObject)

namespace {

// These are ids of texts, looked up by LoadText, FormatTextId and WarnUser.
constexpr int kStringUntitled = 317;
constexpr int kStringAbout = 322;
constexpr int kStringSaveChanges = 330;
constexpr int kStringConfigMissing = 505;
constexpr int kStringConfigFile = 1016;
constexpr double kDegreesToRadians = M_PI / 180.0;

}  // namespace

// The client area: tool bar on top, MDI area, status bar at the bottom; its size
// changes reach the view, which lays the three out.
class ProjectViewClient : public QWidget {
 public:
  explicit ProjectViewClient(ProjectView* view) : QWidget(view), view(view) {}

 protected:
  // ClientResized is protected; the friend declaration in ProjectView makes this call possible.
  void resizeEvent(QResizeEvent*) override { view->ClientResized(width(), height()); }

 private:
  ProjectView* view;
};

ProjectView::ProjectView() {
  // The main frame covers the screen; the MDI client starts at 0.8 of it.
  client = new ProjectViewClient(this);
  setCentralWidget(client);
  mdiArea = new QMdiArea(client);
  // A provisional size: ClientResized replaces it when the client is resized.
  mdiArea->setGeometry(0, 0, 640, 480);
  // Must run before a project is made or installed, because NewProject and SetProject dereference
  // both precision points.
  ReadProcessSettings();
  changeAgent = std::make_unique<ChangeAgent>();
  // Changes registered with the agent reach ObjectChanged through this listener. The agent is made
  // first because attaching needs its registration.
  changeListener = std::make_unique<RegisteredObject>(&ProjectView::ObjectChanged, this);
  changeListener->AttachTo(changeAgent->GetRegistration());
  // A keyboard drag moves the pointer with no button pressed; without tracking, Qt delivers mouse
  // moves only while a button is down.
  setMouseTracking(true);
  // Screens here are true colour: no palette is realised.
  eightBitDisplay = 0;
}

ProjectView::~ProjectView() {
  hide();
  // The windows outlive this part of the view: their callbacks must not reach it.
  for (QMMdiView* window : PhotoSubWindows()) {
    window->SetSelectionCallback({});
    window->SetDestroyCallback({});
  }
  uiManager.reset();
  // The listener detaches while the agent still exists, since the registration is obtained from
  // the agent. Both are then released here and not left to member destruction order.
  if (changeListener && changeAgent) changeListener->DetachFrom(changeAgent->GetRegistration());
  changeAgent.reset();
  changeListener.reset();
}

void ProjectView::ReadProcessSettings() {
  // Falls back to the setting's own default when there is no preferences object.
  auto get = [](const DoubleSetting& setting) {
    return preferences ? preferences->Get(setting) : setting.defaultValue;
  };
  defaultPositionPrecision =
      std::make_unique<Point3DDouble>(get(kSettingSxw), get(kSettingSyw), get(kSettingSzw));
  // The angles are set in degrees and kept in radians: a setting of 180 becomes pi, a setting of 1
  // about 0.01745.
  defaultAnglePrecision = std::make_unique<Point3DDouble>(
      get(kSettingSwo) * kDegreesToRadians, get(kSettingSwp) * kDegreesToRadians, get(kSettingSwk) * kDegreesToRadians);
}

// Added operations ---------------------------------------------------------------------

void ProjectView::CloseProject() {
  if (!openProject) return;
  WaitCursor busy;
  changeAgent->CommitChanges();
  changeAgent->ClearModified();
  // The agent outlives the project and serves the next one, so the project lets go of it before it
  // is deleted.
  openProject->SetChangeAgent(nullptr);
  delete openProject;
  openProject = nullptr;
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->CloseBarGraph();
}

void ProjectView::SetTitle(const char* path) {
  // A null path counts as an empty name. With the application name "App", "/data/grid.qrj" gives
  // "App: grid.qrj" and an empty path gives "App".
  std::string name = path ? VPathString(path).fileName().str() : std::string();
  std::string app = GetAppName();
  setWindowTitle(QString::fromStdString(name.empty() ? app : FormatText("%s: %s", app.c_str(), name.c_str())));
}

// The previous pointer is overwritten, not deleted, so the old project must have gone through
// CloseProject first. Null merely clears the pointer.
void ProjectView::SetProject(Project* project) {
  openProject = project;
  if (!project) return;
  project->SetChangeAgent(changeAgent.get());
  if (CameraLayout* layout = project->GetCameraLayout()) {
    layout->SetDefaultStationPrecisions(*defaultPositionPrecision, *defaultAnglePrecision);
  }
}

std::string ProjectView::GetInfoText() { return std::string(); }

std::string ProjectView::GetAppName() { return std::string(); }

// With no open project it returns 0 at once and leaves the title alone. An unmodified project is
// closed without a question.
int ProjectView::QuerySaveChanges() {
  if (!openProject) return 0;
  int result = 0;
  if (IsProjectModified()) {
    std::string name = projectPath ? projectPath->fileName().str() : LoadText(kStringUntitled);
    // Starts as cancel, so that a question which could not be shown keeps the project.
    UiAnswer answer = UiAnswer::cancel;
    try {
      answer = CurrentUserInterface().AskYesNoCancel(GetAppName(), FormatTextId(kStringSaveChanges, name.c_str()), this);
    } catch (const std::bad_alloc&) {
      // The box could not be made.
      ReportLowMemory();
      answer = UiAnswer::cancel;
    }
    if (answer == UiAnswer::yes) {
      // A save that fails, or a file selector that the user cancels, counts as a cancel: the
      // project stays open with its changes.
      if (!SaveCurrentProject()) result = 1;
    } else if (answer != UiAnswer::no) {
      result = 1;
    }
  }
  if (result == 0) {
    CloseProject();
    ResetTitle();
  }
  return result;
}

int ProjectView::Undo() {
  WaitCursor busy;
  try {
    // An Exception from the agent ends in this method, and the command still returns 1.
    changeAgent->UndoAllChanges();
  } catch (const Exception&) {
  }
  return 1;
}

int ProjectView::ObjectChanged(VObject*, RegisteredChange*) { throw NotSupportedException(); }

int ProjectView::IsProjectModified() const {
  CALIB3_ASSERT(changeAgent);
  return changeAgent->IsModified();
}

// The current sub-window also while a modeless dialog of ours is the active window.
QMdiSubWindow* ProjectView::GetActiveMdiView() const { return mdiArea->currentSubWindow(); }

void ProjectView::ResetTitle() {
  projectPath.reset();
  // An empty path leaves the application name alone in the title.
  SetTitle("");
}

void ProjectView::RefreshLayout() {
  if (!uiManager) return;
  QRect frame(0, 0, client->width(), client->height());
  // The frame goes in as the whole client area; what it holds afterwards is the place given to the
  // MDI area.
  uiManager->FitClientFrame(frame);
  mdiArea->setGeometry(frame);
  mdiArea->update();
}

void ProjectView::ClientResized(int width, int height) {
  // Before the command manager exists there are no bars to place, so the MDI area fills the
  // client.
  if (!uiManager) {
    mdiArea->setGeometry(0, 0, width, height);
    return;
  }
  // The manager learns the new width before RefreshLayout asks it to fit the frame.
  uiManager->ViewResized(width);
  RefreshLayout();
}

void ProjectView::CascadeWindows() { mdiArea->cascadeSubWindows(); }

void ProjectView::ShowWithSplash(int showFlags) {
  new Splash(this);  // hides itself; deleted with the view
  // Maximised is tested first, so it wins when both flags are set (0x600).
  if (showFlags & kShowMaximised) {
    // The screen's size first, for a desktop whose window manager does not maximise.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    showMaximized();
  } else if (showFlags & kShowMinimised) {
    showMinimized();
  } else {
    show();
  }
}

void ProjectView::CheckConfiguration(const char* iniFileName) {
  // Without a setting, the program's own directory: a new installation starts as it is.
  // The current folder stays the user's.
  std::string path = ProgramFilesDirectory();
  // Both the directory and the configuration file in it must exist. iniFileName plays no part in
  // the test; it appears only in the message.
  bool good = !path.empty() && classlib::DirectoryExists(path) &&
              classlib::FileExists(VPathString(path + "/" + LoadText(kStringConfigFile)).str());
  if (good) return;
  WarnUser(kStringConfigMissing, iniFileName);
  Exit();
}

int ProjectView::About() {
  AboutDlg about(this, FormatTextId(kStringAbout, GetAppName().c_str()).c_str());
  about.Run();
  return 1;
}

int ProjectView::Exit() {
  if (QuerySaveChanges() == 1) return 1;
  // close() calls closeEvent before it returns. The flag tells it that the user has already been
  // asked, so QueryClose is skipped.
  closeQueried = true;
  close();
  return 1;
}

int ProjectView::CursorDown() { return MoveCursor(0, 1); }
int ProjectView::CursorUp() { return MoveCursor(0, -1); }
int ProjectView::CursorLeft() { return MoveCursor(-1, 0); }
int ProjectView::CursorRight() { return MoveCursor(1, 0); }

QList<QMMdiView*> ProjectView::PhotoSubWindows() const {
  QList<QMMdiView*> windows;
  for (QMdiSubWindow* child : mdiArea->subWindowList()) {
    // The MDI area may hold other kinds of window; the cast leaves them out.
    if (auto* window = dynamic_cast<QMMdiView*>(child)) windows.append(window);
  }
  return windows;
}

int ProjectView::SuspendPhotoViews() {
  for (QMMdiView* window : PhotoSubWindows()) window->SuspendUpdates(1);
  return 1;
}

int ProjectView::ResumePhotoViews() {
  for (QMMdiView* window : PhotoSubWindows()) window->SuspendUpdates(0);
  return 1;
}

QWidget* ProjectView::ViewUnderPointer(const QPoint& global) const {
  // The cast gives null both when no child is active and when the active one is not a photograph
  // window.
  auto* active = dynamic_cast<QMMdiView*>(GetActiveMdiView());
  return active ? active->ViewAtScreenPoint(global.x(), global.y()) : nullptr;
}

void ProjectView::SendButton(QWidget* target, QEvent::Type type, const QPoint& global) {
  if (!target) return;
  // Follows Qt's convention: the pressed button is among the held buttons during a press, but no
  // longer during its release.
  Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held,
                    QGuiApplication::keyboardModifiers());
  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack.
  QCoreApplication::sendEvent(target, &event);
}

bool ProjectView::Dragging() {
  // The dragged window may have gone during the drag: the mouse is freed.
  if (!dragWin && QWidget::mouseGrabber() == this) releaseMouse();
  return dragWin != nullptr;
}

void ProjectView::EndDrag(const QPoint& global) {
  releaseMouse();
  // dragWin is cleared before the release is sent, so code that runs during the release finds no
  // drag in progress. If the window has gone, SendButton returns on the null target.
  QPointer<QWidget> window = dragWin;
  dragWin = nullptr;
  SendButton(window, QEvent::MouseButtonRelease, global);
}

int ProjectView::MoveCursor(int dx, int dy) {
  bool dragging = Dragging();
  QPoint pointer = QCursor::pos();
  QWidget* window = ViewUnderPointer(pointer);
  if (!window) return 0;
  // Asks for the present state of the keys, not the state at the last event Qt handled.
  bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
  // Example: the pointer is at (100, 50) with Shift down. CursorRight sends the press at (100,
  // 50), grabs the mouse and moves to (101, 50). The next CursorRight without Shift sends the
  // release at (101, 50) and then moves to (102, 50).
  if (shift && !dragging) {
    dragWin = window;
    SendButton(window, QEvent::MouseButtonPress, pointer);
    grabMouse();
  } else if (!shift && dragging) {
    EndDrag(pointer);
  }
  QCursor::setPos(pointer + QPoint(dx, dy));
  return 1;
}

// Returns the handler's own result, or 0 for a null handler and after an exception.
int ProjectView::PerformCommand(ViewHandler handler) {
  if (!handler) return 0;
  try {
    return (this->*handler)();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (...) {
    KeepUncaughtException(std::current_exception());
  }
  return 0;
}

void ProjectView::MenuItemHighlighted(const char* prompt) {
  CALIB3_ASSERT(uiManager);
  if (prompt) {
    // Shown through the command manager, which deletes it with the contents it shows.
    if (!menuHelpStatus) menuHelpStatus = new TextStatusBar;
    menuHelpStatus->SetText(VString(prompt));
    uiManager->ShowTextStatus(menuHelpStatus, 1);
  } else if (menuHelpStatus) {
    uiManager->ShowTextStatus(menuHelpStatus, 0);
  }
}

// Qt events ------------------------------------------------------------------------

void ProjectView::closeEvent(QCloseEvent* event) {
  // While the command manager is locked the window refuses to close, without asking.
  if (uiManager && uiManager->IsLocked()) {
    event->ignore();
    return;
  }
  // The flag is read and cleared together, so Exit's answer holds for one close; the next close
  // asks again.
  bool give = closeQueried;
  closeQueried = false;
  if (!give) {
    try {
      give = QueryClose();
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
      // Low memory keeps the window open, while another exception lets it close, because keeping
      // that exception ends the event loop anyway.
      give = false;
    } catch (...) {
      KeepUncaughtException(std::current_exception());
      give = true;
    }
  }
  if (give) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool ProjectView::QueryClose() { return true; }

void ProjectView::mousePressEvent(QMouseEvent* event) {
  // The drag has already sent its own press, so a real left press must not start a second action.
  if (Dragging() && event->button() == Qt::LeftButton) return;
  QMainWindow::mousePressEvent(event);
}

void ProjectView::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging()) {
    QMainWindow::mouseMoveEvent(event);
    return;
  }
  // No key event ends the drag when Shift is let go, so the first move without Shift or a button
  // does it.
  if (event->buttons() == Qt::NoButton && !(event->modifiers() & Qt::ShiftModifier)) {
    EndDrag(QCursor::pos());
    return;
  }
  QPoint global = event->globalPosition().toPoint();
  // The position is mapped anew because the event's local coordinates belong to this window, not
  // to the dragged one.
  QMouseEvent move(QEvent::MouseMove, QPointF(dragWin->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                   event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(dragWin, &move);
}

void ProjectView::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go of a real left button also ends a keyboard drag, at the place of the release.
  if (Dragging() && event->button() == Qt::LeftButton) {
    EndDrag(event->globalPosition().toPoint());
    return;
  }
  QMainWindow::mouseReleaseEvent(event);
}

void ProjectView::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  QPoint pointer = QCursor::pos();
  if (Dragging()) {
    EndDrag(pointer);
    return;
  }
  // The press may destroy the view. The QPointer then turns null, and the second SendButton does
  // nothing.
  QPointer<QWidget> window = ViewUnderPointer(pointer);
  if (!window) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  SendButton(window, QEvent::MouseButtonPress, pointer);
  SendButton(window, QEvent::MouseButtonRelease, pointer);
}

bool ProjectView::event(QEvent* event) {
  // Prompts reach the status bar through MenuItemHighlighted, not Qt's status tips.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}
