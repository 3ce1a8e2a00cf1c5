#pragma once

// The Photo CD resolution question of the photograph import: which of the five sizes
// of a Photo CD image a photograph is read at. With "Use this resolution for all
// imports" checked, later questions are answered at once with the last answer (the
// size, or a cancel) without showing the dialog. One object serves one import dialog.
//
//   ChooseResolution resolution(importDialog);
//   int width, height;
//   resolution.GetResolution(width, height);
//   if (!resolution.WasCancelled()) photo->SetImageSize(width, height);

#include "Tarquil/framework/KarvinDialog.h"

class QCheckBox;

class ChooseResolution : public KarvinDialog {
  VCLASS_DECLARE(ChooseResolution);

 public:
  static constexpr int kSizes = 5;
  // The sizes of the radio buttons 101 to 105, by index 0 to 4.
  static constexpr int kWidths[kSizes] = {192, 384, 768, 1536, 3072};
  static constexpr int kHeights[kSizes] = {128, 256, 512, 1024, 2048};

  ChooseResolution();
  // Builds the dialog (768 x 512 selected, "for all" unchecked); does not run it.
  explicit ChooseResolution(QWidget* parent);
  ~ChooseResolution() override;

  // The size to use: at once when "for all" is checked (WasCancelled then keeps the
  // last answer), else after asking; after a cancel width and height are not written.
  void GetResolution(int& width, int& height);
  int WasCancelled() const { return cancelled; }

  // Index 0 to 4 chooses that size; others change nothing. 1.
  int SetResolution(int index);
  int OnOk();
  int OnCancel();
  int OnHelp();

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }

  // Escape and the close box act as Cancel.
  void reject() override;

 private:
  int cancelled = 0;
  int height = 512;
  int width = 768;
  QCheckBox* useForAll = nullptr;
};

VCLASS_EXTERN(ChooseResolution);
