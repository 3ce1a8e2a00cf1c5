#include "Tarquil/framework/ProgressBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/RecordingUserInterface.h"
#include "resources/StringTable.h"
#include "tests/support/DialogLayout.h"

namespace {

struct HeightCase {
  double value;
  double largest;
  int plotHeight;
  int height;
};

class ProgressBarHeightTest : public ::testing::TestWithParam<HeightCase> {};

class ProgressBarTest : public ::testing::Test {
 protected:
  ProgressBarTest() { calib3::StringTableSetLanguage("en"); }
  ~ProgressBarTest() override { calib3::StringTableSetLanguage(""); }

  void AddRange(double from, double to) {
    for (double v = from; v <= to; v += 1.0) graph.addValue(v);
  }

  // Heights of the bars drawn, from the rendered window, one per entry.
  std::vector<int> DrawnHeights() {
    QImage image = graph.grab().toImage();
    QRect plot = graph.PlotFrame();
    int count = static_cast<int>(graph.GetValues().size());
    int width = ProgressBar::BarWidth(count, plot.width());
    std::vector<int> heights;
    for (int i = 0; i < count; ++i) {
      int x = plot.x() + i * width + 2 + width / 2;
      int n = 0;
      for (int y = plot.top(); y <= plot.bottom(); ++y) n += image.pixel(x, y) != qRgb(192, 192, 192);
      heights.push_back(n);
    }
    return heights;
  }

  RecordingUserInterface ui;
  ProgressBar graph{nullptr, nullptr};
};

}  // namespace

TEST_P(ProgressBarHeightTest, LogScaleHeight) {
  const HeightCase c = GetParam();
  EXPECT_EQ(ProgressBar::BarHeight(c.value, c.largest, c.plotHeight), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarHeightTest,
    ::testing::Values(HeightCase{100, 100, 100, 95},     // the largest: 95 % of the plot
                      HeightCase{10, 100, 100, 71},      // ln 1000 / ln 10000 of 95
                      HeightCase{0.01, 100, 100, 1},     // the bottom of the scale
                      HeightCase{0.001, 100, 100, 1},    // below it
                      HeightCase{0.0, 100, 100, 1},      // no log of zero
                      HeightCase{0.005, 0.005, 100, 1},  // largest at or below 0.01
                      HeightCase{0.0, 0.0, 100, 1},      // no division by zero
                      HeightCase{NAN, 100, 100, 1},
                      HeightCase{1000, 100, 100, 98},    // never above the plot
                      HeightCase{-1.0, 100, 100, 96}));  // separator

TEST(ProgressBarWidth, EighthsUntilEightValuesThenNinetyPercentShared) {
  EXPECT_EQ(ProgressBar::BarWidth(3, 160), 20);
  EXPECT_EQ(ProgressBar::BarWidth(10, 160), 14);
  EXPECT_EQ(ProgressBar::BarWidth(30, 160), 4);
}

TEST_F(ProgressBarTest, ThirtyFirstValueOfOneRunRestartsTheGraph) {
  AddRange(1, 30);
  ASSERT_EQ(graph.GetValues().size(), 30u);
  graph.addValue(0.5);
  EXPECT_EQ(graph.GetValues(), (std::vector<double>{0.5}));
  EXPECT_DOUBLE_EQ(graph.GetLargest(), 0.5);
}

TEST_F(ProgressBarTest, FullGraphDropsItsOldestRunWithItsSeparator) {
  AddRange(101, 120);  // first run: 20 values
  graph.Start();       // separator
  AddRange(1, 9);      // second run: 30 entries now
  graph.addValue(50);  // larger than every kept value
  std::vector<double> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 50};
  EXPECT_EQ(graph.GetValues(), expected);
  EXPECT_DOUBLE_EQ(graph.GetLargest(), 50);
}

TEST_F(ProgressBarTest, ZeroAndNegativeValuesDrawOnePixelAndTheLargestNinetyFivePercent) {
  graph.addValue(0.0);
  graph.addValue(-3.0);  // taken as 0
  graph.addValue(4.0);
  EXPECT_EQ(graph.GetValues(), (std::vector<double>{0.0, 0.0, 4.0}));
  int plotHeight = graph.PlotFrame().height();
  EXPECT_EQ(DrawnHeights(), (std::vector<int>{1, 1, static_cast<int>(plotHeight * 0.95)}));
}

TEST_F(ProgressBarTest, OnlyZeroValuesDrawWithoutFault) {
  graph.addValue(0.0);
  graph.addValue(0.0);
  EXPECT_EQ(DrawnHeights(), (std::vector<int>{1, 1}));
}

// An infinite value draws as a full bar and a NaN as a 1-pixel one; neither becomes the
// largest value, so the scale and its axis stay those of the finite values.
TEST_F(ProgressBarTest, InfiniteAndNanValuesDrawOnTheFiniteValuesScale) {
  graph.addValue(1.0);
  graph.addValue(INFINITY);
  graph.addValue(NAN);
  graph.addValue(-INFINITY);  // taken as 0
  graph.addValue(10.0);
  EXPECT_DOUBLE_EQ(graph.GetLargest(), 10.0);
  const int h = graph.PlotFrame().height();
  EXPECT_EQ(DrawnHeights(), (std::vector<int>{ProgressBar::BarHeight(1.0, 10.0, h), h - 2, 1, 1,
                                              ProgressBar::BarHeight(10.0, 10.0, h)}));
  const std::vector<ProgressBar::AxisLabel> labels = graph.AxisLabels();
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels.front().text, "10.00");
  EXPECT_EQ(labels[1].value, 1.0);
  // Alone on the graph, an infinite value still reaches the top.
  graph.Finish();
  graph.CloseRequest();
  graph.addValue(INFINITY);
  EXPECT_DOUBLE_EQ(graph.GetLargest(), -1.0);
  EXPECT_EQ(DrawnHeights(), std::vector<int>{h - 2});
}

// A NaN that restarts a full graph leaves it without a largest value, not with a NaN
// one that no later value could pass.
TEST_F(ProgressBarTest, NanRestartingAFullGraphLeavesTheScaleToTheNextValue) {
  AddRange(1, 30);
  graph.addValue(NAN);
  graph.addValue(5.0);
  EXPECT_DOUBLE_EQ(graph.GetLargest(), 5.0);
  const int h = graph.PlotFrame().height();
  EXPECT_EQ(DrawnHeights(), (std::vector<int>{1, ProgressBar::BarHeight(5.0, 5.0, h)}));
}

TEST_F(ProgressBarTest, CloseRefusedDuringARunAndAllowedAfter) {
  graph.addValue(1.0);
  graph.close();  // the window's close box
  graph.CloseRequest();
  EXPECT_TRUE(graph.isVisible());
  std::vector<std::string> expected(
      2, "This bar graph cannot be closed until the processing is complete or terminated by the user.");
  EXPECT_EQ(ui.MessageTexts(), expected);

  graph.Finish();
  graph.close();
  EXPECT_FALSE(graph.isVisible());
  EXPECT_TRUE(graph.GetValues().empty());
  EXPECT_DOUBLE_EQ(graph.GetLargest(), -1.0);

  graph.Start();  // hidden: no separator
  graph.addValue(2.0);
  EXPECT_TRUE(graph.isVisible());
  EXPECT_EQ(graph.GetValues(), (std::vector<double>{2.0}));
}

// A cleared graph, still showing, starts the next run with its first bar, not a separator.
TEST_F(ProgressBarTest, ClearedGraphStartsTheNextRunAfresh) {
  graph.Start();
  for (double v : {5.0, 2.0}) graph.addValue(v);
  graph.Finish();
  graph.Clear();
  EXPECT_TRUE(graph.isVisible());
  graph.Start();
  graph.addValue(0.5);
  EXPECT_EQ(graph.GetValues(), (std::vector<double>{0.5}));
  EXPECT_DOUBLE_EQ(graph.GetLargest(), 0.5);
}

TEST_F(ProgressBarTest, TitleNamesTheValues) {
  graph.SetTitle("Total Error");
  EXPECT_EQ(graph.windowTitle(), "Total Error :log. scale");
}

// The window is wide enough for the window manager to show its title whole: the
// text and room at both ends for three title-bar buttons of a line and a half.
TEST_F(ProgressBarTest, WindowIsAsWideAsItsTitleNeeds) {
  const int height = graph.height();
  for (const char* name : {"Total Error", "Total Error of the second calibration stage"}) {
    SCOPED_TRACE(name);
    graph.SetTitle(name);
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(graph.width(), metrics.horizontalAdvance(graph.windowTitle()) + 9 * metrics.height());
    EXPECT_EQ(graph.height(), height);
    // The plot follows the width.
    EXPECT_EQ(graph.PlotFrame().width(), static_cast<int>(0.730435 * graph.width()));
  }
  // And the Close button shows its word.
  graph.addValue(2.0);
  EXPECT_EQ(DialogLayoutFaults(graph), std::vector<std::string>{});
}

// The Close button stands clear of the axis's foot label "0.01", in any size of font,
// and still shows its word.
TEST_F(ProgressBarTest, CloseButtonStandsClearOfTheAxisFoot) {
  for (int points : {9, 12}) {
    SCOPED_TRACE(points);
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(points);
    QApplication::setFont(font);
    ProgressBar bar(nullptr, nullptr);
    QApplication::setFont(before);
    bar.addValue(2.0);
    bar.addValue(250.0);
    auto* close = bar.findChild<QPushButton*>(QStringLiteral("id101"));
    ASSERT_NE(close, nullptr);
    const ProgressBar::AxisLabel foot = bar.AxisLabels().back();
    ASSERT_EQ(foot.text, "0.01");
    const QRect text = QFontMetrics(bar.font()).boundingRect(foot.frame, Qt::AlignRight | Qt::AlignVCenter, foot.text);
    EXPECT_GE(close->geometry().top(), text.bottom() + 2) << close->geometry().top() << " " << text.bottom();
    EXPECT_LE(close->geometry().bottom(), bar.rect().bottom());
    EXPECT_GE(close->height(), QFontMetrics(close->font()).height() + 4);
  }
}

// The axis reads as the log scale the bars are drawn on: from the top the largest
// value, every power of ten below it with its tick at the top of a bar of that value,
// and 0.01 at the foot; the texts, where they have room, fit their frames left of the
// plot and apart.
TEST_F(ProgressBarTest, AxisIsLabelledInPowersOfTenAtTheBarsLevels) {
  graph.SetTitle("Total Error");
  for (const auto& [largest, text] :
       {std::pair{250.0, "250.00"}, std::pair{12345.678, "12345.68"}}) {
    SCOPED_TRACE(text);
    const std::vector<double> shown{0.1, 1, 10, largest};
    for (double v : shown) graph.addValue(v);
    const std::vector<ProgressBar::AxisLabel> labels = graph.AxisLabels();
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(labels.front().text, text);
    EXPECT_EQ(labels.back().text, "0.01");
    EXPECT_NEAR(labels[labels.size() - 2].value, 0.1, 1e-12);  // the last power above the foot

    const QImage image = graph.grab().toImage();
    const QRect plot = graph.PlotFrame();
    const std::vector<int> heights = DrawnHeights();
    const QFontMetrics metrics(graph.font());
    const QColor background(192, 192, 192);
    int texts = 0;
    double previous = 1e9;
    QRect lastText;
    for (size_t i = 0; i < labels.size(); ++i) {
      const ProgressBar::AxisLabel& label = labels[i];
      const double value = label.value;
      SCOPED_TRACE(value);
      EXPECT_LT(value, previous);
      if (i > 0 && i + 1 < labels.size()) {
        // The next power of ten down: none is left out.
        EXPECT_NEAR(std::log10(value), std::ceil(std::log10(previous)) - 1, 1e-9);
      }
      previous = value;
      EXPECT_NE(QColor(image.pixel(plot.left() - 2, label.level)), background);  // the tick
      if (!label.text.isEmpty()) {
        EXPECT_DOUBLE_EQ(label.text.toDouble(), std::round(value * 100) / 100);
        EXPECT_LE(metrics.horizontalAdvance(label.text), label.frame.width());
        EXPECT_LE(label.frame.right(), plot.left());
        EXPECT_GE(label.frame.left(), 0);
        if (!lastText.isNull()) {
          EXPECT_GT(label.frame.top(), lastText.bottom());
        }
        lastText = label.frame;
        ++texts;
      }
      if (i == 0 || i + 1 == labels.size()) continue;
      // Where a bar of that value tops: the drawn one, or the one it would draw.
      const auto bar = std::find(shown.begin(), shown.end(), value);
      const int height = bar != shown.end() ? heights[bar - shown.begin()]
                                            : ProgressBar::BarHeight(value, largest, plot.height());
      const int top = plot.y() + plot.height() - 2 - height;
      EXPECT_EQ(label.level, top);
      if (!label.text.isEmpty()) {
        EXPECT_NEAR(label.frame.center().y(), top, 1);
      }
    }
    EXPECT_GE(texts, 4);  // the largest, the foot and two powers of ten at least
    // The foot is the bars' base.
    EXPECT_EQ(labels.back().level, plot.y() + plot.height() - 2);
    graph.Finish();
    graph.CloseRequest();  // drops the values
  }
}
