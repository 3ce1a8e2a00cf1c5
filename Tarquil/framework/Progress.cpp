/*
 * Counts the steps of one operation for whichever ProgressMonitor is current at the time of each
 * call. Init registers the task, a changed step updates the percentage and then enters Pump, where
 * the monitor's answer may end the work by exception, and the destructor removes the task.
 */
#include "Tarquil/framework/Progress.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/ProgressMonitor.h"

VCLASS_DEFINE_ABSTRACT(Progress, VObject)

Progress::Progress(const std::string& text, int first, int last, bool showNow) : message(text) {
  Init(first, last, showNow);
}

Progress::Progress(int stringId, int first, int last, bool showNow) : message(LoadText(stringId)) {
  Init(first, last, showNow);
}

void Progress::Init(int from, int to, bool showNow) {
  first = std::min(from, to);
  last = std::max(from, to);
  // Computed wide: the full int range would overflow.
  std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
  steps = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
  percentPerStep = 100.0f / static_cast<float>(steps);
  percent = 0.0f;
  // One before the first step, so that SetValue(first) isn't taken for a repeat; INT_MIN has no
  // lower value.
  current = first == INT_MIN ? first : first - 1;
  terminated = 0;
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->AddTask(this, showNow);
}

Progress::~Progress() {
  percent = 0.0f;
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) {
    try {
      monitor->RemoveTask(this);
    } catch (...) {
      // A destructor runs during unwinding; the monitor's clean-up must not end the program.
    }
  }
}

void Progress::Pump() {
  ProgressMonitor* monitor = ProgressMonitor::Current();
  if (monitor && !monitor->ShouldContinue(this)) {
    // Set before the throw, so IsTerminated already holds while the stack unwinds.
    terminated = 1;
    throw UserTerminatedException();
  }
}

void Progress::SetValue(int step) {
  if (step == current) return;
  current = step;
  // With bounds 1 to 4 a step is worth 25, so step 2 gives 50.
  float done = static_cast<float>(static_cast<std::int64_t>(step) - first + 1) * percentPerStep;
  if (!(done >= 0.0f)) done = 0.0f;
  if (done > 100.0f) done = 100.0f;
  percent = done;
  Pump();
}
