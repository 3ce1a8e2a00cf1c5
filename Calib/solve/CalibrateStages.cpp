/*
 * Lets the user pick calibration stages and returns the choice as a bit set. Choose keeps an int
 * on its stack, the constructor stores a pointer to it, and OnOk fills it in before the dialog
 * ends, so that int must outlive the dialog. Cancel writes nothing, which leaves the 0 set at
 * construction.
 */
#include "Calib/solve/CalibrateStages.h"

#include <QCheckBox>

VCLASS_DEFINE(CalibrateStages, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

constexpr int kHelpKeyword = 477;
constexpr int kPanel = 301;

// Registered under the name that the constructor passes to KarvinDialog; the two strings must stay
// equal.
const DialogTemplateRegistrar stagesTemplate({"CalibrateStages", "Calibration Stages", 200, 108, {
    {Kind::blackFrame, kPanel, 7, 7, 186, 72},
    {Kind::staticText, 101, 14, 13, 172, 10, "Choose one or both stages."},
    {Kind::checkBox, CalibrateStages::kStage1, 24, 27, 150, 10, "Stage 1:  Auto-Mark Points"},
    {Kind::checkBox, CalibrateStages::kStage2, 24, 41, 150, 10, "Stage 2:  Camera Processing"},
    {Kind::staticText, 102, 14, 57, 22, 10, "Note: "},
    {Kind::staticText, 103, 36, 57, 150, 18, "The project is saved to disk before and after each stage."},
    {Kind::defaultPushButton, CalibrateStages::kOk, 14, 86, 50, 14, "OK"},
    {Kind::pushButton, CalibrateStages::kCancel, 75, 86, 50, 14, "Cancel"},
    {Kind::pushButton, CalibrateStages::kHelp, 136, 86, 50, 14, "Help"}}});

}  // namespace

CalibrateStages::CalibrateStages() = default;

CalibrateStages::CalibrateStages(QWidget* parent, int* r) : KarvinDialog("CalibrateStages", parent), result(r) {
  *result = 0;
  stage1 = Control<QCheckBox>(kStage1);
  stage2 = Control<QCheckBox>(kStage2);
  stage1->setChecked(true);
  stage2->setChecked(true);
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] {
    EndDialog(0);
    return 1;
  });
  OnClicked(kHelp, [this] {
    ShowHelpKeyword(kHelpKeyword);
    return 1;
  });
  ApplyBackground();
  MakePanels(kPanel, 1);
}

CalibrateStages::~CalibrateStages() = default;

// Stage 1 is bit 1 and stage 2 is bit 2, so both boxes give 1 | 2 = 3. The 1 given to EndDialog is
// separate: OK with no box checked still leaves 0 in *result.
int CalibrateStages::OnOk() {
  *result = (stage1->isChecked() ? 1 : 0) | (stage2->isChecked() ? 2 : 0);
  EndDialog(1);
  return 1;
}

int CalibrateStages::Choose(QWidget* parent) {
  int result = 0;
  CalibrateStages dialog(parent, &result);
  dialog.Run();
  return result;
}
