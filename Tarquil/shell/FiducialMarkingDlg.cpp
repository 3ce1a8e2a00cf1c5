#include "Tarquil/shell/FiducialMarkingDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialFit.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/shell/FiducialFitLabel.h"
#include "Tarquil/shell/ProjectView.h"
#include "Tarquil/views/PointManager.h"

VCLASS_DEFINE_ABSTRACT(FiducialMarkingDlg, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

constexpr int kLabel = 1;
constexpr int kFiducials = 10;
constexpr int kAutoAdvance = 11;
constexpr int kFit = 12;
constexpr int kClose = 101;
constexpr int kHelp = 102;
constexpr int kPanel = 201;
constexpr int kHelpKeyword = 625;

const DialogTemplateRegistrar fiducialMarkingTemplate({"FiducialMarkingDlg", "Fiducial Marking", 136, 152, {
    {Kind::blackFrame, kPanel, 3, 3, 130, 34},
    {Kind::staticText, kLabel, 8, 7, 120, 9, "Mark this fiducial:"},
    {Kind::comboBox, kFiducials, 8, 19, 120, 13},
    {Kind::checkBox, kAutoAdvance, 5, 43, 62, 10, "Auto-advance"},
    {Kind::pushButton, kClose, 70, 41, 30, 14, "Close"},
    {Kind::pushButton, kHelp, 103, 41, 30, 14, "Help"},
    {Kind::staticText, kFit, 5, 59, 128, 90}}});

}  // namespace

FiducialMarkingDlg::FiducialMarkingDlg(PointManager* pointManager, ProjectView* parentView)
    : KarvinDialog("FiducialMarkingDlg", parentView) {
  CALIB3_ASSERT_IN(pointManager, "FDCLMRKN");
  CALIB3_ASSERT_IN(parentView, "FDCLMRKN");
  fiducialList = Control<QComboBox>(kFiducials);
  autoAdvanceBox = Control<QCheckBox>(kAutoAdvance);
  closeButton = Control<QPushButton>(kClose);
  helpButton = Control<QPushButton>(kHelp);
  label = Control<QLabel>(kLabel);
  fitText = Control<QLabel>(kFit);
  fitText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The palette is narrow: a misfit's warning wraps.
  fitText->setWordWrap(true);
  panel = Item(kPanel);
  autoAdvanceBox->setChecked(true);
  OnClicked(kClose, [this] { return onCloseRequest(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  OnClicked(kAutoAdvance, [this] { return OnAutoAdvance(); });
  // Only the user's choice selects a fiducial, not the list being filled or stepped.
  connect(fiducialList, &QComboBox::activated, this, [this] { Guarded([this] { return OnFiducialSelected(); }); });
  ApplyBackground();
  MakePanels(kPanel, 1);
  // A tool window over the main view; it keeps no focus from the photographs.
  setModal(false);
  this->parentView = parentView;
  this->pointManager = pointManager;
  pointManager->SetFiducialMarkingDlg(this);
  show();
}

FiducialMarkingDlg::~FiducialMarkingDlg() {
  if (pointManager) pointManager->SetFiducialMarkingDlg(nullptr);
  marksListener.reset();
}

Photograph* FiducialMarkingDlg::LivePhoto() const {
  // The photograph's fiducial-mark collection leaves the listener when it is deleted
  // with its photograph.
  if (!currentPhoto || !marksListener || marksListener->GetRegistrations().empty()) return nullptr;
  return currentPhoto;
}

Fiducial* FiducialMarkingDlg::FiducialAt(int index) const {
  if (!currentFids || index < 0 || index >= currentFids->count()) return nullptr;
  return static_cast<Fiducial*>(currentFids->idAt(index));
}

int FiducialMarkingDlg::FiducialCount() const { return currentFids ? currentFids->count() : 0; }

void FiducialMarkingDlg::SetLabelEnabled(bool on) { label->setEnabled(on); }

void FiducialMarkingDlg::ActivePV(Photograph* ph) {
  CALIB3_ASSERT_IN(ph, "FDCLMRKN");
  if (ph == currentPhoto && LivePhoto()) return;
  // Leave the marks of the photograph shown before (through the listener's own list,
  // which stays right when that photograph is gone).
  if (marksListener) {
    std::vector<Registration*> watched = marksListener->GetRegistrations();
    for (Registration* registration : watched) marksListener->DetachFrom(*registration);
  }
  if (ChangableCollection* marks = ph->GetFiducialMarks()) {
    if (!marksListener)
      marksListener = std::make_unique<RegisteredObject>(&FiducialMarkingDlg::FiducialMarksChanged, this);
    marksListener->AttachTo(marks->GetRegistration());
  }
  currentPhoto = ph;
  Camera* camera = ph->GetCamera();
  bool fiducials = camera && camera->HasFiducials() && camera->GetFiducials() &&
                   camera->GetFiducials()->count() > 0;
  // The list is rebuilt for another camera, and when the camera's fiducials have
  // changed under it (a list made or deleted, fiducials added or removed).
  VOrdCollect* fids = fiducials ? camera->GetFiducials() : nullptr;
  bool stale = fids != currentFids || (fids && fids->count() != fiducialList->count());
  if (camera != currentCamera || stale) {
    currentCamera = camera;
    ClearFiducialList();
    if (fiducials) {
      FillFiducialList();
    } else {
      pointManager->SetCurrentFiducial(nullptr);
      SetLabelEnabled(false);
    }
  }
  if (fiducials) SelectFirstUnmarked(1);
  ShowFit();
}

void FiducialMarkingDlg::ShowFit() {
  Photograph* photo = LivePhoto();
  Camera* camera = photo ? photo->GetCamera() : nullptr;
  if (camera && camera->HasFiducials() && currentFids) {
    const FiducialFit fit = FitFiducialMarks(*photo);
    ShowFiducialFit(fitText, &fit);
  } else {
    ShowFiducialFit(fitText, nullptr);
  }
}

void FiducialMarkingDlg::ProjectChanged() {
  marksListener.reset();
  currentPhoto = nullptr;
  currentCamera = nullptr;
  ClearFiducialList();
  ShowFiducialFit(fitText, nullptr);
}

void FiducialMarkingDlg::ClearFiducialList() {
  // The old camera's list may be gone with its camera.
  currentFids = nullptr;
  fiducialList->clear();
  fiducialList->setEnabled(false);
  autoAdvanceBox->setEnabled(false);
  SetLabelEnabled(false);
}

void FiducialMarkingDlg::FillFiducialList() {
  currentFids = currentCamera->GetFiducials();
  if (currentFids->count() > 0) {
    for (int i = 0; i < currentFids->count(); ++i) {
      Fiducial* fid = FiducialAt(i);
      Point2DDouble position = fid->GetPosition();
      fiducialList->addItem(QString::fromStdString(
          FormatText("%s %6.2lf %6.2lf", fid->GetName().gets(), position.x(), position.y())));
    }
    fiducialList->setCurrentIndex(0);
  }
  fiducialList->setEnabled(true);
  autoAdvanceBox->setEnabled(true);
  SetLabelEnabled(true);
}

void FiducialMarkingDlg::SelectFirstUnmarked(int fromStart) {
  CALIB3_ASSERT_IN(currentFids, "FDCLMRKN");
  int startIndex = fromStart ? 0 : fiducialList->currentIndex();
  Photograph* photo = LivePhoto();
  int found = -1;
  if (photo && startIndex >= 0) {
    for (int i = startIndex; i < FiducialCount(); ++i) {
      if (!photo->HasFiducialMark(FiducialAt(i))) {
        found = i;
        break;
      }
    }
  }
  if (found >= 0) {
    fiducialList->setCurrentIndex(found);
    SetLabelEnabled(true);
    pointManager->SetCurrentFiducial(FiducialAt(found));
  } else {
    fiducialList->setCurrentIndex(-1);
    SetLabelEnabled(false);
    pointManager->SetCurrentFiducial(nullptr);
  }
}

void FiducialMarkingDlg::SelectNextFiducial() {
  // A marking action ended without a mark: the fiducial shown stays current, so the
  // next mark carries the name the dialog shows. Only a placed mark moves it on.
  // With the photograph gone there is nothing left to mark.
  if (currentFids && !LivePhoto()) {
    fiducialList->setCurrentIndex(-1);
    SetLabelEnabled(false);
    pointManager->SetCurrentFiducial(nullptr);
  }
}

int FiducialMarkingDlg::OnFiducialSelected() {
  CALIB3_ASSERT_IN(currentFids, "FDCLMRKN");
  int selected = fiducialList->currentIndex();
  if (selected < 0 || selected >= currentFids->count()) return 1;
  Fiducial* fid = FiducialAt(selected);
  CALIB3_ASSERT_IN(fid, "FDCLMRKN");
  Photograph* photo = LivePhoto();
  if (!photo || photo->HasFiducialMark(fid)) {
    pointManager->SetCurrentFiducial(nullptr);
    SetLabelEnabled(false);
  } else {
    pointManager->SetCurrentFiducial(fid);
    SetLabelEnabled(true);
  }
  return 1;
}

int FiducialMarkingDlg::OnAutoAdvance() {
  autoAdvance = autoAdvanceBox->isChecked() ? 1 : 0;
  return 1;
}

int FiducialMarkingDlg::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

int FiducialMarkingDlg::FiducialMarksChanged(VObject*, RegisteredChange* hint) {
  if (!hint || !hint->isA(CollectionRegChngCls) || !currentFids) return 1;
  try {
    auto* change = static_cast<CollectionRegChng*>(hint);
    if (!dynamic_cast<FiducialPoint*>(change->GetElement())) return 1;
    if (change->GetKind() == CollectionRegChng::kAdded) {
      if (autoAdvance) {
        SelectFirstUnmarked(0);  // passes over the fiducial just marked
      } else {
        pointManager->SetCurrentFiducial(nullptr);
        SetLabelEnabled(false);
      }
    } else if (change->GetKind() == CollectionRegChng::kRemoved) {
      int selected = fiducialList->currentIndex();
      int previous = selected <= 0 ? fiducialList->count() - 1 : selected - 1;
      fiducialList->setCurrentIndex(previous);
      SelectFirstUnmarked(0);
    }
    ShowFit();
    // Again once the placement is done (a measured mark settles after it joins).
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { ShowFit(); return 1; }); }, Qt::QueuedConnection);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
  return 1;
}

int FiducialMarkingDlg::onCloseRequest() {
  if (pointManager) pointManager->SetFiducialMarkingDlg(nullptr);
  // Done: marks made until the view deletes the dialog no longer move it.
  marksListener.reset();
  if (parentView) {
    // The view's reset deletes this dialog: run it from the view's queue, once the
    // dialog's own handlers have returned.
    ProjectView* view = parentView;
    QMetaObject::invokeMethod(
        view, [view] { Guarded([view] { view->ResetMode(); return 1; }); }, Qt::QueuedConnection);
  }
  return 1;
}

void FiducialMarkingDlg::closeEvent(QCloseEvent* event) {
  Guarded([this] { return onCloseRequest(); });
  event->accept();
}

void FiducialMarkingDlg::reject() {
  // Escape closes the window as the close box does.
  Guarded([this] { return onCloseRequest(); });
  hide();
}
