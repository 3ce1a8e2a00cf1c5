/*
 * Checks scaled drawing by reading single pixels back from small images, first through a view that
 * is grabbed off screen and then through ScaleBlt directly, and compares the raster operation
 * table code by code.
 */
#include "Tarquil/images/BitMapView.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "Tarquil/images/Palette.h"
#include "Tarquil/images/ScaleBlt.h"

namespace {

TEST(BitMapView, StretchesTheBitmapOverTheWholeView) {
  auto* bitmap = new QImage(100, 50, QImage::Format_RGB32);
  bitmap->fill(QColor(10, 200, 30));
  bitmap->setPixelColor(0, 0, QColor(255, 0, 0));  // top-left pixel grows to a 2 x 4 block
  Palette palette;
  BitMapView view(QRect(0, 0, 200, 200), nullptr, bitmap, &palette);
  QImage shown = view.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(200, 200));
  // 200 / 100 gives two columns and 200 / 50 gives four rows per source pixel, so (1, 3) is the
  // last pixel of the red block and (2, 0) the first one to its right.
  EXPECT_EQ(shown.pixelColor(1, 3), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(2, 0), QColor(10, 200, 30)) << "no smoothing";
  EXPECT_EQ(shown.pixelColor(199, 199), QColor(10, 200, 30));
  QImage target(10, 10, QImage::Format_RGB32);
  QPainter painter(&target);
  EXPECT_EQ(view.paint(painter), 1);
  // Clear makes the view forget the bitmap, so the view's destructor does not delete it and the
  // test has to.
  view.Clear();
  EXPECT_EQ(view.paint(painter), 0);
  delete bitmap;
}

TEST(ScaleBlt, CopiesWithoutAPaletteAndMapsRasterOps) {
  QImage source(2, 1, QImage::Format_RGB32);
  source.setPixelColor(0, 0, Qt::blue);
  source.setPixelColor(1, 0, Qt::white);
  QImage target(4, 2, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    // The painter's scope ends before the pixels are read, so the drawing is finished by then.
    QPainter painter(&target);
    ScaleBlt(&source, &painter, nullptr).stretch(0, 0, 2, 1, 0, 0, 4, 2);
  }
  EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(2, 0), QColor(Qt::white));
  ScaleBlt().stretch(0, 0, 1, 1, 0, 0, 1, 1);  // nothing to copy from or to
  struct Case {
    int code;
    QPainter::CompositionMode mode;
  } cases[] = {{3, QPainter::RasterOp_NotSourceOrNotDestination},
               {4, QPainter::RasterOp_NotSource},
               {7, QPainter::RasterOp_SourceXorDestination},
               {9, QPainter::RasterOp_SourceAndDestination},
               {10, QPainter::RasterOp_NotSourceXorDestination},
               {12, QPainter::RasterOp_NotSourceOrDestination},
               {15, QPainter::RasterOp_SourceOrDestination},
               {13, QPainter::CompositionMode_Source},
               {0, QPainter::CompositionMode_Source}};
  for (const Case& c : cases) EXPECT_EQ(MapRasterOp(c.code), c.mode) << c.code;
}

}  // namespace
