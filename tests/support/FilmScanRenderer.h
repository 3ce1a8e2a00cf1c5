#pragma once

// Scans of 35 mm film frames of the printed grid, taken through a known camera of the
// "35mm film w/ frame edge fiducials" kind and laid on the scanner each with its own
// small turn, offset and scale, with the true scan position of every fiducial and target.
//
// Film coordinates are millimetres in the camera's fiducial system, x right, y down
// (the fiducials at (0, 0), (0, 24), (36, 0), (36, 24) in the preset's order UpperLeft,
// LowerLeft, UpperRight, LowerRight), the principal point at the camera's principal
// point. The exposed frame is the format centred on the principal point; around it the
// unexposed film is dark. Scan pixels follow the renderer's convention (the centre of the
// top-left pixel at (0.5, 0.5)).

#include <array>
#include <vector>

#include "tests/support/GridPhotoRenderer.h"

namespace calib3::test {

enum class FilmFiducialKind {
  Cross,   // two bright lines crossing on a dark plate centred on each fiducial
  Dot,     // a bright disc on the dark plate
  Corner,  // none drawn: the exposed frame is the fiducials' rectangle, its corners the fiducials
};

// How a film frame lies on the scanner: scan = centre + pxPerMm * scale * R(turn) *
// (film - film centre) + offset, the film centre midway between the fiducials.
struct FilmScanner {
  double pxPerMm = 100;
  double turnDegrees = 0;
  double scale = 1;
  std::array<double, 2> offsetPx{0, 0};
  double marginMm = 1.5;  // film scanned beyond the exposed frame on each side
};

struct FilmScan {
  RenderedPhoto photo;                         // targets in scan pixels
  std::vector<std::array<double, 2>> fiducials;  // true scan positions, in the camera's fiducial order
  FilmScanner scanner;
  std::array<double, 2> filmCentre{0, 0};
  std::array<double, 2> scanCentre{0, 0};
  // Scan pixels of a film position (mm), and back.
  std::array<double, 2> ScanOf(double filmX, double filmY) const;
  std::array<double, 2> FilmOf(double scanX, double scanY) const;
};

// The film camera: 50 mm on the preset's 37.5 x 25.5 mm format, principal point (18, 12).
RenderCamera FilmCamera35();
// Its fiducials' film positions (mm), in the preset's order.
const std::vector<std::array<double, 2>>& FilmFiducials35();
// Stations converging on the grid that fill the 50 mm lens's frame.
std::vector<RenderStation> FilmStations(int count);
// Scan `index` of a set: turns within +-1.5 degrees, offsets within +-40 px, scales
// within 0.995..1.005, at `pxPerMm`.
FilmScanner ScannerPlacement(int index, double pxPerMm = 100);

// One scan of the frame the camera takes from the station; `options` as a photograph's.
FilmScan RenderFilmScan(const RenderCamera& camera, const RenderStation& station, const RenderGrid& grid,
                        const FilmScanner& scanner, FilmFiducialKind kind = FilmFiducialKind::Cross,
                        const RenderOptions& options = RenderOptions());

}  // namespace calib3::test
