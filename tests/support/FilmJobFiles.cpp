/*
 * Renders a set of film scans and writes the text files and camera file that a calibration of them
 * reads. Each scan goes through the true camera, and its control and fiducial positions are then
 * shifted by known amounts before they are written. The unshifted fiducials stay in the result for
 * comparison. The starting camera file comes last, and any failure ends the job with false,
 * leaving the files written so far.
 */
#include "tests/support/FilmJobFiles.h"

#include <cmath>
#include <fstream>
#include <utility>

#include "Calib/app/CameraFile.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "tests/support/FilmScanRenderer.h"

namespace calib3::test {

std::string WriteFilmCamera(const std::filesystem::path& dir) {
  Camera camera;
  camera.SetName(VString("35mm film"));
  camera.SetCameraType(1);
  camera.SetFormatSize(Point2DRandom(RandomVariable(37.5), RandomVariable(25.5)), 1);
  // One millimetre short of the true 50, and no K1 is set here, so a calibration has something to
  // recover.
  camera.SetFocalLength(RandomVariable(49.0), 1);
  camera.SetPrincipalPoint(Point2DRandom(RandomVariable(18.0), RandomVariable(12.0)), 1);
  camera.SetHasFiducials(1);
  const char* names[] = {"UpperLeft", "LowerLeft", "UpperRight", "LowerRight"};
  // Names and positions are paired by index, so both lists must keep the same order: index 1 is
  // LowerLeft at (0, 24).
  for (size_t i = 0; i < 4; ++i) {
    auto* f = new Fiducial;
    f->GetName() = names[i];
    f->SetPosition(Point2DDouble(FilmFiducials35()[i][0], FilmFiducials35()[i][1]));
    camera.AddFiducial(f);
  }
  const std::string path = (dir / "film.cam").string();
  return calib3::WriteCameraFile(camera, path) ? path : std::string();
}

bool WriteFilmJob(const std::filesystem::path& dir, int photos, double pxPerMm, int supersample, double click,
                  FilmJobFiles& out) {
  out = FilmJobFiles();
  out.truth = FilmCamera35();
  out.truth.k1 = -20;
  RenderOptions options;
  options.supersample = supersample;
  options.blurSigma = 0.7;
  options.noiseSigma = 2;
  const std::vector<RenderStation> stations = FilmStations(photos);
  out.controls = (dir / "controls.txt").string();
  out.fiducials = (dir / "fiducials.txt").string();
  std::ofstream controls(out.controls), fiducials(out.fiducials);
  // The default of six significant digits would round 1234.5678 to 1234.57.
  controls.precision(10);
  fiducials.precision(10);
  fiducials << "# name, then x y of UpperLeft, LowerLeft, UpperRight, LowerRight\n";
  for (int i = 0; i < photos; ++i) {
    // A different seed for each scan keeps their noise from being identical.
    options.noiseSeed = 10 + i;
    const FilmScan scan = RenderFilmScan(out.truth, stations[i], RenderGrid(), ScannerPlacement(i, pxPerMm),
                                         FilmFiducialKind::Cross, options);
    const std::string name = "scan" + std::to_string(i) + ".pgm";
    if (!scan.photo.SavePnm((dir / name).string())) return false;
    controls << name;
    // The corner targets of the control rectangle; row plus column is even for each, as the
    // renderer lists no others.
    for (auto [row, col] : {std::pair{0, 0}, {0, 12}, {8, 0}, {8, 12}}) {
      const TargetTruth* t = scan.photo.Target(row, col);
      if (!t || !t->inFrame) return false;
      controls << " " << t->x + 1.0 << " " << t->y - 1.0;
    }
    controls << "\n";
    fiducials << name;
    for (size_t k = 0; k < scan.fiducials.size(); ++k) {
      // Spreads the directions while the shift stays exactly `click` long: scan 1, fiducial 2
      // gives 0.7 + 1.9 * 6 = 12.1 radians.
      const double angle = 0.7 + 1.9 * (i * 4 + k);
      fiducials << " " << scan.fiducials[k][0] + click * std::cos(angle) << " "
                << scan.fiducials[k][1] + click * std::sin(angle);
    }
    fiducials << "\n";
    out.trueFiducials.push_back(scan.fiducials);
  }
  controls.close();
  fiducials.close();
  // Tested after closing, so a failed open, write or final flush all count.
  if (!controls || !fiducials) return false;
  out.camera = WriteFilmCamera(dir);
  return !out.camera.empty();
}

}  // namespace calib3::test
