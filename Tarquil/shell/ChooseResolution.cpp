/*
 * Asks at which of five sizes a Photo CD image is read, and remembers the answer between
 * questions. A radio button stores its size at once, while OK and Cancel only set the cancelled
 * state and end the run. GetResolution() ties these together: it either repeats the accepted size
 * or runs the dialog, and writes its outputs only if the run was not cancelled.
 */
#include "Tarquil/shell/ChooseResolution.h"

#include <QCheckBox>
#include <QRadioButton>

VCLASS_DEFINE(ChooseResolution, KarvinDialog)

namespace {
constexpr int kFirstRadio = 101;
constexpr int kUseForAll = 106;
constexpr int kOk = 108;
constexpr int kCancel = 109;
constexpr int kHelp = 110;
constexpr int kHelpKeyword = 623;  // "Image Resolution Dialog"
constexpr int kStartIndex = 2;     // 768 x 512

using Kind = DialogItem::Kind;

const DialogTemplateRegistrar chooseResolutionTemplate({"ChooseResolution", "Choose the image resolution", 147, 113, {
    {Kind::groupBox, 107, 7, 5, 133, 70, "Choose PhotoCD Resolution"},
    {Kind::radioButton, 101, 15, 17, 118, 10, "192 x 128  (Base / 16)", DialogItem::kNewGroup},
    {Kind::radioButton, 102, 15, 28, 118, 10, "384 x 256  (Base / 4)"},
    {Kind::radioButton, 103, 15, 39, 118, 10, "768 x 512  (Base)"},
    {Kind::radioButton, 104, 15, 50, 118, 10, "1536 x 1024  (Base x 4)"},
    {Kind::radioButton, 105, 15, 61, 118, 10, "3072 x 2048  (Base x 8)"},
    {Kind::checkBox, 106, 7, 79, 133, 10, "Use this resolution for all imports"},
    {Kind::defaultPushButton, 108, 7, 94, 40, 14, "OK"},
    {Kind::pushButton, 109, 53, 94, 40, 14, "Cancel"},
    {Kind::pushButton, 110, 99, 94, 40, 14, "Help"},
}});
}  // namespace

// Leaves useForAll null, which GetResolution() therefore tests before using it.
ChooseResolution::ChooseResolution() = default;

ChooseResolution::ChooseResolution(QWidget* parent) : KarvinDialog("ChooseResolution", parent) {
  // Index i belongs to button 101 + i, so button 104 gives index 3, 1536 x 1024. The lambda copies
  // i because it runs after the loop has ended.
  for (int i = 0; i < kSizes; ++i) OnClicked(kFirstRadio + i, [this, i] { return SetResolution(i); });
  useForAll = Control<QCheckBox>(kUseForAll);
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  ApplyBackground();
  // Checking the button from code is not a click, so the size is set separately to match it.
  Control<QRadioButton>(kFirstRadio + kStartIndex)->setChecked(true);
  SetResolution(kStartIndex);
}

ChooseResolution::~ChooseResolution() = default;

int ChooseResolution::SetResolution(int index) {
  if (index >= 0 && index < kSizes) {
    width = kWidths[index];
    height = kHeights[index];
  }
  return 1;
}

void ChooseResolution::GetResolution(int& outWidth, int& outHeight) {
  // "Use for all" repeats an accepted size only: a cancel is asked again.
  if (useForAll && useForAll->isChecked() && !cancelled) {
    outWidth = width;
    outHeight = height;
    return;
  }
  // Set before the run, so that a run ending without OnOk() counts as a cancel.
  cancelled = 1;
  Run();
  if (!cancelled) {
    outWidth = width;
    outHeight = height;
  }
}

int ChooseResolution::OnOk() {
  cancelled = 0;
  EndDialog(1);
  return 1;
}

int ChooseResolution::OnCancel() {
  cancelled = 1;
  EndDialog(0);
  return 1;
}

int ChooseResolution::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

void ChooseResolution::reject() { KarvinDialog::Guarded([this] { return OnCancel(); }); }
