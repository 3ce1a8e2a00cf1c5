/*
 * Renders synthetic photographs of a flat checkered sheet and computes where its cell corners fall
 * in the image. Two paths share the lens formula and the station's rotation. Rendering goes
 * backwards: RenderGridPhoto has SheetSampler turn each sample position into a ray, meet it with
 * the plane Y = 0 and look up the grey. The true target positions go forwards through
 * ProjectToImage, which has to invert the lens formula by iteration. RenderSampled turns the
 * samples into pixels and then applies vignetting, blur, noise and rounding, in that order.
 */
#include "tests/support/GridPhotoRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "Calib/detect/GreyImage.h"

namespace calib3::test {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not have zero length: the division would give NaN components.
Vec3 Normalised(const Vec3& a) {
  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return {a[0] / n, a[1] / n, a[2] / n};
}

// Lens correction of a measured photo point (metres) and its Jacobian.
void Correct(const RenderCamera& c, double x, double y, double& cx, double& cy, double j[2][2]) {
  // The Jacobian holds the derivatives of cx in row 0 and of cy in row 1. For example P1 (r^2 + 2
  // x^2) is P1 (3 x^2 + y^2), hence the 6 x in j[0][0]. Callers that need no derivatives pass
  // nullptr for j.
  const double r2 = x * x + y * y;
  const double radial = c.k1 * r2 + c.k2 * r2 * r2;
  cx = x + x * radial + c.p1 * (r2 + 2 * x * x) + 2 * c.p2 * x * y;
  cy = y + y * radial + c.p2 * (r2 + 2 * y * y) + 2 * c.p1 * x * y;
  if (j) {
    const double dRadial = c.k1 + 2 * c.k2 * r2;  // d radial / d r2
    j[0][0] = 1 + radial + x * dRadial * 2 * x + c.p1 * 6 * x + 2 * c.p2 * y;
    j[0][1] = x * dRadial * 2 * y + c.p1 * 2 * y + 2 * c.p2 * x;
    j[1][0] = y * dRadial * 2 * x + c.p2 * 2 * x + 2 * c.p1 * y;
    j[1][1] = 1 + radial + y * dRadial * 2 * y + c.p2 * 6 * y + 2 * c.p1 * x;
  }
}

// Blurs in place with two one-dimensional passes, rows into tmp and then columns back into img,
// which equals one two-dimensional Gaussian at far less cost. Sigma must be above 0, since it
// divides.
void GaussianBlur(std::vector<float>& img, int w, int h, double sigma) {
  // The kernel reaches three sigmas to each side: sigma 0.7 gives ceil(2.1) = 3, so 7 weights.
  // They are divided by their sum so that an even area keeps its grey level.
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> k(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
  for (double& v : k) v /= sum;
  std::vector<float> tmp(img.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      // Positions beyond the border read the nearest border pixel, so the image's edges are not
      // darkened.
      for (int i = -radius; i <= radius; ++i) acc += k[i + radius] * img[y * static_cast<size_t>(w) + std::clamp(x + i, 0, w - 1)];
      tmp[y * static_cast<size_t>(w) + x] = static_cast<float>(acc);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) acc += k[i + radius] * tmp[std::clamp(y + i, 0, h - 1) * static_cast<size_t>(w) + x];
      img[y * static_cast<size_t>(w) + x] = static_cast<float>(acc);
    }
}

}  // namespace

// The rows are the camera's right, up and backward axes in object coordinates. The default angles
// (omega 90 degrees, the others 0) give (1, 0, 0), (0, 0, 1) and (0, -1, 0): the camera looks
// along +Y with Z up.
Mat3 RenderStation::Rotation() const {
  const double co = std::cos(angles[0]), so = std::sin(angles[0]);
  const double cp = std::cos(angles[1]), sp = std::sin(angles[1]);
  const double ck = std::cos(angles[2]), sk = std::sin(angles[2]);
  return {{{cp * ck, co * sk + so * sp * ck, so * sk - co * sp * ck},
           {-cp * sk, co * ck - so * sp * sk, so * ck + co * sp * sk},
           {sp, -so * cp, co * cp}}};
}

// Builds the camera's axes from the view direction, rolls them, and reads the three angles back
// out of the matrix. The view must not run parallel to Z, because its cross product with Z would
// then be zero and have no direction.
RenderStation RenderStation::LookAt(const Vec3& position, const Vec3& target, double rollDegrees) {
  const Vec3 dir = Normalised({target[0] - position[0], target[1] - position[1], target[2] - position[2]});
  Vec3 right = Normalised(Cross(dir, {0, 0, 1}));
  Vec3 up = Cross(right, dir);
  const double a = rollDegrees * M_PI / 180;
  // Turns right towards up in the image plane: at 90 degrees the image's right side points to
  // where up was. The third row below is the reversed view direction, so points in front of the
  // camera get a negative third coordinate, as ProjectToImage expects.
  const Vec3 r2 = {std::cos(a) * right[0] + std::sin(a) * up[0], std::cos(a) * right[1] + std::sin(a) * up[1],
                   std::cos(a) * right[2] + std::sin(a) * up[2]};
  const Vec3 u2 = Cross(r2, dir);
  const Mat3 m = {r2, u2, {-dir[0], -dir[1], -dir[2]}};
  // Angles from M = R3(kappa) R2(phi) R1(omega): m31 = sin phi, m21 = -cos phi sin kappa,
  // m11 = cos phi cos kappa, m32 = -sin omega cos phi, m33 = cos omega cos phi.
  RenderStation s;
  s.position = position;
  // Rounding can leave the element just outside -1..1, where asin gives NaN. Since asin returns
  // -90 to 90 degrees, cos phi is not negative and drops out of both atan2 calls.
  const double phi = std::asin(std::clamp(m[2][0], -1.0, 1.0));
  s.angles = {std::atan2(-m[2][1], m[2][2]), phi, std::atan2(-m[1][0], m[0][0])};
  return s;
}

// The diagonal from (0, 0) to (8, 12) spans 12 columns and 8 rows of 0.9208 column spacings each,
// and must measure `scale`. At scale 1 this gives Dx = 0.0710 m and Dz = 0.0654 m.
double RenderGrid::Dx() const { return scale / std::sqrt(12.0 * 12.0 + (8 * 0.9208) * (8 * 0.9208)); }
double RenderGrid::Dz() const { return 0.9208 * Dx(); }

// Puts the origin midway between the control points, at row 4, column 6. Here r is the control
// rectangle's height over its width and h is half its width, so r * h is half its height. At scale
// 1, (0, 0) lies at X = -0.426, Z = 0.262; Z falls as the row grows.
std::array<double, 3> RenderGrid::ObjectPoint(double row, double col) const {
  const double r = (8.0 / 12.0) * 0.9208;
  const double h = scale / (2 * std::sqrt(1 + r * r));
  return {col * Dx() - h, 0, r * h - row * Dz()};
}

// The exact inverse of ObjectPoint; r and h must stay the same in both, or the rendered sheet and
// the true targets would drift apart.
void RenderGrid::GridPosition(double x, double z, double& row, double& col) const {
  const double r = (8.0 / 12.0) * 0.9208;
  const double h = scale / (2 * std::sqrt(1 + r * r));
  col = (x + h) / Dx();
  row = (r * h - z) / Dz();
}

// The cells are squares standing on their corners in grid units, bounded by the lines where col +
// row or col - row is an even integer. These lines cross at the targets. Beside (0, 0), at column
// 0.5 or -0.5, a + b is 0 or -2, so dark; at row 0.5 or -0.5 it is -1, so light. Comparing the
// remainder with 0 also works for negative sums.
int RenderGrid::IsDark(double row, double col) {
  if (row < -3 || row > 11 || col < -3 || col > 15) return 0;
  const long a = static_cast<long>(std::floor((col + row) / 2));
  const long b = static_cast<long>(std::floor((col - row) / 2));
  return ((a + b) % 2 == 0) ? 1 : 0;
}

bool ProjectToImage(const RenderCamera& c, const RenderStation& s, const Vec3& q, double& px, double& py) {
  const Mat3 m = s.Rotation();
  const Vec3 d = {q[0] - s.position[0], q[1] - s.position[1], q[2] - s.position[2]};
  double u[3];
  for (int i = 0; i < 3; ++i) u[i] = m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2];
  // Written as a negation so that NaN is refused along with points beside or behind the camera. px
  // and py are then left untouched.
  if (!(u[2] < 0)) return false;
  const double f = c.focalMm / 1000;
  const double tx = -f * u[0] / u[2], ty = -f * u[1] / u[2];  // corrected photo point, metres
  // Newton's method for the measured point whose correction is (tx, ty).
  double x = tx, y = ty;
  // Starts from the corrected point itself, which is close when the distortion is small. Without
  // distortion the first step is zero and the loop ends at once.
  for (int it = 0; it < 50; ++it) {
    double cx, cy, j[2][2];
    Correct(c, x, y, cx, cy, j);
    const double ex = cx - tx, ey = cy - ty;
    const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
    // The step is the inverse of the 2 x 2 Jacobian times the remaining error, written out.
    const double sx = (j[1][1] * ex - j[0][1] * ey) / det;
    const double sy = (-j[1][0] * ex + j[0][0] * ey) / det;
    x -= sx;
    y -= sy;
    if (std::fabs(sx) < 1e-15 && std::fabs(sy) < 1e-15) break;
  }
  const double pw = c.formatWidthMm / c.widthPx, ph = c.formatHeightMm / c.heightPx;
  px = (x * 1000 + c.principalXMm) / pw;
  py = (c.principalYMm - y * 1000) / ph;
  return true;
}

// The pointer refers into `targets`, so it holds only until that vector changes or goes away.
const TargetTruth* RenderedPhoto::Target(int row, int col) const {
  for (const TargetTruth& t : targets)
    if (t.row == row && t.col == col) return &t;
  return nullptr;
}

GreyImage RenderedPhoto::ToGrey() const {
  GreyImage im(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const unsigned char* p = pixels.data() + 3 * i;
      // The integer weights add up to 256 and 128 rounds to nearest, so white stays 255: (255 *
      // 256 + 128) >> 8.
      im.Set(x, y, colour ? (77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8 : pixels[i]);
    }
  return im;
}

bool RenderedPhoto::SavePnm(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "%s\n%d %d\n255\n", colour ? "P6" : "P5", width, height);
  const bool ok = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered data may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

std::function<double(double, double)> SheetSampler(const RenderCamera& c, const RenderStation& s,
                                                   const RenderGrid& grid, const RenderOptions& o) {
  // Everything is captured by value, so the sampler may outlive the arguments, and the rotation is
  // worked out once rather than for each sample.
  return [c, s, grid, o, m = s.Rotation()](double filmXMm, double filmYMm) {
    const double f = c.focalMm / 1000;
    const double x = (filmXMm - c.principalXMm) / 1000;
    const double y = -(filmYMm - c.principalYMm) / 1000;
    double cx, cy;
    Correct(c, x, y, cx, cy, nullptr);
    // Ray M^T (x', y', -f) from the station to the plane Y = 0.
    const double dx = cx * m[0][0] + cy * m[1][0] - f * m[2][0];
    const double dy = cx * m[0][1] + cy * m[1][1] - f * m[2][1];
    const double dz = cx * m[0][2] + cy * m[1][2] - f * m[2][2];
    // A ray parallel to the plane gets -1 and so counts as a miss, like one that meets the plane
    // behind the camera.
    const double t = dy != 0 ? -s.position[1] / dy : -1;
    if (!(t > 0)) return o.background;
    double row, col;
    grid.GridPosition(s.position[0] + t * dx, s.position[2] + t * dz, row, col);
    return RenderGrid::IsDark(row, col) ? o.dark : o.light;
  };
}

// `sample` is called from several threads at once, so it must not change shared state without
// locking.
RenderedPhoto RenderSampled(int w, int h, const RenderOptions& o, const std::function<double(double, double)>& sample) {
  const int n = std::max(1, o.supersample);
  std::vector<float> grey(static_cast<size_t>(w) * h);
  auto renderRows = [&](int y0, int y1) {
    for (int py = y0; py < y1; ++py)
      for (int px = 0; px < w; ++px) {
        // A pixel whose samples differ (an edge crosses it) is sampled again on a grid
        // four times as fine: along an edge at 0, 45 or 90 degrees the samples meet the
        // edge at the same place in every pixel, so the n x n grid's coverage error (up to
        // 1 / 2n px) would move the whole edge instead of averaging out along it.
        double lo = 1e300, hi = -1e300;
        double acc = 0;
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) {
            const double v = sample(px + (i + 0.5) / n, py + (j + 0.5) / n);
            acc += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        // The corners only widen lo and hi to trigger the finer sampling; they do not enter the
        // mean.
        if (o.probeCorners && hi == lo)
          for (int c = 0; c < 4; ++c) {
            const double v = sample(px + (c & 1), py + (c >> 1));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        double value = acc / (n * n);
        if (hi > lo) {
          // With n = 4 an edge pixel is the mean of 16 x 16 fresh samples; the coarse sum is
          // dropped.
          const int fine = 4 * n;
          acc = 0;
          for (int j = 0; j < fine; ++j)
            for (int i = 0; i < fine; ++i) acc += sample(px + (i + 0.5) / fine, py + (j + 0.5) / fine);
          value = acc / (fine * fine);
        }
        grey[static_cast<size_t>(py) * w + px] = static_cast<float>(value);
      }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  int threads = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, std::max(1, h));
  std::vector<std::thread> pool;
  // The bands join without gap or overlap, so no two threads write the same pixel: 10 rows on 4
  // threads split at 0, 2, 5, 7 and 10.
  for (int t = 0; t < threads; ++t) pool.emplace_back(renderRows, h * t / threads, h * (t + 1) / threads);
  for (auto& th : pool) th.join();

  if (o.vignetting > 0) {
    const double cx = w / 2.0, cy = h / 2.0, corner2 = cx * cx + cy * cy;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
        // Halfway from the centre to a corner the squared ratio is 0.25, so a vignetting of 0.2
        // leaves 95 % of the light.
        grey[static_cast<size_t>(py) * w + px] *= static_cast<float>(1 - o.vignetting * (dx * dx + dy * dy) / corner2);
      }
  }
  if (o.blurSigma > 0) GaussianBlur(grey, w, h, o.blurSigma);
  if (o.noiseSigma > 0) {
    // Drawn after the threads have joined, in pixel order, so the noise depends on the seed and
    // not on the thread count. Coming after the blur, it is not smoothed.
    std::mt19937 gen(o.noiseSeed);
    std::normal_distribution<double> noise(0, o.noiseSigma);
    for (float& v : grey) v = static_cast<float>(v + noise(gen));
  }
  const bool channelNoise = o.colour && (o.channelNoise[0] > 0 || o.channelNoise[1] > 0 || o.channelNoise[2] > 0);

  RenderedPhoto photo;
  photo.width = w;
  photo.height = h;
  photo.colour = o.colour;
  photo.pixels.resize(static_cast<size_t>(w) * h * (o.colour ? 3 : 1));
  // Clamps before the cast, because a value such as 260 would otherwise wrap round to a dark
  // pixel.
  auto quantise = [](double v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); };
  // A generator of its own leaves the grey noise the same whether or not channel noise is asked
  // for.
  std::mt19937 channelGen(o.noiseSeed + 0x9e3779b9u);
  std::normal_distribution<double> unit(0, 1);
  for (size_t i = 0; i < grey.size(); ++i) {
    if (channelNoise) {
      for (int c = 0; c < 3; ++c) {
        const double tint = c == 0 ? 1 : c == 1 ? 0.97 : 0.92;
        // Each pixel takes three draws even where a channel's level is 0, so changing one
        // channel's level does not shift the others' noise.
        photo.pixels[3 * i + c] = quantise(grey[i] * tint + o.channelNoise[c] * unit(channelGen));
      }
    } else if (o.colour) {
      photo.pixels[3 * i] = quantise(grey[i]);
      photo.pixels[3 * i + 1] = quantise(grey[i] * 0.97);
      photo.pixels[3 * i + 2] = quantise(grey[i] * 0.92);
    } else {
      photo.pixels[i] = quantise(grey[i]);
    }
  }

  return photo;
}

RenderedPhoto RenderGridPhoto(const RenderCamera& c, const RenderStation& s, const RenderGrid& grid,
                              const RenderOptions& o) {
  const int w = c.widthPx, h = c.heightPx;
  const double pw = c.formatWidthMm / w, ph = c.formatHeightMm / h;
  const auto sheet = SheetSampler(c, s, grid, o);
  // Sample positions arrive in pixels and the sheet takes millimetres, hence the pixel size.
  // Capturing by reference is enough, as RenderSampled joins its threads before it returns.
  RenderedPhoto photo = RenderSampled(w, h, o, [&](double sx, double sy) { return sheet(sx * pw, sy * ph); });
  for (int row = -2; row <= 10; ++row)
    for (int col = -2; col <= 14; ++col) {
      if ((row + col) % 2 != 0) continue;
      TargetTruth t;
      t.row = row;
      t.col = col;
      const bool front = ProjectToImage(c, s, grid.ObjectPoint(row, col), t.x, t.y);
      // Targets outside the frame or behind the camera are stored too, with inFrame false; those
      // behind keep x and y at 0.
      t.inFrame = front && t.x >= 0 && t.y >= 0 && t.x < w && t.y < h;
      photo.targets.push_back(t);
    }
  return photo;
}

}  // namespace calib3::test
