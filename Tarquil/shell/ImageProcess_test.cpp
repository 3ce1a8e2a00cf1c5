/*
 * Drives ImageProcess through its real bars and buttons against FakePhotoWindow, which stands in
 * for the photograph window and notes what the dialog does to it. Images have a single grey value,
 * so one byte read by Value tells which enhancement is in view. The fixture supplies a 40 x 30
 * photograph of grey 100; a test opens the dialog, moves bars, clicks, and then looks at the shown
 * image, the counters and who owns what. The two reload tests write a bitmap file of their own,
 * since they need something to read back.
 */
#include "Tarquil/shell/ImageProcess.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "Tarquil/model/Photograph.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeProgressBackend.h"

namespace {

// A 24-bit memory image of one grey value.
Image* Grey(int width, int height, std::uint8_t value) {
  auto* image = new Image(width, height, 0);
  // Three equal bytes per pixel, so the order of the colours does not matter.
  std::vector<std::uint8_t> row(size_t(width) * 3, value);
  for (int y = 0; y < height; ++y) image->PutRow(y, -1, row.data());
  return image;
}

// The blue byte of the image's top-left pixel; -1 without pixels.
int Value(Image* image) {
  int width, height;
  image->GetSize(width, height);
  // At least one byte, so that row[0] exists even for an image of width 0.
  std::vector<std::uint8_t> row(size_t(std::max(width, 1)));
  return image->GetRow(0, 0, row.data()) ? row[0] : -1;
}

// A photograph window: shows an image, may hold a substitute, counts its redraws.
class FakePhotoWindow : public EnhanceablePhotoView {
 public:
  explicit FakePhotoWindow(Photograph* photo) : photo(photo), shown(photo->GetImage()) {}
  Photograph* GetPhotograph() override { return photo; }
  Image* GetShownImage() override { return shown; }
  void ShowImage(Image* image) override {
    shown = image;
    ++shows;
  }
  void Redraw() override {
    ++redraws;
    // Reading a pixel at each redraw makes shownValue the last painted state: an image that is
    // shown but not redrawn leaves the old value, which a test then notices.
    if (shown) shownValue = Value(shown);  // what a paint would read
  }
  void SetSubstituteImage(Image* image) override { substitute.reset(image); }

  Photograph* photo;
  Image* shown;
  std::unique_ptr<Image> substitute;
  int shows = 0;
  int redraws = 0;
  // Stays -1 until the first redraw with an image.
  int shownValue = -1;
};

class ImageProcessTest : public ::testing::Test {
 protected:
  ImageProcessTest() {
    photo.SetImage(Grey(40, 30, 100));
    window = std::make_unique<FakePhotoWindow>(&photo);
  }
  // A second Open builds the new dialog before the old one is destroyed, so the new one takes as
  // its source whatever the window shows at that moment.
  void Open() { dialog = std::make_unique<ImageProcess>(nullptr, window.get()); }
  void Move(int id, int value) { dialog->Control<QScrollBar>(id)->setValue(value); }
  void Click(int id) { dialog->Control<QPushButton>(id)->click(); }

  // The order matters: members are destroyed from last to first, so the dialog goes while the
  // window its destructor may use still exists, and the window goes before the photograph it
  // points to.
  Photograph photo;
  std::unique_ptr<FakePhotoWindow> window;
  std::unique_ptr<ImageProcess> dialog;
};

// The same numbers as in ImageProcess.cpp, where they are local to that file; a change there has
// to be made here too.
constexpr int kContrast = 300, kBrightness = 301;
constexpr int kReload = 101, kPreview = 102, kOk = 103, kCancel = 104, kHelp = 105;

TEST_F(ImageProcessTest, OpensWithBothBarsAtZeroOnTheShownImage) {
  Open();
  EXPECT_EQ(dialog->windowTitle(), "Image Enhancement");
  for (int id : {kContrast, kBrightness}) {
    SCOPED_TRACE(id);
    QScrollBar* bar = dialog->Control<QScrollBar>(id);
    EXPECT_EQ(bar->minimum(), -127);
    EXPECT_EQ(bar->maximum(), 127);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 20);
    EXPECT_EQ(bar->value(), 0);
  }
  EXPECT_TRUE(dialog->Control<QPushButton>(kOk)->isDefault());
  EXPECT_EQ(dialog->GetSourceImage(), photo.GetImage());
  EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);
  EXPECT_EQ(dialog->IsChanged(), 0);
}

// With changed at 0 ApplyEnhancement returns at once and enhanced stays null, so OnOk has nothing
// to hand over and the window is not touched.
TEST_F(ImageProcessTest, OkWithoutChangesLeavesThePhotographAlone) {
  Image* before = photo.GetImage();
  Open();
  Click(kOk);
  EXPECT_EQ(dialog->Result(), 1);
  EXPECT_EQ(photo.GetImage(), before);
  EXPECT_EQ(window->shows, 0);
  EXPECT_EQ(window->redraws, 0);
  EXPECT_EQ(window->substitute, nullptr);
}

TEST_F(ImageProcessTest, MovingABarOnlyMarksAChange) {
  Open();
  Move(kBrightness, 20);
  EXPECT_EQ(dialog->IsChanged(), 1);
  EXPECT_EQ(window->shows, 0);
  EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);
}

// Brightness 20 on grey 100 gives 120. Were a preview built on the one before, the third click
// would give 140 instead of 120.
TEST_F(ImageProcessTest, EveryPreviewStartsFromTheSourceImage) {
  Open();
  Move(kBrightness, 20);
  Click(kPreview);
  EXPECT_EQ(window->shown, dialog->GetEnhancedImage());
  EXPECT_EQ(window->shownValue, 120);
  EXPECT_EQ(dialog->IsChanged(), 0);
  // The same positions again: nothing to do; moved and back: still from the source.
  Click(kPreview);
  EXPECT_EQ(window->shownValue, 120);
  // Moving away and back ends at the same position but sets changed, so the next click really
  // computes a new image.
  Move(kBrightness, 21);
  Move(kBrightness, 20);
  Click(kPreview);
  EXPECT_EQ(window->shownValue, 120);
  // Bars at 0 still count as a change; the new copy of the source brings back 100.
  Move(kBrightness, 0);
  Click(kPreview);
  EXPECT_EQ(window->shownValue, 100);
  // Brightness is at 0 by now, so contrast alone gives the 44.
  Move(kContrast, 64);  // factor 3: (100 - 128) * 3 + 128
  Click(kPreview);
  EXPECT_EQ(window->shownValue, 44);
  EXPECT_EQ(Value(dialog->GetSourceImage()), 100);
}

// No Preview is clicked, so OK itself has to apply the bars: 100 - 30 = 70. The copy has the
// photograph's 40 x 30 size and therefore goes to SetImage, not to the substitute.
TEST_F(ImageProcessTest, OkAppliesPendingBarsAndHandsTheImageToThePhotograph) {
  Open();
  Move(kBrightness, -30);
  Click(kOk);
  EXPECT_EQ(dialog->Result(), 1);
  EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);  // no longer the dialog's
  EXPECT_EQ(photo.GetImage(), window->shown);
  EXPECT_EQ(Value(photo.GetImage()), 70);
  EXPECT_EQ(window->substitute, nullptr);
  // The destructor must leave the window alone once the image has been handed over.
  dialog.reset();
  EXPECT_EQ(photo.GetImage(), window->shown);
}

TEST_F(ImageProcessTest, AReducedCopyIsReplacedAndThePhotographKeepsItsImage) {
  // Set up before Open, because the constructor picks its source from the shown image. At 20 x 15
  // it differs from the 40 x 30 photograph, which sends OK to SetSubstituteImage; 100 + 10 gives
  // the 110 expected below.
  window->substitute.reset(Grey(20, 15, 100));
  window->shown = window->substitute.get();
  Image* own = photo.GetImage();
  Open();
  Move(kBrightness, 10);
  Click(kOk);
  EXPECT_EQ(photo.GetImage(), own);
  EXPECT_EQ(Value(own), 100);
  ASSERT_NE(window->substitute, nullptr);
  EXPECT_EQ(window->substitute.get(), window->shown);
  EXPECT_EQ(Value(window->substitute.get()), 110);
}

TEST_F(ImageProcessTest, CancelShowsTheSourceAgain) {
  Image* source = photo.GetImage();
  Open();
  Move(kBrightness, 50);
  // The window now paints 150, so the 100 expected below proves both the switch back and a redraw
  // after it.
  Click(kPreview);
  Click(kCancel);
  EXPECT_EQ(dialog->Result(), 0);
  EXPECT_EQ(window->shown, source);
  EXPECT_EQ(window->shownValue, 100);
  EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);
  EXPECT_EQ(photo.GetImage(), source);
}

TEST_F(ImageProcessTest, CancelWithoutEnhancementDoesNothingToTheWindow) {
  Open();
  Move(kBrightness, 50);
  Click(kCancel);
  EXPECT_EQ(window->shows, 0);
  EXPECT_EQ(window->redraws, 0);
}

// Both ways of closing end in reject, which runs OnCancel. The first round has to restore the
// window, since the second dialog takes its source from it.
TEST_F(ImageProcessTest, CloseBoxAndEscapeCancel) {
  Image* source = photo.GetImage();
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    Open();
    // Shown first, so that the check of isVisible at the end means the dialog really closed.
    dialog->show();
    Move(kBrightness, 50);
    Click(kPreview);
    if (escape)
      QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
      dialog->close();
    EXPECT_EQ(window->shown, source);
    EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);
    EXPECT_FALSE(dialog->isVisible());
  }
}

// Neither OK nor Cancel runs here; the destructor alone has to give the window its source back
// before the preview is deleted.
TEST_F(ImageProcessTest, DroppingTheDialogAfterAPreviewRestoresTheWindow) {
  Image* source = photo.GetImage();
  Open();
  Move(kBrightness, 50);
  Click(kPreview);
  dialog.reset();
  EXPECT_EQ(window->shown, source);
}

// Three values keep the origins apart: the file holds 0x3c, which is 60, the image in memory is
// brightened by 40 to 100, and the preview adds 20 for 120. After Reload 60 must appear, not 100,
// which shows that the pixels come from the file.
TEST_F(ImageProcessTest, ReloadReadsTheFileAndResetsTheBars) {
  imagetest::TempDir dir;
  std::string file = dir.File("photo.bmp");
  imagetest::WriteImage(file, 16, 8, 24, [](int, int) { return 0x3c3c3cu; });
  Photograph onFile{VString(file.c_str())};
  FakePhotoWindow fileWindow(&onFile);
  ASSERT_GE(fileWindow.shown->GetImageHandle(), 0);
  // The window shows a brightened copy of what the file holds.
  fileWindow.shown->AdjustBrightnessContrast(40, 0);
  ImageProcess reload(nullptr, &fileWindow);
  reload.Control<QScrollBar>(kBrightness)->setValue(20);
  reload.Control<QPushButton>(kPreview)->click();
  EXPECT_EQ(fileWindow.shownValue, 120);
  reload.Control<QPushButton>(kReload)->click();
  EXPECT_EQ(fileWindow.shown, reload.GetEnhancedImage());
  EXPECT_EQ(fileWindow.shownValue, 60);
  EXPECT_EQ(reload.Control<QScrollBar>(kBrightness)->value(), 0);
  EXPECT_EQ(reload.Control<QScrollBar>(kContrast)->value(), 0);
  EXPECT_EQ(reload.IsChanged(), 0);
  Image* reloaded = reload.GetEnhancedImage();
  // Reload left changed at 0, so OK hands over the very image that was reloaded instead of
  // computing one from the source.
  reload.Control<QPushButton>(kOk)->click();
  EXPECT_EQ(onFile.GetImage(), reloaded);
  EXPECT_EQ(Value(onFile.GetImage()), 60);
}

// With no preview before it, OnReload has to make the copy itself. Grey 0x50 is 80, and Cancel can
// return to the untouched source pointer.
TEST_F(ImageProcessTest, ReloadWithoutPreviewWorksOnACopy) {
  imagetest::TempDir dir;
  std::string file = dir.File("photo.bmp");
  imagetest::WriteImage(file, 16, 8, 24, [](int, int) { return 0x505050u; });
  Photograph onFile{VString(file.c_str())};
  FakePhotoWindow fileWindow(&onFile);
  Image* source = fileWindow.shown;
  ASSERT_GE(source->GetImageHandle(), 0);
  ImageProcess reload(nullptr, &fileWindow);
  reload.Control<QPushButton>(kReload)->click();
  ASSERT_NE(reload.GetEnhancedImage(), nullptr);
  EXPECT_NE(reload.GetEnhancedImage(), source);
  EXPECT_EQ(fileWindow.shownValue, 80);
  reload.Control<QPushButton>(kCancel)->click();
  EXPECT_EQ(fileWindow.shown, source);
}

// The quit question is answered with yes during the second preview, and the resulting exception
// reaches Cancellable. The first preview is still in the window then, so the test also shows that
// it is removed and not just left standing.
TEST_F(ImageProcessTest, QuittingAProgressStepEndsTheDialogAsCancel) {
  RecordingUserInterface ui;
  ui.ScriptAnswer(UiAnswer::yes);
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  Image* source = photo.GetImage();
  Open();
  Move(kBrightness, 50);
  Click(kPreview);  // a first enhancement is shown
  Move(kBrightness, 60);
  backend.onPump = [&] {
    backend.onPump = nullptr;
    monitor.ConfirmQuit();
  };
  Click(kPreview);
  EXPECT_EQ(dialog->Result(), 0);
  EXPECT_EQ(window->shown, source);
  EXPECT_EQ(dialog->GetEnhancedImage(), nullptr);
  EXPECT_EQ(photo.GetImage(), source);
}

// The dialog passes a keyword number, 521; the help service receives the text that belongs to it.
TEST_F(ImageProcessTest, HelpShowsItsKeyword) {
  RecordingHelpService help;
  Open();
  Click(kHelp);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Brightness and Contrast Dialog");
}

}  // namespace
