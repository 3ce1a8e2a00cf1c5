/*
 * Carries out the calibration window's commands on one open project and one camera. A camera held
 * by the project belongs to it, while a camera opened from its own file belongs to the view, so
 * code that drops or replaces either one settles first who deletes it. Opening a camera passes
 * through QuerySaveChanges, which offers to save, then closes both and clears their modified
 * flags. Change notices come back through ObjectChanged, which refreshes the window or moves the
 * marking mode on. Guarded keeps framework exceptions from leaving many of the command handlers.
 */
#include "Calib/CalibView.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <new>

#include "Calib/CameraChangeAgent.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Help.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/StateUIManager.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE_FULL(CalibView, ProjectView, "CalibView", nullptr)

namespace {

// Ids of texts fetched by LoadText, FormatTextId, WarnUser and ShowKeyword. The two save questions
// take the file name as their format argument; kStringCannotOpen takes the file name and then the
// type name.
constexpr int kStringUntitled = 317;
constexpr int kStringSaveChanges = 330;
constexpr int kStringCameraType = 515;
constexpr int kStringCameraFilter = 543;
constexpr int kStringCameraExtension = 313;
constexpr int kStringCannotOpen = 404;
constexpr int kStringDiskFull = 405;
constexpr int kStringChooseCamera = 410;
constexpr int kStringAppName = 412;
constexpr int kStringHelpKeyword = 473;
constexpr int kStringInfoText = 481;
constexpr int kStringSaveCamera = 514;
constexpr int kStringSaveCameraChanges = 516;
constexpr int kStringUntitledProject = 4003;
constexpr int kStringIniFile = 4004;

// A null path gives an empty name, which SetTitle reads as a camera without a file.
std::string FileNameOf(const VPathString* path) { return path ? path->fileName().str() : std::string(); }

// Changes the working directory of the whole process, so relative paths resolve beside the chosen
// file from then on. A path without a directory part leaves it alone.
void MakeCurrent(const std::string& path) {
  std::string dir = VPathString(path).directory().str();
  if (!dir.empty()) QDir::setCurrent(QString::fromStdString(dir));
}

// A copy of camera without the fiducials' marks.
std::unique_ptr<Camera> CopyWithoutMarks(const Camera& camera) {
  auto copy = std::make_unique<Camera>();
  copy->CopyFrom(camera);
  // Only the copy loses its marks; the camera in use keeps them. A camera without a fiducial list
  // skips the loop and is copied as it is.
  if (VOrdCollect* fiducials = copy->GetFiducials()) {
    for (int i = 0; i < fiducials->count(); ++i) {
      if (auto* fiducial = dynamic_cast<Fiducial*>(fiducials->idAt(i))) fiducial->ClearMarks();
    }
  }
  return copy;
}

// "*.cam|*.cam" as a chooser filter.
UiFileFilter FilterFromText(const std::string& text) {
  // Splits at the first bar into label and pattern: "Camera (*.cam)|*.cam" gives "Camera (*.cam)"
  // and "*.cam". Without a bar the whole text serves as both.
  std::string::size_type bar = text.find('|');
  if (bar == std::string::npos) return {text, text};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

// Runs body the way every command handler does: low memory shows its box, other
// framework exceptions are dropped.
template <class Body>
void Guarded(Body body) {
  // Whatever body did before it threw stays done. Callers with a result therefore start it at the
  // failing value and set it inside body, so a dropped exception reads as failure.
  try {
    body();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
}

}  // namespace

CalibView::CalibView() {
  // The calibrator's agent also tracks camera changes.
  changeListener->DetachFrom(changeAgent->GetRegistration());
  // The listener has to leave the old agent before this assignment destroys it, and joins the new
  // one afterwards; without the second step ObjectChanged would get no notices from the new agent.
  changeAgent = std::make_unique<CameraChangeAgent>();
  changeListener->AttachTo(changeAgent->GetRegistration());
  std::string advance = preferences ? preferences->Get(kSettingAutoAdvance) : kSettingAutoAdvance.defaultValue;
  // Compared in upper case, so "true" and "True" both switch it on; other text leaves it off.
  autoAdvance = VString(advance).upper() == "TRUE" ? 1 : 0;
  if (uiManager) {
    uiManager->CreateStatusBar();
    RefreshLayout();
  }
  SetTitle(nullptr);
  CheckConfiguration(LoadText(kStringIniFile).c_str());
  SetMessageCaption(GetAppName());
}

CalibView::~CalibView() {
  hide();
  // An open project keeps its camera. Without a project the view is the only owner and deletes it
  // here.
  if (!openProject) delete camera;
  camera = nullptr;
}

// The static cast holds because the constructor installs a CameraChangeAgent; putting a plain
// ChangeAgent there would break it without a compile error.
CameraChangeAgent* CalibView::GetCameraChangeAgent() const {
  return static_cast<CameraChangeAgent*>(changeAgent.get());
}

void CalibView::Refresh() {
  if (uiManager) uiManager->Refresh();
}

// ProjectView ----------------------------------------------------------------------------

void CalibView::CloseProject() {
  if (QMdiSubWindow* active = GetActiveMdiView(); active && active->isMaximized()) CascadeWindows();
  // The photograph windows are told to close while the project is still there, so their closing
  // code can still use it; the base class closes the project afterwards.
  GetMdiArea()->closeAllSubWindows();
  ProjectView::CloseProject();
  Refresh();
}

// Builds the title from up to three parts: a camera file lens.cam and a project hall.prj add ":
// lens.cam-hall.prj" to the application name. A camera without a file shows as untitled, no camera
// leaves its part out, and a null or empty path leaves the project part out.
void CalibView::SetTitle(const char* path) {
  std::string title = GetAppName();
  std::string cameraName = FileNameOf(cameraPath.get());
  if (!cameraName.empty()) {
    title += FormatText(": %s", cameraName.c_str());
  } else if (camera) {
    title += FormatText(": %s", LoadText(kStringUntitled).c_str());
  }
  std::string projectName = path ? VPathString(path).fileName().str() : std::string();
  if (!projectName.empty()) title += FormatText("-%s", projectName.c_str());
  setWindowTitle(QString::fromStdString(title));
}

void CalibView::ResetMode() { setMarkingMode(kSelectItems); }

void CalibView::SetProject(Project* project) {
  ProjectView::SetProject(project);
  Refresh();
}

std::string CalibView::GetInfoText() { return LoadText(kStringInfoText); }

std::string CalibView::GetAppName() { return LoadText(kStringAppName); }

// Returns 0 to go on and 1 to stop. The save commands return nonzero for success, so the sense is
// turned round here: a failed or cancelled save counts as stop, and the unsaved data stays loaded.
int CalibView::AskSave(const std::string& text, int (CalibView::*save)()) {
  UiAnswer answer = CurrentUserInterface().AskYesNoCancel(GetAppName(), text, this);
  if (answer == UiAnswer::yes) return (this->*save)() ? 0 : 1;
  return answer == UiAnswer::no ? 0 : 1;
}

// Returns 0 once project and camera are closed, 1 if the user stopped it. Both questions come
// before anything is released, so cancelling at the camera question leaves everything loaded,
// though a project saved at the first question stays saved.
int CalibView::QuerySaveChanges() {
  if (openProject && IsProjectModified()) {
    std::string name = projectPath ? FileNameOf(projectPath.get()) : LoadText(kStringUntitled);
    if (AskSave(FormatTextId(kStringSaveChanges, name.c_str()), &CalibView::saveProjectCommand)) return 1;
  }
  if (camera && GetCameraChangeAgent()->IsCameraModified()) {
    std::string name = cameraPath ? FileNameOf(cameraPath.get()) : LoadText(kStringUntitled);
    if (AskSave(FormatTextId(kStringSaveCameraChanges, name.c_str()), &CalibView::saveCamera)) return 1;
  }
  // The camera goes with the project, or on its own; so does the name of its file.
  if (!openProject || openProject->GetCamera() != camera) delete camera;
  // The ownership test has to come before CloseProject, while the project can still be asked for
  // its camera. Clearing the pointer here keeps code that runs during the close from finding a
  // deleted camera.
  camera = nullptr;
  cameraPath.reset();
  CloseProject();
  ResetTitle();
  // Cleared after the close, so that a change noted while closing doesn't make the next document
  // look modified.
  changeAgent->ClearModified();
  GetCameraChangeAgent()->ClearCameraModified();
  return 0;
}

// A true answer means that project and camera are already closed, so this can't be called as a
// mere question.
bool CalibView::QueryClose() { return QuerySaveChanges() == 0; }

int CalibView::Undo() {
  WaitCursor busy;
  CALIB3_ASSERT(changeAgent);
  try {
    changeAgent->UndoAllChanges();
    setMarkingMode(markingMode);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
  return 1;
}

// The sender's type tells the notices apart. A change agent, including the CameraChangeAgent, asks
// for a refresh; a changed collection moves the marking on to the next point. Other senders are
// ignored.
int CalibView::ObjectChanged(VObject* sender, RegisteredChange*) {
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
    // This text takes the place of a file name. The temporary string lives until SetTitle returns,
    // which is long enough because the title is put together inside the call.
    SetTitle(LoadText(kStringUntitledProject).c_str());
  } else {
    SetTitle("");
  }
}

// Camera files --------------------------------------------------------------------------

int CalibView::createNewCamera() {
  // The camera dialog is not in the program yet: nothing to create the camera with.
  Refresh();
  updateTitle();
  return 1;
}

int CalibView::openCamera() {
  Guarded([&] {
    UiFileRequest request;
    request.caption = LoadText(kStringChooseCamera);
    request.filters.push_back(FilterFromText(LoadText(kStringCameraFilter)));
    std::optional<std::string> chosen = CurrentUserInterface().ChooseOpenFile(request, this);
    // A cancelled chooser passes null, which openCameraFile takes as nothing to load.
    openCameraFile(chosen ? chosen->c_str() : nullptr);
  });
  updateTitle();
  Refresh();
  return 1;
}

// The return value is 1 whether or not a camera was loaded; the camera member tells which.
int CalibView::openCameraFile(const char* path) {
  if (path) {
    // Getting past this line means the old project and camera are closed already. The assignment
    // to camera below therefore loses nothing, and a file that can't be read leaves the view
    // without a camera.
    if (QuerySaveChanges() == 1) return 1;
    try {
      MakeCurrent(path);
      VArchiver reader(VString(path), 1);
      reader.setTextMode(true);
      if (reader.open(VArchiver::kRead)) {
        VObject* top = reader.getObject(nullptr);
        // The error code is read before the archive closes. An object from a damaged file is
        // refused even if it looks complete, and the cast also refuses a file that holds some
        // other class; both end in the branch that deletes the object.
        bool damaged = reader.errorCode() != 0;
        reader.close();
        auto* read = damaged ? nullptr : dynamic_cast<Camera*>(top);
        if (read) {
          camera = read;
          cameraPath = std::make_unique<VPathString>(path);
        } else {
          delete top;
          WarnUser(kStringCannotOpen, VPathString(path).fileName().c_str(), LoadText(kStringCameraType).c_str());
        }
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
  // saveCameraAs sets cameraPath before it calls back here, so the second entry goes on to write
  // and the two can't call each other endlessly.
  if (!cameraPath) return saveCameraAs();
  try {
    std::unique_ptr<Camera> copy = CopyWithoutMarks(*camera);
    // The archive replaces the old file only when the whole camera was written.
    VArchiver writer(VString(*cameraPath), 1);
    bool written = writer.open(VArchiver::kCreate) && writer.putObject(copy.get(), 0);
    writer.close();
    // The state is asked after close, so an error raised while finishing the file counts too. An
    // empty or absent file is also taken as a failure.
    if (!written || !writer.ok() || classlib::FileSize(cameraPath->str()) <= 0) {
      WarnUser(kStringDiskFull);
      return 0;
    }
    // Reached only after a confirmed write. A failed save keeps the flag and returns 0, which
    // makes AskSave stop the close.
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
    UiFileRequest request;
    request.caption = LoadText(kStringSaveCamera);
    request.filters.push_back({LoadText(kStringCameraType), LoadText(kStringCameraExtension)});
    if (cameraPath) {
      request.directory = VPathString(*cameraPath).directory().str();
      request.initialName = cameraPath->fileName().str();
    }
    std::optional<std::string> chosen = CurrentUserInterface().ChooseSaveFile(request, this);
    if (!chosen) return;
    std::string path = *chosen;
    // A name typed without an extension gets one: "lens" becomes "lens.cam", while "lens.dat"
    // stays.
    if (VPathString(path).extension().isEmpty()) path += ".cam";
    // saveCamera takes its target from cameraPath, so the new path must be in place before the
    // call.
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
  // The camera dialog is not in the program yet.
  Refresh();
  return 1;
}

std::string CalibView::previewCameraFile(const char* path) {
  std::string name;
  try {
    if (path && classlib::FileExists(path)) {
      VArchiver reader(VString(path), 1);
      reader.setTextMode(true);
      if (reader.open(VArchiver::kRead)) {
        // The name is read into a throwaway camera, so the open camera and project stay untouched.
        // A null path, a missing file or a failed read gives an empty name.
        Camera probe;
        name = probe.ReadNameFromArchive(reader).str();
        reader.close();
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const VersionException& e) {
    ReportVersionException(e);
  } catch (const Exception&) {
  }
  return name;
}

// Projects and photographs ------------------------------------------------------------------

int CalibView::newCalibrationProject() {
  CALIB3_ASSERT(camera);
  try {
    // Taken before the original can be deleted below; the new project's camera is filled from this
    // copy.
    std::unique_ptr<Camera> local = CopyWithoutMarks(*camera);
    // Read now because closing through QuerySaveChanges clears the flag. It is set again once the
    // new camera is in place, so unsaved camera changes are still asked about later.
    int cameraWasModified = GetCameraChangeAgent()->IsCameraModified();
    // The close query must neither ask about the camera nor delete it.
    if (!openProject) delete camera;
    camera = nullptr;
    if (!NewProject()) {
      // If the old project is still open, its camera is taken back, since the pointer was cleared
      // above.
      camera = openProject ? openProject->GetCamera() : nullptr;
      return 1;
    }
    updateTitle();
    auto* projectCamera = new Camera;
    projectCamera->CopyFrom(*local);
    openProject->SetCamera(projectCamera);
    SetProject(openProject);
    openProject->SetDescription(projectCamera->GetName());
    changeAgent->SetModified();
    // From here the view only borrows the camera, which the project owns. It must not point at
    // local, which is destroyed when the function ends.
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
    OpenExistingProject();
    if (!openProject) return;
    // The camera belongs to the project, so the view must not delete it while the project is open.
    // It has no camera file of its own, which is why cameraPath is dropped and saveCamera will ask
    // for a name.
    camera = openProject->GetCamera();
    cameraPath.reset();
    openProject->ApplyCamera(camera);
    prepareControlPoints();
  });
  updateTitle();
  Refresh();
  return 1;
}

void CalibView::prepareControlPoints() {
  if (!openProject) return;
  ChangableCollection* points = openProject->GetObjectPointCollection();
  // Place in the collection decides which points are control points: with seven points, indices 0
  // to 3 become control points, while all seven get their present position as approximation below.
  // With fewer than four, those present are used.
  for (int i = 0; i < points->count() && i < 4; ++i) {
    if (auto* point = dynamic_cast<ObjectPoint*>(points->idAt(i))) point->SetControl(1, nullptr);
  }
  for (int i = 0; i < points->count(); ++i) {
    if (auto* point = dynamic_cast<ObjectPoint*>(points->idAt(i))) point->SetApproximation(point->GetPosition());
  }
}

int CalibView::saveProjectCommand() {
  // 0 means not saved, both here and when Guarded drops an exception, and AskSave then stops the
  // close.
  if (!openProject) return 0;
  int result = 0;
  Guarded([&] {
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
  // The photographs dialog is not in the program yet.
  return 1;
}

int CalibView::importPhotographs() {
  CALIB3_ASSERT(openProject);
  Guarded([&] { FindMissingImages(); });
  return 1;
}

int CalibView::openPhotoView(Photograph*) {
  Refresh();
  return 1;
}

// Edit and marking --------------------------------------------------------------------------

int CalibView::deleteSelection() {
  Guarded([&] {
    changeAgent->CommitChanges();
    setMarkingMode(markingMode);
  });
  return 1;
}

int CalibView::selectAll() { return 1; }

int CalibView::SetModeCommand(int mode) {
  // autoAdvanceMode steps on from this stored value, so a mode command has to record it.
  markingMode = mode;
  setMarkingMode(mode);
  return 1;
}

int CalibView::selectItemsMode() { return SetModeCommand(kSelectItems); }
int CalibView::markPoint1Mode() { return SetModeCommand(kMarkPoint1); }
int CalibView::markPoint2Mode() { return SetModeCommand(kMarkPoint2); }
int CalibView::markPoint3Mode() { return SetModeCommand(kMarkPoint3); }
int CalibView::markPoint4Mode() { return SetModeCommand(kMarkPoint4); }
int CalibView::markFiducialsMode() { return SetModeCommand(kMarkFiducials); }
int CalibView::zoomInMode() { return SetModeCommand(kZoomIn); }
int CalibView::zoomOutMode() { return SetModeCommand(kZoomOut); }
int CalibView::panMode() { return SetModeCommand(kPan); }
int CalibView::zoomAreaMode() { return SetModeCommand(kZoomArea); }

int CalibView::imageEnhance() { return 1; }

void CalibView::setMarkingMode(int) {}

void CalibView::autoAdvanceMode() {
  if (!autoAdvance) return;
  switch (markingMode) {
    case kMarkPoint1:
    case kMarkPoint2:
    case kMarkPoint3:
      // Relies on kMarkPoint1 to kMarkPoint4 being consecutive values: after a mark in
      // kMarkPoint2, adding 1 gives kMarkPoint3.
      markingMode += 1;
      break;
    case kMarkPoint4: {
      Camera* projectCamera = openProject ? openProject->GetCamera() : nullptr;
      // After the fourth control point the fiducials come next if the project's camera has them;
      // otherwise, or without a project, it goes back to selecting.
      markingMode = projectCamera && projectCamera->HasFiducials() ? kMarkFiducials : kSelectItems;
      break;
    }
    default:
      // Zooming, panning, selecting and fiducial marking stay as they are when a collection
      // changes.
      return;
  }
  setMarkingMode(markingMode);
}

// Calibration, window, help -------------------------------------------------------------------

int CalibView::setScale() { return 1; }

int CalibView::calibrate() { return 1; }

int CalibView::zoomToFit() { return 1; }

int CalibView::helpContents() {
  Guarded([&] { Help(this, 0).ShowKeyword(kStringHelpKeyword); });
  return 1;
}

int CalibView::helpSearch() {
  Guarded([&] { Help(this, 0).SearchHelp(); });
  return 1;
}
