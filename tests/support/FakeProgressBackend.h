#pragma once

// A progress-monitor backend for tests: a clock of its own, a timer that fires at the
// first pump once the clock has reached it, and recording windows.
//
//   FakeProgressBackend backend;
//   ProgressMonitor monitor(&backend);   // current for its lifetime
//   Progress task("Loading", 1, 10);
//   backend.Advance(3000);
//   task.SetValue(1);                    // pumps: the dialog is made now
//   EXPECT_NE(backend.dialog, nullptr);

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/ProgressBackend.h"

class FakeProgressBackend;

class FakeProgressDialog : public ProgressDialogView {
 public:
  struct Row {
    std::string text;
    int ticks = 0;
    float percent = -1.0f;  // -1: nothing set since the row was reset
  };

  explicit FakeProgressDialog(FakeProgressBackend* backend) : backend(backend) {}
  ~FakeProgressDialog() override;

  void Show() override;
  void SetRowText(int row, const std::string& text) override;
  void SetTicks(int row, int count) override;
  void setValue(int row, float percent) override;
  void ClearRow(int row) override;
  void Close() override { showing = false; }
  bool IsShowing() const override { return showing; }
  void SetEnabled(bool on) override { enabled = on; }

  std::array<Row, 4> rows;
  std::vector<int> clearedRows;  // ClearRow calls in order
  int indicatorSteps = 0;        // setValue calls for rows beyond the fourth
  bool showing = true;
  bool enabled = true;

 private:
  FakeProgressBackend* backend;
};

class FakeBarGraph : public BarGraphView {
 public:
  FakeBarGraph(FakeProgressBackend* backend, ProgressMonitor* monitor)
      : backend(backend), monitor(monitor) {}
  ~FakeBarGraph() override;

  void SetTitle(const std::string& name) override { title = name; }
  void addValue(double value) override { values.push_back(value); }
  void Start() override {
    ++starts;
    finished = false;
  }
  void Finish() override { finished = true; }
  void CloseRequest() override { ++closeRequests; }
  void Clear() override { values.clear(); }

  std::string title;
  std::vector<double> values;
  int starts = 0;
  int closeRequests = 0;
  bool finished = false;

 private:
  FakeProgressBackend* backend;
  ProgressMonitor* monitor;
};

class FakeProgressBackend : public ProgressBackend {
 public:
  // Moves the clock on; a due timer fires at the next pump.
  void Advance(std::int64_t ms) { now += ms; }
  bool TimerPending() const { return static_cast<bool>(timerTarget); }

  bool StartTimer(int ms, std::function<void()> fire) override;
  void StopTimer() override { timerTarget = nullptr; }
  void BeginInputBlock() override { inputBlocked = true; }
  void EndInputBlock() override { inputBlocked = false; }
  void PumpMessages() override;
  std::unique_ptr<ProgressDialogView> MakeProgressDialog(QWidget* appView,
                                                         ProgressMonitor* monitor) override;
  std::unique_ptr<BarGraphView> MakeBarGraph(QWidget* appView, ProgressMonitor* monitor) override;

  std::int64_t now = 0;
  bool timerStarts = true;           // false: StartTimer fails
  bool inputBlocked = false;
  int pumps = 0;
  int dialogsMade = 0;
  std::function<void()> onPump;      // runs inside each pump, as a click would
  FakeProgressDialog* dialog = nullptr;  // the monitor's, while it lives
  FakeBarGraph* barGraph = nullptr;      // likewise

 private:
  friend class FakeProgressDialog;
  friend class FakeBarGraph;
  std::function<void()> timerTarget;
  std::int64_t timerDue = 0;
};
