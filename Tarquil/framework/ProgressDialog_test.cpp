/*
 * Checks the dialog through what it shows: bars are measured by counting blue pixels in a rendered
 * image, the rest through titles, captions and visibility. A pause blocks the test inside the
 * dialog's own event loop, so each test that pauses first queues a zero-delay timer. Its callback
 * runs inside that loop, looks at the paused state where needed, and ends the pause; queued after
 * the blocking call, it would never run.
 */
#include "Tarquil/framework/ProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/ui/RecordingHelpService.h"
#include "resources/StringTable.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/FakeProgressBackend.h"

namespace {

// Accepts all three shades of the bar, so the darker edge columns count towards its length.
bool IsBlue(QRgb p) { return qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) > 0; }

// Blue pixels along the middle line of a row's bar.
int BlueLength(ProgressDialog& dialog, int row) {
  QImage image = dialog.grab().toImage();
  QRect bar = dialog.BarFrame(row);
  int y = bar.y() + bar.height() / 2;
  int n = 0;
  for (int x = bar.left(); x <= bar.right(); ++x) n += IsBlue(image.pixel(x, y));
  return n;
}

class ProgressDialogTest : public ::testing::Test {
 protected:
  ProgressDialogTest() {
    calib3::StringTableSetLanguage("en");
    dialog.Show();
  }
  ~ProgressDialogTest() override { calib3::StringTableSetLanguage(""); }

  // Finds the indicator's marks and border only; the push buttons are not QFrames and would give
  // null.
  QFrame* Control(int id) { return dialog.findChild<QFrame*>(QStringLiteral("id%1").arg(id)); }

  ProgressDialog dialog{nullptr, nullptr, nullptr, nullptr};
};

// fraction is the expected result after clamping, not the percent divided by 100.
struct BarCase {
  float first;   // percent set before (negative: none)
  float second;  // percent set last
  double fraction;
};

class ProgressDialogBarTest : public ProgressDialogTest,
                              public ::testing::WithParamInterface<BarCase> {};

}  // namespace

TEST_P(ProgressDialogBarTest, BarLengthFollowsThePercent) {
  const BarCase c = GetParam();
  if (c.first >= 0) dialog.setValue(1, c.first);
  dialog.setValue(1, c.second);
  int width = dialog.BarFrame(1).width();
  // The same float product and truncation as in DrawBar, so that rounding cannot make the two
  // differ by a pixel.
  int expected = static_cast<int>(static_cast<float>(width) * static_cast<float>(c.fraction));
  if (expected <= 2) expected = 0;
  EXPECT_EQ(BlueLength(dialog, 1), expected);
}

// 150 is cut to a full bar, while -5 and NAN become 0. The pair 80, 30 shows that a bar can
// shrink. Half a percent stays within the two undrawn pixels in any bar narrower than 600.
INSTANTIATE_TEST_SUITE_P(Percents, ProgressDialogBarTest,
                         ::testing::Values(BarCase{-1, 50, 0.5}, BarCase{-1, 150, 1.0},
                                           BarCase{60, -5, 0.0}, BarCase{80, 30, 0.3},
                                           BarCase{-1, 0.5f, 0.005}, BarCase{-1, NAN, 0.0}));

TEST_F(ProgressDialogTest, ClearedRowLosesItsBarAndText) {
  dialog.SetRowText(0, "Loading");
  dialog.setValue(0, 70);
  // Makes sure there is a bar to lose, or the zero length after ClearRow would prove nothing.
  ASSERT_GT(BlueLength(dialog, 0), 0);
  EXPECT_EQ(dialog.windowTitle(), "Loading");
  dialog.ClearRow(0);
  EXPECT_EQ(BlueLength(dialog, 0), 0);
  EXPECT_EQ(dialog.windowTitle(), "");
}

TEST_F(ProgressDialogTest, DeeperRowsAreIndented) {
  for (int row = 1; row < 4; ++row) {
    EXPECT_GT(dialog.BarFrame(row).left(), dialog.BarFrame(row - 1).left());
    EXPECT_EQ(dialog.BarFrame(row).right(), dialog.BarFrame(0).right());
    EXPECT_LT(dialog.TextFrame(row).right(), dialog.BarFrame(row).left());
  }
}

TEST(ProgressDialogTicks, WhiteTicksOnlyWhenMoreThan15PixelsApart) {
  struct Case {
    int width;
    int whiteColumns;
  };
  // 20 steps in 200 pixels lie 10 apart and get no ticks; in 400 they lie 20 apart, giving 19
  // ticks between the steps.
  for (Case c : {Case{200, 0}, Case{400, 19}}) {
    QImage image(c.width + 20, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      // The inner scope ends the painter before the image's pixels are read.
      QPainter painter(&image);
      ProgressDialog::DrawTicks(painter, QRect(10, 10, c.width, 20), 20);
    }
    int white = 0;
    for (int x = 0; x < image.width(); ++x) white += image.pixel(x, 20) == qRgb(255, 255, 255);
    EXPECT_EQ(white, c.whiteColumns) << c.width;
    // The bar covers y 10 to 29, so its grey lines lie just outside, at 9 and 30.
    EXPECT_EQ(image.pixel(10, 9), qRgb(192, 192, 192)) << "top line";
    EXPECT_EQ(image.pixel(10, 30), qRgb(192, 192, 192)) << "bottom line";
  }
}

TEST_F(ProgressDialogTest, IndicatorMarksLightInTurnAndRowThreeHidesThem) {
  EXPECT_TRUE(Control(14)->isHidden());
  for (int step = 1; step <= 5; ++step) {
    dialog.setValue(4, static_cast<float>(step));
    EXPECT_FALSE(Control(14)->isHidden());
    for (int mark = 0; mark < 4; ++mark) {
      // The first step lights mark 1, the fourth wraps round to mark 0, and the fifth lights mark
      // 1 again.
      EXPECT_EQ(Control(10 + mark)->isHidden(), mark != step % 4) << step << " " << mark;
    }
  }
  dialog.SetRowText(3, "Fourth");
  EXPECT_TRUE(Control(14)->isHidden());
  // Control 11 is the mark left lit by the fifth step.
  EXPECT_TRUE(Control(11)->isHidden());
}

TEST_F(ProgressDialogTest, PauseRunsAnEventLoopUntilResume) {
  dialog.SetRowText(0, "Loading");
  auto* pause = dialog.findChild<QPushButton*>("id101");
  ASSERT_NE(pause, nullptr);
  bool seenPaused = false;
  QTimer::singleShot(0, [&] {
    seenPaused = dialog.IsPaused() && dialog.windowTitle() == "Loading - Paused" &&
                 pause->text() == "Resume";
    pause->click();
  });
  pause->click();  // returns only after the resume above
  EXPECT_TRUE(seenPaused);
  EXPECT_FALSE(dialog.IsPaused());
  EXPECT_EQ(dialog.windowTitle(), "Loading");
  EXPECT_EQ(pause->text(), "Pause");
}

// The buttons show their words whole, also Resume while paused.
TEST_F(ProgressDialogTest, ButtonsShowTheirTexts) {
  dialog.SetRowText(0, "Loading");
  EXPECT_EQ(DialogLayoutFaults(dialog), std::vector<std::string>{});
  auto* pause = dialog.findChild<QPushButton*>("id101");
  // This placeholder makes the test fail if the callback never runs.
  std::vector<std::string> paused{"not run"};
  QTimer::singleShot(0, [&] {
    paused = DialogLayoutFaults(dialog);
    pause->click();
  });
  pause->click();
  EXPECT_EQ(paused, std::vector<std::string>{});
}

// pause() returns here only because Close() resumes first; otherwise the test would hang.
TEST_F(ProgressDialogTest, CloseLeavesThePauseAndHides) {
  QTimer::singleShot(0, [&] { dialog.Close(); });
  dialog.pause();
  EXPECT_FALSE(dialog.IsPaused());
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ProgressDialogTest, CloseBoxAndEscapeAreRefused) {
  // This is QWidget's close(), which asks closeEvent, unlike the dialog's own Close(), which hides
  // it.
  dialog.close();
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible());
}

TEST(ProgressDialogHelp, HelpShowsTheProgressTopicAndPausesTheOperation) {
  calib3::StringTableSetLanguage("en");
  RecordingHelpService help;
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  QWidget mainView;
  monitor.SetAppView(&mainView);
  // The dialog is declared after its parent and the monitor, so it is destroyed before both. Were
  // the parent to go first, it would delete this stack object as its child.
  ProgressDialog dialog(&mainView, &monitor, &ProgressMonitor::ConfirmQuit, &ProgressMonitor::ShowHelp);
  dialog.SetRowText(0, "Solving");
  bool pausedDuringHelp = false;
  QTimer::singleShot(0, [&] {
    pausedDuringHelp = dialog.IsPaused() && dialog.windowTitle() == "Solving - Paused";
    dialog.findChild<QPushButton*>("id101")->click();  // Resume
  });
  // The click sends the help request and then blocks in pause() until the queued callback presses
  // Resume.
  dialog.findChild<QPushButton*>("id103")->click();
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Progress Dialog");
  EXPECT_TRUE(pausedDuringHelp);
  EXPECT_FALSE(dialog.IsPaused());
  calib3::StringTableSetLanguage("");
}
