#pragma once

// The About box of the Help menu: the product and maker logos in recessed panels, the
// program's name and its version as the program file's version information gives it.
//
//   AboutDlg about(view, FormatTextId(322, appName).c_str());   // "About %s"
//   about.Run();

#include <string>

#include "Tarquil/framework/KarvinDialog.h"

class BitMapView;
class QLabel;
class QPushButton;

class AboutDlg : public KarvinDialog {
  VCLASS_DECLARE(AboutDlg);

 public:
  AboutDlg(QWidget* parent, const char* title);
  ~AboutDlg() override;

  // Ends the modal run.
  int OnOk();
  // Control 19 shows the FileVersion of the program named first on the process's
  // command line; empty when that file has no version information.
  void showVersion();
  void showVersion(const std::string& commandLine);

  BitMapView* GetProductLogo() const { return productLogo; }
  BitMapView* GetCompanyLogo() const { return companyLogo; }

 private:
  QPushButton* okButton = nullptr;
  QLabel* nameText = nullptr;
  QLabel* versionLabel = nullptr;
  QLabel* versionText = nullptr;
  BitMapView* productLogo = nullptr;
  BitMapView* companyLogo = nullptr;
};
VCLASS_EXTERN(AboutDlg);
