/*
 * Draws into a small image and reads single pixels back to check markers, colour words, flags and
 * palette lookup. The fixture's Draw wraps each drawing in a painter with offsets (5, 7), so a
 * point (x, y) is looked for at (x + 5, y + 7). Drawing flags must be set before Draw, which
 * applies them through RenderPrepareContext.
 */
#include "Tarquil/exchange/RenderInterface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

class RenderInterfaceTest : public ::testing::Test {
 protected:
  RenderInterfaceTest() : image(40, 40, QImage::Format_RGB32) { image.fill(Qt::black); }
  // Target and flags live in process-wide state, so they are reset here to keep one test from
  // affecting the next.
  ~RenderInterfaceTest() override {
    RenderSetTarget(0, 0, nullptr, 0, 0);
    RenderSetDrawingFlags(false, false, false, 0);
  }
  // Draws with the fallback on the image, offsets (5, 7).
  template <class F>
  void Draw(F draw) {
    QPainter painter(&image);
    RenderSetTarget(0, 0, &painter, 5, 7);
    RenderPrepareContext();
    draw();
    // The target is cleared while the painter still exists; the painter then ends with this scope
    // and frees the image for reading.
    RenderSetTarget(0, 0, nullptr, 0, 0);
  }
  QRgb At(int x, int y) const { return image.pixel(x, y); }

  QImage image;
};

TEST_F(RenderInterfaceTest, CrossMarkerIsTwoLinesAroundThePointPlusOffsets) {
  Draw([] { RenderDrawMarker(10, 10, 7); });
  const QRgb red = QColor(Qt::red).rgb(), black = QColor(Qt::black).rgb();
  for (int x = 12; x <= 18; ++x) EXPECT_EQ(At(x, 17), red) << x;  // (13, 10)-(6, 10)
  for (int y = 14; y <= 20; ++y) EXPECT_EQ(At(15, y), red) << y;  // (10, 13)-(10, 6)
  EXPECT_EQ(At(10, 17), black);
  EXPECT_EQ(At(19, 17), black);
  EXPECT_EQ(At(16, 18), black);
}

TEST_F(RenderInterfaceTest, PolygonColourWords) {
  struct Case {
    int colour;
    QRgb expected;
  };
  const Case cases[] = {
      {0x2400 | 185, qRgb(185, 185, 185)},   // grey shade of the colour byte
      {0x0005, QColor(Qt::green).rgb()},     // solid palette colour
      {0x0013, qRgb(110, 110, 110)},         // low four bits of the byte
      {0xA4B9, qRgb(15, 15, 15)},            // bit 15: level 15
      {0x8007, QColor(Qt::white).rgb()},     // bit 15: palette entry 15
  };
  for (const Case& c : cases) {
    image.fill(Qt::black);
    // With the offsets the square spans (5, 7) to (25, 27): (15, 17) is its centre, away from any
    // outline, and (30, 35) lies outside.
    const QPoint square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    Draw([&] { RenderDrawPolygon(4, square, c.colour); });
    EXPECT_EQ(At(15, 17), c.expected) << std::hex << c.colour;
    EXPECT_EQ(At(30, 35), QColor(Qt::black).rgb()) << std::hex << c.colour;
  }
}

TEST_F(RenderInterfaceTest, OutlineOnlyAndExclusiveOrDrawing) {
  const QPoint triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
  // The triangle's top edge lands on y = 7 from x = 5 to 25, and (8, 10) is the inner point (3,
  // 3).
  RenderSetDrawingFlags(false, true, false, 0);
  Draw([&] { RenderDrawPolygon(3, triangle, 6); });
  EXPECT_EQ(At(15, 7), QColor(Qt::cyan).rgb());   // on the first edge
  EXPECT_EQ(At(8, 10), QColor(Qt::black).rgb());  // inside stays unfilled
  image.fill(Qt::black);
  RenderSetDrawingFlags(false, false, true, 0);
  Draw([&] {
    // On black the first line leaves red; red combined with red gives 0, which is black again.
    RenderDrawLine(0, 0, 20, 0, 7);
    RenderDrawLine(0, 0, 20, 0, 7);  // drawing again erases
  });
  EXPECT_EQ(At(10, 7), QColor(Qt::black).rgb());
}

TEST_F(RenderInterfaceTest, NothingIsDrawnWithoutTargetAndPaletteLookup) {
  const QPoint square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  // No target is set here, so these calls must return without touching a painter.
  RenderDrawPolygon(4, square, 7);
  RenderDrawMarker(5, 5, 7);
  int width = -1, height = -1, cx = -1, cy = -1;
  EXPECT_EQ(RenderComputeExtents(0, 0, &width, &height, &cx, &cy), 0);
  EXPECT_EQ(width, 0);
  int index = 0, second = 0;
  EXPECT_EQ(RenderPick(&index, &second, 1, 1, 0, 0), nullptr);
  // Entries 2 and 3 both hold this grey and the lower one is remembered. The unknown colour after
  // it leaves 2 in place, and yellow, held by 1 and 9, gives 1.
  RenderFindPaletteIndex(QColor(110, 110, 110));
  EXPECT_EQ(RenderGetPaletteIndex(), 2);
  RenderFindPaletteIndex(QColor(1, 2, 3));
  EXPECT_EQ(RenderGetPaletteIndex(), 2);
  RenderFindPaletteIndex(QColor(Qt::yellow));
  EXPECT_EQ(RenderGetPaletteIndex(), 1);
}

}  // namespace
