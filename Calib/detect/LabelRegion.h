#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Calib/detect/LabelRun.h"

// A connected region of equal pixel value, as horizontal runs. The region owns its runs.
class LabelRegion {
 public:
  using RunList = std::vector<LabelRun*>;

  LabelRegion(unsigned char pixelValue, int label, LabelRun* firstRun);
  ~LabelRegion();
  LabelRegion(const LabelRegion&) = delete;
  LabelRegion& operator=(const LabelRegion&) = delete;

  // As the runs: a labelling makes and drops regions by the thousand, so their memory
  // and that of their run lists is kept for reuse on the thread that dropped them.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  int GetLabel() const { return label; }
  unsigned char PixelValue() const { return pixelValue; }
  const RunList* RunsList() const { return runs.get(); }

  void AddRun(LabelRun* run);
  // Takes over every run of another list, in order.
  void AddRuns(const RunList& others);
  // Forgets the run list without deleting the runs (they now belong to another region).
  void ClearRuns();

  // Inclusive bounding box, trunc of the box diagonal and the pixel count. Without runs
  // all are 0 but the diagonal, which is left as it was.
  void Bounds(int& minX, int& minY, int& maxX, int& maxY, int& diagonal, int& pixels) const;
  // 1 when the region has more than n pixels.
  int IsLargerThan(int n) const;

  // Regions made on this thread less those dropped on it.
  static int LiveCount() { return liveCount; }

 private:
  int label;
  unsigned char pixelValue;
  std::unique_ptr<RunList> runs;
  static inline thread_local int liveCount = 0;
};

// Regions in ascending order of label; the list owns them.
using LabelRegionList = std::vector<std::unique_ptr<LabelRegion>>;
