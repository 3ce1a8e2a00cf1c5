#pragma once

// The "Camera Defaults" dialog: the user's own cameras ([Cameras] Camera1 .. CameraN)
// listed by name. On return the caller's index holds the chosen list position, which
// is the position of the line among Camera1 .. CameraN, or -1.
//
//   int index = -1;
//   CameraTypeDlg dialog(this, &index);
//   dialog.Run();
//   if (index >= 0) ... apply line index ...

#include "Tarquil/framework/KarvinDialog.h"

class QListWidget;

class CameraTypeDlg : public KarvinDialog {
  VCLASS_DECLARE(CameraTypeDlg);

 public:
  static constexpr int kList = 101;
  static constexpr int kEmptyNote = 201;  // over the list when it is empty
  static constexpr int kHelpKeyword = 475;

  // index: the entry to select first (none when out of range); set to -1 here.
  CameraTypeDlg(QWidget* parent, int* index);
  ~CameraTypeDlg() override;

  int OnOk();
  int OnCancel();
  int OnHelp();
  void FillList();

 private:
  int* index;
  QListWidget* list;
};
VCLASS_EXTERN(CameraTypeDlg);
