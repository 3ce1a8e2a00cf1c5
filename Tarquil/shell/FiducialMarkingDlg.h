#pragma once

// The modeless "Fiducial Marking" window: lists the fiducials of the camera of the
// photograph in the active photo view and tells the point manager which one the next
// click marks. With Auto-advance checked it moves on to the next fiducial not yet
// marked on that photograph after each mark, and only then: ending the marking action
// (the right button) leaves the fiducial shown current. Under the list it shows how
// well the photograph's fiducial marks fit the camera's transform.
//
// The main view makes it on the Mark Fiducials command and deletes it when the
// marking mode changes; the point manager tells it of the active photo view
// (ActivePV) and of the end of a marking action (SelectNextFiducial). Close asks the
// main view to reset its mode, which may delete this dialog: the request is queued on
// the view, so the dialog is never deleted inside its own handlers.
//
//   fiducialDlg = new FiducialMarkingDlg(pointManager, this);   // shows itself
//   ...
//   delete fiducialDlg;   // before the point manager goes

#include <memory>

#include "Tarquil/framework/KarvinDialog.h"
#include "Tarquil/views/FiducialMarkingClient.h"

class Camera;
class Fiducial;
class PointManager;
class ProjectView;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QPushButton;
class RegisteredChange;
class RegisteredObject;
class VOrdCollect;

class FiducialMarkingDlg : public KarvinDialog, public FiducialMarkingClient {
  VCLASS_DECLARE(FiducialMarkingDlg);

 public:
  // Both must be given. Registers with the point manager (which reports the active
  // photograph at once) and shows the window.
  FiducialMarkingDlg(PointManager* pointManager, ProjectView* parentView);
  ~FiducialMarkingDlg() override;

  // The active photo view now shows photograph (must be given).
  void ActivePV(Photograph* photograph) override;
  // The marking action ended without a mark: nothing moves (while the photograph lives).
  void SelectNextFiducial() override;
  // Lets go of the photograph and its camera's fiducials until the next ActivePV.
  void ProjectChanged() override;
  // Close button and close box: detaches from the point manager and has the main
  // view reset its mode. Answers 1.
  int onCloseRequest();

  Photograph* GetCurrentPhoto() const { return currentPhoto; }
  Camera* GetCurrentCamera() const { return currentCamera; }
  int GetAutoAdvance() const { return autoAdvance; }
  // The fit of the photograph's fiducial marks, shown under the list.
  void ShowFit();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  int OnFiducialSelected();
  int OnAutoAdvance();
  int OnHelp();
  int FiducialMarksChanged(VObject* sender, RegisteredChange* hint);
  void ClearFiducialList();
  void FillFiducialList();
  void SelectFirstUnmarked(int fromStart);
  // The photograph, while its fiducial marks (and so the photograph) still exist.
  Photograph* LivePhoto() const;
  Fiducial* FiducialAt(int index) const;
  int FiducialCount() const;
  void SetLabelEnabled(bool on);

  VOrdCollect* currentFids = nullptr;
  std::unique_ptr<RegisteredObject> marksListener;
  Photograph* currentPhoto = nullptr;
  int autoAdvance = 1;
  Camera* currentCamera = nullptr;
  ProjectView* parentView = nullptr;
  PointManager* pointManager = nullptr;
  QComboBox* fiducialList = nullptr;
  QCheckBox* autoAdvanceBox = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* helpButton = nullptr;
  QLabel* label = nullptr;
  QLabel* fitText = nullptr;
  QWidget* panel = nullptr;
};
VCLASS_EXTERN(FiducialMarkingDlg);
