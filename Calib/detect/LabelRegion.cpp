/*
 * Holds a region's pixels as horizontal runs, measures them, and recycles the memory of runs,
 * regions and run lists per thread. A run enters through the constructor or AddRun, moves on when
 * another region calls AddRuns and this one ClearRuns, and is deleted with the region that holds
 * it last. Runs and regions get their memory through Take and Give, run lists through NewList and
 * DropList.
 */
#include "Calib/detect/LabelRegion.h"

#include <cmath>
#include <new>
#include <vector>

#include "Tarquil/framework/Assertions.h"

namespace {

// Freed runs and regions of this thread, and run lists emptied with their room kept. The
// pointer stays readable while the thread ends, so what is dropped after the cache has
// gone is simply freed.
constexpr std::size_t kRunCacheLimit = 1 << 16;
constexpr std::size_t kRegionCacheLimit = 1 << 14;
constexpr std::size_t kListCacheLimit = 1 << 12;
constexpr std::size_t kListCapacityLimit = 64;  // longer lists are freed
struct Cache {
  std::vector<void*> runs;
  std::vector<void*> regions;
  std::vector<std::unique_ptr<LabelRegion::RunList>> lists;
};
thread_local Cache* cache = nullptr;
struct CacheOwner {
  Cache blocks;
  CacheOwner() { cache = &blocks; }
  ~CacheOwner() {
    cache = nullptr;
    for (void* p : blocks.runs) ::operator delete(p);
    for (void* p : blocks.regions) ::operator delete(p);
  }
};
thread_local CacheOwner cacheOwner;

void* Take(std::vector<void*> Cache::*list, std::size_t size) {
  (void)cacheOwner;  // made on the thread's first use
  if (cache && !(cache->*list).empty()) {
    void* p = (cache->*list).back();
    (cache->*list).pop_back();
    return p;
  }
  return ::operator new(size);
}

void Give(std::vector<void*> Cache::*list, void* p, std::size_t limit) {
  if (cache && (cache->*list).size() < limit) {
    (cache->*list).push_back(p);
    return;
  }
  ::operator delete(p);
}

std::unique_ptr<LabelRegion::RunList> NewList() {
  if (cache && !cache->lists.empty()) {
    std::unique_ptr<LabelRegion::RunList> list = std::move(cache->lists.back());
    cache->lists.pop_back();
    return list;
  }
  auto list = std::make_unique<LabelRegion::RunList>();
  list->reserve(10);
  return list;
}

void DropList(std::unique_ptr<LabelRegion::RunList> list) {
  // A list that is not kept is freed with the parameter on return; the runs it names are not
  // deleted either way. At most 4096 lists are kept, each with room for at most 64 pointers.
  if (!list || !cache || cache->lists.size() >= kListCacheLimit || list->capacity() > kListCapacityLimit) return;
  list->clear();
  cache->lists.push_back(std::move(list));
}

}  // namespace

void* LabelRun::operator new(std::size_t size) {
  // The cached blocks are exactly sizeof(LabelRun), so a request of another size, as from a
  // derived class, bypasses the cache here and in operator delete.
  if (size != sizeof(LabelRun)) return ::operator new(size);
  return Take(&Cache::runs, size);
}

void LabelRun::operator delete(void* p, std::size_t size) {
  if (!p) return;
  if (size != sizeof(LabelRun)) return ::operator delete(p);
  Give(&Cache::runs, p, kRunCacheLimit);
}

void* LabelRegion::operator new(std::size_t size) {
  if (size != sizeof(LabelRegion)) return ::operator new(size);
  return Take(&Cache::regions, size);
}

void LabelRegion::operator delete(void* p, std::size_t size) {
  if (!p) return;
  if (size != sizeof(LabelRegion)) return ::operator delete(p);
  Give(&Cache::regions, p, kRegionCacheLimit);
}

LabelRegion::LabelRegion(unsigned char pixelValue, int label, LabelRun* firstRun)
    : label(label), pixelValue(pixelValue) {
  ++liveCount;
  if (firstRun) {
    (void)cacheOwner;
    runs = NewList();
    runs->push_back(firstRun);
  }
}

LabelRegion::~LabelRegion() {
  --liveCount;
  // The runs go first, since DropList only empties the list of its pointers.
  if (runs)
    for (LabelRun* r : *runs) delete r;
  DropList(std::move(runs));
}

void LabelRegion::AddRun(LabelRun* run) {
  CALIB3_ASSERT(runs);
  runs->push_back(run);
}

// Copies the pointers only: until ClearRuns is called on the source, both regions name the same
// runs and would each delete them.
void LabelRegion::AddRuns(const RunList& others) {
  CALIB3_ASSERT(runs);
  runs->insert(runs->end(), others.begin(), others.end());
}

void LabelRegion::ClearRuns() { DropList(std::move(runs)); }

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
  // The bounds are inclusive, hence the 1: columns 2 to 5 and rows 0 to 2 make 4 by 3, diagonal 5.
  const double w = maxX - minX + 1;
  const double h = maxY - minY + 1;
  diagonal = static_cast<int>(std::sqrt(w * w + h * h));
}

int LabelRegion::IsLargerThan(int n) const {
  if (!runs) return 0;
  // Stops at the first run that takes the count past n: a run of 5 turns n = 4 into -1, but n = 5
  // into 0, which is not larger.
  for (const LabelRun* r : *runs) {
    n -= r->Length();
    if (n < 0) return 1;
  }
  return 0;
}
