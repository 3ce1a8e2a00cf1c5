#include "Calib/detect/BurnsLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Calib/detect/Bucketize.h"
#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/ImageBlur.h"
#include "Calib/detect/ImageGradient.h"
#include "Calib/detect/Label.h"
#include "Calib/detect/PointMapping.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/numerics/DenseMatrix.h"

namespace {

// One support pixel's share of the weighted sums: gradient magnitude mag, blurred grey
// value iv divided by the shading's factor there, at (x, y).
inline void AddPixel(RegionStats& record, unsigned char mag, unsigned char iv, double factor, double x, double y) {
  const double m = mag / 256.0;
  const double w = m * m;
  const double intensity = iv / factor;
  record.sumW += w;
  record.sumX += w * x;
  record.sumY += w * y;
  record.sumI += w * intensity;
  record.sumXI += w * x * intensity;
  record.sumYI += w * y * intensity;
  record.sumXX += w * x * x;
  record.sumYY += w * y * y;
  record.sumXY += w * x * y;
  if (iv < record.minIntensity) record.minIntensity = iv;
  if (iv > record.maxIntensity) record.maxIntensity = iv;
}

// Whether (x, y) lies one pixel inside a side of a w x h image. The blur leaves the
// outermost rows and columns 0, so the gradient there is mostly the step to that 0: such
// pixels may join a region but take no part in its line fit, where their weight would
// pull an edge that runs out of the box towards the box's side.
inline bool OnBorderRing(int x, int y, int w, int h) { return y == 1 || y == h - 2 || x == 1 || x == w - 2; }

}  // namespace

VCLASS_DEFINE(BurnsLine, Transform)

BurnsLine::BurnsLine() = default;

BurnsLine::BurnsLine(GreyImage* image) : inputImage(image) {
  if (image) image->GetSize(width, height);
}

BurnsLine::~BurnsLine() = default;

int BurnsLine::FindCenter() {
  std::optional<Progress> progress;
  auto report = [&](int step) {
    if (stepReporter) {
      stepReporter(step);
      return;
    }
    if (!progress) progress.emplace(std::string("Find Center"), 1, kSteps);
    progress->SetValue(step);
  };
  if (!Blur()) return 0;
  report(1);
  if (!ComputeGradient()) return 0;
  report(2);
  int step = 3;
  if (!MakePartitions(report, step)) return 0;
  Vote(regs1, regs2, width, height);
  report(7);
  if (static_cast<int>(regs1.size()) > kMaxRegions) return 0;
  ComputeRegionStatistics();
  report(8);
  return 1;
}

int BurnsLine::Blur() {
  ImageBlur blur(inputImage);
  if (!blur.Run()) return 0;
  blurImage = blur.TakeResult();
  CALIB3_ASSERT(blurImage);
  return 1;
}

int BurnsLine::ComputeGradient() {
  ImageGradient gradient(blurImage.get(), 5, 3);
  if (!gradient.Run()) return 0;
  magImage = gradient.TakeMagnitude();
  orientImage = gradient.TakeOrientation();
  CALIB3_ASSERT(magImage && orientImage);
  return 1;
}

int BurnsLine::MakePartitions(const std::function<void(int)>& report, int& step) {
  std::unique_ptr<GreyImage> first, second;
  if (!MakePartition(first, 36, 0)) return 0;
  report(step++);
  if (!MakePartition(second, 36, 18)) return 0;
  report(step++);
  const int minPixels = width / 5;

  Label label1(first.get(), 0, minPixels);
  if (!label1.Run()) {
    messageId = label1.MessageId();
    return 0;
  }
  report(step++);
  regs1 = label1.TakeRegions();
  if (regs1.empty()) return 0;

  Label label2(second.get(), 0, minPixels);
  if (!label2.Run()) {
    messageId = label2.MessageId();
    return 0;
  }
  report(step++);
  regs2 = label2.TakeRegions();
  if (regs2.empty()) return 0;
  return 1;
}

std::vector<std::unique_ptr<Bucket>> BurnsLine::PartitionBuckets(double bucketWidth, double offset) {
  const int count = static_cast<int>(360 / bucketWidth);
  std::vector<std::unique_ptr<Bucket>> buckets;
  buckets.reserve(count + 1);
  const int step = 255 / (count + 1);
  int label = step;
  for (double a = offset; a < 360; a += bucketWidth) {
    AddBucket(a, a + bucketWidth, label, buckets);
    label += step;
  }
  return buckets;
}

int BurnsLine::MakePartition(std::unique_ptr<GreyImage>& labelImage, double bucketWidth, double offset) {
  auto buckets = PartitionBuckets(bucketWidth, offset);
  Bucketize bucketize(orientImage.get(), buckets, 0);
  if (!bucketize.Run()) {
    messageId = kBucketizeFailedMessage;
    return 0;
  }
  labelImage = bucketize.TakeResult();
  return 1;
}

void BurnsLine::AddBucket(double fromDeg, double toDeg, int label,
                          std::vector<std::unique_ptr<Bucket>>& buckets) {
  if (toDeg > 360) {
    AddBucket(fromDeg, 360, label, buckets);
    AddBucket(0, toDeg - 360, label, buckets);
    return;
  }
  const int low = static_cast<int>(fromDeg / 360 * 254 + 1);
  const int high = static_cast<int>(toDeg / 360 * 254 + 1);
  size_t index = 0;
  while (index < buckets.size() && buckets[index]->GetLow() < high) ++index;
  buckets.insert(buckets.begin() + index, std::make_unique<Bucket>(low, high, label));
  Bucket& b = *buckets[index];
  if (index > 0 && buckets[index - 1]->GetHigh() >= b.GetLow()) b.SetLow(buckets[index - 1]->GetHigh() + 1);
  if (index + 1 < buckets.size() && buckets[index + 1]->GetLow() <= b.GetHigh())
    b.SetHigh(buckets[index + 1]->GetLow() - 1);
}

void BurnsLine::Vote(LabelRegionList& first, LabelRegionList& second, int width, int height) {
  const double scale = 256 / std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
  GreyImage lengths1(width, height, GreyImage::kUninitialised), lengths2(width, height, GreyImage::kUninitialised);
  PaintLengths(&lengths1, first, scale);
  PaintLengths(&lengths2, second, scale);
  CompareLengths(&lengths1, &lengths2);
  RemoveOutvoted(first, 1, &lengths1);
  RemoveOutvoted(second, 2, &lengths1);
  for (auto& r : second) first.push_back(std::move(r));
  second.clear();
}

void BurnsLine::PaintLengths(GreyImage* lengthImage, const LabelRegionList& regions, double scale) {
  CALIB3_ASSERT(lengthImage);
  for (int y = 0; y < lengthImage->Height(); ++y) std::memset(lengthImage->RowPointer(y), 0, lengthImage->Width());
  for (const auto& region : regions) {
    int minX, minY, maxX, maxY, diagonal = 0, pixels;
    region->Bounds(minX, minY, maxX, maxY, diagonal, pixels);
    double code = diagonal * scale;
    const unsigned char value = static_cast<unsigned char>(code > 255 ? 255 : static_cast<int>(code));
    if (region->RunsList())
      for (const LabelRun* run : *region->RunsList()) PaintRun(run, lengthImage, value);
  }
}

void BurnsLine::PaintRun(const LabelRun* run, GreyImage* image, unsigned char value) {
  CALIB3_ASSERT(run->Y() >= 0 && run->Y() < image->Height());
  std::memset(image->RowPointer(run->Y()) + run->StartX(), value, run->Length());
}

void BurnsLine::CompareLengths(GreyImage* lengths1, const GreyImage* lengths2) {
  for (int y = 0; y < lengths1->Height(); ++y) {
    unsigned char* a = lengths1->RowPointer(y);
    const unsigned char* b = lengths2->RowPointer(y);
    const int w = lengths1->Width();
    for (int x = 0; x < w; ++x) a[x] = a[x] < b[x] ? 2 : 1;
  }
}

void BurnsLine::RemoveOutvoted(LabelRegionList& regions, int partition, const GreyImage* voteImage) {
  CALIB3_ASSERT(voteImage);
  LabelRegionList kept;
  kept.reserve(regions.size());
  for (auto& region : regions) {
    int votes = 0, pixels = 0;
    if (region->RunsList())
      for (const LabelRun* run : *region->RunsList()) {
        votes += CountVotes(run, voteImage, static_cast<unsigned char>(partition));
        pixels += run->Length();
      }
    if (votes < pixels / 2) continue;  // dropped: the unique_ptr left behind frees it
    kept.push_back(std::move(region));
  }
  regions = std::move(kept);
}

int BurnsLine::CountVotes(const LabelRun* run, const GreyImage* voteImage, unsigned char partition) {
  CALIB3_ASSERT(run->Y() >= 0 && run->Y() < voteImage->Height());
  const unsigned char* data = voteImage->RowPointer(run->Y());
  int count = 0;
  for (int x = run->StartX(); x < run->StartX() + run->Length(); ++x)
    if (data[x] == partition) ++count;
  return count;
}

void BurnsLine::ComputeRegionStatistics() {
  numRegions = static_cast<int>(regs1.size());
  regionStats.assign(numRegions, RegionStats());
  for (int k = 0; k < numRegions; ++k) AccumulateRegion(regs1[k].get(), k);
  lineSegs.clear();
  lineSegs.reserve(numRegions / 4);
  result = &segments;
  MakeLineSegments();
}

void BurnsLine::AccumulateRegion(const LabelRegion* region, int regionNum) {
  CALIB3_ASSERT(regionNum < numRegions);
  CALIB3_ASSERT(region && region->RunsList());
  RegionStats& record = regionStats[regionNum];
  int diagonal = 0, pixels;
  region->Bounds(record.minX, record.minY, record.maxX, record.maxY, diagonal, pixels);
  if (pixels < 5 || IsBorderStrip(*region, pixels, width, height)) return;
  AccumulatePixels(region, record);
}

bool BurnsLine::IsBorderStrip(const LabelRegion& region, int pixels, int width, int height) {
  // An edge of the picture crosses the border ring (OnBorderRing) at a few pixels; a region
  // lying mostly on it is the ring itself, whose line would run along the side of the image.
  int onRing = 0;
  for (const LabelRun* run : *region.RunsList()) {
    if (run->Y() == 1 || run->Y() == height - 2) {
      onRing += run->Length();
      continue;
    }
    const int last = run->StartX() + run->Length() - 1;
    onRing += (run->StartX() <= 1 && last >= 1) + (run->StartX() <= width - 2 && last >= width - 2);
  }
  return 2 * onRing >= pixels;
}

// The region's pixels off the border ring (OnBorderRing), each at its position or, with a
// point mapping, at its mapped position; the bounds then become those of the mapped
// positions (the ring's pixels included).
void BurnsLine::AccumulatePixels(const LabelRegion* region, RegionStats& record) {
  const PointMapping* mapping = pointMapping;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const LabelRun* run : *region->RunsList()) {
    CALIB3_ASSERT(run->Y() >= 0 && run->Y() < height);
    const unsigned char* magData = magImage->RowPointer(run->Y());
    const unsigned char* intenData = blurImage->RowPointer(run->Y());
    for (int px = run->StartX(); px < run->StartX() + run->Length(); ++px) {
      double x = px, y = run->Y();
      if (mapping) {
        const PixelPoint at = mapping->Forward({px + 0.5, run->Y() + 0.5});
        x = at.x - 0.5;
        y = at.y - 0.5;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
      if (diskRadius > 0) {
        const double dx = px + 0.5 - diskX, dy = run->Y() + 0.5 - diskY;
        if (dx * dx + dy * dy > diskRadius * diskRadius) continue;
      }
      if (!OnBorderRing(px, run->Y(), width, height))
        AddPixel(record, magData[px], intenData[px], shading.Factor(px + 0.5, run->Y() + 0.5), x, y);
    }
  }
  if (!mapping) return;
  constexpr double kFar = 1e7;  // pixels: no position of a sub-image
  if (!(minX <= maxX && minY <= maxY) || !(std::fabs(minX) < kFar && std::fabs(maxX) < kFar) ||
      !(std::fabs(minY) < kFar && std::fabs(maxY) < kFar)) {
    record.minIntensity = record.maxIntensity;  // no segment from positions that are not finite
    return;
  }
  record.minX = static_cast<int>(std::lround(minX));
  record.minY = static_cast<int>(std::lround(minY));
  record.maxX = static_cast<int>(std::lround(maxX));
  record.maxY = static_cast<int>(std::lround(maxY));
}

Shading BurnsLine::EstimateShading(const GreyImage& image) {
  // On blocks of k x k pixels (their sums): as precise a plane at a fraction of the work.
  constexpr int k = kShadingBlock, most = 255 * k * k;
  const int w = image.Width() / k, h = image.Height() / k;
  constexpr int r = (kShadingMargin + k - 1) / k;
  if (w <= 2 * r + 2 || h <= 2 * r + 2) return {};
  const size_t wz = static_cast<size_t>(w);
  std::vector<int> block(wz * h, 0);
  for (int y = 0; y < h * k; ++y) {
    const unsigned char* row = image.RowPointer(y);
    int* out = &block[(y / k) * wz];
    for (int x = 0; x < w * k; ++x) out[x / k] += row[x];
  }
  // Light and dark apart at the middle of the blocks' 5th and 95th percentiles.
  std::vector<long> histogram(most + 1, 0);
  for (const int v : block) ++histogram[v];
  const long n = static_cast<long>(block.size());
  int low = 0, high = most;
  for (long below = 0; low < most && (below += histogram[low]) < n / 20;) ++low;
  for (long above = 0; high > 0 && (above += histogram[high]) < n / 20;) --high;
  if (high - low < 20 * k * k) return {};
  const int threshold = (low + high) / 2;
  // Light blocks with no dark one within r blocks each way: the dark blocks counted along
  // each row, then those counts summed over a window of rows.
  std::vector<int> darkInRow(wz * h);
  std::vector<int> prefix(wz + 1, 0);
  for (int y = 0; y < h; ++y) {
    const int* row = &block[y * wz];
    for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + (row[x] <= threshold);
    int* out = &darkInRow[y * wz];
    for (int x = 0; x < w; ++x) out[x] = prefix[std::min(w, x + r + 1)] - prefix[std::max(0, x - r)];
  }
  std::vector<unsigned char> flat(wz * h, 0);
  std::vector<int> window(wz, 0);
  for (int y = 0; y < std::min(h, r); ++y)
    for (int x = 0; x < w; ++x) window[x] += darkInRow[y * wz + x];
  for (int y = 0; y < h; ++y) {
    if (y + r < h)
      for (int x = 0; x < w; ++x) window[x] += darkInRow[(y + r) * wz + x];
    if (y - r - 1 >= 0)
      for (int x = 0; x < w; ++x) window[x] -= darkInRow[(y - r - 1) * wz + x];
    for (int x = 0; x < w; ++x) flat[y * wz + x] = window[x] == 0;
  }
  // The plane I = a + b (x - x0) + c (y - y0) through the light blocks' means (at their
  // centres), fitted twice: the second time without blocks more than three times the
  // first fit's RMS (and a grey level) off it.
  const double x0 = image.Width() / 2.0, y0 = image.Height() / 2.0;
  double plane[3] = {0, 0, 0};
  auto fit = [&](double limit) {
    double a[3][3] = {}, b[3] = {}, sumII = 0, count = 0;
    for (int y = 0; y < h; ++y) {
      const double v = k * (y + 0.5) - y0;
      for (int x = 0; x < w; ++x) {
        if (!flat[y * wz + x]) continue;
        const double u = k * (x + 0.5) - x0, i = block[y * wz + x] / double(k * k);
        if (std::fabs(i - (plane[0] + plane[1] * u + plane[2] * v)) > limit) continue;
        a[0][1] += u;
        a[0][2] += v;
        a[1][1] += u * u;
        a[1][2] += u * v;
        a[2][2] += v * v;
        b[0] += i;
        b[1] += u * i;
        b[2] += v * i;
        sumII += i * i;
        count += 1;
      }
    }
    a[0][0] = count;
    a[1][0] = a[0][1];
    a[2][0] = a[0][2];
    a[2][1] = a[1][2];
    const double sums[3] = {b[0], b[1], b[2]};
    double normal[3][3];
    std::copy(&a[0][0], &a[0][0] + 9, &normal[0][0]);
    // Too few, or spread too little to give a gradient each way.
    if (count < 8 || a[1][1] < count * 4 || a[2][2] < count * 4 || !DenseGaussJordan(3, 1, &a[0][0], b)) return -1.0;
    std::copy(b, b + 3, plane);
    // The residuals' sum of squares from the sums: I.I - 2 p.B + p.N p.
    double sum2 = sumII;
    for (int j = 0; j < 3; ++j) {
      sum2 -= 2 * plane[j] * sums[j];
      for (int k = 0; k < 3; ++k) sum2 += plane[j] * normal[j][k] * plane[k];
    }
    return std::sqrt(std::max(0.0, sum2) / count);
  };
  const double rms = fit(1e300);
  if (rms < 0 || fit(3 * rms + 1) < 0) return {};
  if (!(plane[0] > threshold / double(k * k))) return {};
  Shading s{plane[1] / plane[0], plane[2] / plane[0], x0, y0};
  // Light that changes by more than a third across the image is not a gentle fall-off.
  if (!(std::fabs(s.gx) * image.Width() + std::fabs(s.gy) * image.Height() < 1.0 / 3)) return {};
  return s;
}

void BurnsLine::MakeLineSegments() {
  for (const RegionStats& record : regionStats) {
    auto segment = FitLineSegment(record);
    if (segment) lineSegs.push_back(std::move(segment));
  }
}

std::unique_ptr<LineSegment> BurnsLine::FitLineSegment(const RegionStats& r) {
  if (r.minIntensity == r.maxIntensity) return nullptr;
  double a[3][3] = {{r.sumXX, r.sumXY, r.sumX}, {r.sumXY, r.sumYY, r.sumY}, {r.sumX, r.sumY, r.sumW}};
  double p[3] = {r.sumXI, r.sumYI, r.sumI};
  if (!DenseGaussJordan(3, 1, &a[0][0], p)) return nullptr;
  const double pa = p[0], pb = p[1], pc = p[2];
  const double n = std::sqrt(pa * pa + pb * pb + 1);
  const double nx = pa / n;
  const double ny = pb / n;
  const double mean = r.sumI / r.sumW;
  const double k = (mean - pc) / n;
  if (nx == 0 && ny == 0) return nullptr;  // a flat plane crosses its mean nowhere

  // The line nx x + ny y = k, direction (ny, -nx), through a point on an axis.
  PixelPoint on;
  if (std::fabs(nx) >= std::fabs(ny))
    on = {k / nx, 0};
  else
    on = {0, k / ny};
  const double dirX = ny, dirY = -nx;

  // Crossings with the box's lines; a direction component of 0 has none with the box
  // lines it runs along, and the line is clipped by the other pair.
  auto atY = [&](double y, PixelPoint& q) {
    if (dirY == 0) return false;
    const double t = (y - on.y) / dirY;
    q = {on.x + t * dirX, on.y + t * dirY};
    return std::isfinite(q.x) && std::isfinite(q.y);
  };
  auto atX = [&](double x, PixelPoint& q) {
    if (dirX == 0) return false;
    const double t = (x - on.x) / dirX;
    q = {on.x + t * dirX, on.y + t * dirY};
    return std::isfinite(q.x) && std::isfinite(q.y);
  };
  PixelPoint a1, a2, a3, a4;
  const bool rows = atY(r.maxY, a1) && atY(r.minY, a2);
  const bool cols = atX(r.maxX, a3) && atX(r.minX, a4);
  PixelPoint s, e;
  auto dist2 = [](const PixelPoint& u, const PixelPoint& v) {
    return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y);
  };
  if (cols && (!rows || dist2(a4, a3) <= dist2(a1, a2))) {
    s = a4;
    e = a3;
  } else if (rows) {
    s = a2;
    e = a1;
  } else {
    return nullptr;
  }
  if (std::fabs(e.x - s.x) < 1e-10 && std::fabs(e.y - s.y) < 1e-10) return nullptr;
  s.x += 0.5;
  s.y += 0.5;
  e.x += 0.5;
  e.y += 0.5;
  auto lp = std::make_unique<LineSegment>(s, e);
  CALIB3_ASSERT(lp);
  const double contrast = static_cast<double>(r.maxIntensity) - r.minIntensity;
  const double sInv = 1 / n;
  double steepness;
  if (sInv < 1e-10)
    steepness = 1e10;
  else if (sInv > 0.9999999999)
    steepness = 1e-10;
  else
    steepness = std::sqrt(1 - sInv * sInv) / sInv;
  lp->SetContrast(contrast);
  lp->SetSteepness(steepness);
  lp->SetWidth(contrast / steepness);
  return lp;
}
