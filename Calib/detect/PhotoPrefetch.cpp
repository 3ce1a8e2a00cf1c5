/*
 * Decodes photographs on worker threads in list order while a caller collects them in ascending
 * order. A worker claims the next index, restores or decodes the pixels and runs the task without
 * the lock, then publishes the result under it; Take waits for that result and hands it over. One
 * mutex guards the counters and result arrays, and one condition variable carries news both ways:
 * a result is ready, or room has been freed.
 */
#include "Calib/detect/PhotoPrefetch.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Calib/detect/KeptPixels.h"
#include "Tarquil/framework/DeferredAssertion.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/images/Image.h"
#include "platform/imagelib/ImageLib.h"

namespace {

std::atomic<int> threadsOverride{0};

// Pixels of a photograph ahead in memory at once: its grey rows (a JPEG decode
// converts them as they come).
constexpr std::size_t kBytesPerPixel = 1;

}  // namespace

int CalibrationThreads() {
  int n = threadsOverride;
  if (n <= 0) n = preferences ? preferences->Get(kSettingThreads) : kSettingThreads.defaultValue;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may answer 0 when the number of cores is unknown.
  return std::max(n, 1);
}

void SetCalibrationThreads(int threads) { threadsOverride = std::max(threads, 0); }

// Counts every photograph as the largest one, so any mix fits: 192 MiB over 6000 x 4000 pixels
// gives 201326592 / 24000000 = 8. Starting at 1 keeps the division defined for an empty list.
std::size_t PhotoPrefetch::Holding(const std::vector<Photo>& photos, std::size_t memory) {
  std::size_t largest = 1;
  for (const Photo& p : photos)
    if (p.width > 0 && p.height > 0)
      largest = std::max(largest, static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  return std::max<std::size_t>(1, memory / (largest * kBytesPerPixel));
}

std::size_t PhotoPrefetch::Workers(const std::vector<Photo>& photos, int threads, std::size_t memory) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::min({static_cast<std::size_t>(threads), Holding(photos, memory), photos.size()});
}

int PhotoPrefetch::ThreadsEach(const std::vector<Photo>& photos, int threads, std::size_t memory) {
  const std::size_t n = Workers(photos, threads, memory);
  if (n == 0 || threads <= 0) return 1;
  // Rounds up so that no thread is left idle: 8 threads over 3 workers give (8 + 2) / 3 = 3 each.
  return std::max(1, static_cast<int>((static_cast<std::size_t>(threads) + n - 1) / n));
}

// The arrays are sized from the member photos, which is initialised first; list has been moved
// from by then.
PhotoPrefetch::PhotoPrefetch(std::vector<Photo> list, int threads, std::size_t memory, Task work)
    : photos(std::move(list)),
      decoded(),
      ready(photos.size(), 0),
      restoredFrom(photos.size(), 0),
      workedOn(photos.size(), 0),
      failures(photos.size()),
      task(std::move(work)) {
  decoded.reserve(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) decoded.emplace_back(0, 0);
  ahead = Holding(photos, memory);
  const std::size_t n = Workers(photos, threads, memory);
  if (n == 0) return;
  // The photographs' own limit, as their loads set it.
  imagelib::SetPixelLimit(Image::PixelLimit());
  try {
    for (std::size_t t = 0; t < n; ++t) workers.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer workers, or none: Take then answers empty images for the caller to read.
    if (workers.empty()) {
      std::lock_guard<std::mutex> guard(lock);
      std::fill(ready.begin(), ready.end(), 1);
    }
  }
}

PhotoPrefetch::~PhotoPrefetch() {
  {
    // Set under the lock, so that a worker about to sleep cannot miss it. A worker in the middle
    // of a photograph finishes it, task included, before it sees the flag.
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  for (auto& w : workers) w.join();
}

void PhotoPrefetch::Work() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    changed.wait(guard, [&] { return stop || next >= photos.size() || holding < ahead; });
    if (stop || next >= photos.size()) return;
    // The index and its place in the count are claimed under one lock, so no two workers get the
    // same photograph and holding stays within ahead.
    const std::size_t i = next++;
    ++holding;
    const Photo photo = photos[i];
    guard.unlock();
    GreyImage pixels(0, 0);
    bool restored = false;
    try {
      if (photo.kept) {
        pixels = photo.kept->Restore(photo.file, photo.width, photo.height);
        restored = pixels.Width() > 0;
      }
      const int r = restored ? 0 : imagelib::DecodeRows(photo.file, imagelib::kChannelGrey, [&](int w, int h) -> uint8_t* {
        if (w != photo.width || h != photo.height) return nullptr;
        pixels = GreyImage(w, h, GreyImage::kUninitialised);
        return h > 0 ? pixels.RowPointer(0) : nullptr;
      });
      if (r != 0) pixels = GreyImage(0, 0);
    } catch (...) {
      // An exception leaving a thread's function would end the program; here it becomes an empty
      // image instead.
      pixels = GreyImage(0, 0);
      restored = false;
    }
    // Noted before the task runs, because the task may take the pixels and leave the image empty.
    const bool got = pixels.Width() > 0;
    std::exception_ptr failure;
    if (got && task) {
      try {
        DeferAssertions defer;
        task(i, pixels, restored);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    guard.lock();
    // A photograph the caller has passed by is not kept.
    if (i >= taken && pixels.Width() > 0)
      decoded[i] = std::move(pixels);
    else
      --holding;
    restoredFrom[i] = restored && got;
    workedOn[i] = got && task;
    failures[i] = failure;
    // Set after failures too, since Take waits for this flag without a time limit.
    ready[i] = 1;
    changed.notify_all();
  }
}

// Only a finished photograph has pixels here. For one still under way, the worker gives back its
// place itself when it finds the index below taken.
void PhotoPrefetch::Release(std::size_t i) {
  if (decoded[i].Width() > 0) --holding;
  decoded[i] = GreyImage(0, 0);
}

GreyImage PhotoPrefetch::Take(std::size_t i, bool* restored, bool* worked, const std::function<void()>& waiting) {
  if (restored) *restored = false;
  if (worked) *worked = false;
  std::unique_lock<std::mutex> guard(lock);
  if (i >= photos.size() || i < taken) return GreyImage(0, 0);
  for (std::size_t k = taken; k < i; ++k) Release(k);
  taken = i;
  // Workers may be asleep because passed-by photographs filled the memory; without this wake-up
  // photograph i might never be begun.
  changed.notify_all();
  // Not begun by a worker (none could start): the caller reads it.
  if (workers.empty()) {
    taken = i + 1;
    return GreyImage(0, 0);
  }
  while (!changed.wait_for(guard, kWaitSlice, [&] { return ready[i] != 0; }))
    if (waiting) {
      // Unlocked during the callback so that workers can hand over their results meanwhile.
      guard.unlock();
      try {
        waiting();
      } catch (...) {
        guard.lock();
        taken = i + 1;
        changed.notify_all();
        throw;
      }
      guard.lock();
    }
  GreyImage out = std::move(decoded[i]);
  if (out.Width() > 0) --holding;
  if (restored) *restored = restoredFrom[i] != 0;
  if (worked) *worked = workedOn[i] != 0;
  decoded[i] = GreyImage(0, 0);
  taken = i + 1;
  changed.notify_all();
  if (std::exception_ptr failure = std::exchange(failures[i], nullptr)) {
    guard.unlock();
    try {
      // Thrown on the caller's thread with the lock already released. A deferred assertion is
      // reported here, and if Report returns the pixels are still answered; other exceptions pass
      // on to the caller.
      std::rethrow_exception(failure);
    } catch (const DeferredAssertion& assertion) {
      assertion.Report();
    }
  }
  return out;
}
