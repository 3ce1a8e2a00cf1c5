#pragma once

// The rendered lenses, stations and photographs that the stage-1 and calibration
// benchmarks and the renderer's tests share: named lenses on a 6000 x 4000 px frame,
// stations converging on the grid, the photographs' blur and noise, and JPEG in and out
// (libjpeg, quality 95, as a camera writes and the program reads them).

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <QJsonObject>

#include "tests/support/GridPhotoRenderer.h"

class Camera;
class GreyImage;
namespace calib3 {
struct SolverCamera;
}

namespace calib3::test {

// A 24 mm lens on a 23.5 x 15.667 mm format (APS-C), no distortion, the principal point
// at (11.8, 7.8) mm.
RenderCamera Aps24Camera(int widthPx = 6000, int heightPx = 4000);

// A 30 mm lens on a 36 x 24 mm format, 900 x 600 px, K1 in m^-2, the principal point in mm.
RenderCamera SmallFrameCamera(double k1, double principalXMm = 18, double principalYMm = 12);

// The rendering camera as the solver's camera (focal length in metres, the rest as they are).
SolverCamera SolverCameraOf(const RenderCamera& camera);

struct NamedLens {
  const char* name;
  RenderCamera camera;
  double nearer;  // the stage-1 benchmark's station distances, as a factor
};

// On 6000 x 4000 px:
//   "moderate"    35 mm on 36 x 24 mm, K1 -20 m^-2: about 30 px at the corners
//   "strong"      Aps24Camera, K1 -200 m^-2 (-2e-4 per mm^2), K2 2e5 m^-4: about 120 px
//   "tangential"  "strong" with P1 0.3, P2 -0.2 m^-1: about 170 px
//   "radial"      Aps24Camera with K1 -200 m^-2 alone: about 140 px
const std::vector<NamedLens>& BenchLenses();
// nullptr for a name not above.
const NamedLens* FindBenchLens(const std::string& name);

// The farthest image corner's lens correction, pixels (the renderer's own mathematics).
double CornerShiftPx(const RenderCamera& camera);

// The principal point in pixels from the photograph's top left corner, y downwards.
std::array<double, 2> PrincipalPointPx(const RenderCamera& camera);
// The distance from the principal point to the farthest image corner, pixels.
double FarthestCornerPx(const RenderCamera& camera);

// The rendering camera's K1, K2, P1 and P2 as the model camera's lens terms (metre form).
void SetModelLens(Camera& camera, const RenderCamera& lens);

// `count` stations evenly around the grid's centre, 30 degrees off its normal and looking
// at it, rolled 0, 90 and 270 degrees in turn; `distanceByRoll` gives each roll's
// distance in metres.
std::vector<RenderStation> StationsAroundGrid(int count, const std::array<double, 3>& distanceByRoll);
// The near set: 1.6 m (rolled 2.1 m) times `factor`, the grid filling the frame of the
// 24 mm lens; `factor` 5 gives the far set, the grid about 15 % of the frame's width.
std::vector<RenderStation> NearStations(int count, double factor = 1);

// As the benchmarks' photographs are taken: blur 0.7 px, noise of 2 grey levels drawn
// from `noiseSeed`, in colour.
RenderOptions PhotographOptions(uint32_t noiseSeed = 1, int supersample = 4);

// A colour (or grey) photograph as JPEG of the quality given, its chroma at half the
// resolution each way (libjpeg's default, as cameras write) or, with `subsampled` false,
// at full resolution; empty for a photograph without pixels.
std::vector<unsigned char> EncodeJpeg(const RenderedPhoto& photo, int quality = 95, bool subsampled = true);
// False when the photograph has no pixels or the file cannot be written.
bool WriteJpeg(const RenderedPhoto& photo, const std::string& path, int quality = 95, bool subsampled = true);
// A colour photograph from JPEG bytes, as libjpeg decodes them (no targets).
RenderedPhoto DecodeJpeg(const std::vector<unsigned char>& jpeg);
// The JPEG's own luminance: the Y plane it holds, without a colour conversion (grey).
RenderedPhoto DecodeJpegLuminance(const std::vector<unsigned char>& jpeg);

// A controls-file line for the photograph ("name x1 y1 ... x4 y4\n"): control points 1 to 4
// are the grid's corner targets, each clicked off by a draw of `off` in x, then in y.
// Empty when a corner is not in the photograph.
std::string ControlsLine(const std::string& name, const RenderedPhoto& photo, std::mt19937& rng,
                         std::uniform_real_distribution<double>& off);

// The benchmarks' strong lens with its principal point off the format's centre and a
// tangential term, at the given size.
RenderCamera TangentialStrongCamera(int widthPx, int heightPx);

// A JSON file's top object; empty when it cannot be read.
QJsonObject ReadJsonObject(const std::string& path);

// A binary PGM of a grey image; false when it cannot be written.
bool SavePgm(const GreyImage& image, const std::string& path);

}  // namespace calib3::test
