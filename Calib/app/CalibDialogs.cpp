/*
 * Supplies the table of calibration dialogs and fills its entries. The two modal entries build a
 * dialog on the stack, run it and let it go. The two modeless ones return a small wrapper holding
 * the dialog as a member, so whoever owns the returned pointer controls the dialog's life. The
 * table starts empty, so InstallCalibDialogs has to run before an entry is used.
 */
#include "Calib/app/CalibDialogs.h"

#include "Calib/app/CalibView.h"
#include "Calib/app/OpenPhotographs.h"

#include "Tarquil/shell/CameraInfo.h"
#include "Tarquil/shell/ChoosePhotos.h"
#include "Tarquil/shell/FiducialMarkingDlg.h"
#include "Tarquil/shell/ProjectView.h"

namespace {

// The fiducial marking window follows the active photograph by itself.
class FiducialMarkingWindow : public CalibModelessDialog {
 public:
  FiducialMarkingWindow(PointManager* points, ProjectView* view) : dialog(points, view) {}
  void ShowAgain() override { dialog.show(); }
  void SetProject(Project*) override {}

 private:
  FiducialMarkingDlg dialog;
};

// The photographs dialog opens a photograph in the view's photograph window.
class PhotographsWindow : public CalibModelessDialog {
 public:
  PhotographsWindow(Project* project, CalibView* view) : dialog(project, view) {
    // The opener keeps the raw view pointer, so the view has to outlive this window.
    dialog.SetOpener([view](Photograph* photo) { return view->openPhotoView(photo); });
  }
  void ShowAgain() override { dialog.ShowAgain(); }
  void SetProject(Project* project) override { dialog.SetProject(project); }

 private:
  OpenPhotographs dialog;
};

}  // namespace

CalibDialogs& GetCalibDialogs() {
  static CalibDialogs dialogs;
  return dialogs;
}

// Assigns all four entries, replacing whatever was there; an entry meant to differ has to be set
// afterwards.
void InstallCalibDialogs() {
  CalibDialogs& dialogs = GetCalibDialogs();
  dialogs.cameraInfo = [](QWidget* parent, Camera** camera) {
    // Starts as cancelled, so the result is 1 only if the dialog clears the flag.
    int cancelled = 1;
    CameraInfo dialog(parent, camera, 1, &cancelled, 1);
    dialog.Run();
    return cancelled ? 0 : 1;
  };
  dialogs.importPhotographs = [](QWidget* parent, Project* project, PointManager* points) {
    ChoosePhotos dialog(parent, project, points);
    dialog.Execute();
  };
  dialogs.photographs = [](Project* project, CalibView* view) -> std::unique_ptr<CalibModelessDialog> {
    return std::make_unique<PhotographsWindow>(project, view);
  };
  dialogs.fiducialMarking = [](PointManager* points, CalibView* view) -> std::unique_ptr<CalibModelessDialog> {
    return std::make_unique<FiducialMarkingWindow>(points, view);
  };
}
