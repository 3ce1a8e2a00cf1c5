/*
 * Tracks the nested tasks of a long operation, shows their progress and lets the user stop them.
 * The first task added blocks input, sets the wait cursor and arranges for the dialog; removing
 * the last one undoes whatever is still active. Steps arrive through ShouldContinue, whose message
 * pump is also where a Quit click can reach ConfirmQuit; continueFlag then carries the answer back
 * to the tasks. Monitors are chained through previous, so the older one becomes current again when
 * the newer is destroyed.
 */
#include "Tarquil/framework/ProgressMonitor.h"

#include <algorithm>
#include <new>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Help.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressValue.h"
#include "Tarquil/framework/QtProgressBackend.h"
#include "platform/ui/UserInterface.h"

namespace {

ProgressMonitor* current = nullptr;

constexpr int kQuitText = 457;     // "Do you want to quit this operation and lose its results?"
constexpr int kQuitCaption = 458;  // "Quit Operation"
constexpr int kHelpKeyword = 370;  // "Progress Dialog"

}  // namespace

VCLASS_DEFINE_ABSTRACT(ProgressMonitor, VObject)

ProgressMonitor::ProgressMonitor()
    : ownBackend(std::make_unique<QtProgressBackend>()), backend(ownBackend.get()), previous(current) {
  current = this;
}

ProgressMonitor::ProgressMonitor(ProgressBackend* backend) : backend(backend), previous(current) {
  current = this;
}

ProgressMonitor::~ProgressMonitor() {
  // The timer's function captures this, so it must be dropped before anything else is torn down.
  backend->StopTimer();
  dialog.reset();
  if (BarGraphView* graph = barGraph) delete graph;  // its destructor clears barGraph
  EndWaiting();
  if (inputBlocked) backend->EndInputBlock();
  if (current == this) current = previous;
}

ProgressMonitor* ProgressMonitor::Current() { return current; }

int ProgressMonitor::IndexOf(const Progress* task) const {
  auto it = std::find(tasks.begin(), tasks.end(), task);
  return it == tasks.end() ? -1 : static_cast<int>(it - tasks.begin());
}

void ProgressMonitor::EndWaiting() {
  if (!waiting) return;
  waiting = false;
  CurrentUserInterface().EndWaitCursor();
}

void ProgressMonitor::AddTask(Progress* task, bool showNow) {
  if (!task || IndexOf(task) >= 0) return;
  bool showAtOnce = false;
  if (tasks.empty()) {
    dialog.reset();
    // A Quit confirmed in the previous operation ends here; otherwise the first step of the new
    // one would report stop.
    continueFlag = true;
    backend->StopTimer();
    showAtOnce = showNow;
    if (!showNow) {
      // StartTimer returns false when it cannot run a timer. Nothing would open the dialog later,
      // so it is shown now.
      showAtOnce = !backend->StartTimer(kDialogDelayMs, [this] {
        try {
          ShowProgressDialog();
        } catch (const std::bad_alloc&) {
          ReportLowMemory();  // the work goes on without a dialog
        }
      });
    }
    if (!inputBlocked) {
      backend->BeginInputBlock();
      inputBlocked = true;
    }
    if (!waiting) CurrentUserInterface().BeginWaitCursor();
    waiting = true;
  }
  tasks.push_back(task);
  int count = GetTaskCount();
  // While the wait cursor is on, ShowProgressDialog is still to come and will fill the rows
  // itself. A fifth task gets no row: count 5 exceeds kRows.
  if (!waiting && dialog && count <= kRows) {
    dialog->ClearRow(count - 1);
    SetRowTexts();
    UpdateAllRows();
  }
  // Comes after BeginInputBlock and push_back: the new dialog is not yet showing when the windows
  // to block are collected, and its rows need the task in the list.
  if (showAtOnce) ShowProgressDialog();
}

void ProgressMonitor::RemoveTask(Progress* task) {
  int index = IndexOf(task);
  if (index < 0) return;
  int oldCount = GetTaskCount();
  // Takes the inner tasks along: with A, B, C registered, removing B leaves A.
  tasks.erase(tasks.begin() + index, tasks.end());
  if (tasks.empty()) {
    if (waiting) backend->StopTimer();
    EndWaiting();
    if (inputBlocked) {
      backend->EndInputBlock();
      inputBlocked = false;
    }
    if (dialog) {
      dialog->Close();
      dialog.reset();
      if (callback) callback(1);
    }
    return;
  }
  // Every row of the removed tasks is emptied, not only the first.
  if (dialog) {
    for (int row = index; row < std::min(oldCount, kRows); ++row) dialog->ClearRow(row);
  }
}

bool ProgressMonitor::ShouldContinue(Progress* task) {
  // Tested before the pump, so an orphaned inner task neither pumps nor touches a row.
  if (IndexOf(task) < 0) return continueFlag;
  if (pumpMessages) PumpMessages();
  int index = IndexOf(task);  // the pump may have run other work
  if (dialog && index >= 0) dialog->setValue(index, task->GetPercent());
  return continueFlag;
}

void ProgressMonitor::ShowProgressDialog() {
  if (!tasks.empty() && !dialog) {
    dialog = backend->MakeProgressDialog(appView, this);
    if (dialog) {
      dialog->Show();
      SetRowTexts();
      RefreshRows();
      if (callback) callback(0);
    }
  }
  // Runs even if no dialog could be made, so the wait cursor goes in either case.
  EndWaiting();
}

void ProgressMonitor::PumpMessages() { backend->PumpMessages(); }

bool ProgressMonitor::IsDialogShown() const { return dialog && dialog->IsShowing(); }

void ProgressMonitor::SetRowTexts() {
  if (!dialog) return;
  for (int i = 0; i < GetTaskCount(); ++i) {
    dialog->SetRowText(i, tasks[i]->GetMessage());
    dialog->SetTicks(i, tasks[i]->GetNumSteps());
  }
}

void ProgressMonitor::RefreshRows() {
  if (!dialog) return;
  // Sets the values directly, without the pump that UpdateAllRows causes through ShouldContinue.
  for (int i = 0; i < GetTaskCount(); ++i) dialog->setValue(i, tasks[i]->GetPercent());
}

void ProgressMonitor::UpdateAllRows() {
  // The pump inside ShouldContinue may add or remove tasks; recheck the bound each time.
  for (int i = 0; i < GetTaskCount(); ++i) ShouldContinue(tasks[i]);
}

void ProgressMonitor::StartValueSeries() {
  if (barGraph) barGraph->Start();
}

void ProgressMonitor::EndValueSeries() {
  if (barGraph) barGraph->Finish();
}

bool ProgressMonitor::AddValue(ProgressValue* value) {
  if (!value) return continueFlag;
  if (!barGraph) {
    // Held as a raw pointer because the owner window may delete the graph first; BarGraphClosed
    // then clears it and the next value makes a new one.
    barGraph = backend->MakeBarGraph(appView, this).release();
    if (barGraph) barGraph->SetTitle(value->GetName());
  }
  if (barGraph) barGraph->addValue(value->GetValue());
  return continueFlag;
}

void ProgressMonitor::ClearBarGraph() {
  if (barGraph) barGraph->Clear();
}

void ProgressMonitor::CloseBarGraph() {
  if (barGraph) barGraph->CloseRequest();
}

void ProgressMonitor::ConfirmQuit() {
  // Keeps Quit from being clicked again while the question is open.
  if (dialog) dialog->SetEnabled(false);
  UiAnswer answer = CurrentUserInterface().AskYesNoWarning(LoadText(kQuitCaption),
                                                           LoadText(quitQuestion ? quitQuestion : kQuitText), appView);
  if (dialog) dialog->SetEnabled(true);
  if (answer != UiAnswer::yes) return;
  continueFlag = false;
  // The dialog object stays until RemoveTask drops the last task, so ShowProgressDialog does not
  // make another meanwhile.
  if (dialog) dialog->Close();
  if (barGraph) barGraph->Finish();
}

void ProgressMonitor::ShowHelp() {
  if (!appView) return;
  try {
    Help(appView, 0).ShowKeyword(kHelpKeyword);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}
