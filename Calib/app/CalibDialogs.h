#pragma once

// The dialogs that the calibration main view runs, reached through one program-wide
// table so that the view does not depend on how each dialog is built. An empty entry
// means the dialog is not part of the program: the command then does what it can
// without it (a camera cannot be made or edited, no photograph is imported).

#include <functional>
#include <memory>

class Camera;
class CalibView;
class PointManager;
class Project;
class QWidget;

// A modeless dialog the view keeps open: the photographs dialog or the fiducial marking
// dialog.
class CalibModelessDialog {
 public:
  virtual ~CalibModelessDialog() = default;
  virtual void ShowAgain() = 0;
  virtual void SetProject(Project* project) = 0;
};

struct CalibDialogs {
  // The camera information dialog, modal, editable, refusing film cameras without
  // fiducials. *camera null: OK makes a new camera there. Otherwise the dialog edits
  // *camera. 1 on OK.
  std::function<int(QWidget* parent, Camera** camera)> cameraInfo;
  // The photograph import dialog, modal, on the project with the point manager.
  std::function<void(QWidget* parent, Project* project, PointManager* points)> importPhotographs;
  // The modeless photographs dialog on the project, for the view.
  std::function<std::unique_ptr<CalibModelessDialog>(Project* project, CalibView* view)> photographs;
  // The modeless fiducial marking dialog with the point manager, for the view.
  std::function<std::unique_ptr<CalibModelessDialog>(PointManager* points, CalibView* view)> fiducialMarking;
};

// The program's table (entries empty until the dialogs are installed).
CalibDialogs& GetCalibDialogs();

// Fills the table with the program's dialogs.
void InstallCalibDialogs();
