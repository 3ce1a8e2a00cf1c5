#pragma once

// A calibration project of grid photographs rendered through a strongly distorted lens
// and written as image files (so they can be read again after stage 1), with the control
// marks a pixel off, the scale set and stage 1 run. Small enough for the test suite.
// The files are PGM, or JPEG of quality 95 (colour with RenderOptions::colour).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/TempDir.h"

class MarkedPoint;
class Project;

namespace calib3::test {

// How the photographs are written: JPEG of this quality, the chroma subsampled or not, and
// the file either that JPEG or, as a PGM, one plane of it decoded.
struct PhotoFileOptions {
  enum Plane { kJpegFile, kRed, kGreen, kBlue, kLuma, kJpegLuminance };
  int quality = 95;
  bool subsampled = true;
  // kRed, kGreen, kBlue: that channel of the decoded colours; kLuma: their luma as the
  // program reads a colour photograph; kJpegLuminance: the JPEG's own Y plane.
  Plane plane = kJpegFile;
};

struct DistortedGridProject {
  // The test's lens and photographs: 900 x 600 pixels, K1 -180 m^-2 (the corners some
  // 50 px from where a lens without distortion puts them), blur 0.7 px, noise 1 grey level.
  static RenderCamera SmallCamera();
  static RenderOptions SmallOptions();

  RenderCamera camera;
  std::vector<RenderedPhoto> truth;  // per photograph, in project order
  // The control marks as clicked, per photograph: x, y of control points 1 to 4.
  std::vector<std::array<std::array<double, 2>, 4>> controls;
  TempDir files;
  std::unique_ptr<Project> project;
  double stage1Seconds = 0;

  // photos: how many photographs, the grid filling most of the frame at `distance` (in
  // scales, the distance between control points 1 and 4) from 30 degrees off its normal.
  // `jpeg`: the photographs written as JPEG instead of PGM.
  explicit DistortedGridProject(int photos = 6, const RenderCamera& camera = SmallCamera(),
                                const RenderOptions& options = SmallOptions(), double distance = 1.56,
                                bool jpeg = false, const PhotoFileOptions& file = PhotoFileOptions());
  ~DistortedGridProject();

  // Errors of the marks of `of` (a project with these photographs in this order) against
  // the truth: RMS, and the mean of the error's component away from the principal point.
  struct MarkErrors {
    int marks = 0;
    double rms = 0;
    double meanRadial = 0;
  };
  // Of the marks whose truth lies between the radii given (pixels from the principal point).
  MarkErrors Errors(Project& of, double fromRadius = 0, double toRadius = 1e300) const;

  // The same of positions found otherwise: per photograph (in project order) the grid
  // position and image position of each.
  struct Found {
    int row, col;
    double x, y;
  };
  MarkErrors Errors(const std::vector<std::vector<Found>>& found, double fromRadius = 0,
                    double toRadius = 1e300) const;
  // The marks of `of` at the grid's targets, per photograph.
  std::vector<std::vector<Found>> Marks(Project& of) const;
  // The targets in the frame, over all photographs.
  int TargetsInFrame() const;
};

}  // namespace calib3::test
