/*
 * Checks the zoom, scrolling and coordinate arithmetic of ImageGeometry with plain numbers, so no
 * window or image file is needed. The usual start is View, which sets the sizes and then creates
 * the source rectangle; a case then changes the geometry and compares left, top, width and height
 * through EXPECT_SOURCE. Later cases pass points through the conversions at several zooms, with a
 * logical size larger than the image, and with no source rectangle or a nearly empty one.
 */
#include "Tarquil/views/ImageGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct Rect {
  int left, top, width, height;
};

Rect Source(const ImageGeometry& g) {
  Rect r;
  g.GetSourceRect(r.left, r.top, r.width, r.height);
  return r;
}

// Four separate expectations, so one failure reports every field that differs. An argument that
// uses a caller's variable named r would pick up the one declared here instead.
#define EXPECT_SOURCE(g, l, t, w, h)                                                        \
  do {                                                                                      \
    Rect r = Source(g);                                                                     \
    EXPECT_EQ(r.left, l);                                                                   \
    EXPECT_EQ(r.top, t);                                                                    \
    EXPECT_EQ(r.width, w);                                                                  \
    EXPECT_EQ(r.height, h);                                                                 \
  } while (0)

// The client size must be set before CreateSourceRect, which copies it. The logical size equals
// the image size, so logical and image coordinates coincide until a test sets another.
ImageGeometry View(int imageWidth, int imageHeight, int clientWidth, int clientHeight) {
  ImageGeometry g;
  g.SetImageSize(imageWidth, imageHeight);
  g.SetClientSize(clientWidth, clientHeight);
  g.CreateSourceRect();
  g.SetLogicalSize(imageWidth, imageHeight);
  return g;
}

TEST(ImageGeometry, RoundingAddsOneOnlyAboveOneHalf) {
  EXPECT_EQ(ImageGeometry::RoundPixels(10.5), 10);
  EXPECT_EQ(ImageGeometry::RoundPixels(10.51), 11);
  EXPECT_EQ(ImageGeometry::RoundPixels(133.33), 133);
  EXPECT_EQ(ImageGeometry::RoundPixels(7.0), 7);
}

TEST(ImageGeometry, ZoomSizesTheSourceRectangleWithinTheImage) {
  // At 4/2 the 300 x 200 client covers 600 x 400 image pixels; 8/2 asks for 1200 x 800 and is
  // limited to the image; 2/3 gives a height of 133.33, rounded to 133.
  struct Case {
    int num, den;
    int width, height;
  } cases[] = {
      {2, 2, 300, 200}, {4, 2, 600, 400}, {8, 2, 640, 480}, {2, 3, 200, 133}, {2, 4, 150, 100},
  };
  for (const Case& c : cases) {
    // A fresh view for each case, so that no origin or size carries over from the previous zoom.
    ImageGeometry g = View(640, 480, 300, 200);
    g.SetZoom(c.num, c.den, 300, 200);
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    EXPECT_SOURCE(g, 0, 0, c.width, c.height);
  }
}

TEST(ImageGeometry, ZoomKeepsTheRectangleInsideTheImageAndHonoursAWiderParent) {
  ImageGeometry g = View(640, 480, 300, 200);
  // The farthest origin that keeps 300 x 200 inside the image: 640 - 300 and 480 - 200.
  g.SetOrigin(340, 280);
  EXPECT_SOURCE(g, 340, 280, 300, 200);
  g.SetZoom(4, 2, 300, 200);  // 600 x 400 from (340, 280) is moved back in
  EXPECT_SOURCE(g, 40, 80, 600, 400);
  // A parent higher than the client: the whole image height is visible.
  g.SetZoom(2, 2, 300, 900);
  // The parent is no wider than the client, so the width returns to 300 and left 40 still fits.
  // The full height of 480 leaves only top 0.
  EXPECT_SOURCE(g, 40, 0, 300, 480);
}

TEST(ImageGeometry, OriginAndCentreStayInsideTheImage) {
  ImageGeometry g = View(640, 480, 300, 200);
  g.SetOrigin(-5, 10);
  EXPECT_SOURCE(g, 0, 10, 300, 200);
  g.SetOrigin(1000, 0);
  EXPECT_SOURCE(g, 340, 0, 300, 200);
  int x, y;
  // Centring here would need the origin (-140, -90). Both are limited to 0, so the centre reads
  // back as (150, 100).
  g.CentreOn(10, 10);
  g.GetSourceCentre(x, y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 100);
  // The wanted origin (480, 370) is limited to the far corner.
  g.CentreOn(630, 470);
  EXPECT_SOURCE(g, 340, 280, 300, 200);
  g.CentreOn(320, 240);
  EXPECT_SOURCE(g, 170, 140, 300, 200);
  EXPECT_EQ(g.ShowsPartOfImage(), 1);
  // The source now covers all 640 x 480 pixels, so no part of the image is hidden.
  g.SetZoom(8, 2, 300, 200);
  EXPECT_EQ(g.ShowsPartOfImage(), 0);
}

TEST(ImageGeometry, ScrollingPlacesTheEdgeAtTheFractionOfTheFreeWidth) {
  ImageGeometry g = View(640, 480, 300, 200);
  EXPECT_TRUE(g.ScrollHorizontal(1, 2));  // (640 - 300) / 2
  EXPECT_SOURCE(g, 170, 0, 300, 200);
  // The edge is already at 170. ImageView repaints only on true, so a repeated position must
  // report no movement.
  EXPECT_FALSE(g.ScrollHorizontal(1, 2));
  // Position equal to range means the end of the free height, 480 - 200.
  EXPECT_TRUE(g.ScrollVertical(65, 65));
  EXPECT_SOURCE(g, 170, 280, 300, 200);
  // A range of 0 gives no usable fraction and must leave the edge where it is.
  EXPECT_FALSE(g.ScrollVertical(1, 0));
}

TEST(ImageGeometry, FitAndResize) {
  ImageGeometry g = View(200, 100, 300, 200);
  int w = 300, h = 200;
  g.FitWindowToImage(w, h);  // at 2/2 the image is smaller than the window
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  g.SetZoom(2, 4, 300, 200);
  // The arguments carry the maximum in and the fitted size out, so they are set again before the
  // second call.
  w = 300, h = 200;
  g.FitWindowToImage(w, h);  // 400 x 200: the window stays
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  double fw = 0, fh = 0;
  g.GetImageSizeInWindow(fw, fh);
  EXPECT_DOUBLE_EQ(fw, 400.0);
  EXPECT_DOUBLE_EQ(fh, 200.0);
  g.Resized(100, 40);  // source 50 x 20 at 2/4
  EXPECT_SOURCE(g, 0, 0, 50, 20);
}

TEST(ImageGeometry, ConversionsRoundTripAtSeveralZooms) {
  const int zooms[][2] = {{2, 2}, {4, 2}, {3, 2}, {2, 3}, {2, 5}, {7, 2}};
  // The last point lies outside the 300 x 200 client area: conversions do not limit their results
  // to the window.
  const double points[][2] = {{0, 0}, {10.25, 3.5}, {299, 199}, {-4, 250}};
  for (const auto& z : zooms) {
    ImageGeometry g = View(640, 480, 300, 200);
    g.SetLogicalSize(2560, 1920);  // a quarter-size image shown
    g.SetZoom(z[0], z[1], 300, 200);
    // An origin away from (0, 0), where the zoom leaves room for one, shows whether both
    // directions take it into account.
    g.CentreOn(333, 222);
    for (const auto& p : points) {
      SCOPED_TRACE(testing::Message() << z[0] << "/" << z[1] << " at " << p[0] << "," << p[1]);
      double ix, iy, wx, wy, lx, ly;
      g.ConvertPoint(p[0], p[1], ix, iy, ImageGeometry::windowToImage);
      g.ConvertPoint(ix, iy, wx, wy, ImageGeometry::imageToWindow);
      EXPECT_NEAR(wx, p[0], 1e-9);
      EXPECT_NEAR(wy, p[1], 1e-9);
      g.ConvertPoint(p[0], p[1], lx, ly, ImageGeometry::windowToLogical);
      EXPECT_NEAR(lx, ix * 4, 1e-9);  // logical = full resolution = 4 x image
      EXPECT_NEAR(ly, iy * 4, 1e-9);
      g.ConvertPoint(lx, ly, wx, wy, ImageGeometry::logicalToWindow);
      EXPECT_NEAR(wx, p[0], 1e-9);
      EXPECT_NEAR(wy, p[1], 1e-9);
    }
  }
}

TEST(ImageGeometry, ReducedImageShownGivesFullResolutionLogicalPoints) {
  ImageGeometry g = View(320, 240, 100, 80);
  g.SetLogicalSize(1280, 960);
  double x, y;
  g.ConvertPoint(10, 10, x, y, ImageGeometry::windowToLogical);
  EXPECT_DOUBLE_EQ(x, 40.0);
  EXPECT_DOUBLE_EQ(y, 40.0);
  // At 4/2 window point (10, 10) is 20 image pixels from the origin (10, 20), which is image point
  // (30, 40). The logical size is four times the image's, giving (120, 160).
  g.SetZoom(4, 2, 100, 80);
  g.SetOrigin(10, 20);
  g.ConvertPoint(10, 10, x, y, ImageGeometry::windowToLogical);
  EXPECT_DOUBLE_EQ(x, (10 + 20) * 4.0);
  EXPECT_DOUBLE_EQ(y, (20 + 20) * 4.0);
  int rx = -1, ry = -1;
  g.ConvertPointRounded(7, 3, rx, ry, ImageGeometry::imageToWindow);  // (7-10)/2, (3-20)/2
  EXPECT_EQ(rx, -1);                                                  // floor(-1.5 + 0.5)
  EXPECT_EQ(ry, -8);                                                  // floor(-8.5 + 0.5)
  // Preset values that no conversion here would give, to show that the outputs are left untouched.
  rx = ry = 99;
  g.ConvertPointRounded(1, 1, rx, ry, 7);  // unknown kind
  EXPECT_EQ(rx, 99);
  EXPECT_EQ(ry, 99);
}

TEST(ImageGeometry, WithoutASourceRectangleNothingMoves) {
  // Not built with View, because that would create the source rectangle.
  ImageGeometry g;
  g.SetImageSize(640, 480);
  g.SetClientSize(300, 200);
  g.SetZoom(4, 2, 300, 200);
  g.CentreOn(100, 100);
  g.Resized(100, 100);
  EXPECT_FALSE(g.HasSourceRect());
  EXPECT_EQ(g.GetZoomNum(), 2);
  EXPECT_EQ(g.ShowsPartOfImage(), 1);
}

// The largest zoom still shows one image pixel, and the conversions stay finite.
TEST(ImageGeometry, TheLargestZoomShowsAtLeastOnePixel) {
  ImageGeometry g = View(640, 480, 300, 200);
  // 300 x 2 / 30000 is 0.02 image pixels, which would round to an empty rectangle without the
  // lower limit of one pixel.
  g.SetZoom(2, 30000, 300, 200);
  Rect r = Source(g);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 1);
  double x = 0, y = 0;
  g.ConvertPoint(100.0, 100.0, x, y, ImageGeometry::logicalToWindow);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  // An empty source rectangle keeps the last scale.
  g.SetSourceRect(0, 0, 0, 0);
  g.ConvertPoint(100.0, 100.0, x, y, ImageGeometry::imageToWindow);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

}  // namespace
