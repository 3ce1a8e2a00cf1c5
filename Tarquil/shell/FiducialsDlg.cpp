/*
 * Connects the widgets of the dialog to a FiducialsModel, which holds the data being edited. The
 * list, Add and Delete handlers follow one path: they pass the request to the model, call
 * ShowModel to copy lines, fields and button states back into the widgets, and last show the
 * message number the model returned, if any. Typed text only goes into the model, with no redraw.
 * The camera changes solely through the model's Ok, which OnOk calls before it closes the dialog.
 */
#include "Tarquil/shell/FiducialsDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/shell/TextFields.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE_FULL(FiducialsDlg, KarvinDialog, "FiducialsDlg", nullptr)

namespace {

using Kind = DialogItem::Kind;
using M = FiducialsModel;

// The ids tie the widgets to the code: 50, 55 and 101 to 105 are the constants of FiducialsDlg, 51
// to 54 those of FiducialsModel, so a number changed here must change there too.
DialogTemplateRegistrar fiducialsTemplate({"FiducialsDlg", "Fiducials", 124, 178, {
    {Kind::listBox, 50, 8, 8, 108, 48},
    {Kind::staticText, 1, 8, 62, 22, 8, "Name:"},
    {Kind::edit, 51, 32, 60, 84, 12},
    {Kind::staticText, 2, 8, 78, 22, 8, "X:"},
    {Kind::edit, 52, 32, 76, 60, 12},
    {Kind::staticText, 3, 96, 78, 14, 8, "mm"},
    {Kind::staticText, 4, 8, 94, 22, 8, "Y:"},
    {Kind::edit, 53, 32, 92, 60, 12},
    {Kind::staticText, 5, 96, 94, 14, 8, "mm"},
    {Kind::pushButton, 104, 20, 106, 40, 12, "Add"},
    {Kind::pushButton, 105, 64, 106, 40, 12, "Delete"},
    {Kind::staticText, 6, 8, 130, 66, 8, "Pixel Squareness:"},
    {Kind::edit, 54, 76, 128, 40, 12},
    {Kind::checkBox, 55, 66, 142, 52, 10, "calibrate"},
    {Kind::defaultPushButton, 101, 6, 158, 34, 14, "OK"},
    {Kind::pushButton, 102, 45, 158, 34, 14, "Cancel"},
    {Kind::pushButton, 103, 84, 158, 34, 14, "Help"},
    {Kind::blackFrame, 201, 4, 4, 116, 118},
    {Kind::blackFrame, 202, 4, 124, 116, 30}}});

constexpr int kTextFields[] = {M::kName, M::kX, M::kY, M::kSquareness};

}  // namespace

FiducialsDlg::FiducialsDlg(QWidget* parent, Camera* cam)
    : KarvinDialog("FiducialsDlg", parent),
      list(Control<QListWidget>(kList)),
      calibrate(Control<QCheckBox>(kCalibrate)) {
  CALIB3_ASSERT_IN(cam, "FDCLSDLG");
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  OnClicked(kAdd, [this] { return OnAdd(); });
  OnClicked(kDelete, [this] { return OnDelete(); });
  OnChanged(kList, [this] { return FiducialSelected(); });
  // Only typing counts as a change of the fields; texts set here do not.
  ConnectTextFields(*this, kTextFields, [this](int id, const std::string& text) { model->Edit(id, text); });
  connect(calibrate, &QCheckBox::toggled, this, [this](bool on) { model->calibrate = on; });
  ApplyBackground();
  MakePanels(201, 2);
  // The handlers above read model only when they run, so they can be connected while it is still
  // null; ShowModel reads it at once and has to come after this line.
  model = std::make_unique<FiducialsModel>(cam);
  ShowModel();
}

FiducialsDlg::~FiducialsDlg() = default;

void FiducialsDlg::ShowModel() {
  {
    // setCurrentRow below would otherwise signal a new selection and run FiducialSelected, which
    // calls ShowModel again.
    QSignalBlocker quiet(list);
    list->setUpdatesEnabled(false);
    // Lines are replaced in place, so the selection stays where it is.
    while (list->count() > static_cast<int>(model->lines.size())) delete list->takeItem(list->count() - 1);
    for (int i = 0; i < static_cast<int>(model->lines.size()); ++i) {
      QString line = QString::fromStdString(model->lines[i]);
      if (i < list->count())
        list->item(i)->setText(line);
      else
        list->addItem(line);
    }
    // After a refused selection the model's row is still the old one, so this moves the highlight
    // back from the row the user picked.
    if (model->selection >= 0)
      list->setCurrentRow(model->selection);
    else
      list->clearSelection();
    list->setUpdatesEnabled(true);
  }
  ShowTextFields(*this, kTextFields, [this](int id) { return model->Text(id); });
  {
    QSignalBlocker quiet(calibrate);
    calibrate->setChecked(model->calibrate);
  }
  Item(kAdd)->setEnabled(model->addEnabled);
  Item(kDelete)->setEnabled(model->deleteEnabled);
}

int FiducialsDlg::FiducialSelected() {
  QList<QListWidgetItem*> selected = list->selectedItems();
  int index = selected.isEmpty() ? -1 : list->row(selected.first());
  int message = model->Select(index);
  ShowModel();
  if (message) WarnUser(message);
  return 1;
}

int FiducialsDlg::OnAdd() {
  int message = model->Add();
  ShowModel();
  if (message) WarnUser(message);
  return 1;
}

int FiducialsDlg::OnDelete() {
  int markCount = 0;
  int message = model->Delete(markCount);
  ShowModel();
  if (message) WarnUser(message, markCount);
  return 1;
}

int FiducialsDlg::OnOk() {
  WaitCursor busy;
  int message = model->Ok();
  // A refused Ok leaves the dialog open with the typed text, so the user can correct it.
  if (message) {
    WarnUser(message);
    return 1;
  }
  cancelled = 0;
  EndDialog(1);
  return 1;
}

int FiducialsDlg::OnCancel() {
  // There is nothing to undo in the camera, since edits and deletions stay in the model until Ok.
  cancelled = 1;
  EndDialog(0);
  return 1;
}

void FiducialsDlg::reject() { Guarded([this] { return OnCancel(); }); }

int FiducialsDlg::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}
