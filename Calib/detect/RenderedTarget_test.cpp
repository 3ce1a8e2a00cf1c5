#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/SubPixelTarget.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/FilmScanRenderer.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3::test;

// About 2 px at the corners.
RenderCamera SmallCamera() { return SmallFrameCamera(-40, 18.2, 11.9); }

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

// Strongly distorted lenses on a 1500 x 1000 photograph of a 23.5 x 15.667 mm format
// behind a 24 mm lens: the corners move by 100 to 200 px, once with tangential terms.
struct LensCase {
  const char* name;
  double k1, k2, p1, p2;
};
const LensCase kStrongLenses[] = {{"radial", -650, 2e5, 0, 0}, {"tangential", -500, 0, 1.2, -0.8}};

RenderCamera StrongCamera(const LensCase& lens) {
  RenderCamera c = Aps24Camera(1500, 1000);
  c.principalXMm = 11.9;
  c.principalYMm = 7.7;
  c.k1 = lens.k1;
  c.k2 = lens.k2;
  c.p1 = lens.p1;
  c.p2 = lens.p2;
  return c;
}

// The system's own camera model for a rendered photograph: camera, station, photograph.
struct ModelPhoto {
  Camera camera;
  CameraStation station;
  Photograph photo;
  ModelPhoto(const RenderCamera& c, const RenderStation& s) {
    camera.SetFocalLength(RandomVariable(c.focalMm), 1);
    camera.SetFormatSize(Point2DRandom(RandomVariable(c.formatWidthMm), RandomVariable(c.formatHeightMm)), 1);
    camera.SetPrincipalPoint(Point2DRandom(RandomVariable(c.principalXMm), RandomVariable(c.principalYMm)), 1);
    SetModelLens(camera, c);
    photo.SetImageSize(c.widthPx, c.heightPx);
    photo.SetCamera(&camera, 0);
    station.SetCamera(&camera);
    station.SetPosition(Point3DRandom(RandomVariable(s.position[0]), RandomVariable(s.position[1]),
                                      RandomVariable(s.position[2])),
                        0);
    station.SetAngles(Point3DRandom(RandomVariable(s.angles[0]), RandomVariable(s.angles[1]), RandomVariable(s.angles[2])));
    photo.SetCameraStation(&station, 0);
    station.SetPhotograph(&photo);
  }
  // Where the model's ray through an image position meets the grid's plane Y = 0.
  bool OnGrid(double x, double y, double& gx, double& gz) {
    Point2DRandom p{RandomVariable(x), RandomVariable(y)};
    if (!photo.ImageToPhoto(p)) return false;
    Point3DRandom origin, direction;
    photo.CorrectLensDistortion(p, origin, direction);
    const double t = -origin.y().GetValue() / direction.y().GetValue();
    if (!(t > 0)) return false;
    gx = origin.x().GetValue() + t * direction.x().GetValue();
    gz = origin.z().GetValue() + t * direction.z().GetValue();
    return true;
  }
};

TEST(GridPhotoRenderer, TargetsLieWhereTheCameraModelPutsThem) {
  // The renderer's true positions against the model's own correction and rays: the ray
  // through each target's true position meets the grid at that target.
  const RenderGrid grid;
  const RenderStation s = RenderStation::LookAt({0.3, -0.95, 0.2}, {0, 0, 0}, 15);
  for (const LensCase& lens : kStrongLenses) {
    const RenderCamera c = StrongCamera(lens);
    RenderCamera straight = c;
    straight.k1 = straight.k2 = straight.p1 = straight.p2 = 0;
    ModelPhoto model(c, s);
    int inFrame = 0;
    double moved = 0;
    for (int row = -2; row <= 10; ++row)
      for (int col = -2; col <= 14; ++col) {
        if ((row + col) % 2 != 0) continue;
        const auto target = grid.ObjectPoint(row, col);
        double x, y, ux, uy;
        ASSERT_TRUE(ProjectToImage(c, s, target, x, y));
        ASSERT_TRUE(ProjectToImage(straight, s, target, ux, uy));
        if (x < 0 || y < 0 || x >= c.widthPx || y >= c.heightPx) continue;
        ++inFrame;
        moved = std::max(moved, std::hypot(x - ux, y - uy));
        double gx, gz;
        ASSERT_TRUE(model.OnGrid(x, y, gx, gz)) << lens.name;
        // 1e-7 m on the grid is about 1e-4 px here.
        EXPECT_NEAR(gx, target[0], 1e-7) << lens.name << " row " << row << " col " << col;
        EXPECT_NEAR(gz, target[2], 1e-7) << lens.name << " row " << row << " col " << col;
      }
    EXPECT_GT(inFrame, 50) << lens.name;
    EXPECT_GT(moved, 50) << lens.name;  // the lens is strong where the targets are
    // The model's correction moves the image corners by 100 to 200 px.
    double corner = 0;
    for (double x : {0.0, 1.0 * c.widthPx})
      for (double y : {0.0, 1.0 * c.heightPx}) {
        Point2DRandom p{RandomVariable(x), RandomVariable(y)};
        ASSERT_TRUE(model.photo.ImageToPhoto(p));
        const double mx = p.x().GetValue() / 1000, my = p.y().GetValue() / 1000;
        Point3DRandom origin, direction;
        model.photo.CorrectLensDistortion(p, origin, direction);
        corner = std::max(corner, std::hypot(p.x().GetValue() - mx, p.y().GetValue() - my) * 1e3 * c.widthPx /
                                      c.formatWidthMm);
      }
    EXPECT_GT(corner, 100) << lens.name;
    EXPECT_LT(corner, 200) << lens.name;
  }
}

TEST(GridPhotoRenderer, StronglyDistortedPhotographShowsTheModelsGrid) {
  // Every pixel whose corners and centre the model's rays put on one cell of the printed
  // sheet has that cell's grey: the rendered edges, and so the targets where they cross,
  // are where the camera model puts them.
  const RenderGrid grid;
  const RenderStation s = RenderStation::LookAt({0.3, -0.95, 0.2}, {0, 0, 0}, 15);
  for (const LensCase& lens : kStrongLenses) {
    const RenderCamera c = StrongCamera(lens);
    RenderOptions o;
    o.supersample = 2;
    const RenderedPhoto photo = RenderGridPhoto(c, s, grid, o);
    ModelPhoto model(c, s);
    int checked = 0, wrong = 0;
    for (int py = 1; py < c.heightPx - 1; py += 7)
      for (int px = 1 + py % 11; px < c.widthPx - 1; px += 11) {
        int shade = -1;
        bool one = true;
        for (const auto& [dx, dy] : {std::pair{0.5, 0.5}, {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
          double gx, gz, row, col;
          if (!model.OnGrid(px + dx, py + dy, gx, gz)) {
            one = false;
            break;
          }
          grid.GridPosition(gx, gz, row, col);
          const int dark = RenderGrid::IsDark(row, col);
          if (shade >= 0 && dark != shade) one = false;
          shade = dark;
        }
        if (!one) continue;
        ++checked;
        const int expected = static_cast<int>(shade ? o.dark : o.light);
        if (photo.pixels[static_cast<size_t>(py) * c.widthPx + px] != expected) ++wrong;
      }
    EXPECT_GT(checked, 15000) << lens.name;
    EXPECT_EQ(wrong, 0) << lens.name;
  }
}

struct ChainCase {
  const char* name;
  RenderOptions options;
  double maxError;
};

TEST(SubPixelTarget, FindsRenderedTargets) {
  RenderOptions blurred = PhotographOptions();
  blurred.colour = false;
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

TEST(RenderedScenes, BenchLensesMoveTheCornersAsNamed) {
  const struct {
    const char* name;
    double least, most;  // pixels
  } cases[] = {{"moderate", 25, 40}, {"strong", 100, 130}, {"tangential", 150, 200}, {"radial", 130, 150}};
  for (const auto& c : cases) {
    const NamedLens* lens = FindBenchLens(c.name);
    ASSERT_NE(lens, nullptr) << c.name;
    EXPECT_STREQ(lens->name, c.name);
    const double shift = CornerShiftPx(lens->camera);
    EXPECT_GT(shift, c.least) << c.name;
    EXPECT_LT(shift, c.most) << c.name;
  }
  EXPECT_EQ(FindBenchLens("fisheye"), nullptr);
}

TEST(RenderedScenes, StationsLookAtTheGridFromTheirRollsDistances) {
  RenderCamera pinhole;
  pinhole.principalXMm = pinhole.formatWidthMm / 2;
  pinhole.principalYMm = pinhole.formatHeightMm / 2;
  const auto stations = StationsAroundGrid(6, {1.5, 2.0, 2.5});
  ASSERT_EQ(stations.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const auto& p = stations[i].position;
    EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 1.5 + 0.5 * (i % 3), 1e-12) << i;
    EXPECT_NEAR(std::acos(-p[1] / std::hypot(p[0], p[1], p[2])), M_PI / 6, 1e-12) << i;
    double x, y;
    ASSERT_TRUE(ProjectToImage(pinhole, stations[i], {0, 0, 0}, x, y));
    EXPECT_NEAR(x, pinhole.widthPx / 2.0, 1e-6) << i;
    EXPECT_NEAR(y, pinhole.heightPx / 2.0, 1e-6) << i;
  }
  // Evenly around the grid.
  EXPECT_NEAR(std::atan2(stations[1].position[2], stations[1].position[0]), M_PI / 3, 1e-12);
}

TEST(RenderedScenes, JpegKeepsThePhotograph) {
  for (const bool colour : {true, false}) {
    RenderOptions o = PhotographOptions(3, 2);
    o.colour = colour;
    const RenderedPhoto photo = RenderGridPhoto(SmallCamera(), RenderStation::LookAt({0.3, -1.6, 0.2}, {0, 0, 0}, 0),
                                                RenderGrid(), o);
    const std::vector<unsigned char> jpeg = EncodeJpeg(photo);
    const RenderedPhoto decoded = DecodeJpeg(jpeg);
    ASSERT_EQ(decoded.width, photo.width);
    ASSERT_EQ(decoded.height, photo.height);
    ASSERT_TRUE(decoded.colour);
    // The blue channel the chain reads, against the photograph's own.
    const GreyImage a = photo.ToGrey(), b = decoded.ToGrey();
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) sum += std::abs(a.RowPointer(y)[x] - b.RowPointer(y)[x]);
    EXPECT_LT(sum / (a.Width() * a.Height()), 2.0) << colour;

    TempDir dir;
    ASSERT_TRUE(WriteJpeg(photo, dir.file("photo.jpg")));
    std::ifstream in(dir.file("photo.jpg"), std::ios::binary);
    EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), jpeg) << colour;
    EXPECT_FALSE(WriteJpeg(photo, dir.file("no-such-folder/photo.jpg")));
    EXPECT_FALSE(WriteJpeg(RenderedPhoto(), dir.file("empty.jpg")));
  }
}

TEST(DistortedGridProject, MarksColourJpegPhotographs) {
  RenderOptions o = DistortedGridProject::SmallOptions();
  o.colour = true;
  const DistortedGridProject scene(2, DistortedGridProject::SmallCamera(), o, 1.56, true);
  ASSERT_EQ(scene.controls.size(), 2u);
  auto* photo = static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(0));
  std::ifstream file(photo->GetFileName().c_str(), std::ios::binary);
  unsigned char magic[2] = {};
  file.read(reinterpret_cast<char*>(magic), 2);
  EXPECT_EQ(magic[0], 0xFF);  // a JPEG file
  EXPECT_EQ(magic[1], 0xD8);
  const DistortedGridProject::MarkErrors e = scene.Errors(*scene.project);
  EXPECT_GT(e.marks, scene.TargetsInFrame() * 9 / 10);
  EXPECT_LT(e.rms, 0.1);
  // The same of the marks handed over as positions.
  const DistortedGridProject::MarkErrors again = scene.Errors(scene.Marks(*scene.project));
  EXPECT_EQ(again.marks, e.marks);
  EXPECT_EQ(again.rms, e.rms);
  EXPECT_EQ(again.meanRadial, e.meanRadial);
}

}  // namespace

TEST(GridPhotoRenderer, EdgesAlongPixelDiagonalsAreWhereTheyLie) {
  // A station whose view puts the grid's middle at the principal point with the edges
  // through it along the pixel diagonals (without distortion, along their whole length):
  // every pixel meets such an edge at the same place, where a fixed sample grid's
  // coverage error moved the edge by several hundredths of a pixel, so the targets on it
  // measured several times worse than the others.
  const RenderCamera c = Aps24Camera(1500, 1000);
  const RenderStation s = NearStations(12)[4];
  RenderOptions o = PhotographOptions(1, 4);
  o.noiseSigma = 0;
  o.colour = false;
  const RenderedPhoto photo = RenderGridPhoto(c, s, RenderGrid(), o);
  const GreyImage im = photo.ToGrey();
  // The edge from (3, 5) to (2, 6) runs along a pixel diagonal.
  const TargetTruth* a = photo.Target(3, 5);
  const TargetTruth* b = photo.Target(2, 6);
  ASSERT_TRUE(a && b);
  ASSERT_NEAR(std::fabs(b->x - a->x), std::fabs(b->y - a->y), 0.02 * std::fabs(b->x - a->x));

  int measured = 0;
  for (int row = 1; row <= 7; ++row)
    for (int col = 3; col <= 9; ++col) {
      const TargetTruth* t = photo.Target(row, col);
      if (!t || !t->inFrame) continue;
      // The search box as stage 1 sizes it, from the diagonal neighbours.
      PixelPoint near[4];
      const PixelPoint* neighbours[4] = {};
      int k = 0;
      for (int dr : {-1, 1})
        for (int dc : {-1, 1}) {
          const TargetTruth* n = photo.Target(row + dr, col + dc);
          if (n) {
            near[k] = {n->x, n->y};
            neighbours[k] = &near[k];
          }
          ++k;
        }
      const int side = SearchBoxSide({t->x, t->y}, neighbours);
      SubPixelTarget target(&im, PixelBox::Centred(static_cast<int>(t->x), static_cast<int>(t->y), side, side),
                            ScoredPoint{t->x + 0.7, t->y - 0.4, 0, 0}, 0.75, 20);
      ASSERT_TRUE(target.FindTargetCenter()) << row << " " << col;
      ++measured;
      // The chain's own error here is about 0.01 px.
      EXPECT_LT(std::hypot(target.Result().x - t->x, target.Result().y - t->y), 0.04) << row << " " << col;
    }
  EXPECT_GT(measured, 20);
}

TEST(FilmScanRenderer, FiducialTruthSitsOnTheDrawnMarks) {
  // At each true fiducial position a cross or dot is lit and its dark plate lies a few
  // pixels off along the diagonal; a frame corner has the exposed frame on its inner side
  // and dark film outside. The scanner's turn, offset and scale move them all alike.
  const RenderCamera camera = FilmCamera35();
  const RenderStation station = FilmStations(3)[0];
  RenderOptions o;
  o.supersample = 2;
  for (FilmFiducialKind kind : {FilmFiducialKind::Cross, FilmFiducialKind::Dot, FilmFiducialKind::Corner}) {
    const FilmScanner scanner = ScannerPlacement(3, 20);
    const FilmScan scan = RenderFilmScan(camera, station, RenderGrid(), scanner, kind, o);
    const GreyImage grey = scan.photo.ToGrey();
    ASSERT_EQ(scan.fiducials.size(), 4u);
    for (size_t i = 0; i < scan.fiducials.size(); ++i) {
      const auto film = FilmFiducials35()[i];
      const auto at = scan.ScanOf(film[0], film[1]);
      EXPECT_NEAR(at[0], scan.fiducials[i][0], 1e-9);
      const auto back = scan.FilmOf(at[0], at[1]);
      EXPECT_NEAR(back[0], film[0], 1e-9);
      EXPECT_NEAR(back[1], film[1], 1e-9);
      auto pixel = [&](double du, double dv) {
        const auto p = scan.ScanOf(film[0] + du, film[1] + dv);
        return grey.At(static_cast<int>(p[0]), static_cast<int>(p[1]));
      };
      const double inX = film[0] < 18 ? 1 : -1, inY = film[1] < 12 ? 1 : -1;
      if (kind == FilmFiducialKind::Corner) {
        EXPECT_LT(pixel(-0.3 * inX, -0.3 * inY), 40) << i;
        EXPECT_LT(pixel(0.3 * inX, -0.3 * inY), 40) << i;
      } else {
        EXPECT_GT(pixel(0, 0), 120) << i;
        EXPECT_LT(pixel(0.3, 0.3), 40) << i;
      }
    }
  }
}

namespace {

// A crossing of two edges at (60.3, 59.6), at 20 and 110 degrees, dark 25 and light 230,
// the light falling off by `gx`, `gy` per pixel from the image's centre: blur 1 px, 8-bit.
GreyImage ShadedCrossing(double gx, double gy, double noise = 0) {
  RenderOptions o;
  o.blurSigma = 1;
  o.noiseSigma = noise;
  const double a = 20 * M_PI / 180, cx = 60.3, cy = 59.6;
  const RenderedPhoto photo = RenderSampled(120, 120, o, [&](double x, double y) {
    const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
    const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
    return ((u > 0) == (v > 0) ? 230.0 : 25.0) * (1 + gx * (x - 60) + gy * (y - 60));
  });
  return photo.ToGrey();
}

}  // namespace

TEST(SubPixelTarget, ShadedLightLeavesTheCrossingWhereItIs) {
  // Light falling off by about 1 % per 10 px across the box: left in the edges' plane fits
  // it moves the centre by some 0.1 px.
  for (auto [gx, gy] : {std::pair{0.0, 0.0}, {-1e-3, -6e-4}, {8e-4, -1e-3}}) {
    const GreyImage im = ShadedCrossing(gx, gy);
    SubPixelTarget target(&im, PixelBox{0, 0, 120, 120}, ScoredPoint{61, 59, 0, 0}, 0.75, 20);
    ASSERT_EQ(target.FindTargetCenter(), 1) << gx << " " << gy;
    EXPECT_LT(std::hypot(target.Result().x - 60.3, target.Result().y - 59.6), 0.015) << gx << " " << gy;
  }
}

TEST(BurnsLine, ShadingIsEstimatedFromTheLightAreas) {
  for (auto [gx, gy] : {std::pair{-1e-3, -6e-4}, {8e-4, 0.0}, {0.0, 0.0}}) {
    const Shading s = BurnsLine::EstimateShading(ShadedCrossing(gx, gy, 2));
    EXPECT_NEAR(s.gx, gx, 1e-4) << gx << " " << gy;
    EXPECT_NEAR(s.gy, gy, 1e-4) << gx << " " << gy;
  }
}
