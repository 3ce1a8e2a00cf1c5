/*
 * Checks a view by painting it into an off-screen image and comparing single pixels with the
 * colours a pattern image should have there. The first two tests set zoom, origin and window size
 * and then read back both geometry and pixels; the next two cover a corrupt file, which throws,
 * and a missing file, which leaves the view without a source rectangle. The last test feeds the
 * renderer a hand-built bitmap, with no view involved.
 */
#include "Tarquil/views/ImageView.h"

#include <cstring>
#include <fstream>

#include <QImage>
#include <gtest/gtest.h>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/views/ImageRenderer.h"
#include "platform/imagelib/ImageLib.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/PatternImage.h"
#include "tests/support/TempDir.h"

namespace {

// Magenta is filled in first, so a pixel that is still magenta afterwards was not painted by the
// view.
QImage Rendered(ImageView& view) {
  QImage shot(view.size(), QImage::Format_RGB32);
  shot.fill(Qt::magenta);
  view.render(&shot);
  return shot;
}

TEST(ImageView, ShowsTheSourceRectangleScaledIntoTheWindow) {
  std::unique_ptr<Image> image = MakePatternImage(640, 480);
  ImageView view(QRect(0, 0, 60, 40), nullptr, 0, image.get());
  int l, t, w, h;
  view.GetSourceRect(l, t, w, h);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 40);
  struct Case {
    int num, den, left, top;
  } cases[] = {{2, 2, 0, 0}, {4, 2, 10, 20}, {2, 4, 300, 7}, {6, 2, 3, 0}};
  // At 4/2 a window pixel covers two image pixels, so the 60 x 40 window shows 120 x 80 of them;
  // at 2/4 it shows 30 x 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    view.SetZoom(c.num, c.den, 60, 40);
    view.SetOrigin(c.left, c.top);
    QImage shot = Rendered(view);
    for (int j : {0, 1, 17, 39})
      for (int i : {0, 1, 30, 59}) {
        // The image pixel under the window pixel's centre, by the view's own conversion.
        double x, y;
        view.ConvertPoint(i + 0.5, j + 0.5, x, y, ImageGeometry::windowToImage);
        ASSERT_EQ(QColor(shot.pixel(i, j)), QColor(PatternColour(int(x), int(y)))) << i << "," << j;
      }
  }
}

TEST(ImageView, FitsItsWindowToASmallImageAndShowsAReplacingImagesOwnPixels) {
  std::unique_ptr<Image> image = MakePatternImage(50, 30);
  ImageView view(QRect(0, 0, 200, 100), nullptr, 0, image.get());
  view.SetZoom(2, 4, 200, 100);
  // Half an image pixel per window pixel turns 50 x 30 into 100 x 60, which is below the 200 x 100
  // maximum in both directions.
  view.FitWindowToImage(200, 100);
  EXPECT_EQ(view.size(), QSize(100, 60));
  int l, t, w, h;
  view.GetSourceRect(l, t, w, h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 30);

  // The centre of window pixel (99, 59) lies at image position (49.75, 29.75), so the last image
  // pixel, (49, 29), is expected.
  QImage shot = Rendered(view);
  EXPECT_EQ(QColor(shot.pixel(99, 59)), QColor(PatternColour(49, 29)));

  auto black = std::make_unique<Image>(50, 30, 0);
  int handle = image->GetImageHandle();
  view.ReplaceImage(black.get());
  EXPECT_EQ(view.GetImage(), black.get());
  EXPECT_EQ(QColor(Rendered(view).pixel(99, 59)), QColor(Qt::black));
  EXPECT_EQ(image->GetImageHandle(), handle);  // the old image keeps its pixels
  // A smaller image: the source rectangle stays inside it.
  auto small = MakePatternImage(20, 10);
  view.ReplaceImage(small.get());
  view.GetSourceRect(l, t, w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
}

TEST(ImageView, AnUnreadableImageShowsMessage503AndPassesTheFileExceptionOn) {
  TempDir dir;
  std::string path = dir.file("broken.jpg");
  std::ofstream(path) << "not a picture at all";
  Image image(VPathString(path), 0);
  // The recorder exists before the view is constructed, so it receives the message shown during
  // construction.
  RecordingUserInterface ui;
  EXPECT_THROW(ImageView(QRect(0, 0, 10, 10), nullptr, 0, &image), FileException);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0], "Unable to read in image:\n" + path + " (its header cannot be read)");
}

TEST(ImageView, AMissingImageGivesAViewThatDrawsAndMovesNothing) {
  TempDir dir;
  Image image(VPathString(dir.file("absent.tif")), 0);
  ImageView view(QRect(0, 0, 20, 10), nullptr, 0, &image);
  view.SetZoom(4, 2, 20, 10);
  view.CentreOn(5, 5);
  EXPECT_FALSE(view.GetGeometry().HasSourceRect());
  EXPECT_EQ(QColor(Rendered(view).pixel(3, 3)), QColor(Qt::magenta));
}

TEST(ImageRenderer, PalettedRowsAndPixelsOutsideTheImage) {
  // 4-bit image 3 x 2: entries i are (16 i, 16 i, 16 i); rows are stored bottom-up.
  std::vector<std::uint8_t> dib(40 + 64 + 2 * 4, 0);
  imagelib::BitmapInfoHeader header;
  header.width = 3;
  header.height = 2;
  header.bitCount = 4;
  std::memcpy(dib.data(), &header, 40);
  // The palette begins after the 40-byte header and takes four bytes per entry; entry 15 becomes
  // 240, which still fits a byte.
  for (int i = 0; i < 16; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(16 * i);
  std::uint8_t* rows = dib.data() + 40 + 64;
  rows[0] = 0x12, rows[1] = 0x30;  // bottom row (y = 1): 1 2 3
  rows[4] = 0x45, rows[5] = 0x60;  // top row (y = 0): 4 5 6
  // Four columns are requested from an image three wide, so column 3 has no source pixel and must
  // come out black.
  QImage out = ImageRenderer::Render(dib.data(), VRectangle(VRectangle::CornerDim, 0, 0, 4, 2), 4, 2);
  ASSERT_FALSE(out.isNull());
  const int expected[2][3] = {{4, 5, 6}, {1, 2, 3}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(qRed(out.pixel(x, y)), 16 * expected[y][x]) << x << "," << y;
  EXPECT_EQ(out.pixel(3, 0), qRgb(0, 0, 0));
  EXPECT_TRUE(ImageRenderer::Render(dib.data(), VRectangle(), 0, 5).isNull());
}

}  // namespace
