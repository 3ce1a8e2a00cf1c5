/*
 * Asks for the distance between control points 1 and 4 and stores it as the project's scale. The
 * dialog works directly on a distance in metres and a Units object owned by its caller, and
 * RunSetScale gives it local copies, so the project stays untouched until a valid answer is back.
 * A distance of -1 means that nothing is to be stored. The steps run in order: check the points,
 * highlight them, choose a starting distance, run the dialog, commit pending changes, store.
 */
#include "Calib/app/ScaleDlg.h"

#include <QComboBox>
#include <QLineEdit>

#include <cmath>
#include <new>

#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Units.h"

VCLASS_DEFINE(ScaleDlg, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

constexpr int kNegativeScaleMessage = 416;
constexpr int kScaleTooLargeMessage = 4350;
constexpr int kNoScalePointsMessage = 4351;
constexpr int kBadUnitMessage = 415;
constexpr int kBadNumberMessage = 484;
constexpr int kHelpKeyword = 476;
constexpr int kPanel = 301;

// Registers the layout under the name "ScaleDlg", which the constructor passes to KarvinDialog;
// the two must match. The control ids here are the ones the constructor looks up.
const DialogTemplateRegistrar scaleTemplate({"ScaleDlg", "Set the Calibration Scale", 212, 104, {
    {Kind::blackFrame, kPanel, 7, 7, 198, 66},
    {Kind::staticText, 11, 14, 13, 184, 10, "Enter the distance between points 1 and 4"},
    {Kind::staticText, 12, 14, 33, 66, 10, "Distance:"},
    {Kind::edit, ScaleDlg::kDistanceEdit, 82, 31, 110, 12},
    {Kind::staticText, 13, 14, 53, 66, 10, "Units of Measure:"},
    {Kind::comboBox, ScaleDlg::kUnitsCombo, 82, 51, 110, 80},
    {Kind::defaultPushButton, ScaleDlg::kOk, 14, 82, 50, 14, "OK"},
    {Kind::pushButton, ScaleDlg::kCancel, 81, 82, 50, 14, "Cancel"},
    {Kind::pushButton, ScaleDlg::kHelp, 148, 82, 50, 14, "Help"}}});

}  // namespace

ScaleDlg::ScaleDlg() = default;

ScaleDlg::ScaleDlg(QWidget* parent, double* d, Units* u)
    : KarvinDialog("ScaleDlg", parent), units(u), distance(d) {
  distanceEdit = Control<QLineEdit>(kDistanceEdit);
  unitsCombo = Control<QComboBox>(kUnitsCombo);
  distanceEdit->setText(QString::fromStdString(units->FormatLengthFixed(*distance).str()));
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  const char* abbreviation = nullptr;
  const char* fullName = nullptr;
  // Units are added from number 0 until GetNamesOf returns a negative value, so a position in the
  // box equals the unit's number. OnUnitChanged relies on this.
  for (int i = 0; units->GetNamesOf(i, abbreviation, fullName) >= 0; ++i)
    unitsCombo->addItem(QString::fromUtf8(fullName));
  // Selected before the change handler is attached, so setting the starting unit doesn't count as
  // a change by the user.
  unitsCombo->setCurrentIndex(units->GetUnit());
  OnChanged(kUnitsCombo, [this] { return OnUnitChanged(); });
  MakePanels(kPanel, 1);
  ApplyBackground();
  distanceEdit->setFocus();
}

ScaleDlg::~ScaleDlg() = default;

// Writes the caller's distance only once the text has been read as a finite length that isn't
// negative. On any other input it shows a message and leaves the dialog open with the text as
// typed. Zero is accepted here and closes the dialog, but RunSetScale stores only distances above
// 0.
int ScaleDlg::OnOk() {
  const std::string text = distanceEdit->text().toStdString();
  double metres = 0;
  if (units->ParseLength(text.c_str(), metres)) {
    if (metres < 0) {
      WarnUser(kNegativeScaleMessage);
      return 1;
    }
    // A number past the range of doubles once in metres ("1e308 km").
    if (!std::isfinite(metres)) {
      WarnUser(kScaleTooLargeMessage);
      return 1;
    }
    *distance = metres;
    EndDialog(1);
    return 1;
  }
  // The unit word is good, so the number is not.
  WarnUser(units->ParseUnit(text.c_str()) ? kBadNumberMessage : kBadUnitMessage);
  return 1;
}

int ScaleDlg::OnCancel() {
  *distance = -1.0;
  EndDialog(0);
  return 1;
}

int ScaleDlg::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

// Reads the text before switching the unit and carries the length over in metres, so the distance
// stays the same and only its written form changes. Text that can't be read is replaced by 1 m
// after a message.
int ScaleDlg::OnUnitChanged() {
  const std::string text = distanceEdit->text().toStdString();
  double metres = 0;
  if (!units->ParseLength(text.c_str(), metres)) {
    WarnUser(kBadUnitMessage);
    metres = 1.0;
  }
  units->SetUnitChecked(unitsCombo->currentIndex());
  distanceEdit->setText(QString::fromStdString(units->FormatLengthFixed(metres).str()));
  return 1;
}

namespace calib3 {

// The result is kept outside the try block, so a scale already stored is still reported as 1 if a
// later step, such as writing the preference, throws.
int RunSetScale(Project& project, QWidget* parent, const std::function<void(int on)>& highlight) {
  if (!FindControlPoint(project, 1) || !FindControlPoint(project, 4)) {
    WarnUser(kNoScalePointsMessage);
    return 0;
  }
  // Ties the highlight to a scope, so it is cleared on every way out. When something throws, this
  // happens before the handler below shows its box. The clearing call is guarded because an
  // exception leaving a destructor would end the program.
  struct Highlight {
    const std::function<void(int)>& f;
    explicit Highlight(const std::function<void(int)>& h) : f(h) {
      if (f) f(1);
    }
    ~Highlight() {
      if (f) KarvinDialog::Guarded([this] { f(0); return 1; });
    }
  };
  int stored = 0;
  try {
    Highlight shown(highlight);
    // A copy: a unit chosen in the dialog reaches the project only through StoreProjectScale, so
    // Cancel discards it too.
    Units units = project.GetUnits();
    // A project without a scale starts at the distance last set.
    double distance = preferences ? preferences->Get(kSettingLastScale) : 1.0;
    // Written as !(distance > 0) so that NaN is caught along with zero and negative values; each
    // of them becomes 1 m.
    if (!(distance > 0) || !std::isfinite(distance)) distance = 1.0;
    // With an axes transform present, the project's own scale distance takes precedence over the
    // remembered one. The two points are required by the call and not used afterwards.
    if (Affine* axes = project.GetAffineAxesTransform()) {
      ReferencePoint *a = nullptr, *b = nullptr;
      axes->GetScaleDistance(distance, a, b);
    }
    {
      // The inner block destroys the dialog before anything is stored.
      ScaleDlg dialog(parent, &distance, &units);
      // Closed without OK (Cancel or the window's close box): nothing is stored.
      if (dialog.Run() != 1) distance = -1.0;
    }
    if (distance > 0 && std::isfinite(distance)) {
      // The scale is not undone: nothing pending may take its points away behind it.
      ChangeAgent* agent = project.GetChangeAgent();
      if (agent) agent->CommitChanges();
      // The project is marked modified and the distance remembered for next time only if this
      // succeeds.
      stored = StoreProjectScale(project, distance, units);
      if (stored && agent) agent->SetModified();
      if (stored && preferences) preferences->Write(kSettingLastScale, distance);
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  return stored;
}

}  // namespace calib3
