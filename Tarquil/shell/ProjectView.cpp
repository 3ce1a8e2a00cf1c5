#include "Tarquil/shell/ProjectView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <cmath>
#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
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
#include "Tarquil/views/TextStatusBar.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE_ABSTRACT(ProjectView, VObject)

namespace {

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
  void resizeEvent(QResizeEvent*) override { view->ClientResized(width(), height()); }

 private:
  ProjectView* view;
};

ProjectView::ProjectView() {
  // The main frame covers the screen; the MDI client starts at 0.8 of it.
  client = new ProjectViewClient(this);
  setCentralWidget(client);
  mdiArea = new QMdiArea(client);
  mdiArea->setGeometry(0, 0, 640, 480);
  ReadProcessSettings();
  changeAgent = std::make_unique<ChangeAgent>();
  changeListener = std::make_unique<RegisteredObject>(&ProjectView::ObjectChanged, this);
  changeListener->AttachTo(changeAgent->GetRegistration());
  setMouseTracking(true);
  // Screens here are true colour: no palette is realised.
  eightBitDisplay = 0;
}

ProjectView::~ProjectView() {
  hide();
  uiManager.reset();
  if (changeListener && changeAgent) changeListener->DetachFrom(changeAgent->GetRegistration());
  changeAgent.reset();
  changeListener.reset();
}

void ProjectView::ReadProcessSettings() {
  auto get = [](const DoubleSetting& setting) {
    return preferences ? preferences->Get(setting) : setting.defaultValue;
  };
  defaultPositionPrecision =
      std::make_unique<Point3DDouble>(get(kSettingSxw), get(kSettingSyw), get(kSettingSzw));
  defaultAnglePrecision = std::make_unique<Point3DDouble>(
      get(kSettingSwo) * kDegreesToRadians, get(kSettingSwp) * kDegreesToRadians, get(kSettingSwk) * kDegreesToRadians);
}

// Added operations ---------------------------------------------------------------------

void ProjectView::CloseProject() {
  if (!openProject) return;
  WaitCursor busy;
  changeAgent->CommitChanges();
  changeAgent->ClearModified();
  openProject->SetChangeAgent(nullptr);
  delete openProject;
  openProject = nullptr;
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->CloseBarGraph();
}

void ProjectView::SetTitle(const char* path) {
  std::string name = path ? VPathString(path).fileName().str() : std::string();
  std::string app = GetAppName();
  setWindowTitle(QString::fromStdString(name.empty() ? app : FormatText("%s: %s", app.c_str(), name.c_str())));
}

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

int ProjectView::QuerySaveChanges() {
  if (!openProject) return 0;
  int result = 0;
  if (IsProjectModified()) {
    std::string name = projectPath ? projectPath->fileName().str() : LoadText(kStringUntitled);
    UiAnswer answer = CurrentUserInterface().AskYesNoCancel(
        GetAppName(), FormatTextId(kStringSaveChanges, name.c_str()), this);
    if (answer == UiAnswer::yes) {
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

QMdiSubWindow* ProjectView::GetActiveMdiView() const { return mdiArea->activeSubWindow(); }

void ProjectView::ResetTitle() {
  projectPath.reset();
  SetTitle("");
}

void ProjectView::RefreshLayout() {
  if (!uiManager) return;
  QRect frame(0, 0, client->width(), client->height());
  uiManager->FitClientFrame(frame);
  mdiArea->setGeometry(frame);
  mdiArea->update();
}

void ProjectView::ClientResized(int width, int height) {
  if (!uiManager) {
    mdiArea->setGeometry(0, 0, width, height);
    return;
  }
  uiManager->ViewResized(width);
  RefreshLayout();
}

void ProjectView::CascadeWindows() { mdiArea->cascadeSubWindows(); }

void ProjectView::ShowWithSplash(int showFlags) {
  new Splash(this);  // hides itself; deleted with the view
  if (showFlags & kShowMaximised) {
    showMaximized();
  } else if (showFlags & kShowMinimised) {
    showMinimized();
  } else {
    show();
  }
}

void ProjectView::CheckConfiguration(const char* iniFileName) {
  std::string path = preferences ? preferences->Get(kSettingPath) : std::string();
  bool good = !path.empty() && classlib::DirectoryExists(path) && QDir::setCurrent(QString::fromStdString(path)) &&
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
  closeQueried = true;
  close();
  return 1;
}

int ProjectView::CursorDown() { return MoveCursor(0, 1); }
int ProjectView::CursorUp() { return MoveCursor(0, -1); }
int ProjectView::CursorLeft() { return MoveCursor(-1, 0); }
int ProjectView::CursorRight() { return MoveCursor(1, 0); }

int ProjectView::MoveCursor(int dx, int dy) {
  QMdiSubWindow* active = GetActiveMdiView();
  if (!active) return 0;
  QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
  return 1;
}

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
  if (uiManager && uiManager->IsLocked()) {
    event->ignore();
    return;
  }
  bool give = closeQueried;
  closeQueried = false;
  if (!give) {
    try {
      give = QueryClose();
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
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

bool ProjectView::event(QEvent* event) {
  // Prompts reach the status bar through MenuItemHighlighted, not Qt's status tips.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}
