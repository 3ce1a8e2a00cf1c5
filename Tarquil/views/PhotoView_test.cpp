/*
 * Checks how a photograph is shown in a window: fitting, zooming, panning, title, cursors,
 * painting and loading. Most tests build a PhotoFixture, drive the view by calls or synthetic
 * mouse events, and read the result back as the zoom and source rectangle of the image view. The
 * zoom is a fraction of image pixels per window pixel, so 6/2 puts three image pixels on one
 * window pixel and a smaller fraction gives a larger picture. Tests that set the zoom directly on
 * the image view call Layout or UpdateTitle themselves where the rest has to follow. The last
 * three tests load from a path and build the view by hand.
 */
#include "Tarquil/views/PhotoView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/BoxLasso.h"
#include "Tarquil/views/ImageView.h"
#include "platform/imagelib/ImageLib.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/PatternImage.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// A photograph of a memory image in a parent of the given client size.
struct PhotoFixture {
  // The parent gets its size before the view is built, because the opening zoom is fitted to that
  // size. Number 3 is the "3" in all the expected titles, and UpdateTitle has to follow
  // SetTitlePrefix for the prefix to show.
  PhotoFixture(int imageWidth, int imageHeight, int width = 300, int height = 200) {
    parent.resize(width, height);
    photo.SetNumber(3);
    photo.SetImage(MakePatternImage(imageWidth, imageHeight).release());
    view = std::make_unique<PhotoView>(&photo, &parent, 0, 0);
    view->SetTitlePrefix("Photo");
    view->UpdateTitle();
  }
  ImageView* image() const { return view->GetImageView(); }
  // Returned as a pair so that a test compares both terms at once: 6/2 and 3/1 are the same scale
  // but would not be equal here.
  std::pair<int, int> zoom() const {
    int num, den;
    image()->GetZoom(num, den);
    return {num, den};
  }
  // Members are destroyed in reverse order, so the view goes first, while the photograph and
  // parent it was given still exist. Deleting the child before its parent also takes it off the
  // parent's list of children, so Qt does not delete it a second time.
  ScopedPreferences settings;
  QWidget parent;
  Photograph photo;
  std::unique_ptr<PhotoView> view;
};

// Delivers the event synchronously, so its effects can be checked on the next line. `button` is
// the one that caused the event and `buttons` those held down afterwards: a drag step passes
// NoButton with LeftButton held, a release passes LeftButton with none held.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

TEST(PhotoView, OpensFittedToItsWindowWithTheZoomInTheTitle) {
  PhotoFixture f(900, 600);
  EXPECT_TRUE(f.view->IsImageReady());
  EXPECT_TRUE(f.view->isEnabled());
  EXPECT_EQ(f.zoom(), std::make_pair(6, 2));  // 300 x 200
  EXPECT_EQ(f.image()->size(), QSize(300, 200));
  EXPECT_EQ(f.view->GetTitle(), "Photo: 3 (1:3)");
  EXPECT_EQ(f.parent.windowTitle().toStdString(), "Photo: 3 (1:3)");
  // A maximum of 0 stands for a bar with nothing to scroll; the zoom test below expects the same
  // after fitting again.
  EXPECT_EQ(f.view->GetHorizontalBar()->maximum(), 0);
  EXPECT_EQ(f.view->GetToolMode(), PhotoView::kModeNone);
  EXPECT_EQ(f.view->GetCursorName(), "UC_None");
}

// The title names the photograph's file after its number (not its folder).
TEST(PhotoView, TitleNamesThePhotographsFile) {
  PhotoFixture f(900, 600);
  f.photo.SetFileName(VString("/photos/grid/IMG_0007.png"));
  f.view->UpdateTitle();
  EXPECT_EQ(f.view->GetTitle(), "Photo: 3 IMG_0007.png (1:3)");
  EXPECT_EQ(f.parent.windowTitle().toStdString(), "Photo: 3 IMG_0007.png (1:3)");
}

TEST(PhotoView, TitleBracketShowsWindowToImagePixels) {
  PhotoFixture f(100, 80);
  // The title is the inverse of the stored fraction, scaled so that the smaller side is 1: 2/3
  // magnifies and reads 1.5:1, while 3/2 reduces and reads 1:1.5.
  struct Case {
    int num, den;
    const char* title;
  } cases[] = {{2, 2, "Photo: 3 (1:1)"}, {2, 3, "Photo: 3 (1.5:1)"}, {3, 2, "Photo: 3 (1:1.5)"},
               {4, 2, "Photo: 3 (1:2)"}, {2, 8, "Photo: 3 (4:1)"}};
  for (const Case& c : cases) {
    // This bypasses the photo view, so the title has to be refreshed by hand before it is read.
    f.image()->SetZoom(c.num, c.den, 300, 200);
    f.view->UpdateTitle();
    EXPECT_EQ(f.view->GetTitle(), c.title);
  }
}

TEST(PhotoView, ZoomInShowsPartOfTheImageWithScrollBarsThatMoveIt) {
  PhotoFixture f(900, 600);
  // One step in from 6/2 is 5/2, and the point given is the middle of the 900 x 600 image. Here
  // the title follows without a call to UpdateTitle.
  f.view->ZoomIn(450, 300);
  EXPECT_EQ(f.zoom(), std::make_pair(5, 2));
  EXPECT_EQ(f.view->GetTitle(), "Photo: 3 (1:2.5)");
  // 360 x 240 on screen: both bars appear and the client shrinks by them.
  QScrollBar* h = f.view->GetHorizontalBar();
  QScrollBar* v = f.view->GetVerticalBar();
  // The bar checks below mean little unless there is a range to scroll, so the test stops here if
  // there is none.
  ASSERT_GE(h->maximum(), 2);
  ASSERT_GE(v->maximum(), 2);
  int cw = f.view->ClientWidth(), ch = f.view->ClientHeight();
  EXPECT_LT(cw, 300);
  EXPECT_EQ(f.image()->size(), QSize(cw, ch));
  // The range is the zoomed width in units of a fortieth of the client width, rounded down. With a
  // client 288 pixels wide it would be 360 * 40 / 288 = 50.
  EXPECT_EQ(h->maximum(), int(360.0 * 40 / cw));
  EXPECT_EQ(h->minimum(), 1);
  EXPECT_EQ(h->singleStep(), 5);
  int l, t, w, ht;
  f.image()->GetSourceRect(l, t, w, ht);
  EXPECT_EQ(l + w / 2, 450);  // centred on the point
  h->setValue(h->maximum());  // as the user drags the bar to its end
  f.image()->GetSourceRect(l, t, w, ht);
  // The right edge of the visible part meets the right edge of the image, so the end of the bar
  // neither stops short nor runs past.
  EXPECT_EQ(l + w, 900);
  v->setValue(v->minimum());
  f.image()->GetSourceRect(l, t, w, ht);
  EXPECT_EQ(t, 0);
  // Zoom to fit: the bars go again.
  f.view->ZoomToFit(1);
  EXPECT_EQ(f.zoom(), std::make_pair(6, 2));
  EXPECT_EQ(h->maximum(), 0);
  EXPECT_EQ(f.view->ClientWidth(), 300);
}

TEST(PhotoView, ZoomStepsFollowTheTableOfTheSettings) {
  PhotoFixture f(100, 80);
  // The fixture has already built the view, so these values count only if the table is read after
  // construction.
  f.settings->Write(kSettingImageZoom, 1.0, 0);
  f.settings->Write(kSettingImageZoom, 1.5, 1);
  f.settings->Write(kSettingImageZoom, 3.0, 2);
  // The 100 x 80 image would fit at 2.5 times (200 / 80); the expected 2/4 is the whole
  // magnification below that.
  f.view->ZoomToFit(0);  // 2/4 is the third step of the table
  EXPECT_EQ(f.zoom(), std::make_pair(2, 4));
  EXPECT_EQ(f.view->GetZoomStep(), 2);
  // Going out passes the written 1.5 and 1.0, then their mirror image, 1.5 times reduced, which is
  // 3/2.
  const std::pair<int, int> out[] = {{2, 3}, {2, 2}, {3, 2}};
  for (auto z : out) {
    f.view->ZoomOut(50, 40);
    EXPECT_EQ(f.zoom(), z);
  }
  // Three steps in from 3/2 must end at 2/6, the 3.0 written at index 2. The 2/4 that fitting
  // chose is not visited on the way.
  f.view->ZoomIn(50, 40);
  f.view->ZoomIn(50, 40);
  f.view->ZoomIn(50, 40);
  EXPECT_EQ(f.zoom(), std::make_pair(2, 6));
}

TEST(PhotoView, RightButtonZoomsToFitOnlyInTheZoomModes) {
  PhotoFixture f(900, 600);
  for (int mode = 0; mode <= 16; ++mode) {
    f.view->SetToolMode(mode);
    // Each round starts again from 1:1, a zoom that fitting cannot give for this image, so a
    // change can come only from the click.
    f.image()->SetZoom(2, 2, 300, 200);
    SendMouse(f.view.get(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    bool zoomMode = mode == 1 || mode == 2 || mode == 13;
    // The mode is streamed so that a failure tells which round of the loop it came from.
    EXPECT_EQ(f.zoom(), zoomMode ? std::make_pair(6, 2) : std::make_pair(2, 2)) << mode;
  }
}

TEST(PhotoView, ClicksZoomInAndOutAroundTheImagePoint) {
  PhotoFixture f(900, 600);
  f.view->SetToolMode(PhotoView::kModeZoomIn);
  // At 6/2 this click lies on image point (150, 300), left of the middle.
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
  EXPECT_EQ(f.zoom(), std::make_pair(5, 2));
  f.view->SetToolMode(PhotoView::kModeZoomOut);
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
  EXPECT_EQ(f.zoom(), std::make_pair(6, 2));
}

TEST(PhotoView, PanScrollsWithTheMouseAndRepaintsWhenStill) {
  PhotoFixture f(900, 600);
  f.image()->SetZoom(4, 2, 300, 200);  // 450 x 300 on screen
  f.view->Layout(300, 200);
  f.view->SetToolMode(PhotoView::kModePan);
  // Starting from the middle leaves room on all sides, so the edges of the image cannot cut the
  // pan short.
  f.image()->CentreOn(450, 300);
  int l0, t0, w, h;
  f.image()->GetSourceRect(l0, t0, w, h);
  SendMouse(f.view.get(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  // The mouse goes 1 left and 3 up, so the picture follows it and the visible part moves right and
  // down: 1 * 2 and 3 * 2 image pixels.
  SendMouse(f.view.get(), QEvent::MouseMove, QPoint(99, 97), Qt::NoButton, Qt::LeftButton);
  int l, t;
  f.image()->GetSourceRect(l, t, w, h);
  EXPECT_EQ(l, l0 + 2);  // one window pixel is two image pixels at 4/2
  EXPECT_EQ(t, t0 + 6);
  EXPECT_TRUE(f.image()->IsDeferring());
  EXPECT_TRUE(f.view->IsPanPending());
  SendMouse(f.view.get(), QEvent::MouseMove, QPoint(98, 97), Qt::NoButton, Qt::LeftButton);
  QTest::qWait(PhotoView::kPanSettleMs / 2);
  EXPECT_TRUE(f.image()->IsDeferring());  // the second step restarted the timer
  // Together the two waits exceed the settle time counted from the last step, so the deferred
  // repaint must have run.
  QTest::qWait(PhotoView::kPanSettleMs);
  EXPECT_FALSE(f.image()->IsDeferring());
  EXPECT_FALSE(f.view->IsPanPending());
  SendMouse(f.view.get(), QEvent::MouseButtonRelease, QPoint(98, 97), Qt::LeftButton, Qt::NoButton);
}

TEST(PhotoView, APanStepBelowOneImagePixelMovesNothing) {
  PhotoFixture f(900, 600);
  f.image()->SetZoom(2, 4, 300, 200);
  f.view->Layout(300, 200);
  int l0, t0, w, h, l, t;
  f.image()->GetSourceRect(l0, t0, w, h);
  // At 2/4 a window pixel is half an image pixel, which rounds to no movement. No settle timer may
  // be left running for it.
  f.view->PanBy(1, 0);
  f.image()->GetSourceRect(l, t, w, h);
  EXPECT_EQ(l, l0);
  EXPECT_FALSE(f.view->IsPanPending());
}

TEST(PhotoView, ZoomToAreaDragsARubberBandAndZoomsToIt) {
  PhotoFixture f(900, 600);
  f.image()->SetZoom(2, 2, 300, 200);
  f.view->Layout(300, 200);
  f.view->SetToolMode(PhotoView::kModeZoomArea);
  int cw = f.view->ClientWidth(), ch = f.view->ClientHeight();
  // The drag runs from bottom right to top left, so the lasso must put its corners in order: 10,
  // 10 to 40, 30.
  SendMouse(f.view.get(), QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
  SendMouse(f.view.get(), QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
  SendMouse(f.view.get(), QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
  // Stops the test before the next line would dereference a missing lasso.
  ASSERT_TRUE(f.view->GetZoomLasso());
  EXPECT_EQ(f.view->GetZoomLasso()->GetRect(), VRectangle(VRectangle::Corners, 10, 10, 40, 30));
  SendMouse(f.view.get(), QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(f.view->GetZoomLasso());
  // 30 x 20 image pixels in the image view.
  double s = std::min(double(cw) / 30, double(ch) / 20);
  auto [num, den] = f.zoom();
  EXPECT_EQ(num, 2);
  EXPECT_EQ(den, ImageGeometry::RoundPixels(2 * s));
  int l, t, w, h;
  f.image()->GetSourceRect(l, t, w, h);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 10);
}

TEST(PhotoView, EnsureVisibleCentresOnARectangleThatSticksOut) {
  PhotoFixture f(900, 600);
  f.image()->SetZoom(2, 2, 300, 200);
  f.view->Layout(300, 200);
  int w0 = f.image()->width(), h0 = f.image()->height();
  // A rectangle already in view returns 0. The next one starts 40 pixels past the right edge, so
  // the view moves and returns 1, with the centre at w0 + 40 + 20 / 2 = w0 + 50.
  EXPECT_EQ(f.view->EnsureVisible(VRectangle(VRectangle::CornerDim, 10, 10, 20, 20)), 0);
  EXPECT_EQ(f.view->EnsureVisible(VRectangle(VRectangle::CornerDim, w0 + 40, 20, 20, 10)), 1);
  int l, t, w, h;
  f.image()->GetSourceRect(l, t, w, h);
  EXPECT_EQ(l + w / 2, w0 + 50);
  EXPECT_EQ(t + h / 2, h0 / 2);  // the centre (25) lies too near the top
}

TEST(PhotoView, CursorOfEachToolMode) {
  PhotoFixture f(100, 80);
  struct Case {
    int mode;
    const char* cursor;  // "" for the arrow
  } cases[] = {{0, ""},          {1, "UC_Plus"},     {2, "UC_Minus"},   {5, "UC_PointRef"},
               {7, "UC_CylRef"}, {8, "UC_Pan"},      {9, "UC_None"},    {13, "UC_ZoomArea"},
               {15, "UC_SURFDRAW"}, {16, "UC_Cyl1"}, {17, ""}};
  for (const Case& c : cases) {
    f.view->SetToolMode(c.mode);
    EXPECT_EQ(f.view->GetCursorName(), c.cursor) << c.mode;
  }
  // Replaces the "UC_None" that mode 9 gave in the table above; the mode is then set again to pick
  // up the new name.
  f.view->SetModeCursor(9, "UC_MarkOne");
  f.view->SetToolMode(9);
  EXPECT_EQ(f.view->GetCursorName(), "UC_MarkOne");
  // Just activated: the marking modes show the arrow until the first click.
  f.view->SetToolMode(12);
  f.view->Activated();
  EXPECT_EQ(f.view->GetCursorName(), "");
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(f.view->GetCursorName(), "UC_Fiducial");
}

TEST(PhotoView, PaintsTheImageAndHatchesTheRest) {
  PhotoFixture f(100, 80);
  f.image()->SetZoom(2, 2, 300, 200);
  f.view->Layout(300, 200);
  // With the image at 1:1 and exactly this size, window pixel (12, 34) is also image pixel (12,
  // 34), which the next check relies on.
  ASSERT_EQ(f.image()->size(), QSize(100, 80));
  QImage shot = f.view->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(12, 34)), QColor(PatternColour(12, 34)));
  // Outside the image: light grey and the grey of the hatch lines only.
  int greys = 0, lights = 0;
  for (int x = 150; x < 170; ++x) {
    QRgb c = shot.pixel(x, 150);
    if (c == qRgb(110, 110, 110)) ++greys;
    else if (c == qRgb(192, 192, 192)) ++lights;
  }
  EXPECT_GT(greys, 0);
  // Both colours have to add up to the whole strip of 20 pixels, so a pixel of another colour
  // fails the test.
  EXPECT_EQ(greys + lights, 20);
}

TEST(PhotoView, AnImageWithoutSizeIsReportedAndNothingIsBuilt) {
  TempDir dir;
  Photograph photo(VString(dir.file("missing.jpg")));
  QWidget parent;
  parent.resize(100, 100);
  RecordingUserInterface ui;
  // The recorder exists before the constructor runs, so the message shown ahead of the exception
  // is caught. The text names the file without its folder.
  EXPECT_THROW(PhotoView(&photo, &parent, 0, 0), FileException);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0],
            "Cannot open missing.jpg.\nThe file may be missing or the file name is incorrect.\n"
            "If it does exist, it does not have a valid format for a image file.");
}

TEST(PhotoView, APhotographBeyondThePixelLimitIsReportedAndNotLoaded) {
  TempDir dir;
  ScopedPreferences settings;
  // 40 x 30 is 1200 pixels, above this limit of 1000. The setting has to be in place before the
  // view is built, since the constructor does the loading.
  settings->WriteInt("MaxPixels", 1000, "Image");
  imagetest::WriteImage(dir.file("big.bmp"), 40, 30, 24, [](int x, int y) { return std::uint32_t(x + y); });
  Photograph photo(VString(dir.file("big.bmp").c_str()));
  QWidget parent;
  parent.resize(100, 100);
  RecordingUserInterface ui;
  int live = imagelib::LiveImageCount();
  // Unlike the missing file, this does not throw: the view exists without an image view, which
  // callers have to allow for.
  PhotoView view(&photo, &parent, 0, 0);
  EXPECT_EQ(view.GetImageView(), nullptr);
  EXPECT_EQ(imagelib::LiveImageCount(), live) << "nothing was decoded";
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0],
            "big.bmp is 40 x 30 pixels, more than the 1000 pixels a photograph may have (setting MaxPixels in "
            "section [Image] of calib3.ini).\nIt is not loaded.");
}

TEST(PhotoView, AReducedImageFirstThenTheFullResolution) {
  ScopedPreferences settings;
  settings->Write(kSettingImageResolutions, 3);
  imagetest::TempDir dir;
  std::string path = dir.File("large.bmp");
  // The mask drops the alpha byte, leaving the 24 bits of colour that the file holds.
  imagetest::WriteImage(path, 960, 720, 24, [](int x, int y) { return std::uint32_t(PatternColour(x, y)) & 0xffffff; });
  Photograph photo{VString(path)};
  QWidget parent;
  parent.resize(200, 150);
  // The last argument is 1 here and 0 in the other tests; with it the view opens on a reduced
  // substitute image.
  PhotoView view(&photo, &parent, 0, 1);
  view.SetTitlePrefix("Photo");
  ASSERT_TRUE(view.GetSubstituteImage());
  int w, h;
  view.GetSubstituteImage()->GetSize(w, h);
  // 960 / 320 = 3, the factor between reduced and full pixels that the conversion check below
  // uses.
  EXPECT_EQ(w, 320);  // no level fits the window: level 2
  view.UpdateTitle();
  EXPECT_EQ(view.GetTitle().substr(view.GetTitle().size() - 7), "Low Res");
  // Logical points are full-resolution pixels while the reduced image is shown.
  double lx, ly;
  view.GetImageView()->ConvertPoint(100, 0, lx, ly, ImageGeometry::windowToLogical);
  double ix, iy;
  view.GetImageView()->ConvertPoint(100, 0, ix, iy, ImageGeometry::windowToImage);
  // Marks can thus keep the same logical coordinates when the full image replaces the reduced one.
  EXPECT_DOUBLE_EQ(lx, ix * 3);
  view.SwapToFullResolution();
  EXPECT_FALSE(view.GetSubstituteImage());
  EXPECT_TRUE(view.IsImageReady());
  EXPECT_EQ(view.GetImageView()->GetImage(), photo.GetImage());
  view.UpdateTitle();
  EXPECT_EQ(view.GetTitle().find("Low Res"), std::string::npos);
}

}  // namespace
