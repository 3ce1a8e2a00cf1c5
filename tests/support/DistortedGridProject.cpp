/*
 * Renders photographs of the grid through a known lens, writes them as files, builds a project on
 * those files and runs the automatic marking on it. The rendering leaves the true image position
 * of each target in truth, and the error methods compare marks with it. Marks turns a project's
 * marks into grid rows and columns, Errors reduces such lists to an RMS and a mean radial error,
 * and the overload taking a project chains the two. Photographs are matched by index, so a
 * compared project must keep their order.
 */
#include "tests/support/DistortedGridProject.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/solve/CalibrationDriver.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/exchange/ShapeFileReaders.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "tests/support/RenderedScenes.h"

namespace calib3::test {

namespace {
// Rendering, project scale and Marks share this value; were they to differ, Marks would assign
// points to the wrong grid positions.
constexpr double kScale = 0.5;

RenderedPhoto JpegPlane(const std::vector<unsigned char>& jpeg, PhotoFileOptions::Plane plane) {
  if (plane == PhotoFileOptions::kJpegLuminance) return DecodeJpegLuminance(jpeg);
  const RenderedPhoto rgb = DecodeJpeg(jpeg);
  if (plane == PhotoFileOptions::kLuma) {
    RenderedPhoto grey = rgb;
    grey.colour = false;
    const GreyImage luma = rgb.ToGrey();
    grey.pixels.resize(static_cast<size_t>(rgb.width) * rgb.height);
    for (int y = 0; y < rgb.height; ++y)
      for (int x = 0; x < rgb.width; ++x) grey.pixels[static_cast<size_t>(y) * rgb.width + x] = luma.At(x, y);
    return grey;
  }
  // Whatever is not red or green falls to blue, kJpegFile included, but the constructor calls this
  // only for the other planes.
  const int c = plane == PhotoFileOptions::kRed ? 0 : plane == PhotoFileOptions::kGreen ? 1 : 2;
  RenderedPhoto grey;
  grey.width = rgb.width;
  grey.height = rgb.height;
  grey.pixels.resize(static_cast<size_t>(rgb.width) * rgb.height);
  // The decoded colours are interleaved, three values a pixel: green of pixel 2 is at 3 * 2 + 1 =
  // 7.
  for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = rgb.pixels[3 * i + c];
  return grey;
}

}  // namespace

RenderCamera DistortedGridProject::SmallCamera() { return SmallFrameCamera(-180, 18.1, 11.95); }

RenderOptions DistortedGridProject::SmallOptions() {
  RenderOptions o;
  o.supersample = 2;
  o.blurSigma = 0.7;
  o.noiseSigma = 1;
  return o;
}

DistortedGridProject::DistortedGridProject(int photos, const RenderCamera& lens, const RenderOptions& options,
                                           double distance, bool jpeg, const PhotoFileOptions& file)
    : camera(lens) {
  RenderGrid grid;
  grid.scale = kScale;

  // The start camera: the format, the focal length and principal point roughly.
  auto* start = new Camera;
  start->SetName(VString("distorted"));
  start->SetFormatSize(Point2DRandom(RandomVariable(camera.formatWidthMm), RandomVariable(camera.formatHeightMm)), 1);
  start->SetFocalLength(RandomVariable(std::round(camera.focalMm * 1.03)), 1);
  start->SetPrincipalPoint(
      Point2DRandom(RandomVariable(camera.formatWidthMm / 2), RandomVariable(camera.formatHeightMm / 2)), 1);
  project.reset(NewCalibrationProject(start));
  // From scales to the project's length unit: the default 1.56 gives 0.78, and the stations get
  // 0.78, 0.819 and 0.858 as distances.
  const double near = distance * kScale;
  const auto stations = StationsAroundGrid(photos, {near, near * (1 + 0.05), near * (1 + 0.05 * 2)});
  for (int i = 0; i < photos; ++i) {
    truth.push_back(RenderGridPhoto(camera, stations[i], grid, options));
    // The file options matter only with jpeg set; otherwise the rendering is saved directly as
    // PGM, whatever plane was chosen.
    const bool plane = jpeg && file.plane != PhotoFileOptions::kJpegFile;
    const std::string path = files.file("photo" + std::to_string(i) + (jpeg && !plane ? ".jpg" : ".pgm"));
    bool written = false;
    if (plane)
      written = JpegPlane(EncodeJpeg(truth.back(), file.quality, file.subsampled), file.plane).SavePnm(path);
    else
      written = jpeg ? WriteJpeg(truth.back(), path, file.quality, file.subsampled) : truth.back().SavePnm(path);
    if (!written) throw std::runtime_error("cannot write " + path);
    // Frees only the pixels. The targets stay, as the control marks below and the error methods
    // read them.
    truth.back().pixels = {};  // read from the file from now on
    Photograph* photo = AddCalibrationPhoto(*project, VString(path.c_str()));
    controls.emplace_back();
    for (int n = 1; n <= 4; ++n) {
      int row = 0, col = 0;
      ControlPosition(n, row, col);
      const TargetTruth* t = truth.back().Target(row, col);
      // One pixel off in x and in y puts the mark about 1.41 px from the true centre.
      controls.back()[n - 1] = {t->x + 1.0, t->y - 1.0};
      MarkControlPoint(*project, photo, n, controls.back()[n - 1][0], controls.back()[n - 1][1]);
    }
  }
  // The scale reads the world shape; benchmarks build their projects here without a test main.
  InstallShapeFileReaders();
  SetCalibrationScale(*project, kScale);
  // Only the marking is timed, not the rendering or the file writing.
  const auto t0 = std::chrono::steady_clock::now();
  AutoMarkPoints(*project, nullptr);
  stage1Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Members are destroyed in reverse order of declaration, so the project goes before the directory
// holding its photographs.
DistortedGridProject::~DistortedGridProject() = default;

DistortedGridProject::MarkErrors DistortedGridProject::Errors(Project& of, double fromRadius, double toRadius) const {
  return Errors(Marks(of), fromRadius, toRadius);
}

std::vector<std::vector<DistortedGridProject::Found>> DistortedGridProject::Marks(Project& of) const {
  const GridGeometry g = ComputeGridGeometry(kScale);
  std::vector<std::vector<Found>> found;
  ChangableCollection* photos = of.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count() && i < static_cast<int>(truth.size()); ++i) {
    ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(i))->GetMarkedPoints();
    found.emplace_back();
    for (int k = 0; k < marks->count(); ++k) {
      auto* m = static_cast<MarkedPoint*>(marks->idAt(k));
      const Point3DRandom p = m->GetObjectPoint()->GetPosition();
      // Rounding to the nearest position absorbs small shifts of a point, up to half a spacing.
      // Rows count against z, hence the minus sign: a point at offsetZ - 2 * dz is in row 2. Each
      // mark must already be tied to an object point.
      const int col = static_cast<int>(std::lround((p.x().Value() - g.offsetX) / g.dx));
      const int row = static_cast<int>(std::lround(-(p.z().Value() - g.offsetZ) / g.dz));
      found.back().push_back({row, col, m->GetPosition().x().Value(), m->GetPosition().y().Value()});
    }
  }
  return found;
}

DistortedGridProject::MarkErrors DistortedGridProject::Errors(const std::vector<std::vector<Found>>& found,
                                                              double fromRadius, double toRadius) const {
  const auto [ppx, ppy] = PrincipalPointPx(camera);
  MarkErrors e;
  double sum2 = 0, radial = 0;
  for (size_t i = 0; i < found.size() && i < truth.size(); ++i)
    for (const Found& f : found[i]) {
      const TargetTruth* t = truth[i].Target(f.row, f.col);
      // A mark at a position without a rendered target, or whose target lies outside the frame, is
      // left out of the count as well as the sums.
      if (!t || !t->inFrame) continue;
      const double dx = f.x - t->x, dy = f.y - t->y;
      const double rx = t->x - ppx, ry = t->y - ppy, r = std::hypot(rx, ry);
      // The radius is that of the true position. The lower bound is included and the upper is not,
      // so adjoining rings count a mark once.
      if (r < fromRadius || r >= toRadius) continue;
      sum2 += dx * dx + dy * dy;
      // The error's part along the line from the principal point, positive outwards. For a target
      // at (3, 4) from that point and an error of (0.3, 0.4) this is (0.9 + 1.6) / 5 = 0.5. At r =
      // 0 there is no direction, so the mark adds nothing here but still counts in the mean.
      if (r > 0) radial += (dx * rx + dy * ry) / r;
      ++e.marks;
    }
  // Without a matching mark the errors stay 0, so a caller has to look at marks before taking 0 as
  // a perfect result.
  if (e.marks > 0) {
    e.rms = std::sqrt(sum2 / e.marks);
    e.meanRadial = radial / e.marks;
  }
  return e;
}

int DistortedGridProject::TargetsInFrame() const {
  int n = 0;
  for (const RenderedPhoto& p : truth)
    for (const TargetTruth& t : p.targets) n += t.inFrame;
  return n;
}

}  // namespace calib3::test
