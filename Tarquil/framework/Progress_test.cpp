/*
 * Checks how Progress counts when no monitor exists: percentages, reversed and extreme bounds, and
 * the message taken from the string table. No fixture creates a monitor, so steps go nowhere but
 * into the task's own count.
 */
#include "Tarquil/framework/Progress.h"

#include <gtest/gtest.h>

#include "Tarquil/framework/ProgressMonitor.h"
#include "resources/StringTable.h"

#include <climits>

namespace {

struct PercentCase {
  int first, last, step;
  float percent;
};

class ProgressPercentTest : public ::testing::TestWithParam<PercentCase> {};

}  // namespace

TEST_P(ProgressPercentTest, PercentIsClampedAndBoundsMayComeReversed) {
  const PercentCase c = GetParam();
  ASSERT_EQ(ProgressMonitor::Current(), nullptr);  // counts without a monitor
  Progress task("Task", c.first, c.last);
  task.SetValue(c.step);
  EXPECT_FLOAT_EQ(task.GetPercent(), c.percent);
  EXPECT_EQ(task.GetNumSteps(), 10);
}

// The current step counts as done: step 5 of 1 to 10 is 5 of 10, and step 0 of 0 to 9 is already
// 10 percent. Steps -3 and 25 lie outside and clamp to 0 and 100.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercentTest,
                         ::testing::Values(PercentCase{1, 10, 5, 50.0f},
                                           PercentCase{10, 1, 5, 50.0f},
                                           PercentCase{1, 10, 10, 100.0f},
                                           PercentCase{1, 10, -3, 0.0f},
                                           PercentCase{1, 10, 1, 10.0f},
                                           PercentCase{1, 10, 25, 100.0f},
                                           PercentCase{0, 9, 0, 10.0f}));

TEST(Progress, ExtremeBoundsDoNotOverflow) {
  // This range has 2^32 steps, more than an int can hold.
  Progress task("Wide", INT_MIN, INT_MAX);
  task.SetValue(INT_MAX);
  EXPECT_FLOAT_EQ(task.GetPercent(), 100.0f);
  task.SetValue(INT_MIN);
  EXPECT_GE(task.GetPercent(), 0.0f);
}

TEST(Progress, TextFromTheStringTable) {
  calib3::StringTableSetLanguage("en");
  Progress task(370, 1, 2);
  EXPECT_EQ(task.GetMessage(), "Progress Dialog");
  calib3::StringTableSetLanguage("");
}
