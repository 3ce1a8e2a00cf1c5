/*
 * Builds the dialog that collects the choices for a VRML export. A static registrar supplies the
 * template; the constructor wires the clicks, fills the photograph order from the project and sets
 * the starting choices. The Qt controls hold what the user picked, so GetOptions reads them back
 * on demand, while the fold state and the cancel flag are members. Clicks on the faces box or a
 * drawing mode end in UpdateQualityEnable. OnOK checks order and quality before it closes the
 * dialog, and a caller looks at IsCancelled before using the options.
 */
#include "Tarquil/shell/ExportVRML.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Tarquil/exchange/TextNumbers.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"

VCLASS_DEFINE_FULL(ExportVRML, KarvinDialog, "ExportVRML", nullptr)

namespace {

using Kind = DialogItem::Kind;

constexpr int kStringExportVRML = 649;
constexpr int kStringIncorrectValues = 650;
constexpr int kStringHelpKeyword = 659;
constexpr int kStringOptionsShown = 958;
constexpr int kStringOptionsFolded = 959;

// These ids tie the template rows to the Control and Item lookups below. The tests use the same
// numbers literally, so a changed id must be changed there too.
constexpr int kOK = 10, kCancel = 11, kHelp = 12, kOptions = 15;
constexpr int kPoints = 101, kLines = 102, kFaces = 103;
constexpr int kOrder = 17, kQuality = 25;
constexpr int kSelectedCount = 132, kOtherCount = 133;
// The position in the array is the mode number that GetOptions hands out: button 52 stands at
// index 1, so it reports mode 1, colour. Index 2 must stay the texture button, because
// UpdateQualityEnable tests it.
constexpr int kSelectedModes[3] = {50, 52, 54};  // group 40: none, colour, texture
constexpr int kOtherModes[3] = {51, 53, 55};     // group 41
// Entry i belongs with kPresetTexts[i]; OnPreset relies on both arrays having the same order.
constexpr int kPresets[3] = {18, 19, 20};        // group 16
constexpr const char* kPresetTexts[3] = {"1.0", "0.5", "0.2"};
constexpr int kFullWidth = 300;  // dialog units; folding keeps the left 183

// The right-hand 117 units (photograph order and texture quality) fold away.
static DialogTemplateRegistrar exportTemplate({"ExportVRML", "Export VRML", kFullWidth, 168, {
    {Kind::blackFrame, 201, 5, 5, 173, 42},
    {Kind::blackFrame, 202, 5, 52, 173, 90},
    {Kind::blackFrame, 203, 188, 5, 107, 42},
    {Kind::blackFrame, 204, 188, 52, 107, 90},
    {Kind::staticText, 1, 10, 9, 160, 9, "Write:"},
    {Kind::checkBox, kPoints, 12, 22, 50, 10, "&Points"},
    {Kind::checkBox, kLines, 66, 22, 50, 10, "&Lines"},
    {Kind::checkBox, kFaces, 120, 22, 50, 10, "&Faces"},
    {Kind::staticText, 2, 10, 34, 165, 9, "Points, lines and faces of the model."},
    {Kind::staticText, 3, 10, 56, 160, 9, "Faces are drawn with:"},
    {Kind::groupBox, 40, 12, 68, 78, 52, "Selected faces"},
    {Kind::groupBox, 41, 95, 68, 78, 52, "Other faces"},
    {Kind::radioButton, 50, 18, 80, 66, 10, "None", DialogItem::kNewGroup},
    {Kind::radioButton, 52, 18, 92, 66, 10, "Colour"},
    {Kind::radioButton, 54, 18, 104, 66, 10, "Texture"},
    {Kind::radioButton, 51, 101, 80, 66, 10, "None", DialogItem::kNewGroup},
    {Kind::radioButton, 53, 101, 92, 66, 10, "Colour"},
    {Kind::radioButton, 55, 101, 104, 66, 10, "Texture"},
    {Kind::staticText, 43, 18, 122, 28, 9, "Count:"},
    {Kind::staticText, kSelectedCount, 46, 122, 42, 9, ""},
    {Kind::staticText, 44, 101, 122, 28, 9, "Count:"},
    {Kind::staticText, kOtherCount, 129, 122, 42, 9, ""},
    {Kind::staticText, 42, 10, 132, 165, 9, "Selected: the faces chosen before the export."},
    {Kind::defaultPushButton, kOK, 5, 148, 40, 14, "OK"},
    {Kind::pushButton, kCancel, 49, 148, 40, 14, "Cancel"},
    {Kind::pushButton, kHelp, 93, 148, 40, 14, "&Help"},
    {Kind::pushButton, kOptions, 137, 148, 41, 14, "Options >>"},
    {Kind::staticText, 4, 193, 9, 97, 9, "Photo extractor order:"},
    {Kind::edit, kOrder, 193, 20, 97, 12},
    {Kind::staticText, 5, 193, 34, 97, 16, "Photograph numbers, e.g. 3,1,2"},
    {Kind::staticText, 6, 193, 56, 60, 9, "Texture quality:"},
    {Kind::staticText, 30, 253, 56, 40, 9, "(textures)"},
    {Kind::groupBox, 16, 193, 66, 97, 46, "Presets"},
    {Kind::radioButton, kPresets[0], 199, 77, 85, 10, "High (1.0)", DialogItem::kNewGroup},
    {Kind::radioButton, kPresets[1], 199, 88, 85, 10, "Medium (0.5)"},
    {Kind::radioButton, kPresets[2], 199, 99, 85, 10, "Low (0.2)"},
    {Kind::staticText, 7, 193, 116, 50, 9, "Quality:"},
    {Kind::edit, kQuality, 245, 114, 45, 12, "", DialogItem::kRight},
    {Kind::staticText, 8, 193, 129, 97, 9, "From 0.1 to 5.0."},
    {Kind::staticText, 9, 193, 148, 97, 16, "Textures go to the current directory."},
}});

}  // namespace

ExportVRML::ExportVRML(QWidget* parent, Project* project) : KarvinDialog("ExportVRML", parent) {
  setWindowTitle(QString::fromStdString(LoadText(kStringExportVRML)));
  Control<QPushButton>(kOK)->setDefault(true);
  // The template's full size has to be read before the first UpdateLayout, which fixes the window
  // at the folded width. Read later, the folded width would be taken for the full one and shrink
  // again.
  fullWidth = width();
  fullHeight = height();
  expanded = 0;
  UpdateLayout();
  OnClicked(kOK, [this] { return OnOK(); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  OnClicked(kOptions, [this] { return OnOptionsToggle(); });
  OnClicked(kFaces, [this] { return OnFacesCheck(); });
  for (int i = 0; i < 3; ++i) {
    OnClicked(kSelectedModes[i], [this] { return OnModeRadio(); });
    OnClicked(kOtherModes[i], [this] { return OnModeRadio(); });
    // The lambda outlives this pass of the loop, so it takes its own copy of the id.
    const int id = kPresets[i];
    OnClicked(id, [this, id] { return OnPreset(id); });
  }
  // The counts stay blank until the caller supplies them through SetCounts.
  SetText(kSelectedCount, "");
  SetText(kOtherCount, "");
  // The assertion stands before the first use of project, which is dereferenced just below.
  CALIB3_ASSERT_TEXT(project, "proj");
  std::string order;
  ChangableCollection* photos = project->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    const int number = static_cast<Photograph*>(photos->idAt(i))->GetNumber();
    // The comma goes in front of later numbers, so there is no trailing one: photographs 1, 2 and
    // 4 give "1,2,4". A project without photographs leaves the order empty, and OnOK then refuses
    // it until a number is typed.
    order += FormatText(i == 0 ? "%d" : ",%d", number);
  }
  SetText(kOrder, order);
  Control<QAbstractButton>(kPoints)->setChecked(false);
  Control<QAbstractButton>(kLines)->setChecked(false);
  Control<QAbstractButton>(kFaces)->setChecked(true);
  Control<QAbstractButton>(kSelectedModes[2])->setChecked(true);
  Control<QAbstractButton>(kOtherModes[2])->setChecked(true);
  counterClockwise = 1;
  // The checked preset and the quality text are set separately here, so they must agree:
  // kPresets[1] is the one for 0.5.
  Control<QAbstractButton>(kPresets[1])->setChecked(true);
  SetText(kQuality, "0.5");
  // Covers the four black frames of the template, ids 201 to 204, which therefore have to stay
  // consecutive.
  MakePanels(201, 4);
  ApplyBackground();
  cancelled = 0;
}

ExportVRML::~ExportVRML() = default;

// An id without a button counts as not checked.
bool ExportVRML::Checked(int id) const {
  auto* button = Control<QAbstractButton>(id);
  return button && button->isChecked();
}

// Tries the control types in turn and gives an empty string when the id fits none of them.
std::string ExportVRML::Text(int id) const {
  if (auto* edit = Control<QLineEdit>(id)) return edit->text().toStdString();
  if (auto* label = Control<QLabel>(id)) return label->text().toStdString();
  if (auto* button = Control<QAbstractButton>(id)) return button->text().toStdString();
  return {};
}

// Mirrors Text: the first matching control type takes the text, and an id that fits none is
// ignored.
void ExportVRML::SetText(int id, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (auto* edit = Control<QLineEdit>(id))
    edit->setText(value);
  else if (auto* label = Control<QLabel>(id))
    label->setText(value);
  else if (auto* button = Control<QAbstractButton>(id))
    button->setText(value);
}

// Disabled controls keep their state, so the face modes and the quality are reported even when
// faces are off; look at writeFaces first. The quality is whatever stands in the field, since the
// range check is made in OnOK.
void ExportVRML::GetOptions(int* writePoints, int* writeLines, int* writeFaces, int* ccw, double* textureQuality,
                            std::string& extractorOrderText, int* selectedFaceMode, int* otherFaceMode) {
  *writePoints = Checked(kPoints);
  *writeLines = Checked(kLines);
  *writeFaces = Checked(kFaces);
  // The index of the checked button is the answer. If no button of the group were checked, the
  // output would keep the caller's value, so callers should initialise it.
  for (int i = 0; i < 3; ++i)
    if (Checked(kSelectedModes[i])) {
      *selectedFaceMode = i;
      break;
    }
  for (int i = 0; i < 3; ++i)
    if (Checked(kOtherModes[i])) {
      *otherFaceMode = i;
      break;
    }
  *textureQuality = LeadingDouble(Text(kQuality));
  // The order is passed on as text, and reading the numbers in it is left to the caller.
  extractorOrderText = Text(kOrder);
  *ccw = counterClockwise;
}

int ExportVRML::OnOK() {
  const double quality = LeadingDouble(Text(kQuality));
  const long order = LeadingLong(Text(kOrder));
  // Only the leading number of the order is looked at: "3,abc" passes with 3, while "0,3" is
  // refused. Both quality limits are accepted, so 0.1 and 5.0 pass and 0.09 and 5.01 do not.
  if (order != 0 && quality >= kMinQuality && quality <= kMaxQuality) {
    cancelled = 0;
    EndDialog(1);
  } else {
    // The dialog stays open with the typed texts intact, and cancelled is not touched.
    WarnUser(kStringIncorrectValues, kMinQuality, kMaxQuality);
  }
  return 1;
}

int ExportVRML::OnCancel() {
  cancelled = 1;
  EndDialog(0);
  return 1;
}

// QDialog sends Escape and the close request here. Without the detour through OnCancel the
// cancelled flag would stay 0 and the caller would go on to export.
void ExportVRML::reject() { Guarded([this] { return OnCancel(); }); }

int ExportVRML::OnHelp() {
  ShowHelpKeyword(kStringHelpKeyword);
  return 1;
}

int ExportVRML::OnOptionsToggle() {
  expanded = !expanded;
  UpdateLayout();
  return 1;
}

// The mode buttons are only disabled, not cleared, so switching faces back on restores the earlier
// choice.
int ExportVRML::OnFacesCheck() {
  const bool on = Checked(kFaces);
  for (int i = 0; i < 3; ++i) {
    Item(kSelectedModes[i])->setEnabled(on);
    Item(kOtherModes[i])->setEnabled(on);
  }
  UpdateQualityEnable(on);
  return 1;
}

void ExportVRML::UpdateQualityEnable(bool facesOn) {
  // Quality matters as soon as one of the two groups uses textures: colour for the selected faces
  // and texture for the others keeps it enabled, colour and none disables it.
  const bool on = facesOn && (Checked(kSelectedModes[2]) || Checked(kOtherModes[2]));
  for (int id : kPresets) Item(id)->setEnabled(on);
  Item(kQuality)->setEnabled(on);
}

int ExportVRML::OnModeRadio() {
  // The exclusive groups have already selected the clicked button.
  UpdateQualityEnable(Checked(kFaces));
  return 1;
}

int ExportVRML::OnPreset(int id) {
  for (int i = 0; i < 3; ++i)
    if (kPresets[i] == id) {
      // The link is one way: a preset overwrites the typed quality, but typing a quality leaves
      // the preset checked.
      SetText(kQuality, kPresetTexts[i]);
      Control<QAbstractButton>(id)->setChecked(true);
    }
  return 1;
}

void ExportVRML::UpdateLayout() {
  // The position is taken before the resize and put back after it, so folding does not shift the
  // window.
  const QPoint position = pos();
  SetText(kOptions, LoadText(expanded ? kStringOptionsShown : kStringOptionsFolded));
  // Multiplying first keeps the integer division exact enough: a full width of 600 pixels folds to
  // 600 * 183 / 300 = 366, whereas 183 / 300 on its own would be 0.
  const int w = expanded ? fullWidth : int(fullWidth * 183 / kFullWidth);
  setFixedSize(w, fullHeight);
  move(position);
  update();
}

void ExportVRML::SetCounts(int selected, int other) {
  const float total = float(selected + other);
  // The fraction is cut off, so the two figures need not add up to 100: counts 1 and 2 show 33%
  // and 66%. With no faces at all the test on total avoids a division by zero and shows 0%.
  auto percent = [total](int n) { return total > 0 ? int(float(n) / total * 100) : 0; };
  SetText(kSelectedCount, FormatText("%d=%d%%", selected, percent(selected)));
  SetText(kOtherCount, FormatText("%d=%d%%", other, percent(other)));
}
