/*
 * Lays out the camera information dialog and passes its controls' events to a CameraInfoModel,
 * which holds the field texts and the rules. A user action changes the model first, and ShowModel
 * then copies the model back into the controls, so the model and not the widgets is the place to
 * look for the current state. Messages returned by the model are shown as warnings. The caller's
 * camera is written only in OnOk, through the pointer address given to the constructor.
 */
#include "Tarquil/shell/CameraInfo.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/shell/CameraTypeDlg.h"
#include "Tarquil/shell/FiducialsDlg.h"
#include "Tarquil/shell/TextFields.h"

VCLASS_DEFINE_FULL(CameraInfo, KarvinDialog, "CameraInfo", nullptr)

namespace {

using Kind = DialogItem::Kind;
using M = CameraInfoModel;

// The edit ids 101 and 103 to 111 and the combo id 102 equal the model's field constants, so one
// number names both the control and its text; a change here must be made there too.
DialogTemplateRegistrar cameraInfoTemplate({"NewCameraInfo", "Camera Information", 214, 183, {
    {Kind::staticText, 50, 6, 12, 70, 8, "Camera Name:"},
    {Kind::edit, 101, 78, 10, 128, 12},
    {Kind::staticText, 51, 6, 28, 70, 8, "Camera Type:"},
    {Kind::comboBox, 102, 78, 26, 128, 12},
    {Kind::staticText, 52, 6, 44, 70, 8, "Focal Length:"},
    {Kind::edit, 103, 78, 42, 44, 12},
    {Kind::staticText, 53, 124, 44, 20, 8, "mm"},
    {Kind::staticText, 54, 6, 60, 70, 8, "Format Size  W:"},
    {Kind::edit, 104, 78, 58, 44, 12},
    {Kind::staticText, 55, 124, 60, 14, 8, "H:"},
    {Kind::edit, 105, 140, 58, 44, 12},
    {Kind::staticText, 56, 186, 60, 20, 8, "mm"},
    {Kind::staticText, 57, 6, 76, 70, 8, "Principal Point  X:"},
    {Kind::edit, 106, 78, 74, 44, 12},
    {Kind::staticText, 58, 124, 76, 14, 8, "Y:"},
    {Kind::edit, 107, 140, 74, 44, 12},
    {Kind::staticText, 59, 186, 76, 20, 8, "mm"},
    {Kind::staticText, 60, 6, 92, 70, 8, "Lens Distortion  K1:"},
    {Kind::edit, 108, 78, 90, 44, 12},
    {Kind::staticText, 61, 124, 92, 14, 8, "K2:"},
    {Kind::edit, 109, 140, 90, 44, 12},
    {Kind::staticText, 62, 60, 108, 16, 8, "P1:"},
    {Kind::edit, 110, 78, 106, 44, 12},
    {Kind::staticText, 63, 124, 108, 14, 8, "P2:"},
    {Kind::edit, 111, 140, 106, 44, 12},
    {Kind::staticText, 64, 6, 124, 70, 8, "Fiducials:"},
    {Kind::listBox, 112, 78, 122, 86, 32},
    {Kind::staticText, 65, 168, 124, 20, 8, "mm"},
    {Kind::pushButton, 15, 168, 140, 38, 14, "Modify..."},
    {Kind::staticText, 66, 6, 140, 44, 8, "Calibrated:"},
    {Kind::staticText, 113, 50, 140, 24, 8, "yes"},
    {Kind::pushButton, 11, 8, 164, 36, 14, "OK"},
    {Kind::pushButton, 12, 48, 164, 36, 14, "Cancel"},
    {Kind::pushButton, 13, 88, 164, 36, 14, "Help"},
    {Kind::pushButton, 14, 128, 164, 78, 14, "Sample Cameras..."},
    {Kind::blackFrame, 201, 4, 4, 206, 154}}});

constexpr int kTextFields[] = {M::kName, M::kFocal, M::kFormatWidth, M::kFormatHeight,
                               M::kPrincipalX, M::kPrincipalY, M::kK1, M::kK2, M::kP1, M::kP2};

}  // namespace

CameraInfo::CameraInfo(QWidget* parent, Camera** camera, int editable, int* cancelled,
                       int refuseNoFiducialFilm)
    : KarvinDialog("NewCameraInfo", parent),
      camera(camera),
      cancelled(cancelled),
      typeCombo(Control<QComboBox>(M::kType)),
      fiducialList(Control<QListWidget>(kFiducialList)) {
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  OnClicked(kSampleCameras, [this] { return OnSampleCameras(); });
  OnClicked(kModify, [this] { return OnModifyFiducials(); });
  OnChanged(M::kType, [this] { return OnCameraTypeChanged(typeCombo->currentIndex()); });
  // Only typing marks a field as changed by the user; texts set here do not.
  ConnectTextFields(*this, kTextFields, [this](int id, const std::string& text) { model->Edit(id, text); });
  MakePanels(201, 1);
  ApplyBackground();
  // Set before anything can be chosen, so that leaving the dialog without a successful OK reads as
  // cancelled.
  if (cancelled) *cancelled = 1;

  model = std::make_unique<CameraInfoModel>(refuseNoFiducialFilm);
  {
    // Filling an empty combo selects its first entry; unblocked, that could reach
    // OnCameraTypeChanged and mark the type as changed.
    QSignalBlocker quiet(typeCombo);
    for (const std::string& name : model->PresetNames())
      typeCombo->addItem(QString::fromStdString(name));
  }
  FitToContents();  // the longest type's name shows whole
  model->SetCamera(camera ? *camera : nullptr);
  ShowModel();
  if (!editable) {
    typeCombo->setEnabled(false);
    Item(kSampleCameras)->setEnabled(false);
  }
}

CameraInfo::~CameraInfo() = default;

void CameraInfo::ShowModel() {
  ShowTextFields(*this, kTextFields, [this](int id) { return model->Text(id); });
  {
    // Without the blocker, setting the index could call OnCameraTypeChanged, which calls ShowModel
    // again.
    QSignalBlocker quiet(typeCombo);
    typeCombo->setCurrentIndex(model->comboIndex);
  }
  fiducialList->clear();
  // OnModifyFiducials refills the lines without looking at this flag, so the flag decides here
  // whether they show.
  if (model->fiducialsEnabled)
    for (const std::string& line : model->fiducialLines)
      fiducialList->addItem(QString::fromStdString(line));
  for (int id : {64, 65, kModify, kFiducialList}) Item(id)->setEnabled(model->fiducialsEnabled);
  Control<QLabel>(kCalibrated)->setText(QString::fromStdString(model->calibratedText));
}

int CameraInfo::OnOk() {
  // Takes the place of the caller's pointer when no address was given: Ok may then make a camera
  // here, which is deleted below.
  Camera* none = nullptr;
  Camera*& result = camera ? *camera : none;
  int message = model->Ok(result);
  if (message) {
    WarnUser(message);
    return 1;
  }
  delete none;  // no caller's pointer to hand a new camera to
  EndDialog(1);
  if (cancelled) *cancelled = 0;
  return 1;
}

int CameraInfo::OnCancel() {
  EndDialog(0);
  return 1;
}

int CameraInfo::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

int CameraInfo::OnSampleCameras() {
  // Typed numbers go into the working camera before a sample replaces the fields; a number that
  // does not parse stops here, before the list opens.
  if (!model->ReadFields()) {
    WarnUser(M::kBadNumber);
    return 1;
  }
  // Stays -1 when nothing is chosen, and SampleChosen then does nothing.
  int index = -1;
  {
    CameraTypeDlg dialog(this, &index);
    dialog.Run();
  }
  int message = model->SampleChosen(index);
  ShowModel();
  if (message) WarnUser(message);
  return 1;
}

int CameraInfo::OnModifyFiducials() {
  if (!model->WorkingCamera()) return 1;
  int cancelledFiducials = 1;
  {
    // The dialog is given the working camera itself, not the caller's.
    FiducialsDlg dialog(this, model->WorkingCamera());
    dialog.Run();
    cancelledFiducials = dialog.WasCancelled();
  }
  if (!cancelledFiducials) model->FiducialsAccepted();
  // Only the list is refreshed: ShowCamera would replace texts the user has typed but that are not
  // yet read.
  model->FillFiducialList();
  ShowModel();
  return 1;
}

int CameraInfo::OnCameraTypeChanged(int index) {
  int message = model->TypeChanged(index);
  // Shown after a refusal too, because the model has put comboIndex back to the working camera's
  // type and the combo must follow.
  ShowModel();
  if (message) WarnUser(message);
  return 1;
}
