/*
 * Builds the About box from a dialog template registered at program start, then looks up its
 * controls by number, puts the two logos in place and fills in the version. The template name
 * given to the base class must match the registered one.
 */
#include "Tarquil/shell/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "Tarquil/images/BitMapView.h"
#include "Tarquil/shell/FileVersionInfo.h"
#include "Tarquil/shell/Logos.h"

VCLASS_DEFINE_ABSTRACT(AboutDlg, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

constexpr int kOk = 101;
constexpr int kName = 65535;
constexpr int kVersionLabel = 18;
constexpr int kVersion = 19;

// Item 19 has no text here because showVersion supplies it. Items 10 and 11 mark where the logos
// go.
const DialogTemplateRegistrar aboutTemplate({"AboutDlg", "About", 204, 124, {
    {Kind::blackFrame, 200, 3, 3, 198, 96},
    {Kind::blackFrame, 201, 9, 9, 182, 29},
    {Kind::blackFrame, 10, 11, 11, 178, 25},
    {Kind::blackFrame, 11, 11, 46, 150, 22},
    {Kind::staticText, kName, 11, 72, 182, 10, "Camera Calibrator"},
    {Kind::staticText, kVersionLabel, 11, 85, 36, 10, "Version:"},
    {Kind::staticText, kVersion, 50, 85, 140, 10},
    {Kind::defaultPushButton, kOk, 77, 104, 50, 14, "OK"}}});

}  // namespace

AboutDlg::AboutDlg(QWidget* parent, const char* title) : KarvinDialog("AboutDlg", parent) {
  okButton = Control<QPushButton>(kOk);
  nameText = Control<QLabel>(kName);
  versionLabel = Control<QLabel>(kVersionLabel);
  versionText = Control<QLabel>(kVersion);
  OnClicked(kOk, [this] { return OnOk(); });
  MakePanels(200, 2);
  ApplyBackground();
  productLogo = PlaceLogo(*this, 10, "UB_VELMARO");
  companyLogo = PlaceLogo(*this, 11, "UB_Company");
  // Writes to versionText, so the control lookups above must come first.
  showVersion();
  if (title) setWindowTitle(QString::fromUtf8(title));
  centreOnParent();
  hide();
}

AboutDlg::~AboutDlg() = default;

int AboutDlg::OnOk() {
  // The 1 becomes the result of Run.
  EndDialog(1);
  return 1;
}

void AboutDlg::showVersion() { showVersion(FileVersionInfo::CommandLine()); }

void AboutDlg::showVersion(const std::string& commandLine) {
  std::string program = FileVersionInfo::ProgramPath(commandLine);
  std::string version;
  // A file without version information leaves the string empty, and setting it also clears any
  // version shown earlier.
  if (FileVersionInfo::GetSize(program) > 0)
    version = FileVersionInfo::Query(program, FileVersionInfo::kFileVersionKey);
  versionText->setText(QString::fromStdString(version));
}
