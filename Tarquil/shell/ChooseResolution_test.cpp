/*
 * Runs the resolution dialog without a user: a hook replaces the modal loop and carries out one
 * scripted step for each run, clicking the real controls. The number of runs shows whether a
 * question was asked or answered from memory. The outputs are preset to values that no size has,
 * so an untouched output can be told from a written one.
 */
#include "Tarquil/shell/ChooseResolution.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/ui/RecordingHelpService.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// Stands in for the user of each modal run, in turn; counts the runs.
class ScriptedRuns {
 public:
  using Step = std::function<void(ChooseResolution&)>;
  explicit ScriptedRuns(std::vector<Step> steps) : steps(std::move(steps)) {
    // The hook captures this, so the object has to stay in place while dialogs run. A run beyond
    // the script does nothing and is still counted, which lets a test notice an unexpected
    // question. The result is whatever the step's click passed to EndDialog().
    previous = KarvinDialog::SetRunHook([this](KarvinDialog& dialog) {
      auto& d = static_cast<ChooseResolution&>(dialog);
      if (runs < static_cast<int>(this->steps.size())) this->steps[runs](d);
      ++runs;
      return d.Result();
    });
  }
  ~ScriptedRuns() { KarvinDialog::SetRunHook(previous); }
  int runs = 0;

 private:
  std::vector<Step> steps;
  KarvinDialog::RunHook previous;
};

// Clicks near the left end, where a radio button has its mark (its middle may lie past
// its text).
void Click(ChooseResolution& d, int id) {
  QAbstractButton* button = d.Control<QAbstractButton>(id);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TEST(ChooseResolution, StartsAtBaseSizeAndOkGivesIt) {
  ChooseResolution dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Choose the image resolution");
  EXPECT_TRUE(dialog.Control<QRadioButton>(103)->isChecked());
  EXPECT_FALSE(dialog.Control<QCheckBox>(106)->isChecked());
  ScriptedRuns user({[](ChooseResolution& d) { Click(d, 108); }});
  int width = 0, height = 0;
  dialog.GetResolution(width, height);
  EXPECT_EQ(user.runs, 1);
  EXPECT_EQ(dialog.WasCancelled(), 0);
  EXPECT_EQ(width, 768);
  EXPECT_EQ(height, 512);
}

TEST(ChooseResolution, EachRadioButtonChoosesItsSize) {
  ChooseResolution dialog(nullptr);
  const int expected[][2] = {{192, 128}, {384, 256}, {768, 512}, {1536, 1024}, {3072, 2048}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Click(dialog, 101 + i);
    EXPECT_TRUE(dialog.Control<QRadioButton>(101 + i)->isChecked());
    EXPECT_EQ(dialog.GetWidth(), expected[i][0]);
    EXPECT_EQ(dialog.GetHeight(), expected[i][1]);
  }
  // Both indexes lie just outside 0 to 4 and are ignored, so the width stays at 3072 from the last
  // click of the loop.
  dialog.SetResolution(5);
  dialog.SetResolution(-1);
  EXPECT_EQ(dialog.GetWidth(), 3072);
}

// One dialog answers three questions: OK at 1536 x 1024, the Cancel button, then reject(). The
// second run finds button 104 still checked, since the controls are kept between runs. Both
// cancels leave the outputs at -1.
TEST(ChooseResolution, CancelLeavesTheOutputsAndTheNextQuestionStartsFromTheLastSize) {
  ChooseResolution dialog(nullptr);
  ScriptedRuns user({[](ChooseResolution& d) {
                       Click(d, 104);
                       Click(d, 108);
                     },
                     [](ChooseResolution& d) {
                       EXPECT_TRUE(d.Control<QRadioButton>(104)->isChecked());
                       Click(d, 109);
                     },
                     [](ChooseResolution& d) { d.reject(); }});  // Escape or the close box
  int width = 0, height = 0;
  dialog.GetResolution(width, height);
  EXPECT_EQ(width, 1536);
  width = height = -1;
  dialog.GetResolution(width, height);
  EXPECT_EQ(dialog.WasCancelled(), 1);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  dialog.GetResolution(width, height);
  EXPECT_EQ(dialog.WasCancelled(), 1);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(user.runs, 3);
}

TEST(ChooseResolution, ForAllRepeatsTheLastAcceptedSizeWithoutAsking) {
  {
    ChooseResolution dialog(nullptr);
    ScriptedRuns user({[](ChooseResolution& d) {
      Click(d, 105);
      Click(d, 106);
      Click(d, 108);
    }});
    int width = 0, height = 0;
    dialog.GetResolution(width, height);
    // Zeroed again so that 3072 x 2048 must come from the second call, which is answered without a
    // run.
    width = height = 0;
    dialog.GetResolution(width, height);
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(dialog.WasCancelled(), 0);
    EXPECT_EQ(width, 3072);
    EXPECT_EQ(height, 2048);
  }
  {
    // A cancel is not repeated: the next photograph asks again, and its OK is.
    ChooseResolution dialog(nullptr);
    // The first run checks "for all" and cancels, so nothing is remembered. The second finds the
    // box still checked and accepts 768 x 512, and the third question is answered from that,
    // leaving the count at two.
    ScriptedRuns user({[](ChooseResolution& d) {
                         Click(d, 106);
                         Click(d, 109);
                       },
                       [](ChooseResolution& d) {
                         EXPECT_TRUE(d.Control<QCheckBox>(106)->isChecked());
                         Click(d, 108);
                       }});
    int width = -1, height = -1;
    dialog.GetResolution(width, height);
    EXPECT_EQ(dialog.WasCancelled(), 1);
    EXPECT_EQ(width, -1);
    dialog.GetResolution(width, height);
    EXPECT_EQ(user.runs, 2);
    EXPECT_EQ(dialog.WasCancelled(), 0);
    EXPECT_EQ(width, 768);
    width = height = 0;
    dialog.GetResolution(width, height);
    EXPECT_EQ(user.runs, 2);
    EXPECT_EQ(width, 768);
    EXPECT_EQ(height, 512);
  }
}

// Clicks the Help button itself, so both its connection and the translation of the numeric help id
// into a keyword are covered.
TEST(ChooseResolution, HelpShowsItsKeyword) {
  ScopedPreferences settings;
  RecordingHelpService help;
  ChooseResolution dialog(nullptr);
  Click(dialog, 110);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Image Resolution Dialog");
}

}  // namespace
