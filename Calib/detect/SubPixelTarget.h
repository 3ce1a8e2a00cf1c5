#pragma once

#include <memory>
#include <vector>

#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/ChainResult.h"
#include "Calib/detect/PixelBox.h"

class GreyImage;
class PointMapping;

// An image position with a variance per axis. Candidate crossings carry, in the variance
// fields, the scores of the two segments that made them.
struct ScoredPoint {
  double x = 0;
  double y = 0;
  double varX = 0;
  double varY = 0;
  int flagX = 0;  // the random variables' flags, carried along with the variances
  int flagY = 0;
};

// The centre of one grid target (a crossing of straight edges) to a fraction of a pixel:
// the search box is cut out of the photograph, its straight edges extracted and scored,
// every pair of clearly non-parallel segments intersected, the crossings near the expected
// position kept, clusters merged, and the rest averaged. The result, after a successful
// search, is the centre (a ChainResult<ScoredPoint>, also read with Result()).
class SubPixelTarget : public Transform {
  VCLASS_DECLARE(SubPixelTarget);

 public:
  // The box and expected position are in photograph pixels. The least box the clipping
  // may leave is max(minimum, trunc(side * ratio)) on each axis.
  SubPixelTarget();
  SubPixelTarget(const GreyImage* image, const PixelBox& box, const ScoredPoint& position, double ratio,
                 int minimum);
  ~SubPixelTarget() override;
  SubPixelTarget(const SubPixelTarget&) = delete;
  SubPixelTarget& operator=(const SubPixelTarget&) = delete;

  // Passed to the line extraction of the search (BurnsLine::SetStepReporter).
  void SetStepReporter(std::function<void(int step)> reporter) { stepReporter = std::move(reporter); }
  // Photograph positions to a plane where the edges are straight (null, the default: none).
  // With one, the segments are fitted and crossed in that plane, near the box, and the
  // centre is taken back to photograph pixels.
  void SetPointMapping(const PointMapping* mapping) { pointMapping = mapping; }
  // The edges fitted from the pixels within this many pixels of the expected position
  // alone (0, the default: the whole box).
  void SetSupportRadius(double radius) { supportRadius = radius; }

  // 1 when the centre was measured (Result() in photograph pixels, standard deviation from
  // the segments' scores). On 0, MessageId() is the message due (460, 547) or 0.
  int FindTargetCenter();
  const ScoredPoint& Result() const { return centre; }
  int MessageId() const { return messageId; }
  const PixelBox& SearchBox() const { return searchBox; }

  // Clips the search box to the image; 0 when too little is left.
  int ClipSearchBox();
  // The estimate from the segments, in sub-image pixels; `centre` holds the expected
  // position on entry.
  static int EstimateCenter(LineSegmentList& lines, ScoredPoint& centre, int minLines, int width);
  static int AreNearlyParallel(const LineSegment* ls1, const LineSegment* ls2);
  static int AverageCandidates(std::vector<ScoredPoint>& candidates, ScoredPoint& centre, double maxDist);
  static void FilterAndMergeCandidates(std::vector<ScoredPoint>& candidates, double maxDist,
                                       const ScoredPoint& centre);
  static double MergeThreshold(const std::vector<ScoredPoint>& candidates);

 private:
  static void DropRejectedLines(LineSegmentList& lines, std::vector<double>& scores);
  static void IntersectLinePairs(const LineSegmentList& lines, std::vector<ScoredPoint>& candidates,
                                 const std::vector<double>& scores);

  int minHeight = 0;
  int minWidth = 0;
  ChainResult<ScoredPoint> found;
  ScoredPoint& centre = found.value;
  ScoredPoint expectedPosition;
  PixelBox searchBox;
  const GreyImage* sourceImage = nullptr;
  int messageId = 0;
  std::function<void(int)> stepReporter;
  double supportRadius = 0;
  const PointMapping* pointMapping = nullptr;
};

VCLASS_EXTERN(SubPixelTarget);
