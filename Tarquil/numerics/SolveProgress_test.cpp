// Progress and cancel of the solvers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/MatrixRandom.h"
#include "Tarquil/numerics/SymMatrixDouble.h"
#include "platform/ui/RecordingUserInterface.h"
#include "resources/StringTable.h"
#include "tests/support/FakeProgressBackend.h"

namespace {

// Symmetric, diagonally dominant: well conditioned for every solver.
double Entry(int i, int j) { return i == j ? 4.0 : 1.0 / (1 + i + j); }

// Runs the solvers against a fake backend that counts pumps. One pump is expected per progress
// step, so the pump count stands for the number of steps.
class SolveProgressTest : public ::testing::Test {
 protected:
  SolveProgressTest() {
    calib3::StringTableSetLanguage("en");
    // The dialog appears at the second step, so its row shows the task.
    backend.onPump = [this] {
      if (backend.pumps == 1) backend.Advance(ProgressMonitor::kDialogDelayMs);
      if (backend.dialog) {
        // Copied while the solver runs, because its task has already ended when ExpectSteps looks.
        rowText = backend.dialog->rows[0].text;
        ticks = backend.dialog->rows[0].ticks;
      }
    };
  }
  ~SolveProgressTest() override { calib3::StringTableSetLanguage(""); }

  void ExpectSteps(int steps) {
    EXPECT_EQ(backend.pumps, steps);
    if (steps > 0) {
      EXPECT_EQ(rowText, "Solve Eqns");
      EXPECT_EQ(ticks, steps);
    }
    EXPECT_EQ(monitor.GetTaskCount(), 0);
  }

  RecordingUserInterface ui;
  // Declared before monitor, which keeps its address: members are destroyed in reverse order, so
  // the backend outlives the monitor.
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  std::string rowText;
  int ticks = 0;
};

TEST_F(SolveProgressTest, GaussJordanReportsTwoStepsPerPivotFrom21Equations) {
  // The two sizes straddle the limit: 20 equations give no step, 21 give 2 * 21 = 42.
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    backend.pumps = 0;
    MatrixDouble A(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) A.element(i, j) = Entry(i, j);
    ASSERT_EQ(A.invert(), 1);
    ExpectSteps(n > 20 ? 2 * n : 0);
  }
}

TEST_F(SolveProgressTest, RandomAndCholeskySolversReportLikewise) {
  MatrixRandom R(21, 21);
  SymMatrixDouble S(21);
  for (int i = 1; i <= 21; ++i)
    for (int j = 1; j <= 21; ++j) {
      R.element(i, j) = RandomVariable(Entry(i, j), 0.1);
      S.element(i, j) = Entry(i, j);
    }
  ASSERT_EQ(R.invert(), 1);
  ExpectSteps(42);
  // The count has to restart for each solve, also because onPump advances the clock only when it
  // equals 1.
  backend.pumps = 0;
  ASSERT_EQ(S.invert(1), 1);
  ExpectSteps(42);
}

TEST_F(SolveProgressTest, FailedSolvesLeaveNoTask) {
  MatrixDouble singular(21, 21);
  EXPECT_EQ(singular.invert(), 0);
  EXPECT_EQ(monitor.GetTaskCount(), 0);
  // Factorises, but the last factor diagonal (1e-11) is too small to invert.
  SymMatrixDouble tiny(21);
  // The root of 1e-22 is 1e-11, below the 1e-10 that invert() accepts for a factor diagonal.
  for (int i = 1; i <= 21; ++i) tiny.element(i, i) = i < 21 ? 1.0 : 1e-22;
  backend.pumps = 0;
  EXPECT_EQ(tiny.invert(1), 0);
  // Rows 1 to 20 each report a step; row 21 fails before its own.
  EXPECT_EQ(backend.pumps, 20);
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

TEST_F(SolveProgressTest, CancelMidSolvePassesOnAndLeavesNoTask) {
  // The answer must be waiting before the solve starts, since ConfirmQuit runs inside the fifth
  // pump.
  ui.ScriptAnswer(UiAnswer::yes);
  auto quitAtFifth = [this] {
    if (backend.pumps == 1) backend.Advance(ProgressMonitor::kDialogDelayMs);
    if (backend.pumps == 5) monitor.ConfirmQuit();
  };
  // Replaces the fixture's handler, so rowText and ticks are not filled in this test.
  backend.onPump = quitAtFifth;
  MatrixDouble A(25, 25);
  for (int i = 1; i <= 25; ++i)
    for (int j = 1; j <= 25; ++j) A.element(i, j) = Entry(i, j);
  EXPECT_THROW(A.invert(), UserTerminatedException);
  EXPECT_EQ(monitor.GetTaskCount(), 0);

  ui.ScriptAnswer(UiAnswer::yes);
  backend.pumps = 0;
  SymMatrixDouble S(25);
  for (int i = 1; i <= 25; ++i)
    for (int j = i; j <= 25; ++j) S.element(i, j) = Entry(i, j);
  // With 25 equations the fifth of 50 steps falls in the first loop, while the factor is being
  // inverted.
  EXPECT_THROW(S.invert(1), UserTerminatedException);
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

}  // namespace
