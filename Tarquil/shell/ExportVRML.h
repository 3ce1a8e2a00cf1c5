#pragma once

// The VRML export options: which sections the file holds, how faces are drawn (not at
// all, with a colour sampled from a photograph, or with a photograph texture) for the
// caller's selected faces and for all others, the photographs to take colour and
// texture from in order of preference, and the texture quality. "Options >>" folds the
// right-hand part (photograph order and quality) away.
//
//   ExportVRML dialog(view, project);
//   dialog.SetCounts(selectedCount, otherCount);
//   dialog.Run();
//   if (!dialog.IsCancelled()) {
//     VRMLFileWriter writer(project, path, &dialog, selectedFaces);  // reads GetOptions
//     writer.Write();
//   }
//
// The dialog must live until the writer has read its values.

#include <string>

#include "Tarquil/exchange/VRMLExportOptions.h"
#include "Tarquil/framework/KarvinDialog.h"

class Project;

class ExportVRML : public KarvinDialog, public VRMLExportOptions {
  VCLASS_DECLARE(ExportVRML);

 public:
  // Quality factors the OK button accepts, both ends included.
  static constexpr double kMinQuality = 0.1;
  static constexpr double kMaxQuality = 5.0;

  // project is required (its photograph numbers fill the extractor order).
  ExportVRML(QWidget* parent, Project* project);
  ~ExportVRML() override;

  void GetOptions(int* writePoints, int* writeLines, int* writeFaces, int* counterClockwise, double* textureQuality,
                  std::string& extractorOrderText, int* selectedFaceMode, int* otherFaceMode) override;
  int IsCancelled() const { return cancelled; }
  // "n=p%" of the selected and the other faces.
  void SetCounts(int selected, int other);
  int IsExpanded() const { return expanded; }

  int OnOK();
  int OnCancel();
  int OnHelp();
  int OnOptionsToggle();
  int OnFacesCheck();
  int OnModeRadio();
  int OnPreset(int id);

 protected:
  // Escape and the window's close request cancel.
  void reject() override;

 private:
  void UpdateQualityEnable(bool facesOn);
  void UpdateLayout();
  bool Checked(int id) const;
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);

  int fullWidth = 0, fullHeight = 0;
  int expanded = 0;
  int counterClockwise = 1;
  int cancelled = 0;
};
VCLASS_EXTERN(ExportVRML);
