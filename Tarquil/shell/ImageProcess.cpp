/*
 * Lets the user try brightness and contrast on copies of the image a photograph window shows.
 * Moving a bar just sets changed; Preview and OK go through ApplyEnhancement, which copies source,
 * adjusts the copy and shows it. The dialog owns the copy in enhanced while the window holds a
 * plain pointer to it, so the window has to be given another image before enhanced is deleted. OK
 * passes the copy on to the photograph or the window, and the other ways out put source back.
 */
#include "Tarquil/shell/ImageProcess.h"

#include <QPushButton>
#include <QScrollBar>

#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Photograph.h"

VCLASS_DEFINE_ABSTRACT(ImageProcess, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

constexpr int kContrast = 300;
constexpr int kBrightness = 301;
constexpr int kReload = 101;
constexpr int kPreview = 102;
constexpr int kOk = 103;
constexpr int kCancel = 104;
constexpr int kHelp = 105;

constexpr int kStringRestore = 922;
constexpr int kStringReload = 923;
constexpr int kStringEnhance = 924;
constexpr int kHelpKeyword = 521;

// The control ids tie this layout to the constructor, which looks up the bars and buttons by the
// same constants. The labels 10, 11 and 20 to 22 have no handlers.
const DialogTemplateRegistrar imageProcessTemplate({"ImageProcess", "Image Enhancement", 200, 82, {
    {Kind::staticText, 20, 56, 5, 40, 8, "lower"},
    {Kind::staticText, 21, 103, 5, 40, 8, "current", DialogItem::kCentre},
    {Kind::staticText, 22, 150, 5, 40, 8, "higher", DialogItem::kRight},
    {Kind::staticText, 10, 6, 18, 46, 8, "Contrast"},
    {Kind::horizontalScrollBar, kContrast, 56, 17, 134, 10},
    {Kind::staticText, 11, 6, 38, 46, 8, "Brightness"},
    {Kind::horizontalScrollBar, kBrightness, 56, 37, 134, 10},
    {Kind::defaultPushButton, kOk, 6, 60, 34, 14, "OK"},
    {Kind::pushButton, kCancel, 44, 60, 34, 14, "Cancel"},
    {Kind::pushButton, kReload, 82, 60, 34, 14, "Reload"},
    {Kind::pushButton, kPreview, 120, 60, 34, 14, "Preview"},
    {Kind::pushButton, kHelp, 158, 60, 34, 14, "Help"}}});

void SetUpBar(QScrollBar* bar) {
  bar->setRange(-ImageProcess::kBarLimit, ImageProcess::kBarLimit);
  bar->setSingleStep(1);
  bar->setPageStep(20);
  bar->setValue(0);
}

}  // namespace

ImageProcess::ImageProcess(QWidget* parent, EnhanceablePhotoView* photoView)
    : KarvinDialog("ImageProcess", parent), photoView(photoView) {
  CALIB3_ASSERT(photoView);
  contrastBar = Control<QScrollBar>(kContrast);
  brightnessBar = Control<QScrollBar>(kBrightness);
  Control<QPushButton>(kOk)->setDefault(true);
  // Taken once: later previews replace what the window shows, but source stays the image found at
  // opening.
  source = photoView->GetShownImage();
  // The bars get their range and value before OnChanged is connected, so setting them up cannot
  // mark a change.
  SetUpBar(contrastBar);
  SetUpBar(brightnessBar);
  OnClicked(kReload, [this] { return Cancellable(&ImageProcess::OnReload); });
  OnClicked(kPreview, [this] { return Cancellable(&ImageProcess::OnPreview); });
  OnClicked(kOk, [this] { return Cancellable(&ImageProcess::OnOk); });
  OnClicked(kCancel, [this] { return OnCancel(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  OnChanged(kContrast, [this] { return OnScroll(); });
  OnChanged(kBrightness, [this] { return OnScroll(); });
  ApplyBackground();
}

// Covers a dialog destroyed without OK or Cancel while its preview is still shown. The members are
// freed after this body, so the window must let go of the enhanced image here. After a successful
// OK enhanced is null and the window keeps its new image.
ImageProcess::~ImageProcess() {
  if (enhanced && photoView->GetShownImage() == enhanced.get()) {
    ShowSource();
    photoView->Redraw();
  }
}

// Runs a button's handler and turns a UserTerminatedException from its progress steps into a
// cancel. ShowSource comes before enhanced.reset(), since the window may still point to the
// enhanced image.
int ImageProcess::Cancellable(int (ImageProcess::*handler)()) {
  try {
    return (this->*handler)();
  } catch (const UserTerminatedException&) {
    EndDialog(0);
    ShowSource();
    photoView->Redraw();
    enhanced.reset();
    return 1;
  }
}

void ImageProcess::ShowSource() {
  if (photoView->GetShownImage() != source) photoView->ShowImage(source);
}

int ImageProcess::OnScroll() {
  changed = 1;
  return 1;
}

int ImageProcess::OnPreview() {
  ApplyEnhancement();
  return 1;
}

int ImageProcess::ApplyEnhancement() {
  if (!changed) return 1;
  // changed stays 1 here, yet the result counts as success; OnOk then finds no enhanced image and
  // hands nothing over.
  if (!source) return 1;  // the window shows nothing to enhance
  try {
    Progress progress(kStringEnhance, 1, 4);
    int contrast = contrastBar->value();
    int brightness = brightnessBar->value();
    // Always from the source image, so that enhancements never add up. The previous
    // enhanced image goes only once the window shows the new one.
    source->GetImageHandle();
    auto fresh = std::make_unique<Image>(*source);
    progress.SetValue(1);
    fresh->AdjustBrightnessContrast(brightness, contrast);
    progress.SetValue(2);
    progress.SetValue(3);
    photoView->ShowImage(fresh.get());
    enhanced = std::move(fresh);
    photoView->Redraw();
    progress.SetValue(4);
    // Cleared last, so after a failure further up changed is still 1 and the next Preview or OK
    // tries again.
    changed = 0;
  } catch (const UserTerminatedException&) {
    // Passed on to Cancellable, which ends the dialog.
    throw;
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
    return 0;
  } catch (const Exception&) {
  }
  return 1;
}

int ImageProcess::OnReload() {
  try {
    Progress progress(kStringReload, 1, 2);
    // Reload replaces the pixels of the dialog's own copy, never those of source, so that Cancel
    // can still go back. Without an earlier preview the copy is made here.
    if (!enhanced) {
      if (!source) return 1;
      enhanced = std::make_unique<Image>(*source);
    }
    enhanced->Reload();
    photoView->ShowImage(enhanced.get());
    progress.SetValue(1);
    photoView->Redraw();
    progress.SetValue(2);
    contrastBar->setValue(0);
    brightnessBar->setValue(0);
    // Must follow the two setValue calls: a bar that moves back to 0 runs OnScroll, which sets
    // changed to 1 again, and OK would then enhance source instead of keeping the reloaded image.
    changed = 0;
  } catch (const UserTerminatedException&) {
    throw;
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
    // For example a file that has gone: the window shows what is left of the image.
    if (enhanced) {
      photoView->ShowImage(enhanced.get());
      photoView->Redraw();
    }
  }
  return 1;
}

int ImageProcess::OnOk() {
  EndDialog(1);
  // After a memory failure nothing is handed over; an image from an earlier preview stays in
  // enhanced, and the destructor takes it out of the window.
  if (!ApplyEnhancement()) return 1;
  if (!enhanced) return 1;
  int width, height, photoWidth = 0, photoHeight = 0;
  enhanced->GetSize(width, height);
  Photograph* photo = photoView->GetPhotograph();
  if (photo) photo->GetImageSize(photoWidth, photoHeight);
  // The size tells whether the window showed the photograph's full image: a 20 x 15 copy of a 40 x
  // 30 photograph must not replace it. Both branches release enhanced, so the dialog no longer
  // deletes the image.
  if (photo && width == photoWidth && height == photoHeight)
    photo->SetImage(enhanced.release());
  else
    photoView->SetSubstituteImage(enhanced.release());  // the window shows a reduced copy
  return 1;
}

int ImageProcess::OnCancel() {
  EndDialog(0);
  // Without a preview or reload the window was never changed, so it is not redrawn.
  if (!enhanced) return 1;
  try {
    Progress progress(kStringRestore, 1, 2);
    ShowSource();
    progress.SetValue(1);
    photoView->Redraw();
    progress.SetValue(2);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  // Repeated for the case that an exception left the block above before the switch; otherwise the
  // next line would delete an image the window still points to. When the source is already shown,
  // this does nothing.
  ShowSource();
  enhanced.reset();
  return 1;
}

int ImageProcess::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

void ImageProcess::reject() { Guarded([this] { return OnCancel(); }); }
