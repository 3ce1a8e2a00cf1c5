/*
 * Plays the progress windows and the timer against a clock that moves only when a test advances
 * it. Pumping fires a due timer, then runs the test's hook. The windows belong to whoever asked
 * for them; the backend holds bare pointers that their destructors reset, so it must outlive them.
 */
#include "tests/support/FakeProgressBackend.h"

#include "Tarquil/framework/ProgressMonitor.h"

FakeProgressDialog::~FakeProgressDialog() {
  // An older dialog may die after a newer one was made, and must not clear the newer one's
  // pointer.
  if (backend->dialog == this) backend->dialog = nullptr;
}

void FakeProgressDialog::Show() {
  rows = {};
  showing = true;
}

void FakeProgressDialog::SetRowText(int row, const std::string& text) {
  if (row >= 0 && row < 4) rows[row].text = text;
}

void FakeProgressDialog::SetTicks(int row, int count) {
  if (row >= 0 && row < 4) rows[row].ticks = count;
}

void FakeProgressDialog::setValue(int row, float percent) {
  if (row >= 4) {
    ++indicatorSteps;
  } else if (row >= 0) {
    rows[row].percent = percent;
  }
}

void FakeProgressDialog::ClearRow(int row) {
  if (row < 0 || row >= 4) return;
  clearedRows.push_back(row);
  rows[row] = Row{};
}

FakeBarGraph::~FakeBarGraph() {
  if (backend->barGraph == this) backend->barGraph = nullptr;
  if (monitor) monitor->BarGraphClosed();
}

bool FakeProgressBackend::StartTimer(int ms, std::function<void()> fire) {
  // A refused start leaves an earlier timer pending; a successful one replaces it.
  if (!timerStarts) return false;
  timerTarget = std::move(fire);
  timerDue = now + ms;
  return true;
}

void FakeProgressBackend::PumpMessages() {
  ++pumps;
  if (timerTarget && now >= timerDue) {
    // Moved out before the call, so the callback can start a new timer without losing it on
    // return.
    std::function<void()> fire = std::move(timerTarget);
    timerTarget = nullptr;
    fire();
  }
  if (onPump) onPump();
}

std::unique_ptr<ProgressDialogView> FakeProgressBackend::MakeProgressDialog(QWidget*,
                                                                            ProgressMonitor*) {
  auto made = std::make_unique<FakeProgressDialog>(this);
  dialog = made.get();
  ++dialogsMade;
  return made;
}

std::unique_ptr<BarGraphView> FakeProgressBackend::MakeBarGraph(QWidget*, ProgressMonitor* monitor) {
  auto made = std::make_unique<FakeBarGraph>(this, monitor);
  barGraph = made.get();
  return made;
}
