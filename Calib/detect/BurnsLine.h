#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Calib/detect/Bucket.h"
#include "Calib/detect/ChainResult.h"
#include "Calib/detect/LabelRegion.h"
#include "Calib/detect/LineSegment.h"
#include "Tarquil/numerics/Transform.h"

class GreyImage;
class PointMapping;

// The weighted sums of one line-support region, w = (m / 256)^2 for a pixel of gradient
// magnitude m, intensity I (blurred) at column x and row y.
struct RegionStats {
  double sumW = 0, sumX = 0, sumY = 0, sumI = 0, sumXI = 0, sumYI = 0;
  double sumXX = 0, sumYY = 0, sumXY = 0;
  unsigned char minIntensity = 255;
  unsigned char maxIntensity = 0;
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
};

using LineSegmentList = std::vector<std::unique_ptr<LineSegment>>;

// Light falling off linearly across an image: the intensity at (x, y) (the centre of pixel
// (i, j) at (i + 0.5, j + 0.5)) is 1 + gx (x - x0) + gy (y - y0) times what it is at
// (x0, y0). None: all 0.
struct Shading {
  double gx = 0, gy = 0;
  double x0 = 0, y0 = 0;
  double Factor(double x, double y) const { return 1 + gx * (x - x0) + gy * (y - y0); }
};

// Straight edges of a small grey image by the Burns line-support-region method: pixels
// are grouped by gradient orientation into connected regions under two partitions of the
// orientation circle shifted by half a bucket; each pixel votes for the partition whose
// region through it is longer; in each surviving region a plane weighted by gradient
// magnitude is fitted to the intensity, and the segment is where that plane crosses the
// region's mean intensity, clipped to the region's bounding box. The pixels one inside the
// image's sides, whose gradient is the step to the blur's border of 0, take no part in the
// fits, and a region lying mostly on them gives no segment. The result is the segment
// list, which TakeResult hands to the caller.
//
// The extraction ("Find Center") has eight steps. Without a step reporter they go to a
// progress of its own, so a cancel confirmed in the progress dialog stops it at the next
// step; a reporter (for an extraction on a worker thread) receives them instead.
class BurnsLine : public Transform {
  VCLASS_DECLARE(BurnsLine);

 public:
  static constexpr int kMaxRegions = 600;
  static constexpr int kBucketizeFailedMessage = 460;
  static constexpr int kSteps = 8;

  BurnsLine();
  explicit BurnsLine(GreyImage* image);
  ~BurnsLine() override;
  BurnsLine(const BurnsLine&) = delete;
  BurnsLine& operator=(const BurnsLine&) = delete;

  // Receives the steps 1..8 of each extraction; it may throw to stop the extraction.
  void SetStepReporter(std::function<void(int step)> reporter) { stepReporter = std::move(reporter); }
  // Positions for the plane fits, in the image's own pixels (the centre of pixel (i, j) at
  // (i + 0.5, j + 0.5)); without one (null, the default) the pixel grid itself.
  void SetPointMapping(const PointMapping* mapping) { pointMapping = mapping; }
  // Only pixels whose centres lie within `radius` of (x, y) (image pixels) take part in
  // the plane fits; the regions and their bounds are as without it. Radius 0: all.
  void SetSupportDisk(double x, double y, double radius) {
    diskX = x;
    diskY = y;
    diskRadius = radius;
  }
  // The plane fits take the intensities with this shading divided out (none by default).
  // A brightness gradient left in them tilts every edge's plane by the gradient at the
  // mean intensity and so moves the edges' crossing.
  void SetShading(const Shading& s) { shading = s; }
  // The shading of an image of dark and light areas, from its light pixels at least
  // kShadingMargin pixels from any dark one; none where there are too few of them or the
  // fit is not sound (measured on blocks of kShadingBlock x kShadingBlock pixels).
  static Shading EstimateShading(const GreyImage& image);
  static constexpr int kShadingMargin = 8;
  static constexpr int kShadingBlock = 4;

  // The whole extraction; 1 when the segment list was made. On 0, MessageId() names the
  // message the caller should show (460 or 547), or is 0 when none is due.
  int FindCenter();
  LineSegmentList TakeResult() { return std::move(lineSegs); }
  int MessageId() const { return messageId; }

  // One bucket of a partition, from degrees to orientation codes (0 degrees is code 1,
  // 360 is 255), inserted in order with overlaps trimmed; wraps past 360.
  static void AddBucket(double fromDeg, double toDeg, int label,
                        std::vector<std::unique_ptr<Bucket>>& buckets);
  // The buckets of one partition of the orientation circle.
  static std::vector<std::unique_ptr<Bucket>> PartitionBuckets(double bucketWidth, double offset);
  // The plane fit of one record and its segment; null where there is none.
  static std::unique_ptr<LineSegment> FitLineSegment(const RegionStats& record);
  // Intermediate results, for tests.
  const LabelRegionList& Regions() const { return regs1; }
  const std::vector<RegionStats>& Stats() const { return regionStats; }

  // The vote between two lists of regions of one image size: each pixel votes for the
  // list whose region through it has the longer bounding-box diagonal (ties and pixels in
  // no region for the first); regions with fewer votes than half their pixels are dropped
  // and the survivors of the second list join the first.
  static void Vote(LabelRegionList& first, LabelRegionList& second, int width, int height);
  // Whether at least half of a region's `pixels` lie one pixel inside the side of an image
  // of that size, where the gradient is the step to the blur's border of 0: such a region
  // gives no segment.
  static bool IsBorderStrip(const LabelRegion& region, int pixels, int width, int height);

 private:
  int Blur();
  int ComputeGradient();
  int MakePartitions(const std::function<void(int)>& report, int& step);
  int MakePartition(std::unique_ptr<GreyImage>& labelImage, double bucketWidth, double offset);
  static void PaintLengths(GreyImage* lengthImage, const LabelRegionList& regions, double scale);
  static void PaintRun(const LabelRun* run, GreyImage* image, unsigned char value);
  static void CompareLengths(GreyImage* lengths1, const GreyImage* lengths2);
  static void RemoveOutvoted(LabelRegionList& regions, int partition, const GreyImage* voteImage);
  static int CountVotes(const LabelRun* run, const GreyImage* voteImage, unsigned char partition);
  void ComputeRegionStatistics();
  void AccumulateRegion(const LabelRegion* region, int regionNum);
  void AccumulatePixels(const LabelRegion* region, RegionStats& record);
  void MakeLineSegments();

  std::unique_ptr<GreyImage> blurImage;
  int height = 0;
  int width = 0;
  LabelRegionList regs2;
  LabelRegionList regs1;
  std::unique_ptr<GreyImage> orientImage;
  ChainResult<LineSegmentList> segments;
  LineSegmentList& lineSegs = segments.value;
  int numRegions = 0;
  std::vector<RegionStats> regionStats;
  std::unique_ptr<GreyImage> magImage;
  GreyImage* inputImage = nullptr;
  int messageId = 0;
  std::function<void(int)> stepReporter;
  const PointMapping* pointMapping = nullptr;
  double diskX = 0, diskY = 0, diskRadius = 0;
  Shading shading;
};

VCLASS_EXTERN(BurnsLine);
