#pragma once

// The Calibrate command: the stage-choice dialog, the checks before each stage with their
// messages, stage 1 (the auto-marker) and stage 2 (the camera processing, followed by the
// re-measurement rounds of Remeasure.h unless [General] "RemeasureTargets" is 0), and the
// hand-over of the solved project. What the stages need of the main view is the
// CalibrationHost; the view implements it with its own operations, and its handler is
//
//   int CalibView::calibrate() {
//     ViewCalibrationHost host(this);   // forwards to the view's operations
//     calib3::RunCalibrate(host);
//     return 1;
//   }

#include <set>
#include <string>
#include <vector>

#include "Calib/solve/CalibrationResults.h"

class CalibView;
class KeptPixels;
class Photograph;
class Project;
class QWidget;

namespace calib3 {

class CalibrationHost {
 public:
  virtual ~CalibrationHost() = default;
  // The open project (there must be one).
  virtual Project* GetProject() = 0;
  // Looks for missing image files; 0 when the user gave up.
  virtual int FindMissingImages() = 0;
  // Saves the project (Save Project); 1 when saved (a failed save shows its own messages).
  virtual int SaveProject() = 0;
  // Select Items marking mode.
  virtual void SelectItemsMode() = 0;
  // Before stage 1: cascade when the active window is maximised, close every photograph
  // window and open one for each of photos in this order, re-attach the windows and
  // activate the active one. When an exception leaves it, the windows are re-attached
  // and the activation repeated before the exception goes on.
  virtual void ShowPhotographs(const std::vector<Photograph*>& photos) = 0;
  // Before stage 2: cascade when maximised, close every photograph window, refresh.
  virtual void CloseAllPhotographs() = 0;
  // The first four object points become control points; every approximation is set
  // again from its position.
  virtual void PrepareControlPoints() = 0;
  // After stage 2: the photographs dialog and the current project go; solved (owned from
  // now on) becomes the open project with SetProject and its camera the current camera;
  // the camera is marked modified. The camera's file stays as it was.
  virtual void InstallSolvedProject(Project* solved) = 0;
  virtual void RefreshCommands() = 0;
  // Owner of the dialog and of the message boxes; caption of message 431.
  virtual QWidget* GetWindow() = 0;
  virtual std::string GetAppName() = 0;
  // After stage 2, once its messages were shown: the figures of the solve.
  virtual void ShowResults(const CalibrationResults& results) { (void)results; }
  // Handed to the auto-marker; may be null.
  virtual CalibView* GetCalibView() { return nullptr; }
};

// The whole Calibrate command: runs the "Calibration Stages" dialog, then the stages
// chosen. Lets no exception out. 1 when stage 2 installed a solved project, else 0.
int RunCalibrate(CalibrationHost& host);

// The stages given (1, 2 or 3; 0 does nothing) without the dialog, with every check and
// message of the command. 1 when stage 2 installed a solved project, else 0.
int RunCalibrationStages(CalibrationHost& host, int stages);

// Stage 1 proper on the project: control marks first, other marks dropped, the
// auto-marker run (message 418 when it fails). 1 when it succeeded. Exceptions go on.
// unreadable gets the file names of the photographs whose pixels could not be read (each
// named in a message); the calibration leaves them out.
// kept: where the pixels of the targets are kept for the re-measurement (may be null).
int AutoMarkPoints(Project& project, CalibView* view, std::set<std::string>* unreadable = nullptr,
                   KeptPixels* kept = nullptr);

}  // namespace calib3
