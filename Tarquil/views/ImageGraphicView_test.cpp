/*
 * Checks the exclusive-or drawing of BoxLasso and EpipolarLine, and the painting and mark tracking
 * of ImageGraphicView, by reading back single pixels. The overlays are drawn straight into a
 * patterned QImage, while views are rendered off screen and compared with the same pattern. A
 * pixel equal to Xored of its pattern colour was crossed by a line once. The last case records
 * mark positions through a callback instead of looking at pixels.
 */
#include "Tarquil/views/ImageGraphicView.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/BoxLasso.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/EpipolarLine.h"
#include "tests/support/PatternImage.h"

namespace {

QImage Pattern(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, PatternColour(x, y));
  return picture;
}

QImage Rendered(QWidget& view) {
  QImage shot(view.size(), QImage::Format_RGB32);
  // A new QImage has uninitialised pixels; the fill gives those the view does not paint a known
  // colour.
  shot.fill(Qt::magenta);
  view.render(&shot);
  return shot;
}

// Exclusive-or with white, which undoes itself: 200 becomes 55, and 55 becomes 200 again.
QRgb Xored(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

TEST(BoxLasso, DrawingTwiceRestoresThePixelsAndTheRectangleIsOrdered) {
  std::unique_ptr<Image> image = MakePatternImage(80, 60);
  ImageView view(QRect(0, 0, 80, 60), nullptr, 0, image.get());
  // Dragged up and to the left of the press point.
  BoxLasso lasso(&view, Point2DDouble(50.7, 40.2), Point2DDouble(60, 50));
  // This replaces the corner (60, 50) given at construction. Coordinates lose their fractions,
  // 50.7 becoming 50 and 10.9 becoming 10, and the dragged corner becomes the left top one.
  lasso.MoveCorner(Point2DDouble(10.9, 5.5));
  EXPECT_EQ(lasso.GetRect(), VRectangle(VRectangle::Corners, 10, 5, 50, 40));
  QImage picture = Pattern(80, 60);
  QImage once = picture;
  {
    // The block ends the painter before the pixels are compared.
    QPainter painter(&once);
    lasso.Draw(painter);
  }
  EXPECT_NE(once, picture);
  EXPECT_EQ(once.pixel(50, 40), Xored(picture.pixel(50, 40)));  // the fixed corner
  EXPECT_EQ(once.pixel(30, 20), picture.pixel(30, 20));          // inside
  QImage twice = once;
  {
    QPainter painter(&twice);
    lasso.Draw(painter);
  }
  EXPECT_EQ(twice, picture);
}

TEST(EpipolarLine, TheTickIsPerpendicularAndVanishesForAnEmptyLine) {
  QImage picture = Pattern(100, 100);
  Point2DDouble tick(50, 50);
  EpipolarLine line(nullptr, Point2DDouble(10, 50), Point2DDouble(90, 50), &tick);
  QImage drawn = picture;
  {
    QPainter painter(&drawn);
    line.Draw(painter);
  }
  // The line is horizontal, so its tick runs vertically through (50, 50): y 40 and 61 lie on it, y
  // 30 beyond it.
  EXPECT_EQ(drawn.pixel(20, 50), Xored(picture.pixel(20, 50)));
  EXPECT_EQ(drawn.pixel(50, 40), Xored(picture.pixel(50, 40)));  // 12 pixels either side
  EXPECT_EQ(drawn.pixel(50, 61), Xored(picture.pixel(50, 61)));
  EXPECT_EQ(drawn.pixel(50, 30), picture.pixel(50, 30));

  // Equal end points give no direction to be perpendicular to, so the tick point at (50, 50) must
  // leave no trace.
  line.Set(Point2DDouble(30, 30), Point2DDouble(30, 30), &tick);
  drawn = picture;
  {
    QPainter painter(&drawn);
    line.Draw(painter);
  }
  EXPECT_EQ(drawn.pixel(50, 45), picture.pixel(50, 45));  // no tick
  EXPECT_EQ(drawn.pixel(50, 55), picture.pixel(50, 55));
}

TEST(ImageGraphicView, DrawsNothingWhileDeferringThenTheImageAndTheShownLine) {
  std::unique_ptr<Image> image = MakePatternImage(100, 80);
  ImageGraphicView view(QRect(0, 0, 100, 80), nullptr, 0, image.get());
  EpipolarLine line(&view, Point2DDouble(0, 10), Point2DDouble(99, 10), nullptr);
  view.SetEpipolarLine(&line);
  view.SetShowEpipolar(1);
  // A new view starts out deferring, so the first rendering leaves the magenta ground.
  ASSERT_TRUE(view.IsDeferring());
  EXPECT_EQ(QColor(Rendered(view).pixel(5, 20)), QColor(Qt::magenta));
  view.SetDeferUpdates(0);
  QImage shot = Rendered(view);
  EXPECT_EQ(shot.pixel(5, 20), PatternColour(5, 20));
  EXPECT_EQ(shot.pixel(5, 10), Xored(PatternColour(5, 10)));
  view.SetShowEpipolar(0);
  EXPECT_EQ(Rendered(view).pixel(5, 10), PatternColour(5, 10));
  // A scroll step does not leave the view deferring.
  view.SetZoom(2, 4, 100, 80);
  // At 2/4 the source is 50 pixels wide, so the end of the range is left 100 - 50.
  view.ScrollHorizontal(1, 1);
  EXPECT_FALSE(view.IsDeferring());
  int l, t, w, h;
  view.GetSourceRect(l, t, w, h);
  EXPECT_EQ(l, 50);
}

TEST(ImageGraphicView, ZoomAndScrollMakeTheMarksFollow) {
  Photograph photo;
  photo.SetImage(MakePatternImage(100, 80).release());
  photo.AddMarkedPoint(new MarkedPoint(Point2DRandom(RandomVariable(40.0), RandomVariable(30.0)), nullptr, 0));
  ImageGraphicView view(QRect(0, 0, 100, 80), nullptr, 0, photo.GetImage());
  view.SetLogicalSize(100, 80);
  // SetZoom makes the marks follow only when the view is not deferring.
  view.SetDeferUpdates(0);
  DisplayList list(&photo, nullptr);
  std::vector<Point2DDouble> positions;
  // Converts each mark in place from logical to window coordinates and records the result, so the
  // last entry shows the latest position.
  list.SetPositionCallback([&](Point2DDouble& p) {
    view.LogicalToWindow(p);
    positions.push_back(p);
  });
  list.AttachWindow(&view);
  list.BuildDisplayList();
  view.SetDisplayList(&list);
  // Drops the positions recorded while building, so that the checks below see only those the zoom
  // causes.
  positions.clear();
  view.SetZoom(2, 4, 100, 80);  // double size: the mark moves to (80, 60)
  ASSERT_FALSE(positions.empty());
  EXPECT_DOUBLE_EQ(positions.back().x(), 80.0);
  EXPECT_DOUBLE_EQ(positions.back().y(), 60.0);
  // (40 - 50) x 2: the mark is now left of the window, and its position is not limited.
  view.ScrollHorizontal(1, 1);  // source left 50
  EXPECT_DOUBLE_EQ(positions.back().x(), -20.0);
  // The list is declared after the view and so destroyed before it; the view must not keep the
  // pointer.
  view.SetDisplayList(nullptr);
}

}  // namespace
