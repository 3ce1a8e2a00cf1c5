/*
 * Supplies ready-made inputs for tests that work on rendered photographs. The cameras, station
 * sets and options built here are meant to be handed to RenderGridPhoto, and its result can go on
 * through EncodeJpeg or WriteJpeg and come back through the decoders. Small helpers convert a
 * rendering camera into other camera types and measure its distortion in pixels. Decoding restores
 * pixels but not targets, so anything that needs the true positions must use the photograph as
 * rendered.
 */
#include "tests/support/RenderedScenes.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <QFile>
#include <QJsonDocument>

#include "Calib/detect/GreyImage.h"
#include "Calib/solve/CameraSolver.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/numerics/VectorRandom.h"

namespace calib3::test {

// The format stays fixed, so another image size changes the pixel size and not the field of view.
// The principal point lies 0.05 mm right of the format's centre and 0.0335 mm above it.
RenderCamera Aps24Camera(int widthPx, int heightPx) {
  return {.focalMm = 24, .formatWidthMm = 23.5, .formatHeightMm = 15.667, .principalXMm = 11.8, .principalYMm = 7.8,
          .widthPx = widthPx, .heightPx = heightPx};
}

// The format comes from RenderCamera's defaults, which makes the pixels 0.04 mm square. K2, P1 and
// P2 stay 0.
RenderCamera SmallFrameCamera(double k1, double principalXMm, double principalYMm) {
  return {.focalMm = 30, .principalXMm = principalXMm, .principalYMm = principalYMm, .k1 = k1, .widthPx = 900,
          .heightPx = 600};
}

SolverCamera SolverCameraOf(const RenderCamera& c) {
  SolverCamera s;
  // Only the focal length changes unit, from millimetres to metres; the principal point stays in
  // millimetres and the lens terms are in metre form on both sides.
  s.focal = c.focalMm / 1000;
  s.ppX = c.principalXMm;
  s.ppY = c.principalYMm;
  s.k1 = c.k1;
  s.k2 = c.k2;
  s.p1 = c.p1;
  s.p2 = c.p2;
  return s;
}

const std::vector<NamedLens>& BenchLenses() {
  // Built once, on the first call, and kept until the program ends, so the pointers FindBenchLens
  // returns stay valid.
  static const std::vector<NamedLens> lenses = [] {
    const RenderCamera moderate{.focalMm = 35, .formatWidthMm = 36, .formatHeightMm = 24, .principalXMm = 18.1,
                                .principalYMm = 11.95, .k1 = -20, .widthPx = 6000, .heightPx = 4000};

    RenderCamera strong = Aps24Camera();
    strong.k1 = -200;
    strong.k2 = 2e5;

    // Copied after the strong lens has its K1 and K2, so it carries both besides its own
    // tangential terms.
    RenderCamera tangential = strong;
    tangential.p1 = 0.3;
    tangential.p2 = -0.2;

    RenderCamera radial = Aps24Camera();
    radial.k1 = -200;
    return std::vector<NamedLens>{
        {"moderate", moderate, 1}, {"strong", strong, 0.7}, {"tangential", tangential, 0.7}, {"radial", radial, 0.7}};
  }();
  return lenses;
}

const NamedLens* FindBenchLens(const std::string& name) {
  for (const NamedLens& lens : BenchLenses())
    if (name == lens.name) return &lens;
  return nullptr;
}

// Takes the largest of the four corners, because an off-centre principal point and the tangential
// terms make them differ. For the "moderate" lens the bottom left corner lies 21.74 mm out; -20
// m^-2 times r^2 is -0.00946, which moves it 0.206 mm, or about 34 px of 0.006 mm.
double CornerShiftPx(const RenderCamera& cam) {
  const double pw = cam.formatWidthMm / cam.widthPx, ph = cam.formatHeightMm / cam.heightPx;
  double most = 0;
  for (double px : {0.0, 1.0 * cam.widthPx})
    for (double py : {0.0, 1.0 * cam.heightPx}) {
      const double x = (px * pw - cam.principalXMm) / 1000, y = -(py * ph - cam.principalYMm) / 1000;
      const double r2 = x * x + y * y, radial = cam.k1 * r2 + cam.k2 * r2 * r2;
      const double dx = x * radial + cam.p1 * (r2 + 2 * x * x) + 2 * cam.p2 * x * y;
      const double dy = y * radial + cam.p2 * (r2 + 2 * y * y) + 2 * cam.p1 * x * y;
      most = std::max(most, std::hypot(dx * 1000 / pw, dy * 1000 / ph));
    }
  return most;
}

// For Aps24Camera at its default size this gives about (3012.8, 1991.4).
std::array<double, 2> PrincipalPointPx(const RenderCamera& c) {
  return {c.principalXMm / c.formatWidthMm * c.widthPx, c.principalYMm / c.formatHeightMm * c.heightPx};
}

// An off-centre principal point makes one corner the farthest, so all four are measured. For
// Aps24Camera it is the bottom left one, about 3621 px away.
double FarthestCornerPx(const RenderCamera& c) {
  const auto [cx, cy] = PrincipalPointPx(c);
  double outer = 0;
  for (double x : {0.0, 1.0 * c.widthPx})
    for (double y : {0.0, 1.0 * c.heightPx}) outer = std::max(outer, std::hypot(x - cx, y - cy));
  return outer;
}

void SetModelLens(Camera& camera, const RenderCamera& lens) {
  VectorRandom k(4);
  // The elements count from 1, and their order K1, K2, P1, P2 must be kept.
  k.element(1) = RandomVariable(lens.k1);
  k.element(2) = RandomVariable(lens.k2);
  k.element(3) = RandomVariable(lens.p1);
  k.element(4) = RandomVariable(lens.p2);
  camera.SetLensDistortion(k, 0);
}

std::vector<RenderStation> StationsAroundGrid(int count, const std::array<double, 3>& distanceByRoll) {
  std::vector<RenderStation> s;
  const double roll[] = {0, 90, 270};
  const double tilt = 30 * M_PI / 180;
  // Roll and distance share the index i % 3, so each roll keeps its own distance. The first
  // station, at 1.6 m, stands at (0.8, -1.386, 0). With 30 degrees of tilt the view never runs
  // parallel to Z, which LookAt could not handle.
  for (int i = 0; i < count; ++i) {
    const double az = i * 2 * M_PI / count;
    const double dist = distanceByRoll[i % 3];
    s.push_back(RenderStation::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)}, {0, 0, 0},
        roll[i % 3]));
  }
  return s;
}

std::vector<RenderStation> NearStations(int count, double factor) {
  // The rolled stations stand farther back: factor 5 gives 8, 10.5 and 10.5 m.
  return StationsAroundGrid(count, {1.6 * factor, 2.1 * factor, 2.1 * factor});
}

// The remaining options keep their defaults, so there is no vignetting and no separate channel
// noise.
RenderOptions PhotographOptions(uint32_t noiseSeed, int supersample) {
  RenderOptions o;
  o.supersample = supersample;
  o.blurSigma = 0.7;
  o.noiseSigma = 2;
  o.noiseSeed = noiseSeed;
  o.colour = true;
  return o;
}

std::vector<unsigned char> EncodeJpeg(const RenderedPhoto& p, int quality, bool subsampled) {
  const int channels = p.colour ? 3 : 1;
  // libjpeg's own error handler ends the program: nothing to encode is answered here.
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<size_t>(p.width) * p.height * channels) return {};
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The compressor keeps a pointer to `err`, which must therefore live as long as `c`.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = p.width;
  c.image_height = p.height;
  c.input_components = channels;
  c.in_color_space = p.colour ? JCS_RGB : JCS_GRAYSCALE;
  // Fills in the other parameters from the input colour space, so that must be set before, and the
  // quality and sampling factors after, or they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // The defaults give luma a factor of 2 against 1 for chroma. Lowering luma to 1 makes them
  // equal, which keeps the chroma at full resolution.
  if (p.colour && !subsampled) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  // libjpeg advances next_scanline itself with each row written. The const_cast below is needed
  // because its interface takes non-const rows, though it only reads them.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(&p.pixels[static_cast<size_t>(c.next_scanline) * p.width * channels]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // `mem` and `size` are final only after jpeg_finish_compress. libjpeg allocates the buffer but
  // leaves freeing it to the caller, so it is copied and then freed.
  std::vector<unsigned char> out(mem, mem + size);
  free(mem);
  return out;
}

bool WriteJpeg(const RenderedPhoto& photo, const std::string& path, int quality, bool subsampled) {
  // Encoding comes before opening, so a photograph without pixels does not create or empty a file.
  const std::vector<unsigned char> jpeg = EncodeJpeg(photo, quality, subsampled);
  if (jpeg.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
  return std::fclose(f) == 0 && written;
}

RenderCamera TangentialStrongCamera(int widthPx, int heightPx) {
  RenderCamera c = FindBenchLens("strong")->camera;
  c.widthPx = widthPx;
  c.heightPx = heightPx;
  // 11.75 and 7.8335 mm are half the format's width and height; the second numbers are the offsets
  // from the centre.
  c.principalXMm = 11.75 + 0.08;
  c.principalYMm = 7.8335 - 0.05;
  c.p1 = 0.02;  // m^-1
  c.p2 = -0.015;
  return c;
}

QJsonObject ReadJsonObject(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Text that does not parse, or whose top value is not an object, also gives an empty object.
  return QJsonDocument::fromJson(file.readAll()).object();
}

std::string ControlsLine(const std::string& name, const RenderedPhoto& photo, std::mt19937& rng,
                         std::uniform_real_distribution<double>& off) {
  std::ostringstream line;
  line << name;
  for (auto [row, col] : {std::pair{0, 0}, {0, 12}, {8, 0}, {8, 12}}) {
    // Target does not look at inFrame, so a corner beyond the frame still gets its coordinates.
    // The line is empty when the target list lacks a corner, as for a decoded JPEG.
    const TargetTruth* t = photo.Target(row, col);
    if (!t) return std::string();
    // Operands of << are evaluated from left to right since C++17, so x takes its draw before y
    // and a seed gives the same line each time.
    line << " " << t->x + off(rng) << " " << t->y + off(rng);
  }
  line << "\n";
  return line.str();
}

namespace {

// The bytes must be a JPEG that libjpeg can decode, since its standard error handler ends the
// program on a fatal error.
RenderedPhoto DecodeJpegAs(const std::vector<unsigned char>& data, bool colour) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), data.size());
  jpeg_read_header(&d, TRUE);
  // Set after jpeg_read_header, which chooses a default output space, and before
  // jpeg_start_decompress, which fixes the output size read below. For a YCbCr file, asking for
  // greyscale returns the stored Y plane.
  d.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  RenderedPhoto out;
  out.colour = colour;
  out.width = d.output_width;
  out.height = d.output_height;
  const int channels = colour ? 3 : 1;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * channels);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out.pixels[static_cast<size_t>(d.output_scanline) * out.width * channels];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

}  // namespace

RenderedPhoto DecodeJpeg(const std::vector<unsigned char>& data) { return DecodeJpegAs(data, true); }

RenderedPhoto DecodeJpegLuminance(const std::vector<unsigned char>& data) { return DecodeJpegAs(data, false); }

bool SavePgm(const GreyImage& image, const std::string& path) {
  // `colour` stays false, which makes SavePnm write the one-byte-per-pixel P5 form.
  RenderedPhoto grey;
  grey.width = image.Width();
  grey.height = image.Height();
  grey.pixels.resize(static_cast<size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y)
    std::memcpy(&grey.pixels[static_cast<size_t>(y) * grey.width], image.RowPointer(y), grey.width);
  return grey.SavePnm(path);
}

}  // namespace calib3::test
