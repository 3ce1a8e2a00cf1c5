/*
 * Runs the calibrator's main window: it opens, edits and saves cameras and calibration projects,
 * shows photographs for marking, and starts the calibration. The view holds one current camera,
 * owned by the open project when it is that project's and by the view otherwise, so code that
 * closes or swaps either one must settle that ownership first. Commands change this state, then
 * use Refresh to update menus and buttons and updateTitle to rename the window. Changes to the
 * model come back through the change agent and listener to ObjectChanged, which also feeds
 * auto-advance. The calibration stages reach the view through CalibViewHost, and
 * installSolvedProject puts their solved project in place of the open one.
 */
#include "Calib/detect/FiducialTarget.h"
#include "Calib/app/CalibView.h"

#include <QCloseEvent>
#include <QDir>
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <iterator>
#include <new>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibUI.h"
#include "Calib/solve/CalibrationDriver.h"
#include "Calib/app/CameraChangeAgent.h"
#include "Calib/app/CameraFile.h"
#include "Calib/app/PhotoWindows.h"
#include "Calib/app/ResultsWindow.h"
#include "Calib/app/ScaleDlg.h"
#include "Calib/app/SlotRefManager.h"
#include "Tarquil/framework/Assertions.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Help.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/shell/BitmapResource.h"
#include "Tarquil/shell/ExtFileSelector.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/PhotoViewManager.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE_FULL(CalibView, ProjectView, "CalibView", nullptr)

namespace {

// Ids for LoadText, FormatTextId and WarnUser. The two save-changes texts are formats taking one
// name, and the cannot-open text takes the file name and then the file type, so an edited text has
// to keep those arguments in that order.
constexpr int kStringUntitled = 317;
constexpr int kStringSaveChanges = 330;
constexpr int kStringCameraType = 515;
constexpr int kStringCannotOpen = 404;
constexpr int kStringAppName = 412;
constexpr int kStringChoosePhotoDirectory = 452;
constexpr int kStringSaveCameraChanges = 516;
constexpr int kStringHelpKeyword = 473;
constexpr int kStringInfoText = 481;
constexpr int kStringUntitledProject = 4003;
constexpr int kStringFiducialMarksKept = 1013;
constexpr int kStringIniFile = 4004;

// A null path gives an empty string, which SetTitle reads as a camera without a file of its own.
std::string FileNameOf(const VPathString* path) { return path ? path->fileName().str() : std::string(); }

void MakeCurrent(const std::string& path) {
  std::string dir = VPathString(path).directory().str();
  UseFolder(dir);
}

// Runs body the way every command handler does: low memory shows its box, a math
// fault its kind, other framework exceptions are dropped.
template <class Body>
void Guarded(Body body) {
  // Handlers are tried in order, so MathException stands before the general Exception, which would
  // otherwise swallow it without a box. An exception that is neither bad_alloc nor a framework one
  // passes on to the caller. Results that body writes by reference keep their preset value when it
  // throws early.
  try {
    body();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const MathException& e) {
    ShowMathError(e.GetKind());
  } catch (const Exception&) {
  }
}

// Marks on the camera's photographs, with or without their fiducial.
bool HasFiducialMarks(const Camera& camera) {
  VOrdCollect* photos = camera.GetPhotographs();
  // A camera without a photograph collection counts as having no marks, so the null test sits in
  // the loop condition.
  for (int i = 0; photos && i < photos->count(); ++i)
    if (static_cast<Photograph*>(photos->idAt(i))->GetNumberOfFiducialMarks() > 0) return true;
  return false;
}

}  // namespace

CalibView::CalibView() {
  markingMode = kMarkPoint1;
  // Fiducial clicks are measured on the photographs' pixels.
  FiducialMeasurer::Install(&PhotoFiducialMeasurer::Instance());
  // The calibrator's agent also tracks camera changes.
  changeListener->DetachFrom(changeAgent->GetRegistration());
  // The listener has left the old agent by now, because this assignment destroys it. Code that
  // takes changeAgent.get() must come after the swap or it would keep a pointer to the destroyed
  // agent.
  changeAgent = std::make_unique<CameraChangeAgent>();
  changeListener->AttachTo(changeAgent->GetRegistration());
  std::string advance = preferences ? preferences->Get(kSettingAutoAdvance) : kSettingAutoAdvance.defaultValue;
  // The text is compared in upper case, so "true" and "True" both switch auto-advance on, and any
  // other text leaves it off.
  autoAdvance = VString(advance).upper() == "TRUE" ? 1 : 0;
  uiManager = std::make_unique<CalibUI>("MENU_1", CalibUI::kMenuHandlers, CalibUI::kToolBarHandlers, this,
                                        CalibUI::kKeyHandlers);
  uiManager->CreateStatusBar();
  RefreshLayout();
  SetTitle(nullptr);
  setWindowIcon(QIcon(QPixmap::fromImage(LoadBitmapResource("UI_CC"))));
  photoWindows = MakePhotoWindows();
  // The two managers refer to each other: the reference manager is made first and passed to the
  // point manager's constructor, then receives its own pointer back through SetPointManager.
  refManager = std::make_unique<SlotRefManager>();
  pointManager = std::make_unique<PointManager>(photoWindows ? photoWindows->GetMarkingWindows() : nullptr,
                                                refManager.get(), nullptr);
  pointManager->SetChangeAgent(changeAgent.get());
  refManager->SetPointManager(pointManager.get());
  // The callback does nothing while auto-advance is off: the menu command turns it on.
  refManager->SetAdvanceCallback(this, &CalibView::autoAdvanceMode);
  // Needs the menu bar that CalibUI has built and the autoAdvance value read from the preferences,
  // which sets the first check mark.
  addAutoAdvanceCommand();
  CheckConfiguration(LoadText(kStringIniFile).c_str());
  SetMessageCaption(GetAppName());
}

CalibView::~CalibView() {
  hide();
  // A view torn down without its close query (after an uncaught exception) still
  // holds its project; the camera is the project's then.
  if (openProject) {
    // Dropping the pointer here keeps the delete further down from freeing the project's camera a
    // second time, since that line only tests openProject, which no longer tells once the project
    // is closed.
    if (camera == openProject->GetCamera()) camera = nullptr;
    CloseProject();
  }
  // Photograph windows call back into the view and its managers while they close.
  CloseAllWindows();
  // The dialogs are registered with the point manager.
  photographsDialog.reset();
  fiducialDialog.reset();
  // The point manager was given pointers to the reference manager and to the marking windows, so
  // it goes before both of them.
  pointManager.reset();
  refManager.reset();
  photoWindows.reset();
  // With no project open the camera can only be the view's own, and deleting a null camera does
  // nothing.
  if (!openProject) delete camera;
  camera = nullptr;
  cameraPath.reset();
}

CameraChangeAgent* CalibView::GetCameraChangeAgent() const {
  // The cast is unchecked. It holds because the constructor replaces the base class's agent with a
  // CameraChangeAgent; another type put into changeAgent would break the callers here.
  return static_cast<CameraChangeAgent*>(changeAgent.get());
}

CalibUI* CalibView::GetCalibUI() const { return static_cast<CalibUI*>(uiManager.get()); }

void CalibView::Refresh() {
  if (uiManager) uiManager->Refresh();
}

QMdiSubWindow* CalibView::ActivePhotoWindow() const {
  QMdiSubWindow* active = GetActiveMdiView();
  // Yields null for an active child that photoWindows does not know, so a command needs just one
  // null test before it works on the window.
  return active && photoWindows && photoWindows->Find(active) ? active : nullptr;
}

void CalibView::CloseAllWindows() {
  // subWindowList returns a copy, so deleting children inside the loop does not disturb it. Each
  // window is taken out of photoWindows before the delete, which leaves no entry there for a
  // destroyed window.
  for (QMdiSubWindow* child : GetMdiArea()->subWindowList()) {
    if (photoWindows && photoWindows->Find(child)) photoWindows->Remove(child);
    delete child;
  }
}

// ProjectView ----------------------------------------------------------------------------

void CalibView::CloseProject() {
  // What points into the project lets go before ProjectView::CloseProject ends it: the reference
  // manager, the photograph windows, the dialog, the listener and then the point manager.
  // DetachListener walks the project's photographs, so it too has to run while openProject is
  // still set.
  refManager->SetProject(nullptr);
  if (QMdiSubWindow* active = GetActiveMdiView(); active && active->isMaximized()) CascadeWindows();
  CloseAllWindows();
  photographsDialog.reset();
  DetachListener();
  // Nothing may keep watching the project that goes now.
  if (openProject) {
    pointManager->SetProject(nullptr);
    if (photoWindows) photoWindows->SetProject(nullptr);
  }
  ProjectView::CloseProject();
  dropCalibrationResults();
  refManager->ActivePV(nullptr);
  Refresh();
}

void CalibView::DetachListener() {
  // Undoes the attachments to mark collections made in WatchFiducials and leaves the one to the
  // change agent in place. It walks all photographs whether or not WatchFiducials attached
  // anything to them.
  if (!openProject) return;
  ChangableCollection* photos = openProject->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (ChangableCollection* marks = photo->GetFiducialMarks()) changeListener->DetachFrom(marks->GetRegistration());
  }
}

void CalibView::WatchFiducials() {
  Camera* projectCamera = openProject ? openProject->GetCamera() : nullptr;
  // Changes of fiducial marks matter only to auto-advance, so nothing is attached when it is off,
  // when no project is open or when the camera has no fiducials.
  if (!autoAdvance || !projectCamera || !projectCamera->HasFiducials()) return;
  DetachListener();
  changeListener->DetachFrom(changeAgent->GetRegistration());
  // The old listener has been detached from the marks and the agent above, and the new one must
  // join the agent again as well as the marks. Without the agent, ObjectChanged would no longer
  // refresh the commands after a change.
  changeListener = std::make_unique<RegisteredObject>(&ProjectView::ObjectChanged, static_cast<ProjectView*>(this));
  changeListener->AttachTo(changeAgent->GetRegistration());
  ChangableCollection* photos = openProject->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (ChangableCollection* marks = photo->GetFiducialMarks()) changeListener->AttachTo(marks->GetRegistration());
  }
}

void CalibView::SetTitle(const char* path) {
  // Builds the application name, then the camera, then the project. With a camera file named lens
  // and a project named room the title ends in ": lens-room"; a null or empty path leaves out the
  // project part, and no camera leaves out the camera part.
  std::string title = GetAppName();
  std::string cameraName = FileNameOf(cameraPath.get());
  if (!cameraName.empty()) {
    title += FormatText(": %s", cameraName.c_str());
  } else if (camera) {
    // A camera without a file of its own (a project's) is named by its name.
    const std::string name = camera->GetName().str();
    title += FormatText(": %s", name.empty() ? LoadText(kStringUntitled).c_str() : name.c_str());
  }
  std::string projectName = path ? VPathString(path).fileName().str() : std::string();
  if (!projectName.empty()) title += FormatText("-%s", projectName.c_str());
  setWindowTitle(QString::fromStdString(title));
}

// Shows select mode without touching the markingMode field, so a later setMarkingMode(markingMode)
// brings back the mode the user had chosen.
void CalibView::ResetMode() { setMarkingMode(kSelectItems); }

void CalibView::SetProject(Project* project) {
  dropCalibrationResults();
  ProjectView::SetProject(project);
  projectInstalled = project != nullptr;
  pointManager->SetProject(project);
  refManager->SetProject(project);
  if (photoWindows) photoWindows->SetProject(project);
  if (photographsDialog) photographsDialog->SetProject(project);
  Refresh();
  WatchFiducials();
}

std::string CalibView::GetInfoText() { return LoadText(kStringInfoText); }

std::string CalibView::GetAppName() { return LoadText(kStringAppName); }

int CalibView::AskSave(const std::string& text, int (CalibView::*save)()) {
  // Returns 0 when the caller may go on and 1 when it must stop. The save commands return nonzero
  // on success, so a save that fails or is cancelled after a yes also stops the caller, and the
  // changes stay in memory.
  UiAnswer answer = CurrentUserInterface().AskYesNoCancel(GetAppName(), text, this);
  if (answer == UiAnswer::yes) return (this->*save)() ? 0 : 1;
  return answer == UiAnswer::no ? 0 : 1;
}

int CalibView::QuerySaveChanges() {
  // Returns 1 if the user cancels or a save fails, before anything is closed, and 0 once both
  // project and camera are gone. The project is asked about first, so a cancel at the camera
  // question can follow a project that has already been saved.
  if (openProject && IsProjectModified()) {
    std::string name = projectPath ? FileNameOf(projectPath.get()) : LoadText(kStringUntitled);
    if (AskSave(FormatTextId(kStringSaveChanges, name.c_str()), &CalibView::saveProjectCommand)) return 1;
  }
  if (camera && GetCameraChangeAgent()->IsCameraModified()) {
    std::string name = cameraPath ? FileNameOf(cameraPath.get()) : LoadText(kStringUntitled);
    if (AskSave(FormatTextId(kStringSaveCameraChanges, name.c_str()), &CalibView::saveCamera)) return 1;
  }
  // The camera goes with the project, or on its own; so does the name of its file.
  if (camera) {
    // The comparison needs the project still open, so it comes before CloseProject. A camera that
    // belongs to the project is left to go with it; deleting it here would free it twice.
    if (!openProject || openProject->GetCamera() != camera) delete camera;
    camera = nullptr;
    cameraPath.reset();
  }
  CloseProject();
  ResetTitle();
  // Neither flag may carry over to what is opened next, or the user would be asked to save a file
  // that nobody has changed.
  changeAgent->ClearModified();
  GetCameraChangeAgent()->ClearCameraModified();
  return 0;
}

bool CalibView::QueryClose() { return QuerySaveChanges() == 0; }

void CalibView::closeEvent(QCloseEvent* event) {
  ProjectView::closeEvent(event);
  // A refused close leaves the event unaccepted, and then the dialogs stay open and closed keeps
  // its value.
  if (!event->isAccepted()) return;
  closed = true;
  // The modeless dialogs are windows of their own: the program ends with the last one.
  fiducialDialog.reset();
  photographsDialog.reset();
}

int CalibView::Undo() {
  WaitCursor busy;
  CALIB3_ASSERT(changeAgent);
  try {
    QMdiSubWindow* window = ActivePhotoWindow();
    // Updates are held with 1 and released with 0 on both ways out. The inner handler releases
    // them before it throws again, otherwise the window would stay frozen after a failed undo; the
    // outer handlers then deal with the exception.
    if (window) photoWindows->SuspendUpdates(window, 1);
    try {
      changeAgent->UndoAllChanges();
    } catch (...) {
      if (window) photoWindows->SuspendUpdates(window, 0);
      throw;
    }
    if (window) photoWindows->SuspendUpdates(window, 0);
    // The mode itself has not changed. Sending it through setMarkingMode again sets up the slot
    // and the photograph windows afresh for the marks that remain.
    setMarkingMode(markingMode);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  return 1;
}

int CalibView::ObjectChanged(VObject* sender, RegisteredChange*) {
  // The sender's type tells the two sources apart: the agent reports changes to the model, and the
  // collections are the fiducial marks attached in WatchFiducials. The change record is not looked
  // at; autoAdvanceMode decides by itself whether the current mode has a next one.
  if (dynamic_cast<ChangeAgent*>(sender)) {
    Refresh();
  } else if (dynamic_cast<ChangableCollection*>(sender)) {
    autoAdvanceMode();
  }
  return 1;
}

void CalibView::updateTitle() {
  if (openProject && projectPath) {
    SetTitle(projectPath->c_str());
  } else if (openProject) {
    SetTitle(LoadText(kStringUntitledProject).c_str());
  } else {
    SetTitle("");
  }
}

// Camera files --------------------------------------------------------------------------

int CalibView::createNewCamera() {
  try {
    if (QuerySaveChanges() == 1) return 1;
    cameraPath.reset();
    updateTitle();
    // QuerySaveChanges has left camera null, so the dialog gets an empty pointer to fill in. The
    // new camera counts as modified only when the dialog succeeds and has really supplied one.
    if (GetCalibDialogs().cameraInfo && GetCalibDialogs().cameraInfo(this, &camera) && camera) {
      GetCameraChangeAgent()->SetCameraModified();
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  Refresh();
  updateTitle();
  return 1;
}

int CalibView::openCamera() {
  // A cancelled choice becomes an empty string, which openCameraFile ignores, so the open camera
  // stays. The temporary string lives until the call returns, which keeps its c_str pointer valid
  // throughout.
  Guarded([&] { openCameraFile(calib3::ChooseCameraFile(this).value_or(std::string()).c_str()); });
  updateTitle();
  Refresh();
  return 1;
}

int CalibView::openCameraFile(const char* path) {
  if (path && *path) {
    // The current camera and project are closed before the new file is read, so after a file that
    // cannot be read the view has no camera.
    if (QuerySaveChanges() == 1) return 1;
    try {
      MakeCurrent(path);
      calib3::CameraFileError error = calib3::CameraFileError::none;
      std::string detail;
      if (Camera* read = calib3::ReadCameraFile(path, error, &detail)) {
        // The view now owns the camera that was read. Camera and path are set together, because
        // saveCamera writes to cameraPath and must not find another camera's file there.
        camera = read;
        cameraPath = std::make_unique<VPathString>(path);
      } else if (error == calib3::CameraFileError::notCamera || error == calib3::CameraFileError::damaged) {
        WarnUser(kStringCannotOpen, VPathString(path).fileName().c_str(), LoadText(kStringCameraType).c_str());
      } else if (error == calib3::CameraFileError::wrongVersion) {
        // Message 444 with the versions, in WarnUser's box.
        if (!CurrentUserInterface().ShowMessage(UiIcon::warning, GetMessageCaption(), detail, messageOwner))
          ReportLowMemory();
      }
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
    } catch (const Exception&) {
    }
  }
  updateTitle();
  Refresh();
  return 1;
}

int CalibView::saveCamera() {
  CALIB3_ASSERT(camera);
  // Without a path the work passes to saveCameraAs, which sets cameraPath and calls back here; the
  // second call finds the path and writes, so the two go round just once. The result is 1 only
  // after a successful write, as AskSave expects.
  if (!cameraPath) return saveCameraAs();
  try {
    if (!calib3::SaveCameraFile(*camera, cameraPath->str())) return 0;
    GetCameraChangeAgent()->ClearCameraModified();
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const Exception&) {
    return 0;
  }
}

int CalibView::saveCameraAs() {
  CALIB3_ASSERT(camera);
  int result = 0;
  Guarded([&] {
    if (cameraPath) MakeCurrent(cameraPath->str());
    std::optional<std::string> chosen = calib3::ChooseCameraSaveFile(this, GetAppName());
    if (!chosen) return;
    std::string path = *chosen;
    // Has to be set before saveCamera runs, since that takes its target from cameraPath and would
    // otherwise open the file chooser again.
    cameraPath = std::make_unique<VPathString>(path);
    MakeCurrent(path);
    if (saveCamera()) {
      updateTitle();
      Refresh();
      result = 1;
    }
  });
  updateTitle();
  return result;
}

int CalibView::cameraInfo() {
  CALIB3_ASSERT(camera);
  try {
    // Numbered before the copy is taken, so that the original and the copy start out with the same
    // fiducial numbers.
    camera->RenumberFiducials();
    auto copy = std::make_unique<Camera>();
    copy->CopyFrom(*camera);
    // The dialog works on a copy, so cancelling leaves the real camera untouched. It receives the
    // pointer by address and could exchange it; the edit is accepted only while edited still
    // points to the copy.
    Camera* edited = copy.get();
    int ok = GetCalibDialogs().cameraInfo ? GetCalibDialogs().cameraInfo(this, &edited) : 0;
    if (ok && edited == copy.get() && openProject && !copy->GetFiducials() && HasFiducialMarks(*camera)) {
      // The photographs' fiducial marks would have no fiducials to move to.
      WarnUser(kStringFiducialMarksKept);
      return 1;
    }
    if (ok && edited == copy.get()) {
      // Ownership leaves the unique_ptr here. Up to this point each early return destroys the copy
      // and keeps the old camera.
      Camera* modified = copy.release();
      // The marking dialog and the point manager point into the old camera's fiducials:
      // close the dialog and make it again on the new camera.
      const bool markingFiducials = fiducialDialog != nullptr;
      fiducialDialog.reset();
      if (openProject) {
        int replaced = openProject->ReplaceProjectCamera(camera, modified);
        CALIB3_ASSERT_TEXT(replaced, "openProject->ReplaceProjectCamera( camera, modifiedCamera )");
        openProject->SetDescription(modified->GetName());
      }
      // The old camera may go only now, after the project has been switched to the new one and the
      // fiducial dialog is closed. CommitChanges below then drops the undo records, so that Undo
      // cannot reach back into the deleted camera.
      delete camera;
      camera = modified;
      GetCameraChangeAgent()->SetCameraModified();
      changeAgent->CommitChanges();
      if (markingFiducials && GetCalibDialogs().fiducialMarking)
        fiducialDialog = GetCalibDialogs().fiducialMarking(pointManager.get(), this);
      Refresh();
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  return 1;
}

int CalibView::previewCameraFile(const char* path, QWidget* dialogWindow) {
  if (path) calib3::DescribeCameraFile(path, dialogWindow);
  return 1;
}

// Projects and photographs ------------------------------------------------------------------

int CalibView::newCalibrationProject() {
  CALIB3_ASSERT(camera);
  try {
    // Copied first, because a camera of the view's own is deleted a few lines down. The modified
    // flag is saved for the same reason: the close query clears it, and it is set again once the
    // new project has its camera.
    std::unique_ptr<Camera> local(calib3::CopyWithoutFiducialMarks(*camera));
    int cameraWasModified = GetCameraChangeAgent()->IsCameraModified();
    // The close query must neither ask about the camera nor delete it.
    if (!openProject) delete camera;
    camera = nullptr;
    if (!NewProject()) {
      // No new project was made. If the old one is still open, its camera becomes the current one
      // again, since the pointer was cleared above.
      camera = openProject ? openProject->GetCamera() : nullptr;
      return 1;
    }
    updateTitle();
    auto* projectCamera = new Camera;
    projectCamera->CopyFrom(*local);
    openProject->SetCamera(projectCamera);
    // Has to follow SetCamera, because WatchFiducials at the end of SetProject looks at the
    // project's camera to see whether it has fiducials.
    SetProject(openProject);
    openProject->SetDescription(projectCamera->GetName());
    changeAgent->SetModified();
    camera = projectCamera;
    if (cameraWasModified) GetCameraChangeAgent()->SetCameraModified();
    Refresh();
    if (!camera->IsNoFiducialFilm()) {
      importPhotographs();
      openPhotographsDialog();
    }
  } catch (const std::bad_alloc&) {
    openProject = nullptr;
    Refresh();
    ReportLowMemoryCorrupted();
  } catch (const VersionException& e) {
    ReportVersionException(e);
  } catch (const Exception&) {
  }
  updateTitle();
  Refresh();
  return 1;
}

int CalibView::openCalibrationProject() {
  Guarded([&] {
    // Cleared so that adoptOpenedProject can tell whether this attempt brought in a project.
    // SetProject sets it; a cancelled or failed open leaves it false, and the project that was
    // open before is not adopted a second time.
    projectInstalled = false;
    OpenExistingProject();
    adoptOpenedProject();
  });
  updateTitle();
  Refresh();
  return 1;
}

int CalibView::openCalibrationProjectFile(const char* path) {
  Guarded([&] {
    projectInstalled = false;
    OpenProjectFile(path);
    adoptOpenedProject();
  });
  updateTitle();
  Refresh();
  return 1;
}

void CalibView::adoptOpenedProject() {
  // Cancelled, refused or unreadable: the project that was open stays as it was.
  if (!openProject || !projectInstalled) return;
  // From here the camera is the project's, so the view must not delete it while the project is
  // open. The path goes too, since it named the file of an earlier camera.
  camera = openProject->GetCamera();
  cameraPath.reset();
  openProject->ApplyCamera(camera);
  // Making points 1 to 4 control points again restores what the file held:
  // the project opens unmodified, with nothing to undo.
  prepareControlPoints();
  changeAgent->CommitChanges();
  changeAgent->ClearModified();
}

void CalibView::prepareControlPoints() {
  if (!openProject) return;
  // Control points that the project lacks are passed over. This runs when a project is opened and
  // also whenever the calibration calls PrepareControlPoints on its host.
  for (int n = 1; n <= 4; ++n)
    if (ObjectPoint* point = calib3::FindControlPoint(*openProject, n)) point->SetControl(1, nullptr);
  ChangableCollection* points = openProject->GetObjectPointCollection();
  for (int i = 0; i < points->count(); ++i) {
    // Copies the point's present position into its approximation, for control points and others
    // alike.
    if (auto* point = dynamic_cast<ObjectPoint*>(points->idAt(i))) point->SetApproximation(point->GetPosition());
  }
}

int CalibView::saveProjectCommand() {
  if (!openProject) return 0;
  int result = 0;
  Guarded([&] {
    // Stored before setMarkingMode runs, so trouble while restoring the mode cannot turn a
    // finished save into a failure. If the save itself throws, result stays 0 and AskSave stops
    // the close.
    result = SaveCurrentProject();
    setMarkingMode(markingMode);
  });
  updateTitle();
  return result;
}

int CalibView::saveProjectAsCommand() {
  if (!openProject) return 0;
  int result = 0;
  Guarded([&] {
    result = SaveCurrentProjectAs();
    setMarkingMode(markingMode);
  });
  updateTitle();
  return result;
}

int CalibView::openPhotographsDialog() {
  Guarded([&] {
    if (photographsDialog) {
      // Just one photographs dialog exists at a time; a repeated command shows it again instead of
      // making a second.
      photographsDialog->ShowAgain();
      return;
    }
    if (!openProject) return;
    FindMissingImages();
    if (openProject->GetPhotoCollection()->CountPhotographsWithStation(0) > 0 && GetCalibDialogs().photographs) {
      photographsDialog = GetCalibDialogs().photographs(openProject, this);
    }
  });
  return 1;
}

int CalibView::importPhotographs() {
  CALIB3_ASSERT(openProject);
  try {
    FindMissingImages();
    if (GetCalibDialogs().importPhotographs) GetCalibDialogs().importPhotographs(this, openProject, pointManager.get());
    ChangableCollection* photos = openProject->GetPhotoCollection()->GetPhotographs();
    if (photos->count() > 0) {
      Camera* projectCamera = openProject->GetCamera();
      for (int i = 0; i < photos->count(); ++i) {
        auto* photo = static_cast<Photograph*>(photos->idAt(i));
        // Photographs that already have a station are skipped, so importing again gives stations
        // only to the ones just added.
        if (photo->GetCameraStation()) continue;
        CameraStation* station = openProject->GetCameraLayout()->CreateCameraStation(projectCamera);
        station->SetCamera(projectCamera);
        // The link is kept on both sides, photograph to station and station to photograph, and
        // both have to be set together.
        photo->SetCameraStation(station, 1);
        station->SetPhotograph(photo);
      }
      openPhotographsDialog();
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  Refresh();
  return 1;
}

// Photograph windows ----------------------------------------------------------------------------

int CalibView::openPhotoView(Photograph* photo) {
  if (!photoWindows || !openProject) return 1;
  QMdiSubWindow* active = ActivePhotoWindow();
  // The photograph is already in front, so its window stays as it is instead of being closed and
  // opened again. For any other photograph all windows are closed first, which leaves one open at
  // a time.
  if (active && photoWindows->Find(active)->GetPhotograph() == photo) return 1;
  try {
    CloseAllWindows();
    refManager->ActivePV(nullptr);
    if (QMdiSubWindow* window = photoWindows->Open(photo, this, openProject)) {
      attachPhotoView(window);
      photoWindows->Activated(window);
      // Opened for the user, not switched to: the first click marks.
      if (MarkPhotoView* marking = MarkPhotoView::FromMarkingWindow(photoWindows->Find(window)))
        marking->SetJustActivated(0);
      window->setFocus();
    }
    Refresh();
    // With auto-advance on, a newly opened photograph starts over at point 1; otherwise the mode
    // in use carries over to the new window.
    if (autoAdvance) {
      markPoint1Mode();
    } else {
      setMarkingMode(markingMode);
    }
  } catch (const std::bad_alloc&) {
    // Keeps and attaches the windows whose image is ready and deletes the rest, so no half-opened
    // window remains after the failure.
    reattachPhotoViews();
    Refresh();
    ReportLowMemory();
  } catch (const Exception&) {
    reattachPhotoViews();
    Refresh();
  }
  return 1;
}

namespace {

// The key table closes photograph windows with Ctrl+W and Ctrl+F4. The MDI window's own
// Close item claims some of the same keys, and a key claimed twice does nothing, so
// the item gives them up (its label still shows one).
void LeaveCloseKeysToTable(QMdiSubWindow* window) {
  QMenu* menu = window->systemMenu();
  if (!menu) return;
  const QKeySequence tableKeys[] = {
      StateUIManager::QtKeyFromKeyCode(CalibUI::kKeyCodes[CalibUI::kCloseWindowKey]),
      StateUIManager::QtKeyFromKeyCode(CalibUI::kKeyCodes[CalibUI::kCloseWindowKeyF4])};
  for (QAction* action : menu->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    // removeIf returns how many keys it took out. At zero the item is left alone, which is also
    // what happens when the same window is attached a second time.
    const auto taken = keys.removeIf([&](const QKeySequence& key) {
      return std::find(std::begin(tableKeys), std::end(tableKeys), key) != std::end(tableKeys);
    });
    if (!taken) continue;
    // Read before setShortcuts removes it. Qt shows menu text after a tab as the key, so an item
    // "Close" with Ctrl+W gets the label Close, a tab and Ctrl+W, unless its text already holds a
    // tab.
    const QKeySequence shown = action->shortcut();
    action->setShortcuts(keys);
    if (!action->text().contains('\t'))
      action->setText(action->text() + '\t' + shown.toString(QKeySequence::NativeText));
  }
}

}  // namespace

void CalibView::attachPhotoView(QMdiSubWindow* window) {
  if (photoWindows && window) photoWindows->Attach(window, this);
  if (window) LeaveCloseKeysToTable(window);
}

void CalibView::reattachPhotoViews() {
  for (QMdiSubWindow* child : GetMdiArea()->subWindowList()) {
    if (photoWindows && photoWindows->Find(child) && photoWindows->IsImageReady(child)) {
      attachPhotoView(child);
    } else {
      if (photoWindows && photoWindows->Find(child)) photoWindows->Remove(child);
      delete child;
    }
  }
}

void CalibView::photoViewClosed(QMdiSubWindow* window) {
  // The MDI area forgets a child that is destroyed by itself.
  if (photoWindows) photoWindows->Remove(window);
  refManager->ActivePV(nullptr);
  // Unlike ResetMode this also stores select mode in markingMode, so the closed window's marking
  // mode is not taken up again by the next one.
  selectItemsMode();
  Refresh();
}

void CalibView::photoViewResized(QMdiSubWindow* window, int) {
  Refresh();
  // A minimized window still refreshes the commands but is not made the point manager's active
  // one.
  if (!window || window->isMinimized() || !photoWindows) return;
  if (MarkingWindow* marking = photoWindows->Find(window)) {
    if (photoWindows->HasSelection(window)) Refresh();
    pointManager->ActivePV(marking);
  }
}

void CalibView::tileWindows() {
  try {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* child : GetMdiArea()->subWindowList()) {
      if (photoWindows && photoWindows->Find(child) && !child->isMinimized()) windows.push_back(child);
    }
    // Leaves early so that ComputeTileSize is not asked to lay out zero windows.
    if (windows.empty()) return;
    int width = 0, height = 0, perRow = 1;
    PhotoViewManager::ComputeTileSize(GetMdiArea()->viewport(), static_cast<int>(windows.size()), width, height,
                                      perRow);
    for (size_t i = 0; i < windows.size(); ++i) {
      // Fills row by row: with three windows per row the fifth has i = 4, so it lands in column 1,
      // row 1, at x = width and y = height.
      const int column = static_cast<int>(i) % perRow;
      const int row = static_cast<int>(i) / perRow;
      if (windows[i]->isMaximized()) windows[i]->showNormal();
      windows[i]->setGeometry(column * width, row * height, width, height);
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

std::string CalibView::chooseImageDirectory() {
  std::string path = "*.*";
  if (!ChooseDirectory(path, LoadText(kStringChoosePhotoDirectory), this, 0)) return std::string();
  return path;
}

std::vector<std::string> CalibView::listImageFiles() {
  std::vector<std::string> names;
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  // Searches the current folder, so the result depends on the folder last made current. Names are
  // sorted within each pattern, not overall, and a file matching two patterns appears twice.
  const QDir here = QDir::current();
  for (int i = 0; i < patterns.count(); ++i) {
    auto* pattern = static_cast<VString*>(patterns.idAt(i));
    const QStringList found =
        here.entryList(QStringList{QString::fromStdString(pattern->str())}, QDir::Files, QDir::Name);
    for (const QString& name : found) names.push_back(name.toStdString());
  }
  patterns.deleteAll();
  return names;
}

int CalibView::imageHasSize(const char* fileName, int width, int height) {
  Image image(VPathString(fileName), 0);
  // A Photo CD file holds several resolutions, so one is picked for the wanted size before GetSize
  // is asked; the comparison is then made with that one.
  if (image.IsPhotoCD()) image.ChoosePhotoCDResolution(width, height);
  int w = 0, h = 0;
  image.GetSize(w, h);
  return w == width && h == height ? 1 : 0;
}

// Edit and marking --------------------------------------------------------------------------

int CalibView::deleteSelection() {
  Guarded([&] {
    // Undo takes back the changes since the last commit, so committing first means that an undo
    // afterwards restores just this deletion.
    changeAgent->CommitChanges();
    WaitCursor busy;
    if (QMdiSubWindow* window = ActivePhotoWindow()) {
      photoWindows->SuspendUpdates(window, 1);
      photoWindows->DeleteSelection(window);
      photoWindows->SuspendUpdates(window, 0);
      setMarkingMode(markingMode);
    }
  });
  return 1;
}

int CalibView::selectAll() {
  Guarded([&] {
    if (QMdiSubWindow* window = ActivePhotoWindow()) photoWindows->SelectAll(window);
  });
  return 1;
}

int CalibView::SetModeCommand(int mode) {
  // Stores the mode as well as applying it. Undo, saving and deleting later pass markingMode to
  // setMarkingMode to restore it, so a user's choice of mode must come through here.
  markingMode = mode;
  setMarkingMode(mode);
  return 1;
}

int CalibView::selectItemsMode() { return SetModeCommand(kSelectItems); }
int CalibView::markPoint1Mode() {
  CALIB3_ASSERT(refManager);
  return SetModeCommand(kMarkPoint1);
}
int CalibView::markPoint2Mode() {
  CALIB3_ASSERT(refManager);
  return SetModeCommand(kMarkPoint2);
}
int CalibView::markPoint3Mode() {
  CALIB3_ASSERT(refManager);
  return SetModeCommand(kMarkPoint3);
}
int CalibView::markPoint4Mode() {
  CALIB3_ASSERT(refManager);
  return SetModeCommand(kMarkPoint4);
}
int CalibView::markFiducialsMode() {
  SetModeCommand(kMarkFiducials);
  Guarded([&] {
    // An open dialog is kept. It is made after the mode has been set, and switching to any other
    // mode closes it again in setMarkingMode.
    if (!fiducialDialog && GetCalibDialogs().fiducialMarking) {
      fiducialDialog = GetCalibDialogs().fiducialMarking(pointManager.get(), this);
    }
  });
  return 1;
}
int CalibView::zoomInMode() { return SetModeCommand(kZoomIn); }
int CalibView::zoomOutMode() { return SetModeCommand(kZoomOut); }
int CalibView::panMode() { return SetModeCommand(kPan); }
int CalibView::zoomAreaMode() { return SetModeCommand(kZoomArea); }

int CalibView::imageEnhance() {
  Guarded([&] {
    if (QMdiSubWindow* window = ActivePhotoWindow()) photoWindows->EnhanceImage(window);
  });
  return 1;
}

void CalibView::setMarkingMode(int mode) {
  // Tool modes of the photograph views for the modes that are not slot marking.
  static const int kToolModes[] = {0, -1, -1, -1, -1, 12, 1, 2, 8, 13};
  try {
    if (mode != kMarkFiducials) fiducialDialog.reset();
    GetCalibUI()->ShowMode(mode);
    switch (mode) {
      case kMarkPoint1:
        refManager->SelectSlot1();
        break;
      case kMarkPoint2:
        refManager->SelectSlot2();
        break;
      case kMarkPoint3:
        refManager->SelectSlot3();
        break;
      case kMarkPoint4:
        refManager->SelectSlot4();
        break;
      default:
        refManager->SetMarkingMode(0);
        break;
    }
    if (!photoWindows) return;
    for (QMdiSubWindow* child : GetMdiArea()->subWindowList()) {
      MarkingWindow* window = photoWindows->Find(child);
      if (!window) continue;
      // Slot modes are set up by the reference manager; the others take their tool from
      // kToolModes, where -1 fills the places of the slot modes. A mode added after kZoomArea
      // would need its own table entry and a higher limit here.
      if (mode >= kMarkPoint1 && mode <= kMarkPoint4) {
        refManager->PrepareView(window);
      } else if (mode >= 0 && mode <= kZoomArea) {
        window->SetToolMode(kToolModes[mode]);
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

// Marking > Auto-advance, checkable, after Mark Point 4 (the menus are in English, as
// the menu table's).
void CalibView::addAutoAdvanceCommand() {
  QMenuBar* bar = menuBar();
  for (QAction* entry : bar ? bar->actions() : QList<QAction*>()) {
    QMenu* menu = entry->menu();
    // The menu is found by its text, so renaming it in the menu table would leave the command out.
    if (!menu || entry->text() != QStringLiteral("&Marking")) continue;
    auto* command = new QAction(QStringLiteral("&Auto-advance"), menu);
    command->setObjectName(QStringLiteral("autoAdvance"));
    command->setCheckable(true);
    command->setChecked(autoAdvance != 0);
    const QList<QAction*> items = menu->actions();
    // Inserting before the item at index 4 puts the command in fifth place; a null position
    // appends it when the menu is shorter.
    menu->insertAction(items.size() > 4 ? items[4] : nullptr, command);
    // Connected only after setChecked, so that showing the stored state does not write it back to
    // the preferences.
    connect(command, &QAction::toggled, this, [this](bool on) { setAutoAdvance(on); });
    return;
  }
}

void CalibView::setAutoAdvance(bool on) {
  autoAdvance = on ? 1 : 0;
  // Written in the form the constructor reads back, where only TRUE means on.
  if (preferences) preferences->Write(kSettingAutoAdvance, on ? "TRUE" : "FALSE");
}

void CalibView::autoAdvanceMode() {
  if (!autoAdvance) return;
  switch (markingMode) {
    case kMarkPoint1:
    case kMarkPoint2:
    case kMarkPoint3:
      // Relies on the four point modes having consecutive values: point 1 goes to 2, 2 to 3 and 3
      // to 4. After point 4 come the fiducials if the project's camera has them, otherwise select
      // mode; other modes do not advance.
      markingMode += 1;
      break;
    case kMarkPoint4: {
      Camera* projectCamera = openProject ? openProject->GetCamera() : nullptr;
      markingMode = projectCamera && projectCamera->HasFiducials() ? kMarkFiducials : kSelectItems;
      break;
    }
    default:
      return;
  }
  if (markingMode == kMarkFiducials) {
    // Goes through the command rather than setMarkingMode because the command also opens the
    // fiducial dialog.
    markFiducialsMode();
  } else {
    setMarkingMode(markingMode);
  }
}

// Calibration, window, help -------------------------------------------------------------------

namespace {

// What the calibration stages need of the view.
class CalibViewHost : public calib3::CalibrationHost {
 public:
  // Keeps only a reference, so the host must not outlive the view; calibrate makes it on the stack
  // for a single run.
  explicit CalibViewHost(CalibView& view) : view(view) {}
  Project* GetProject() override { return view.GetProject(); }
  int FindMissingImages() override { return view.FindMissingImages(); }
  int SaveProject() override { return view.saveProjectCommand(); }
  void SelectItemsMode() override { view.selectItemsMode(); }
  void ShowPhotographs(const std::vector<Photograph*>& photos) override { view.showCalibrationPhotographs(photos); }
  void CloseAllPhotographs() override { view.closeCalibrationPhotographs(); }
  void PrepareControlPoints() override { view.prepareControlPoints(); }
  void InstallSolvedProject(Project* solved) override { view.installSolvedProject(solved); }
  void ShowResults(const calib3::CalibrationResults& results) override { view.showCalibrationResults(results); }
  void RefreshCommands() override { view.GetUIManager()->Refresh(); }
  QWidget* GetWindow() override { return &view; }
  std::string GetAppName() override { return view.GetAppName(); }
  CalibView* GetCalibView() override { return &view; }

 private:
  CalibView& view;
};

}  // namespace

int CalibView::setScale() {
  CALIB3_ASSERT(openProject);
  // Control points 1 and 4 stand out in every photograph window while the dialog asks
  // (without them the command refuses before asking).
  ObjectPoint* op1 = calib3::FindControlPoint(*openProject, 1);
  ObjectPoint* op4 = calib3::FindControlPoint(*openProject, 4);
  auto highlight = [this, op1, op4](int on) {
    // The dialog calls this with 1 to mark the two points and 0 to unmark them. State 4 is set and
    // cleared on the same pair in each photograph window, followed by a redraw to show it.
    if (!photoWindows || !op1 || !op4) return;
    for (QMdiSubWindow* child : GetMdiArea()->subWindowList()) {
      MarkingWindow* window = photoWindows->Find(child);
      if (!window) continue;
      for (ObjectPoint* point : {op1, op4}) {
        if (on) {
          window->SetPointState(point, 4);
        } else {
          window->ClearPointState(point, 4);
        }
      }
      window->DrawDisplayList();
    }
  };
  if (calib3::RunSetScale(*openProject, this, highlight)) Refresh();
  return 1;
}

int CalibView::calibrate() {
  CALIB3_ASSERT(openProject);
  CalibViewHost host(*this);
  calib3::RunCalibrate(host);
  Refresh();
  return 1;
}

void CalibView::showCalibrationPhotographs(const std::vector<Photograph*>& photos) {
  if (QMdiSubWindow* active = GetActiveMdiView(); active && active->isMaximized()) CascadeWindows();
  CloseAllWindows();
  if (!photoWindows) return;
  try {
    photoWindows->OpenAll(photos, this, openProject);
  } catch (...) {
    // Windows that opened completely are kept and attached and the others deleted, then the
    // exception goes on to the calibration, which must learn that not all photographs were opened.
    reattachPhotoViews();
    if (QMdiSubWindow* active = GetActiveMdiView(); active && photoWindows->Find(active)) {
      photoWindows->Activated(active);
    }
    throw;
  }
  reattachPhotoViews();
  if (QMdiSubWindow* active = GetActiveMdiView(); active && photoWindows->Find(active)) {
    photoWindows->Activated(active);
  }
}

void CalibView::closeCalibrationPhotographs() {
  if (QMdiSubWindow* active = GetActiveMdiView(); active && active->isMaximized()) CascadeWindows();
  CloseAllWindows();
  Refresh();
}

void CalibView::installSolvedProject(Project* solved) {
  CALIB3_ASSERT_TEXT(solved, "openProject");
  photographsDialog.reset();
  refManager->SetProject(nullptr);
  refManager->ActivePV(nullptr);
  pointManager->SetProject(nullptr);
  if (photoWindows) photoWindows->SetProject(nullptr);
  DetachListener();
  // No record may outlive the project it changed.
  changeAgent->CommitChanges();
  if (openProject) {
    // The old project stops reporting to the agent before it is deleted, so its destruction adds
    // no new records after the commit above.
    openProject->SetChangeAgent(nullptr);
    // Makes the delete below a deletion of null, as this camera goes with its project.
    if (camera == openProject->GetCamera()) camera = nullptr;
    delete openProject;
  }
  // A camera of its own (none while a project was open) goes as well.
  delete camera;
  openProject = solved;
  camera = solved->GetCamera();
  // Also drops results that are on show, so showCalibrationResults has to come after the solved
  // project is installed. The modified mark follows because the camera now holds solved values not
  // yet saved to a camera file.
  SetProject(solved);
  GetCameraChangeAgent()->SetCameraModified();
}

void CalibView::dropCalibrationResults() {
  hasResults = false;
  if (!resultsWindow) return;
  // The window is hidden and emptied but kept, so its callbacks stay connected for the next
  // results.
  resultsWindow->hide();
  resultsWindow->SetResults(calib3::CalibrationResults());
}

void CalibView::showCalibrationResults(const calib3::CalibrationResults& results) {
  if (results.Empty()) return;
  if (!resultsWindow) {
    // Made at the first results and reused afterwards. The callbacks hold a place in the
    // photograph list instead of a pointer, and look it up in whatever project is open when they
    // run.
    resultsWindow = new ResultsWindow(this);
    resultsWindow->onOpenPhoto = [this](int photo) { openResultPhoto(photo, 0); };
    resultsWindow->onOpenMark = [this](int photo, long pointId) { openResultPhoto(photo, pointId); };
    resultsWindow->photoFile = [this](int place) {
      if (!openProject) return std::string();
      ChangableCollection* list = openProject->GetPhotoCollection()->GetPhotographs();
      // A place outside the present list gives an empty file name.
      if (place < 0 || place >= list->count()) return std::string();
      return static_cast<Photograph*>(list->idAt(place))->GetFileName().str();
    };
  }
  resultsWindow->SetResults(results);
  hasResults = true;
  resultsWindow->show();
  resultsWindow->raise();
  Refresh();
}

int CalibView::calibrationResults() {
  if (!hasResults || !resultsWindow) return 1;
  resultsWindow->show();
  resultsWindow->raise();
  resultsWindow->activateWindow();
  return 1;
}

void CalibView::openResultPhoto(int place, long pointId) {
  Guarded([&] {
    if (!openProject || !photoWindows) return;
    ChangableCollection* list = openProject->GetPhotoCollection()->GetPhotographs();
    if (place < 0 || place >= list->count()) return;
    auto* photo = static_cast<Photograph*>(list->idAt(place));
    openPhotoView(photo);
    QMdiSubWindow* active = ActivePhotoWindow();
    MarkingWindow* window = active ? photoWindows->Find(active) : nullptr;
    // openPhotoView handles its own low memory and framework exceptions, so a failure shows only
    // in the active window: if it is missing or holds another photograph, there is nothing to
    // select.
    if (!window || window->GetPhotograph() != photo) return;
    activateWindow();
    // An id of 0 asks for the photograph alone, as the onOpenPhoto callback does, and stops here
    // without touching the selection.
    ObjectPoint* point = pointId ? openProject->FindPointById(pointId) : nullptr;
    if (!point) return;
    // State 2 is cleared on all points first, so that the mark asked for is the only one in that
    // state when ShowState brings it into view.
    window->ClearStateAll(2);
    window->SetPointState(point, 2);
    window->ShowState(2);
    window->DrawDisplayList();
    Refresh();
  });
}

int CalibView::zoomToFit() {
  Guarded([&] {
    if (QMdiSubWindow* window = ActivePhotoWindow()) photoWindows->ZoomToFit(window);
  });
  return 1;
}

int CalibView::closePhotoWindow() {
  // Asks the window to close through Qt and its close event, whereas CloseAllWindows deletes its
  // windows directly.
  if (QMdiSubWindow* window = ActivePhotoWindow()) window->close();
  return 1;
}

int CalibView::helpContents() {
  Guarded([&] { Help(this, 0).ShowKeyword(kStringHelpKeyword); });
  return 1;
}

int CalibView::helpSearch() {
  Guarded([&] { Help(this, 0).SearchHelp(); });
  return 1;
}
