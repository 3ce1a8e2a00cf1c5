#include "Calib/detect/TargetSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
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

// Threads kept from one round of work to the next, with their per-thread memory (the
// image buffers and runs the chain keeps for reuse). A round takes idle threads and
// starts new ones only when too few are idle, so rounds on several threads at once (or
// one inside another) each get their own. The threads end with the program.
class WorkerPool {
 public:
  static WorkerPool& Shared() {
    static WorkerPool pool;
    return pool;
  }

  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> guard(lock);
      closing = true;
      for (auto& w : workers) w->wake.notify_one();
    }
    for (auto& w : workers) w->thread.join();
  }

  // Runs body() and then ended() on up to n threads; answers how many took them. body
  // must not throw. Throws when not one thread could be had.
  int Start(int n, const std::function<void()>& body, const std::function<void()>& ended) {
    std::lock_guard<std::mutex> guard(lock);
    int started = 0;
    for (; started < n; ++started) {
      Worker* w;
      if (!idle.empty()) {
        w = idle.back();
        idle.pop_back();
      } else {
        try {
          workers.reserve(workers.size() + 1);
          auto made = std::make_unique<Worker>();
          made->thread = std::thread([this, w = made.get()] { Serve(w); });
          w = made.get();
          workers.push_back(std::move(made));
        } catch (...) {
          if (started == 0) throw;
          break;
        }
      }
      w->body = body;
      w->ended = ended;
      w->wake.notify_one();
    }
    return started;
  }

 private:
  struct Worker {
    std::condition_variable wake;
    std::function<void()> body;  // set while the thread has work
    std::function<void()> ended;
    std::thread thread;
  };

  WorkerPool() = default;

  void Serve(Worker* w) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      w->wake.wait(guard, [&] { return w->body || closing; });
      if (!w->body) return;
      std::function<void()> body = std::move(w->body);
      std::function<void()> ended = std::move(w->ended);
      w->body = nullptr;
      w->ended = nullptr;
      guard.unlock();
      body();
      body = nullptr;
      guard.lock();
      // Idle before the round hears of it, so the round after takes this thread again.
      idle.push_back(w);
      guard.unlock();
      ended();
      ended = nullptr;
      guard.lock();
    }
  }

  std::mutex lock;
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<Worker*> idle;
  bool closing = false;
};

// The job on a half-scale copy of its box: the box cut to the image (refused, as the
// search refuses it, when less than the search's least box is left), each 2 x 2 block
// averaged, the centre taken back to photograph pixels.
void MeasureCoarse(const GreyImage& image, const TargetJob& job, const std::function<void(int)>& step,
                   TargetOutcome& out) {
  const PixelBox box = job.box.Intersection({0, 0, image.Width(), image.Height()});
  const int least = 20;
  if (box.IsEmpty() || box.Width() < std::max(least, static_cast<int>(job.box.Width() * 0.75)) ||
      box.Height() < std::max(least, static_cast<int>(job.box.Height() * 0.75)))
    return;
  const int w = box.Width() / 2, h = box.Height() / 2;
  GreyImage coarse(w, h, GreyImage::kUninitialised);
  for (int y = 0; y < h; ++y) {
    const unsigned char* a = image.RowPointer(box.top + 2 * y) + box.left;
    const unsigned char* b = a + image.Width();
    unsigned char* row = coarse.RowPointer(y);
    for (int x = 0; x < w; ++x) row[x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
  }
  ScoredPoint expected = job.position;
  expected.x = (expected.x - box.left) / 2;
  expected.y = (expected.y - box.top) / 2;
  SubPixelTarget target(&coarse, {0, 0, w, h}, expected, 0.75, least / 2);
  target.SetStepReporter(step);
  try {
    out.found = target.FindTargetCenter();
  } catch (const MathException&) {
    out.found = 0;
  }
  out.messageId = target.MessageId();
  if (!out.found) return;
  out.centre = target.Result();
  out.centre.x = box.left + 2 * out.centre.x;
  out.centre.y = box.top + 2 * out.centre.y;
  out.centre.varX *= 4;
  out.centre.varY *= 4;
}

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
    // The calling thread takes the whole list when its slice ends, rather than being
    // woken for each step (thousands a photograph, each costing both threads CPU).
    std::lock_guard<std::mutex> guard(lock);
    steps.push_back(step);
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
  };
  // The last a worker does here: once running is 0 this frame may end, so the notice
  // goes out under the lock.
  auto ended = [&] {
    std::lock_guard<std::mutex> guard(lock);
    if (--running == 0) changed.notify_one();
  };
  auto waitAll = [&] {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return running == 0; });
  };

  const int started = WorkerPool::Shared().Start(n, worker, ended);
  if (started < n) {
    std::lock_guard<std::mutex> guard(lock);
    running -= n - started;
  }
  try {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait_for(guard, kWaitSlice, [&] { return running == 0; });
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
    waitAll();
    throw;
  }
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const DeferredAssertion& assertion) {
    assertion.Report();
  }
}

PixelBox FrameBox(const PixelBox& box, int width, int height) {
  const PixelBox inside = box.Intersection({0, 0, width, height});
  return 2 * inside.Width() >= box.Width() && 2 * inside.Height() >= box.Height() ? inside : box;
}

std::vector<TargetOutcome> MeasureTargets(const GreyImage& image, const std::vector<TargetJob>& jobs, int threads,
                                          bool progress) {
  std::vector<TargetOutcome> out(jobs.size());
  if (jobs.empty()) return out;
  // The largest boxes first, so that the threads run out of work at about the same time.
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto area = [&](std::size_t i) {
    const PixelBox& b = jobs[i].box;
    return b.IsEmpty() ? 0LL : static_cast<long long>(b.Width()) * b.Height() / (jobs[i].scale * jobs[i].scale);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
  std::optional<Progress> findCenter;
  if (progress) findCenter.emplace(std::string("Find Center"), 1, BurnsLine::kSteps);
  RunWorkers(
      jobs.size(), threads,
      [&](std::size_t k, const std::function<void(int)>& step) {
        const std::size_t i = order[k];
        if (jobs[i].scale == 2 && !jobs[i].mapping) {
          MeasureCoarse(image, jobs[i], step, out[i]);
          return;
        }
        SubPixelTarget target(&image, jobs[i].box, jobs[i].position, 0.75, 20);
        target.SetStepReporter(step);
        target.SetPointMapping(jobs[i].mapping);
        target.SetSupportRadius(jobs[i].supportRadius);
        try {
          out[i].found = target.FindTargetCenter();
        } catch (const MathException&) {
          out[i].found = 0;
        }
        if (out[i].found) out[i].centre = target.Result();
        out[i].messageId = target.MessageId();
      },
      [&](int step) {
        if (findCenter) findCenter->SetValue(step);
      });
  return out;
}
