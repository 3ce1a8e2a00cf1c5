#pragma once

// The one progress monitor. Every Progress task and ProgressValue of a long operation
// reports to it. From the first task on it shows the wait cursor and blocks input to
// the program's windows; it pumps the messages at every step so windows repaint; it
// opens the progress dialog once the work has lasted 3000 ms (at once with showNow),
// shows the first four nested tasks as rows and handles Pause, Quit and Help. After a
// confirmed Quit every step reports 0, so Progress::SetValue throws
// UserTerminatedException, until the next operation's first task.
//
//   ProgressMonitor monitor;          // in the main routine, after the main view
//   monitor.SetAppView(mainView);
//
// The newest living monitor is the current one (Current()); tasks made while there is
// none only count their steps.

#include <functional>
#include <memory>
#include <vector>

#include "Tarquil/framework/ProgressBackend.h"
#include "platform/classlib/VObject.h"

class Progress;
class ProgressValue;
class QWidget;

class ProgressMonitor : public VObject {
  VCLASS_DECLARE(ProgressMonitor);

 public:
  static constexpr int kDialogDelayMs = 3000;
  static constexpr int kRows = 4;

  // On the Qt backend.
  ProgressMonitor();
  // On the caller's backend (not owned; it must outlive the monitor).
  explicit ProgressMonitor(ProgressBackend* backend);
  // Deletes the dialog and the bar graph; the previous monitor becomes current again.
  ~ProgressMonitor();
  ProgressMonitor(const ProgressMonitor&) = delete;
  ProgressMonitor& operator=(const ProgressMonitor&) = delete;

  // The monitor that tasks report to, or null.
  static ProgressMonitor* Current();

  // The owner of the dialogs and of the quit question (the main view).
  void SetAppView(QWidget* view) { appView = view; }
  QWidget* GetAppView() const { return appView; }
  // Called with 0 when the progress dialog is shown and with 1 when the last task ends
  // while a dialog exists.
  void SetCallback(std::function<void(int)> method) { callback = std::move(method); }
  template <class Client>
  void SetCallback(Client* client, void (Client::*method)(int)) {
    callback = [client, method](int shown) { (client->*method)(shown); };
  }
  // Whether ShouldContinue pumps messages (painting code turns it off around itself).
  void SetPumpMessages(bool flag) { pumpMessages = flag; }

  // Registration of tasks, by Progress itself. Removing a task also removes every task
  // registered after it (its inner tasks).
  void AddTask(Progress* task, bool showNow);
  void RemoveTask(Progress* task);
  // One step of task: pumps messages, updates its row; the continue flag. A task that
  // is no longer registered only reads the flag.
  bool ShouldContinue(Progress* task);
  // The timer's target: makes and shows the dialog, ends the wait cursor.
  void ShowProgressDialog();
  void PumpMessages();
  // True when the progress dialog exists and is showing.
  bool IsDialogShown() const;
  int GetTaskCount() const { return static_cast<int>(tasks.size()); }
  bool GetContinue() const { return continueFlag; }

  // Value series, by ProgressValue.
  void StartValueSeries();
  void EndValueSeries();
  // Appends the value to the bar graph (made and captioned with the value's name at the
  // first value); the continue flag.
  bool AddValue(ProgressValue* value);
  // Empties the bar graph, when there is one, for a new computation.
  void ClearBarGraph();
  // Asks an open bar graph to close (refused while a run goes on).
  void CloseBarGraph();
  // The bar graph is being destroyed; the monitor forgets it.
  void BarGraphClosed() { barGraph = nullptr; }

  // The quit question's text id (0: the plain "lose its results" question), for an
  // operation that keeps some of what it did when it is stopped.
  void SetQuitQuestion(int textId) { quitQuestion = textId; }
  int GetQuitQuestion() const { return quitQuestion; }
  // The progress dialog's Quit button: asks for confirmation; on Yes every later step
  // reports 0, the dialog is hidden and the bar graph may be closed.
  void ConfirmQuit();
  // The progress dialog's Help button: the help on the progress dialog.
  void ShowHelp();

 private:
  int IndexOf(const Progress* task) const;
  void SetRowTexts();
  void RefreshRows();
  void UpdateAllRows();
  void EndWaiting();

  std::unique_ptr<ProgressBackend> ownBackend;
  ProgressBackend* backend;
  ProgressMonitor* previous;
  bool pumpMessages = true;
  std::function<void(int)> callback;
  bool waiting = false;
  bool inputBlocked = false;
  BarGraphView* barGraph = nullptr;  // owned; may be destroyed by its owner window first
  QWidget* appView = nullptr;
  int quitQuestion = 0;
  bool continueFlag = true;
  std::unique_ptr<ProgressDialogView> dialog;
  std::vector<Progress*> tasks;  // registration (nesting) order; not owned
};

VCLASS_EXTERN(ProgressMonitor);
