/*
 * Lists the user's cameras by name and hands the picked row back through the caller's int. The
 * constructor fills the list, selects the row the int asks for and then sets the int to -1, so
 * that only OK stores a row. The handlers end the dialog after the result is written.
 */
#include "Tarquil/shell/CameraTypeDlg.h"

#include <QLabel>
#include <QListWidget>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/shell/CameraPresets.h"

VCLASS_DEFINE_FULL(CameraTypeDlg, KarvinDialog, "CameraTypeDlg", nullptr)

namespace {

using Kind = DialogItem::Kind;

constexpr int kStringIniFile = 4004;
constexpr int kStringNoSampleCameras = 4221;

// The note's box (10 to 120 across, 18 to 58 down) lies inside the list's box (6 to 124, 14 to
// 62), so it covers the list without hiding its frame.
DialogTemplateRegistrar cameraTypeTemplate({"CameraTypeDlg", "Camera Defaults", 130, 86, {
    {Kind::staticText, 200, 6, 4, 118, 8, "Choose a camera template"},
    {Kind::listBox, 101, 6, 14, 118, 48},
    {Kind::staticText, CameraTypeDlg::kEmptyNote, 10, 18, 110, 40, "", DialogItem::kCentre},
    {Kind::defaultPushButton, 11, 6, 68, 36, 14, "OK"},
    {Kind::pushButton, 12, 47, 68, 36, 14, "Cancel"},
    {Kind::pushButton, 13, 88, 68, 36, 14, "Help"}}});

}  // namespace

CameraTypeDlg::CameraTypeDlg(QWidget* parent, int* index)
    : KarvinDialog("CameraTypeDlg", parent), index(index), list(Control<QListWidget>(kList)) {
  OnClicked(11, [this] { return OnOk(); });
  OnClicked(12, [this] { return OnCancel(); });
  OnClicked(13, [this] { return OnHelp(); });
  // The list is filled first, because the range test on *index below needs its row count.
  FillList();
  if (index) {
    if (*index >= 0 && *index < list->count()) list->setCurrentRow(*index);
    *index = -1;
  }
  list->setFocus();
  ApplyBackground();
  Control<QLabel>(kEmptyNote)->setAutoFillBackground(false);  // on the list's own background
}

CameraTypeDlg::~CameraTypeDlg() = default;

void CameraTypeDlg::FillList() {
  list->clear();
  for (const std::string& line : CameraPresets::LoadSampleCameras())
    list->addItem(QString::fromStdString(CameraPresets::SampleName(line)));
  // An empty list says where its cameras would come from.
  auto* note = Control<QLabel>(kEmptyNote);
  // Set both ways before the early return, so a refill that finds cameras hides the note again.
  note->setVisible(list->count() == 0);
  if (list->count() > 0) return;
  note->setText(QString::fromStdString(FormatTextId(kStringNoSampleCameras, LoadText(kStringIniFile).c_str())));
  if (preferences && !preferences->GetPath().empty()) note->setToolTip(QString::fromStdString(preferences->GetPath()));
  note->raise();
}

int CameraTypeDlg::OnOk() {
  QList<QListWidgetItem*> selected = list->selectedItems();
  // A row is also the line's index, since FillList adds an item even for an empty line.
  if (index) *index = selected.isEmpty() ? -1 : list->row(selected.first());
  EndDialog(1);
  return 1;
}

int CameraTypeDlg::OnCancel() {
  EndDialog(0);
  return 1;
}

int CameraTypeDlg::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}
