/*
 * Measures targets on several threads that draw job indexes from one shared atomic counter. Each
 * outcome is written to the slot of its own job, so no lock is needed for the results. The first
 * exception is kept and rethrown in the calling thread after the workers have joined.
 */
#include "Calib/TargetSearch.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "Calib/GreyImage.h"

std::vector<TargetOutcome> MeasureTargets(const GreyImage& image, const std::vector<TargetJob>& jobs, int threads) {
  std::vector<TargetOutcome> out(jobs.size());
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    try {
      for (size_t i = next++; i < jobs.size(); i = next++) {
        SubPixelTarget target(&image, jobs[i].box, jobs[i].position, 0.75, 20);
        out[i].found = target.FindTargetCenter();
        if (out[i].found) out[i].centre = target.Result();
        out[i].messageId = target.MessageId();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      // Moving the counter to the end lets the other workers stop after their current job.
      next = jobs.size();
    }
  };
  int n = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  // An empty job list brings n to 0, which runs work inline and returns an empty result.
  if (static_cast<size_t>(n) > jobs.size()) n = static_cast<int>(jobs.size());
  if (n <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < n; ++t) pool.emplace_back(work);
    for (auto& th : pool) th.join();
  }
  if (failure) std::rethrow_exception(failure);
  return out;
}
