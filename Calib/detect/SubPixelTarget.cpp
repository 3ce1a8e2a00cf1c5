/*
 * Finds the centre of a target inside a box of a photograph as the crossing point of the lines
 * seen there. FindTargetCenter cuts the clipped box out as an image of its own, lets BurnsLine
 * extract segments from it and passes them to EstimateCenter, which scores them, intersects them
 * in pairs and averages the crossings near the expected position. With a point mapping this
 * happens in the mapped plane, and the centre is mapped back at the end. Coordinates are relative
 * to the box until the last step adds its corner.
 */
#include "Calib/detect/SubPixelTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/PointMapping.h"

namespace {

// A photograph's mapping seen from a sub-image whose top-left corner is `origin`, shifted
// so that the centre of the sub-image stays where it is: near the box, the mapped plane
// and the sub-image's pixels nearly agree.
class SubImageMapping : public PointMapping {
 public:
  SubImageMapping(const PointMapping& photo, const PixelPoint& origin, const PixelPoint& centre)
      : photo(photo), origin(origin) {
    const PixelPoint mapped = photo.Forward(centre);
    // Makes Forward leave the centre in place. With origin (100, 50), centre (120, 70) mapped to
    // (123, 69), the shift is (103, 49), and sub-image point (20, 20) maps to (20, 20).
    shift = {mapped.x - centre.x + origin.x, mapped.y - centre.y + origin.y};
  }
  PixelPoint Forward(const PixelPoint& p) const override {
    const PixelPoint q = photo.Forward({p.x + origin.x, p.y + origin.y});
    return {q.x - shift.x, q.y - shift.y};
  }
  PixelPoint Inverse(const PixelPoint& p) const override {
    const PixelPoint q = photo.Inverse({p.x + shift.x, p.y + shift.y});
    return {q.x - origin.x, q.y - origin.y};
  }

 private:
  // Held by reference, so the photograph's mapping must outlive this object.
  const PointMapping& photo;
  PixelPoint origin;
  PixelPoint shift;
};

}  // namespace

VCLASS_DEFINE(SubPixelTarget, Transform)

SubPixelTarget::SubPixelTarget() = default;

SubPixelTarget::~SubPixelTarget() = default;

SubPixelTarget::SubPixelTarget(const GreyImage* image, const PixelBox& box, const ScoredPoint& position,
                               double ratio, int minimum)
    : minHeight(std::max(minimum, static_cast<int>(box.Height() * ratio))),
      minWidth(std::max(minimum, static_cast<int>(box.Width() * ratio))),
      expectedPosition(position),
      searchBox(box),
      sourceImage(image) {}

int SubPixelTarget::ClipSearchBox() {
  if (!sourceImage) return 0;
  PixelBox whole{0, 0, sourceImage->Width(), sourceImage->Height()};
  PixelBox clipped = searchBox.Intersection(whole);
  if (clipped.IsEmpty()) return 0;
  if (clipped.Width() < minWidth || clipped.Height() < minHeight) return 0;
  searchBox = clipped;
  return 1;
}

int SubPixelTarget::FindTargetCenter() {
  centre = ScoredPoint();
  if (!ClipSearchBox()) return 0;
  const int left = searchBox.left, top = searchBox.top;
  const int w = searchBox.Width(), h = searchBox.Height();

  // The pixels start out undefined, so the loop must fill every row. Clipping has already made
  // sure that the source rows and columns exist.
  GreyImage subImage(w, h, GreyImage::kUninitialised);
  for (int y = 0; y < h; ++y)
    std::memcpy(subImage.RowPointer(y), sourceImage->RowPointer(top + y) + left, w);

  ScoredPoint expected = expectedPosition;
  expected.x -= left;
  expected.y -= top;

  std::unique_ptr<SubImageMapping> local;
  if (pointMapping) {
    local = std::make_unique<SubImageMapping>(*pointMapping, PixelPoint{double(left), double(top)},
                                              PixelPoint{left + w / 2.0, top + h / 2.0});
    // The lines will be measured in the mapped plane, so the expected position has to be moved
    // there too before distances are taken.
    const PixelPoint at = local->Forward({expected.x, expected.y});
    expected.x = at.x;
    expected.y = at.y;
  }

  BurnsLine burns(&subImage);
  if (stepReporter) burns.SetStepReporter(stepReporter);
  burns.SetPointMapping(local.get());
  // The disk is given in plain sub-image pixels, which is why it uses expectedPosition and not the
  // mapped `expected`.
  if (supportRadius > 0) burns.SetSupportDisk(expectedPosition.x - left, expectedPosition.y - top, supportRadius);
  burns.SetShading(BurnsLine::EstimateShading(subImage));
  if (!burns.FindCenter()) {
    messageId = burns.MessageId();
    return 0;
  }
  LineSegmentList lines = burns.TakeResult();
  // EstimateCenter reads the expected position from `centre` and overwrites it only when it
  // succeeds.
  centre = expected;
  if (!EstimateCenter(lines, centre, 2, w)) return 0;
  if (local) {
    const PixelPoint at = local->Inverse({centre.x, centre.y});
    // A mapping may have no usable inverse at this point, which then counts as no centre found.
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return 0;
    centre.x = at.x;
    centre.y = at.y;
  }
  centre.x += left;
  centre.y += top;
  result = &found;
  return 1;
}

int SubPixelTarget::EstimateCenter(LineSegmentList& lines, ScoredPoint& centre, int minLines, int w) {
  if (static_cast<int>(lines.size()) < minLines) return 0;
  const PixelPoint expected{centre.x, centre.y};
  std::vector<double> scores;
  scores.reserve(lines.size());
  int accepted = 0;
  for (const auto& line : lines) {
    const double c = line->GetContrast();
    const double len = line->Length();
    const double dist = line->DistanceTo(expected);
    // For w = 40 a line needs contrast 10, length 8 and a distance of at most 10. The score weighs
    // nearness 1/2, length 1/3 and contrast 1/6: distance 2, length 10 and contrast 64 give 0.4 +
    // 0.25 + 0.083 = 0.733.
    if (c >= 10 && len >= w / 5.0 && dist <= w / 4.0) {
      scores.push_back(0.5 * std::max(0.0, 1 - dist / (w / 4.0)) + (1.0 / 3) * std::min(1.0, len / (w / 3.0)) +
                       (1.0 / 6) * std::min(1.0, c / 128));
      ++accepted;
    } else {
      // Accepted lines never score below 0, so -1 can mark the rejected ones.
      scores.push_back(-1);
    }
  }
  if (accepted < minLines) return 0;
  DropRejectedLines(lines, scores);
  std::vector<ScoredPoint> candidates;
  candidates.reserve(2);
  IntersectLinePairs(lines, candidates, scores);
  return AverageCandidates(candidates, centre, w / 4.0);
}

// Closes the gaps in both lists in step, keeping the order, so that scores[i] still belongs to
// lines[i].
void SubPixelTarget::DropRejectedLines(LineSegmentList& lines, std::vector<double>& scores) {
  size_t out = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (scores[i] < 0) continue;
    lines[out] = std::move(lines[i]);
    scores[out] = scores[i];
    ++out;
  }
  lines.resize(out);
  scores.resize(out);
}

void SubPixelTarget::IntersectLinePairs(const LineSegmentList& lines, std::vector<ScoredPoint>& candidates,
                                        const std::vector<double>& scores) {
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j) {
      PixelPoint at;
      // Until AverageCandidates runs, varX and varY of a candidate carry the scores of its two
      // lines, not variances.
      if (!AreNearlyParallel(lines[i].get(), lines[j].get()) && lines[i]->Intersect(*lines[j], at))
        candidates.push_back({at.x, at.y, scores[i], scores[j]});
    }
}

int SubPixelTarget::AreNearlyParallel(const LineSegment* ls1, const LineSegment* ls2) {
  CALIB3_ASSERT(ls1 && ls2);
  const double d = std::fabs(ls1->Angle() - ls2->Angle());
  // Directions are in degrees and a line has no sense of direction, so differences near 0, 180 and
  // 360 all count as parallel. Angles 5 and 355 differ by 350 and are rejected as a pair. Such
  // lines would cross at a poorly defined point.
  return (d < 15 || d > 345 || (d > 165 && d < 195)) ? 1 : 0;
}

int SubPixelTarget::AverageCandidates(std::vector<ScoredPoint>& candidates, ScoredPoint& centre, double maxDist) {
  if (candidates.empty()) return 0;
  FilterAndMergeCandidates(candidates, maxDist, centre);
  if (candidates.empty()) return 0;
  double sx = 0, sy = 0, ss = 0;
  for (const ScoredPoint& c : candidates) {
    sx += c.x;
    sy += c.y;
    ss += (c.varX + c.varY) / 2;
  }
  const double n = static_cast<double>(candidates.size());
  const double meanScore = ss / n;
  // Turns the mean score into a spread: score 1 gives 0.1 pixel, score 0 gives maxDist. With
  // maxDist 10 and score 0.5 it is 5.05.
  const double sd = maxDist + (0.1 - maxDist) * meanScore;
  centre.x = sx / n;
  centre.y = sy / n;
  centre.varX = sd * sd;
  centre.varY = sd * sd;
  return 1;
}

void SubPixelTarget::FilterAndMergeCandidates(std::vector<ScoredPoint>& candidates, double maxDist,
                                              const ScoredPoint& centre) {
  auto distance = [](const ScoredPoint& a, const ScoredPoint& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  };
  std::erase_if(candidates, [&](const ScoredPoint& c) { return distance(c, centre) > maxDist; });
  // With three candidates or fewer there is no merging, and they are averaged as they are.
  if (candidates.size() <= 3) return;
  const double thr = MergeThreshold(candidates);
  bool mergedInPass = true;
  while (mergedInPass) {
    mergedInPass = false;
    for (size_t a = 0; a < candidates.size() && !mergedInPass; ++a) {
      bool merged = false;
      size_t b = 0;
      while (b < candidates.size()) {
        if (b == a) {
          ++b;
          continue;
        }
        // Both references are taken anew on each turn, because erasing shifts the elements behind
        // them.
        ScoredPoint& A = candidates[a];
        const ScoredPoint& B = candidates[b];
        if (distance(A, B) <= thr) {
          A.x = (A.x + B.x) / 2;
          A.y = (A.y + B.y) / 2;
          A.varX = (A.varX + B.varX) / 2;
          A.varY = (A.varY + B.varY) / 2;
          candidates.erase(candidates.begin() + b);
          // Erasing an element before A moves A down by one, so its index must follow. b stays,
          // since the next candidate has slid into its place.
          if (b < a) --a;
          merged = true;
        } else {
          ++b;
        }
      }
      // A's position has changed, so the search starts again from the first candidate. Each merge
      // removes one, so the loop ends.
      if (merged) mergedInPass = true;
    }
  }
}

// Splits the pair distances at their widest gap, taking near ones as the same crossing. Sorted
// distances 1, 2, 9, 10, 10, 11 have the widest gap between 2 and 9, giving 5.5. Of equal gaps the
// first wins.
double SubPixelTarget::MergeThreshold(const std::vector<ScoredPoint>& candidates) {
  std::vector<double> dists;
  const size_t n = candidates.size();
  dists.reserve(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = candidates[i].x - candidates[j].x, dy = candidates[i].y - candidates[j].y;
      dists.push_back(std::sqrt(dx * dx + dy * dy));
    }
  std::sort(dists.begin(), dists.end());
  if (dists.size() < 2) return dists.empty() ? 0 : dists[0];
  size_t best = 0;
  double gap = dists[1] - dists[0];
  for (size_t i = 1; i + 1 < dists.size(); ++i)
    if (dists[i + 1] - dists[i] > gap) {
      gap = dists[i + 1] - dists[i];
      best = i;
    }
  return (dists[best] + dists[best + 1]) / 2;
}
