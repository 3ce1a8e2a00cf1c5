#pragma once

// The calibrator's main window: the calibration project of its base, the current
// camera and its file, the marking mode that decides what a click in a photograph
// window does, and the managers of photograph windows and marking. It implements every
// command of the calibrator's command set; each returns 1 (the save commands: whether
// the file was written) and lets no framework exception out.
//
// The camera is owned by the view while no project is open; while one is open it is
// the project's camera and the project owns it.

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/shell/ProjectView.h"

class CalibModelessDialog;
class CalibUI;
class Camera;
class CameraChangeAgent;
class Photograph;
class PhotoWindows;
class PointManager;
class QMdiSubWindow;
class ResultsWindow;
class SlotRefManager;
namespace calib3 {
struct CalibrationResults;
}

class CalibView : public ProjectView {
  VCLASS_DECLARE(CalibView);

 public:
  // Marking modes.
  enum Mode {
    kSelectItems = 0,
    kMarkPoint1 = 1,
    kMarkPoint2 = 2,
    kMarkPoint3 = 3,
    kMarkPoint4 = 4,
    kMarkFiducials = 5,
    kZoomIn = 6,
    kZoomOut = 7,
    kPan = 8,
    kZoomArea = 9,
  };

  CalibView();
  ~CalibView() override;

  // ProjectView
  void CloseProject() override;
  void SetTitle(const char* path) override;
  void ResetMode() override;
  void SetProject(Project* project) override;
  std::string GetInfoText() override;
  std::string GetAppName() override;
  int QuerySaveChanges() override;
  int Undo() override;
  int ObjectChanged(VObject* sender, RegisteredChange* hint) override;

  // Camera files
  int createNewCamera();
  int openCamera();
  // Gives up the project and camera (unless the close query is cancelled) and reads the
  // camera file at path (none: only the title and commands are updated).
  int openCameraFile(const char* path);
  int saveCamera();
  int saveCameraAs();
  int cameraInfo();
  // The open dialog's hook: the camera name in the camera file at path into the
  // dialog's description field (control 1154). Returns 1.
  int previewCameraFile(const char* path, QWidget* dialogWindow);

  // Projects and photographs
  int newCalibrationProject();
  int openCalibrationProject();
  // Reads the project file at path (after the close query) as the open command does.
  int openCalibrationProjectFile(const char* path);
  int saveProjectCommand();
  int saveProjectAsCommand();
  int openPhotographsDialog();
  int importPhotographs();
  // Opens a window on photo (closing the others) unless the active one shows it.
  int openPhotoView(Photograph* photo);
  // Connects a new photograph window to the view and its managers.
  void attachPhotoView(QMdiSubWindow* window);
  // Attaches every photograph window whose image is ready; closes any other child.
  void reattachPhotoViews();
  void photoViewClosed(QMdiSubWindow* window);
  void photoViewResized(QMdiSubWindow* window, int mode);
  // Every photograph window that is not minimised in a grid of equal cells over the
  // MDI area, row by row in child order.
  void tileWindows();
  // The directory chosen by a file in it ("*.*"); empty when cancelled.
  std::string chooseImageDirectory();
  // The names of the current directory's entries that match the image file patterns,
  // pattern by pattern.
  std::vector<std::string> listImageFiles();
  // 1 when the image file is exactly width x height (a Photo CD file at that resolution).
  int imageHasSize(const char* fileName, int width, int height);

  // Edit and marking
  int deleteSelection();
  int selectAll();
  int selectItemsMode();
  int markPoint1Mode();
  int markPoint2Mode();
  int markPoint3Mode();
  int markPoint4Mode();
  int markFiducialsMode();
  int imageEnhance();

  // Calibration
  int setScale();
  int calibrate();
  // Before stage 1: the photograph windows of photos, in this order, and nothing else.
  void showCalibrationPhotographs(const std::vector<Photograph*>& photos);
  // Before stage 2: no photograph window.
  void closeCalibrationPhotographs();
  // After stage 2: solved (owned from now on) replaces the project, its camera the
  // current camera, which is marked modified; the camera's file stays.
  void installSolvedProject(Project* solved);
  // After a calibration: its figures in the results window, shown.
  void showCalibrationResults(const calib3::CalibrationResults& results);
  // Calibration Results: the window of the last calibration of the open project.
  int calibrationResults();
  bool HasCalibrationResults() const { return hasResults; }
  // Null until the first calibration.
  ResultsWindow* GetResultsWindow() const { return resultsWindow; }
  // Opens the photograph at this place of the project; with a point's id, its mark
  // selected and scrolled into view.
  void openResultPhoto(int photo, long pointId);

  // Window
  int zoomToFit();
  int zoomInMode();
  int zoomOutMode();
  int panMode();
  int zoomAreaMode();
  // Closes the active photograph window as its close button does.
  int closePhotoWindow();

  // Help
  int helpContents();
  int helpSearch();

  void setMarkingMode(int mode);
  // After a control point was marked: the next mode, when auto-advance is on.
  void autoAdvanceMode();
  // Auto-advance on or off, kept in the settings.
  void setAutoAdvance(bool on);
  // The first four object points become control points; every point's approximation
  // is set again from its stored position.
  void prepareControlPoints();
  // A project just opened: its camera becomes the current one, without a file.
  void adoptOpenedProject();
  void updateTitle();
  // The progress monitor's start and stop callback: nothing to do.
  void progressStarted(int) {}

  Camera* GetCamera() const { return camera; }
  const VPathString* GetCameraPath() const { return cameraPath.get(); }
  int GetMarkingMode() const { return markingMode; }
  int GetAutoAdvance() const { return autoAdvance; }
  CameraChangeAgent* GetCameraChangeAgent() const;
  CalibUI* GetCalibUI() const;
  PhotoWindows* GetPhotoWindows() const { return photoWindows.get(); }
  SlotRefManager* GetRefManager() const { return refManager.get(); }
  PointManager* GetPointManager() const { return pointManager.get(); }
  CalibModelessDialog* GetPhotographsDialog() const { return photographsDialog.get(); }
  CalibModelessDialog* GetFiducialDialog() const { return fiducialDialog.get(); }
  // Whether the main window has been closed (also by a failed configuration check
  // during construction).
  bool WasClosed() const { return closed; }

 protected:
  bool QueryClose() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void addAutoAdvanceCommand();
  int SetModeCommand(int mode);
  void Refresh();
  // Asks "Save Changes to ...?" with text; 1 when the user cancelled or the save failed.
  int AskSave(const std::string& text, int (CalibView::*save)());
  // The fiducial watch of a project whose camera has fiducials, with auto-advance on.
  void WatchFiducials();
  void DetachListener();
  // The photograph window shown by the active MDI child, or null.
  QMdiSubWindow* ActivePhotoWindow() const;
  void CloseAllWindows();

  std::unique_ptr<VPathString> cameraPath;
  Camera* camera = nullptr;
  int autoAdvance = 0;
  std::unique_ptr<CalibModelessDialog> photographsDialog;
  int markingMode = kMarkPoint1;
  std::unique_ptr<CalibModelessDialog> fiducialDialog;
  std::unique_ptr<PhotoWindows> photoWindows;
  ResultsWindow* resultsWindow = nullptr;  // a child window of the view
  bool hasResults = false;
  // The results belong to the project they came from.
  void dropCalibrationResults();
  std::unique_ptr<SlotRefManager> refManager;
  std::unique_ptr<PointManager> pointManager;
  bool closed = false;
  bool projectInstalled = false;  // set by SetProject: a project was read and installed
};
VCLASS_EXTERN(CalibView);
