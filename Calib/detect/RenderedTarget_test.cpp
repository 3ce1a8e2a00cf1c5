#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/SubPixelTarget.h"
#include "tests/support/GridPhotoRenderer.h"

namespace {

using namespace calib3::test;

RenderCamera SmallCamera() {
  RenderCamera c;
  c.widthPx = 900;
  c.heightPx = 600;
  c.focalMm = 30;
  c.principalXMm = 18.2;
  c.principalYMm = 11.9;
  c.k1 = -40;  // about 2 px at the corners
  return c;
}

TEST(GridPhotoRenderer, TruePositionsLieOnTheirRays) {
  // The Newton inversion of the lens correction: the ray through a target's true image
  // position meets the grid plane at the target.
  RenderCamera c = SmallCamera();
  c.k2 = 2e4;
  c.p1 = 2e-3;
  c.p2 = -1e-3;
  RenderGrid grid;
  RenderStation s = RenderStation::LookAt({0.3, -1.6, 0.2}, {0, 0, 0}, 20);
  double x, y;
  ASSERT_TRUE(ProjectToImage(c, s, grid.ObjectPoint(10, 14), x, y));
  RenderCamera undistorted = c;
  undistorted.k1 = undistorted.k2 = undistorted.p1 = undistorted.p2 = 0;
  double ux, uy;
  ASSERT_TRUE(ProjectToImage(undistorted, s, grid.ObjectPoint(10, 14), ux, uy));
  EXPECT_GT(std::hypot(x - ux, y - uy), 1.0);  // the distortion matters here
  // Forward: photo point of (x, y), corrected, must be the undistorted projection.
  const double pw = c.formatWidthMm / c.widthPx, ph = c.formatHeightMm / c.heightPx;
  const double mx = (x * pw - c.principalXMm) / 1000, my = -(y * ph - c.principalYMm) / 1000;
  const double r2 = mx * mx + my * my, rad = c.k1 * r2 + c.k2 * r2 * r2;
  const double cx = mx + mx * rad + c.p1 * (r2 + 2 * mx * mx) + 2 * c.p2 * mx * my;
  const double cy = my + my * rad + c.p2 * (r2 + 2 * my * my) + 2 * c.p1 * mx * my;
  EXPECT_NEAR((cx * 1000 + c.principalXMm) / pw, ux, 1e-7);
  EXPECT_NEAR((c.principalYMm - cy * 1000) / ph, uy, 1e-7);
}

struct ChainCase {
  const char* name;
  RenderOptions options;
  double maxError;
};

TEST(SubPixelTarget, FindsRenderedTargets) {
  RenderOptions blurred;
  blurred.blurSigma = 0.7;
  blurred.noiseSigma = 2;
  RenderOptions colour;
  colour.colour = true;
  const ChainCase cases[] = {{"clean", RenderOptions(), 0.15}, {"blur and noise", blurred, 0.25}, {"colour", colour, 0.15}};
  RenderGrid grid;
  RenderStation s = RenderStation::LookAt({0.25, -1.7, 0.15}, {0, 0, 0}, 0);
  for (const ChainCase& cc : cases) {
    RenderOptions o = cc.options;
    o.supersample = 3;
    RenderedPhoto photo = RenderGridPhoto(SmallCamera(), s, grid, o);
    GreyImage im = photo.ToGrey();
    int tried = 0, found = 0;
    for (const TargetTruth& t : photo.targets) {
      if (!t.inFrame || (t.row + t.col) % 4 != 0) continue;  // a sample of the targets
      const int side = 90;
      PixelBox box = PixelBox::Centred(static_cast<int>(t.x + 1.3), static_cast<int>(t.y - 0.8), side, side);
      if (box.left < 0 || box.top < 0 || box.right > im.Width() || box.bottom > im.Height()) continue;
      ++tried;
      SubPixelTarget target(&im, box, ScoredPoint{t.x + 1.3, t.y - 0.8, 0, 0}, 0.75, 20);
      if (!target.FindTargetCenter()) continue;
      ++found;
      if (std::getenv("CALIB3_VERBOSE")) std::printf("%s %d %d %.4f %.4f\n", cc.name, t.row, t.col, target.Result().x - t.x, target.Result().y - t.y);
      EXPECT_LT(std::hypot(target.Result().x - t.x, target.Result().y - t.y), cc.maxError)
          << cc.name << " row " << t.row << " col " << t.col;
    }
    EXPECT_GT(tried, 10) << cc.name;
    EXPECT_EQ(found, tried) << cc.name;
  }
}

}  // namespace
