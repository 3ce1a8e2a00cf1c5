#include "Calib/detect/LabelRegion.h"

#include <cmath>
#include <new>
#include <vector>

#include "Tarquil/framework/Assertions.h"

namespace {

// Freed runs of this thread. The pointer stays readable while the thread ends, so a run
// dropped after the cache has gone is simply freed.
constexpr std::size_t kRunCacheLimit = 1 << 16;
thread_local std::vector<void*>* runCache = nullptr;
struct RunCacheOwner {
  std::vector<void*> blocks;
  RunCacheOwner() { runCache = &blocks; }
  ~RunCacheOwner() {
    runCache = nullptr;
    for (void* p : blocks) ::operator delete(p);
  }
};
thread_local RunCacheOwner runCacheOwner;

}  // namespace

void* LabelRun::operator new(std::size_t size) {
  (void)runCacheOwner;  // made on the thread's first run
  if (size == sizeof(LabelRun) && runCache && !runCache->empty()) {
    void* p = runCache->back();
    runCache->pop_back();
    return p;
  }
  return ::operator new(size);
}

void LabelRun::operator delete(void* p, std::size_t size) {
  if (p && size == sizeof(LabelRun) && runCache && runCache->size() < kRunCacheLimit) {
    runCache->push_back(p);
    return;
  }
  ::operator delete(p);
}

LabelRegion::LabelRegion(unsigned char pixelValue, int label, LabelRun* firstRun)
    : label(label), pixelValue(pixelValue) {
  ++liveCount;
  if (firstRun) {
    runs = std::make_unique<RunList>();
    runs->reserve(10);
    runs->push_back(firstRun);
  }
}

LabelRegion::~LabelRegion() {
  --liveCount;
  if (runs)
    for (LabelRun* r : *runs) delete r;
}

void LabelRegion::AddRun(LabelRun* run) {
  CALIB3_ASSERT(runs);
  runs->push_back(run);
}

void LabelRegion::AddRuns(const RunList& others) {
  CALIB3_ASSERT(runs);
  runs->insert(runs->end(), others.begin(), others.end());
}

void LabelRegion::ClearRuns() { runs.reset(); }

void LabelRegion::Bounds(int& minX, int& minY, int& maxX, int& maxY, int& diagonal, int& pixels) const {
  minX = minY = maxX = maxY = pixels = 0;
  if (!runs || runs->empty()) return;
  bool first = true;
  for (const LabelRun* r : *runs) {
    const int x0 = r->StartX();
    const int x1 = r->StartX() + r->Length() - 1;
    if (first) {
      minX = x0;
      maxX = x1;
      minY = maxY = r->Y();
      first = false;
    } else {
      if (x0 < minX) minX = x0;
      if (x1 > maxX) maxX = x1;
      if (r->Y() < minY) minY = r->Y();
      if (r->Y() > maxY) maxY = r->Y();
    }
    pixels += r->Length();
  }
  const double w = maxX - minX + 1;
  const double h = maxY - minY + 1;
  diagonal = static_cast<int>(std::sqrt(w * w + h * h));
}

int LabelRegion::IsLargerThan(int n) const {
  if (!runs) return 0;
  for (const LabelRun* r : *runs) {
    n -= r->Length();
    if (n < 0) return 1;
  }
  return 0;
}
