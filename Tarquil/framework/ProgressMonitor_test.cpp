/*
 * Drives a monitor through real Progress and ProgressValue objects, with a fake backend and a
 * recording user interface in place of the window system. Constructing the fixture's monitor makes
 * it the current one, which is how the tasks created in a test body find it. Advance moves the
 * fake clock, onPump runs code in the middle of a step as a button click would, and ScriptAnswer
 * has to precede the ConfirmQuit that uses the answer.
 */
#include "Tarquil/framework/ProgressMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressValue.h"
#include "platform/ui/RecordingUserInterface.h"
#include "resources/StringTable.h"
#include "tests/support/FakeProgressBackend.h"

namespace {

class ProgressMonitorTest : public ::testing::Test {
 protected:
  ProgressMonitorTest() {
    calib3::StringTableSetLanguage("en");
    monitor.SetCallback([this](int shown) { callbacks.push_back(shown); });
  }
  ~ProgressMonitorTest() override { calib3::StringTableSetLanguage(""); }

  RecordingUserInterface ui;
  FakeProgressBackend backend;
  // Declared after ui and backend because members are destroyed in reverse order and the monitor's
  // destructor still calls the backend.
  ProgressMonitor monitor{&backend};
  std::vector<int> callbacks;
};

struct DelayCase {
  int msPerStep;
  bool dialogExpected;
};

class ProgressDelayTest : public ProgressMonitorTest,
                          public ::testing::WithParamInterface<DelayCase> {};

}  // namespace

TEST_P(ProgressDelayTest, DialogOnlyAfterThreeSeconds) {
  const DelayCase c = GetParam();
  std::int64_t shownAt = -1;
  {
    Progress task("Loading", 1, 1000);
    // 1000 steps of 2 ms end at 2000 ms, before the delay is over; steps of 4 ms reach 3000 ms at
    // step 750.
    for (int step = 1; step <= 1000; ++step) {
      backend.Advance(c.msPerStep);
      task.SetValue(step);
      if (shownAt < 0 && monitor.IsDialogShown()) shownAt = backend.now;
    }
  }
  if (c.dialogExpected) {
    EXPECT_GE(shownAt, ProgressMonitor::kDialogDelayMs);
    // The dialog may come at most one step late, since it is looked for only after each step: 3000
    // to 3003 ms for steps of 4 ms.
    EXPECT_LT(shownAt, ProgressMonitor::kDialogDelayMs + c.msPerStep);
    EXPECT_EQ(callbacks, (std::vector<int>{0, 1}));
  } else {
    EXPECT_EQ(backend.dialogsMade, 0);
    EXPECT_TRUE(callbacks.empty());
  }
  EXPECT_EQ(backend.dialog, nullptr);  // deleted with the last task
  EXPECT_FALSE(backend.TimerPending());
}

INSTANTIATE_TEST_SUITE_P(Durations, ProgressDelayTest,
                         ::testing::Values(DelayCase{2, false}, DelayCase{4, true}));

TEST_F(ProgressMonitorTest, WaitCursorUntilDialogAndInputBlockUntilLastTask) {
  {
    Progress task("Loading", 1, 10);
    EXPECT_EQ(ui.waitDepth, 1);
    EXPECT_TRUE(backend.inputBlocked);
    backend.Advance(3000);
    // This step pumps and updates the row; the dialog is checked after it, as in a working
    // program.
    task.SetValue(1);
    ASSERT_TRUE(monitor.IsDialogShown());
    EXPECT_EQ(ui.waitDepth, 0);
    EXPECT_TRUE(backend.inputBlocked);
  }
  EXPECT_FALSE(backend.inputBlocked);
  EXPECT_EQ(ui.waitDepth, 0);
  // One begin for the whole operation: the cursor is not set again once the dialog has replaced
  // it.
  EXPECT_EQ(ui.waitBegins, 1);
}

TEST_F(ProgressMonitorTest, ShowNowOrAFailedTimerShowsTheDialogAtOnce) {
  {
    Progress task("Now", 1, 10, true);
    EXPECT_TRUE(monitor.IsDialogShown());
    EXPECT_EQ(backend.dialog->rows[0].text, "Now");
  }
  // Makes StartTimer report failure, so AddTask opens the dialog itself although showNow is false.
  // The wait cursor is begun and ended within that one call.
  backend.timerStarts = false;
  Progress task("No timer", 1, 10);
  EXPECT_TRUE(monitor.IsDialogShown());
  EXPECT_EQ(ui.waitDepth, 0);
}

TEST_F(ProgressMonitorTest, RepeatedValueIsReportedOnce) {
  Progress task("Loading", 1, 10);
  task.SetValue(3);
  // The value has not changed, so the task does not call the monitor and the pump count stays at
  // 1.
  task.SetValue(3);
  EXPECT_EQ(backend.pumps, 1);
  task.SetValue(4);
  EXPECT_EQ(backend.pumps, 2);
}

// A wait between steps pumps without a step, and a Quit confirmed during it stops the task.
TEST_F(ProgressMonitorTest, AWaitBetweenStepsPumpsAndAQuitDuringItStops) {
  ui.ScriptAnswer(UiAnswer::yes);
  Progress task("Waiting", 1, 10, true);
  task.SetValue(1);
  const int pumps = backend.pumps;
  task.Pump();
  task.Pump();
  EXPECT_EQ(backend.pumps, pumps + 2);
  // Still one step of ten: pumping does not advance the task.
  EXPECT_FLOAT_EQ(task.GetPercent(), 10.0f);
  backend.onPump = [this] {
    backend.onPump = nullptr;
    monitor.ConfirmQuit();
  };
  EXPECT_THROW(task.Pump(), UserTerminatedException);
  EXPECT_TRUE(task.IsTerminated());
}

TEST_F(ProgressMonitorTest, PumpingCanBeTurnedOff) {
  Progress task("Painting", 1, 10);
  monitor.SetPumpMessages(false);
  task.SetValue(1);
  EXPECT_EQ(backend.pumps, 0);
}

TEST_F(ProgressMonitorTest, FirstFourTasksGetRowsAndDeeperOnesStepTheIndicator) {
  std::vector<std::unique_ptr<Progress>> tasks;
  tasks.push_back(std::make_unique<Progress>("Task 0", 1, 4, true));
  for (int i = 1; i < 5; ++i) {
    // Task i has 10 * (i + 1) steps, so the tick counts 20, 30 and 40 tell the rows apart. Task 4
    // is the fifth and finds no row left.
    tasks.push_back(std::make_unique<Progress>("Task " + std::to_string(i), 1, 10 * (i + 1)));
  }
  FakeProgressDialog* dialog = backend.dialog;
  ASSERT_NE(dialog, nullptr);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(dialog->rows[row].text, "Task " + std::to_string(row));
    EXPECT_EQ(dialog->rows[row].ticks, row == 0 ? 4 : 10 * (row + 1));
  }
  // Read after all tasks are added, because adding them steps the rows too; just the two values
  // set below are counted.
  int steps = dialog->indicatorSteps;
  tasks[4]->SetValue(1);
  tasks[4]->SetValue(2);
  EXPECT_EQ(dialog->indicatorSteps, steps + 2);
  // 10 of 20 steps is 50 percent. Row 3 must keep its 0, which shows that a step updates its own
  // row alone.
  tasks[1]->SetValue(10);
  EXPECT_FLOAT_EQ(dialog->rows[1].percent, 50.0f);
  EXPECT_FLOAT_EQ(dialog->rows[3].percent, 0.0f);
}

TEST_F(ProgressMonitorTest, RemovingAnOuterTaskRemovesItsInnerTasksAndClearsTheirRows) {
  Progress outer("Outer", 1, 10, true);
  auto middle = std::make_unique<Progress>("Middle", 1, 10);
  auto inner = std::make_unique<Progress>("Inner", 1, 10);
  ASSERT_EQ(monitor.GetTaskCount(), 3);
  // Adding Middle and Inner has already cleared rows 1 and 2 once. Emptying the list leaves just
  // the calls made by the removal.
  backend.dialog->clearedRows.clear();

  // Middle has index 1 of 3 tasks, so rows 1 and 2 are cleared and Outer stays.
  middle.reset();
  EXPECT_EQ(monitor.GetTaskCount(), 1);
  EXPECT_EQ(backend.dialog->clearedRows, (std::vector<int>{1, 2}));
  EXPECT_EQ(backend.dialog->rows[2].text, "");

  // The orphaned inner task only reads the flag: no pump, no row.
  int pumps = backend.pumps;
  inner->SetValue(5);
  EXPECT_EQ(backend.pumps, pumps);
  EXPECT_FLOAT_EQ(backend.dialog->rows[1].percent, -1.0f);
  // Inner was unregistered together with Middle; its own RemoveTask finds no index and must leave
  // Outer in place.
  inner.reset();
  EXPECT_EQ(monitor.GetTaskCount(), 1);
}

TEST_F(ProgressMonitorTest, AnInnerTaskAddedLaterGetsAClearRowAndTheRowsRefreshed) {
  Progress outer("Outer", 1, 10, true);
  outer.SetValue(5);
  // With the dialog already open, AddTask clears row 1, sets the texts and then steps every task,
  // so Outer's row is written again with 5 of 10.
  Progress inner("Inner", 1, 4);
  EXPECT_EQ(backend.dialog->rows[1].text, "Inner");
  EXPECT_EQ(backend.dialog->rows[1].ticks, 4);
  EXPECT_FLOAT_EQ(backend.dialog->rows[0].percent, 50.0f);
}

struct QuitCase {
  UiAnswer answer;
  bool throws;
};

class ProgressQuitTest : public ProgressMonitorTest, public ::testing::WithParamInterface<QuitCase> {};

// Runs the same steps for both answers: Yes must end in the exception, No must leave the dialog
// showing and enabled.
TEST_P(ProgressQuitTest, ConfirmedQuitThrowsAtTheNextStepOfAnyTask) {
  const QuitCase c = GetParam();
  ui.ScriptAnswer(c.answer);
  bool thrown = false;
  try {
    Progress outer("Outer", 1, 10, true);
    Progress inner("Inner", 1, 10);
    backend.onPump = [this] {
      backend.onPump = nullptr;
      monitor.ConfirmQuit();  // the Quit button, clicked during a step
    };
    // ShouldContinue reads the flag after its pump, so with Yes this very step reports stop and
    // control leaves for the catch below.
    inner.SetValue(1);
    EXPECT_EQ(backend.dialog->IsShowing(), !c.throws);
    EXPECT_TRUE(backend.dialog->enabled);
    outer.SetValue(2);
  } catch (const UserTerminatedException&) {
    thrown = true;
  }
  EXPECT_EQ(thrown, c.throws);
  ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::yesNo), 1);
  EXPECT_EQ(ui.calls[0].caption, "Quit Operation");
  EXPECT_EQ(ui.calls[0].text, "Do you want to quit this operation and lose its results?");
  // Both tasks unregister when their scope ends, whether by the exception or normally.
  EXPECT_EQ(monitor.GetTaskCount(), 0);

  // The next operation starts fresh.
  Progress next("Next", 1, 10);
  // Adding the first task to an empty list has set the flag again, so the earlier Quit has no
  // effect here.
  EXPECT_NO_THROW(next.SetValue(1));
  EXPECT_TRUE(monitor.GetContinue());
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgressQuitTest,
                         ::testing::Values(QuitCase{UiAnswer::yes, true},
                                           QuitCase{UiAnswer::no, false}));

TEST_F(ProgressMonitorTest, ValuesGoToOneBarGraphThatRunsCanFinish) {
  {
    ProgressValue error("Total Error");
    EXPECT_TRUE(error.SetValue(4.0));
    EXPECT_TRUE(error.SetValue(2.0));
    ASSERT_NE(backend.barGraph, nullptr);
    EXPECT_EQ(backend.barGraph->title, "Total Error");
    EXPECT_EQ(backend.barGraph->values, (std::vector<double>{4.0, 2.0}));
    EXPECT_FALSE(backend.barGraph->finished);
  }
  EXPECT_TRUE(backend.barGraph->finished);
  ProgressValue second("Other");
  // The first series found no graph to start, since the graph is made at the first value. This
  // series is the first to call Start on it.
  EXPECT_EQ(backend.barGraph->starts, 1);
  second.SetValue(1.0);
  EXPECT_EQ(backend.barGraph->title, "Total Error");  // captioned once
  monitor.CloseBarGraph();
  EXPECT_EQ(backend.barGraph->closeRequests, 1);
}

TEST_F(ProgressMonitorTest, AfterQuitValuesReportStopAndTheGraphMayClose) {
  ui.ScriptAnswer(UiAnswer::yes);
  Progress task("Solve", 1, 10, true);
  ProgressValue error("Total Error");
  error.SetValue(1.0);
  monitor.ConfirmQuit();
  EXPECT_TRUE(backend.barGraph->finished);
  // The value is still passed on to the graph; what tells the computation to stop is the returned
  // flag.
  EXPECT_FALSE(error.SetValue(0.5));
}

TEST_F(ProgressMonitorTest, DestroyedBarGraphIsForgotten) {
  ProgressValue error("Total Error");
  error.SetValue(1.0);
  delete backend.barGraph;  // its owner window went first
  error.SetValue(2.0);
  ASSERT_NE(backend.barGraph, nullptr);
  // A fresh graph holds just the value that caused it to be made; the 1.0 went with the old one.
  EXPECT_EQ(backend.barGraph->values, (std::vector<double>{2.0}));
}
