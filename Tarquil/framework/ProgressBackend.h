#pragma once

// What the progress monitor needs of the platform: a one-shot timer, input blocking,
// the message pump and its two windows. The program uses QtProgressBackend; tests use
// FakeProgressBackend (tests/support) with a clock of their own.

#include <functional>
#include <memory>
#include <string>

class QWidget;
class ProgressMonitor;

// The progress dialog as the monitor drives it. Rows 0 to 3 show the first four tasks;
// setValue for a row of 4 or more steps the activity indicator instead.
class ProgressDialogView {
 public:
  virtual ~ProgressDialogView() = default;

  // Resets all four rows (no text, no ticks, nothing drawn) and shows the dialog.
  virtual void Show() = 0;
  // Rows above 3 are ignored; row 0's text is the dialog's title.
  virtual void SetRowText(int row, const std::string& text) = 0;
  // Tick marks dividing the row's bar into count steps; 0 = none. Rows above 3 ignored.
  virtual void SetTicks(int row, int count) = 0;
  // percent is clamped to 0..100 (not a number counts as 0).
  virtual void setValue(int row, float percent) = 0;
  // Empties a row: no text, no ticks, bar cleared. Rows above 3 ignored.
  virtual void ClearRow(int row) = 0;
  // Leaves the paused state and hides the dialog.
  virtual void Close() = 0;
  virtual bool IsShowing() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

// The bar graph of reported values as the monitor drives it. Its destructor calls
// ProgressMonitor::BarGraphClosed.
class BarGraphView {
 public:
  virtual ~BarGraphView() = default;

  // Caption from the values' name.
  virtual void SetTitle(const std::string& name) = 0;
  // Appends a value (shows the window when hidden).
  virtual void addValue(double value) = 0;
  // A new run began: Close refused until Finish; a separator when the window is showing.
  virtual void Start() = 0;
  // The run ended or was cancelled: Close allowed.
  virtual void Finish() = 0;
  // The user's or the shell's close request: hides the window once the run has finished,
  // otherwise refuses with a message.
  virtual void CloseRequest() = 0;
  // Drops every value: the next run starts on an empty graph.
  virtual void Clear() = 0;
};

class ProgressBackend {
 public:
  virtual ~ProgressBackend() = default;

  // Calls fire once, after ms milliseconds, from the message pump. Starting again
  // replaces the pending call. False when no timer could be started.
  virtual bool StartTimer(int ms, std::function<void()> fire) = 0;
  virtual void StopTimer() = 0;

  // Between these calls, keyboard and mouse input to every window but the progress
  // windows (and boxes opened meanwhile) is dropped, and close requests are refused.
  virtual void BeginInputBlock() = 0;
  virtual void EndInputBlock() = 0;

  // Dispatches every waiting message without waiting for more.
  virtual void PumpMessages() = 0;

  // The monitor's windows, owned by the monitor; null when no window can be made.
  virtual std::unique_ptr<ProgressDialogView> MakeProgressDialog(QWidget* appView,
                                                                 ProgressMonitor* monitor) = 0;
  virtual std::unique_ptr<BarGraphView> MakeBarGraph(QWidget* appView, ProgressMonitor* monitor) = 0;
};
