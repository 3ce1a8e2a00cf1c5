#pragma once

// The "Image Enhancement" dialog of a photograph window: brightness and contrast bars,
// a preview in the window, reload from the file, and OK to keep the enhanced image or
// Cancel to go back to the image shown before. It works on a copy of the image the
// window shows and never writes the image file.
//
//   PhotoWindowEnhancement target(photoView);    // the window, as the dialog sees it
//   ImageProcess dialog(mainView, &target);
//   dialog.Run();                                // modal; then the dialog is deleted

#include <memory>

#include "Tarquil/framework/KarvinDialog.h"

class Image;
class Photograph;
class QScrollBar;

// A photograph window as the enhancement dialog reaches it: its photo view and the
// image view inside.
class EnhanceablePhotoView {
 public:
  virtual ~EnhanceablePhotoView() = default;

  virtual Photograph* GetPhotograph() = 0;
  // The image the image view shows (may be null).
  virtual Image* GetShownImage() = 0;
  // The image view shows image from now on; the caller keeps it.
  virtual void ShowImage(Image* image) = 0;
  // Repaints the photograph window.
  virtual void Redraw() = 0;
  // The window shows image instead of the photograph's own image and takes it over,
  // deleting an earlier such image.
  virtual void SetSubstituteImage(Image* image) = 0;
};

class ImageProcess : public KarvinDialog {
  VCLASS_DECLARE(ImageProcess);

 public:
  static constexpr int kBarLimit = 127;

  // photoView must be given; its shown image is the source of every enhancement.
  ImageProcess(QWidget* parent, EnhanceablePhotoView* photoView);
  // An enhanced image still owned is deleted; the window goes back to the source image
  // first when it shows it.
  ~ImageProcess() override;

  // Handlers; each answers 1.
  int OnScroll();
  int OnPreview();
  int OnReload();
  int OnOk();
  int OnCancel();
  int OnHelp();

  // The bars' positions: the enhancement of a copy of the source image, shown in the
  // window. 1 on success (also when nothing changed), 0 after a memory failure.
  int ApplyEnhancement();

  int IsChanged() const { return changed; }
  Image* GetEnhancedImage() const { return enhanced.get(); }
  Image* GetSourceImage() const { return source; }
  QScrollBar* GetContrastBar() const { return contrastBar; }
  QScrollBar* GetBrightnessBar() const { return brightnessBar; }

 protected:
  // The close box and Escape cancel.
  void reject() override;

 private:
  // A user's cancel of a progress step ends the dialog as Cancel does, without its
  // progress.
  int Cancellable(int (ImageProcess::*handler)());
  // The window shows the source image again unless it already does.
  void ShowSource();

  int changed = 0;
  EnhanceablePhotoView* photoView = nullptr;
  std::unique_ptr<Image> enhanced;
  Image* source = nullptr;
  QScrollBar* contrastBar = nullptr;
  QScrollBar* brightnessBar = nullptr;
};
VCLASS_EXTERN(ImageProcess);
