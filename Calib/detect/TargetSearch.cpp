#include "Calib/detect/TargetSearch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/GreyImage.h"
#include "Tarquil/framework/DeferredAssertion.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Progress.h"

namespace {

// Thrown at a worker's next step once the work is being stopped.
struct Stopped {};

constexpr std::chrono::milliseconds kWaitSlice{20};

}  // namespace

void RunWorkers(std::size_t count, int threads, const std::function<void(std::size_t, const std::function<void(int)>&)>& work,
                const std::function<void(int)>& onStep) {
  int n = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  if (static_cast<std::size_t>(n) > count) n = static_cast<int>(count);
  if (n <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i, onStep);
    return;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> steps;  // reported, not yet handed on
  int running = n;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;

  auto report = [&](int step) {
    if (stop) throw Stopped();
    bool first;
    {
      std::lock_guard<std::mutex> guard(lock);
      first = steps.empty();
      steps.push_back(step);
    }
    // The calling thread takes the whole list when it wakes: one wake-up per batch.
    if (first) changed.notify_one();
  };
  auto worker = [&] {
    DeferAssertions defer;
    try {
      for (std::size_t i = next++; i < count && !stop; i = next++) work(i, report);
    } catch (const Stopped&) {
    } catch (...) {
      std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      --running;
    }
    changed.notify_one();
  };

  std::vector<std::thread> pool;
  pool.reserve(n);
  auto joinAll = [&] {
    for (auto& t : pool)
      if (t.joinable()) t.join();
  };
  try {
    for (int t = 0; t < n; ++t) pool.emplace_back(worker);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait_for(guard, kWaitSlice, [&] { return !steps.empty() || running == 0; });
      std::vector<int> batch;
      batch.swap(steps);
      const bool finished = running == 0;
      guard.unlock();
      for (int step : batch) onStep(step);
      if (finished) break;
      guard.lock();
    }
  } catch (...) {
    stop = true;
    joinAll();
    throw;
  }
  joinAll();
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const DeferredAssertion& assertion) {
    assertion.Report();
  }
}

std::vector<TargetOutcome> MeasureTargets(const GreyImage& image, const std::vector<TargetJob>& jobs, int threads) {
  std::vector<TargetOutcome> out(jobs.size());
  if (jobs.empty()) return out;
  Progress findCenter(std::string("Find Center"), 1, BurnsLine::kSteps);
  RunWorkers(
      jobs.size(), threads,
      [&](std::size_t i, const std::function<void(int)>& step) {
        SubPixelTarget target(&image, jobs[i].box, jobs[i].position, 0.75, 20);
        target.SetStepReporter(step);
        target.SetPointMapping(jobs[i].mapping);
        try {
          out[i].found = target.FindTargetCenter();
        } catch (const MathException&) {
          out[i].found = 0;
        }
        if (out[i].found) out[i].centre = target.Result();
        out[i].messageId = target.MessageId();
      },
      [&](int step) { findCenter.SetValue(step); });
  return out;
}
