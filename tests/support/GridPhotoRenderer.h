#pragma once

// Photographs of the printed calibration grid, rendered from a known camera and station
// with the system's camera model, and the true image position of every target. This is
// the oracle of the stage-1 tests and benchmarks, so its camera mathematics is written
// here on its own and shares no code with the model's conversions.
//
// Conventions: image pixels with x right and y down from the image's top-left corner,
// the centre of the top-left pixel at (0.5, 0.5). Photo coordinates in millimetres from
// the principal point, x right and y up: photo = (x * pw - ppx, -(y * ph - ppy)) with the
// pixel size pw, ph = format / image size. The lens correction (metre form) maps measured
// photo coordinates (metres) to corrected ones:
//   x' = x + x (K1 r^2 + K2 r^4) + P1 (r^2 + 2 x^2) + 2 P2 x y
//   y' = y + y (K1 r^2 + K2 r^4) + P2 (r^2 + 2 y^2) + 2 P1 x y
// and the ray of a corrected point is M^T (x', y', -f), M the station's rotation
// (object to camera, M = R3(kappa) R2(phi) R1(omega)). The grid lies in the plane Y = 0.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GreyImage;

namespace calib3::test {

struct RenderCamera {
  double focalMm = 35;
  double formatWidthMm = 36;
  double formatHeightMm = 24;
  double principalXMm = 18;  // from the format's top-left corner, x right
  double principalYMm = 12;  // y down
  double k1 = 0, k2 = 0, p1 = 0, p2 = 0;  // metre form: m^-2, m^-4, m^-1, m^-1
  int widthPx = 1200;
  int heightPx = 800;
};

struct RenderStation {
  std::array<double, 3> position{0, -2, 0};
  std::array<double, 3> angles{1.5707963267948966, 0, 0};  // omega, phi, kappa (radians)

  // Rotation matrix M (object to camera), rows.
  std::array<std::array<double, 3>, 3> Rotation() const;
  // A station at `position` looking at `target`, the image's up direction towards +Z
  // (towards grid row -2), turned about the view direction by `rollDegrees`.
  static RenderStation LookAt(const std::array<double, 3>& position, const std::array<double, 3>& target,
                              double rollDegrees);
};

// The printed grid: targets at (row, col) with row + col even, rows -2..10, columns
// -2..14; control points 1..4 at (0, 0), (0, 12), (8, 0), (8, 12); the distance between
// control points 1 and 4 is `scale` metres.
struct RenderGrid {
  double scale = 1.0;
  double Dx() const;  // column spacing, metres
  double Dz() const;  // row spacing, metres
  // Object coordinates (X, 0, Z) of a grid position, rows and columns as reals.
  std::array<double, 3> ObjectPoint(double row, double col) const;
  // Grid position of an object point in the plane Y = 0.
  void GridPosition(double x, double z, double& row, double& col) const;
  // 1 where the printed sheet is dark at a real grid position (0 light, also in the margin).
  static int IsDark(double row, double col);
};

struct RenderOptions {
  int supersample = 4;     // samples per pixel along each axis (four times as many where an edge crosses)
  double blurSigma = 0;    // Gaussian blur in pixels, before noise
  double noiseSigma = 0;   // Gaussian noise in grey levels
  uint32_t noiseSeed = 1;
  bool colour = false;     // 24-bit result (grey replicated with a slight tint)
  // Colour: Gaussian noise of each channel (R, G, B) drawn on its own, in grey levels, on
  // top of noiseSigma's.
  std::array<double, 3> channelNoise{0, 0, 0};
  // Light lost at the image's corners (0.2: a fifth), falling off as the square of the
  // distance from the image's centre; applied before the blur.
  double vignetting = 0;
  double dark = 25;        // grey level of the dark cells
  double light = 230;      // grey level of the light cells and the margin
  double background = 90;  // where a ray misses the sheet's plane
  int threads = 0;         // 0: all cores
  // Also looks for an edge at the pixel's corners: an edge near the pixel's side and
  // nearly parallel to it, which the n x n samples miss, is then sampled finely too.
  bool probeCorners = false;
};

struct TargetTruth {
  int row = 0;
  int col = 0;
  double x = 0;  // image pixels
  double y = 0;
  bool inFrame = false;  // in front of the camera and inside the image
};

struct RenderedPhoto {
  int width = 0;
  int height = 0;
  bool colour = false;
  std::vector<unsigned char> pixels;  // grey: width*height; colour: width*height*3, R G B
  std::vector<TargetTruth> targets;   // every target position, row-major

  const TargetTruth* Target(int row, int col) const;
  // The grey image (for colour: its luma as the chain reads it).
  GreyImage ToGrey() const;
  // Writes a binary PGM or PPM file; false when it cannot.
  bool SavePnm(const std::string& path) const;
};

// True image position of an object point; false when it lies behind the camera.
bool ProjectToImage(const RenderCamera& camera, const RenderStation& station, const std::array<double, 3>& point,
                    double& x, double& y);

// The sheet's grey seen at a position of the camera's format (millimetres from its
// top-left corner, x right, y down), as RenderGridPhoto samples it.
std::function<double(double, double)> SheetSampler(const RenderCamera& camera, const RenderStation& station,
                                                   const RenderGrid& grid, const RenderOptions& options);
// A w x h photograph of the grey `sample` gives at image positions (pixels), sampled,
// blurred, noised and quantised as RenderGridPhoto's; no targets.
RenderedPhoto RenderSampled(int w, int h, const RenderOptions& options,
                            const std::function<double(double, double)>& sample);

RenderedPhoto RenderGridPhoto(const RenderCamera& camera, const RenderStation& station, const RenderGrid& grid,
                              const RenderOptions& options = RenderOptions());

}  // namespace calib3::test
