/*
 * Tests the status strip by rendering it into images and counting dark pixels, which shows where
 * text was drawn without depending on the font's exact shapes. Placement, clipping, repainting on
 * change and the stopwatch are covered; ticks are made by calling OnStatusTimer directly, so no
 * test waits for the timer. Contents objects are local to the tests and the bar does not own them,
 * so tests in the fixture detach them before they go out of scope.
 */
#include "Tarquil/shell/StatusBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "Tarquil/views/StatusContents.h"
#include "Tarquil/views/TextStatusBar.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// Contents whose text the test sets, counting rebuilds.
class FakeContents : public StatusContents {
 public:
  std::string text = "MMMMMMMM";
  int x = 13;
  int builds = 0;
  // Follows the order of clearing, adding and marking valid, so a rebuild replaces the entry
  // instead of adding a second one.
  void BuildContents() override {
    ++builds;
    ClearContents();
    AddEntry(text, x);
    valid = 1;
  }
};

QImage Render(StatusBar& bar) {
  QImage image(bar.size(), QImage::Format_RGB32);
  image.fill(Qt::red);
  bar.render(&image);
  return image;
}

// Pixels darker than the frame's shadow inside columns [x0, x1] of the content rows.
int DarkPixels(const QImage& image, int x0, int x1) {
  // Black text has grey value 0 and counts; the shadow at 128 does not. The red that Render fills
  // in has grey value 87, so an unpainted pixel would count as dark and be noticed.
  int n = 0;
  // Skips three rows at top and bottom, which hold the black top line and the edges of the box.
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = x0; x <= x1 && x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++n;
  return n;
}

struct BarFixture : ::testing::Test {
  QWidget view;
  StatusBar* bar = nullptr;
  void SetUp() override {
    view.resize(400, 300);
    // A child of the view, which deletes it when the fixture is destroyed.
    bar = new StatusBar(&view);
  }
};

TEST_F(BarFixture, SitsAlongTheBottomAndFollowsTheView) {
  EXPECT_EQ(bar->geometry(), QRect(0, 280, 400, 20));
  FakeContents contents;
  bar->SetContents(&contents);
  view.resize(640, 480);
  bar->Relayout();
  EXPECT_EQ(bar->geometry(), QRect(0, 460, 640, 20));
  // Setting the contents did not build them; the one build comes from Relayout.
  EXPECT_EQ(contents.builds, 1);
  bar->SetContents(nullptr);
}

TEST_F(BarFixture, DrawsFrameAndContentsClippedToTheInset) {
  QImage empty = Render(*bar);
  EXPECT_EQ(empty.pixel(200, 0), qRgb(0, 0, 0));  // the line along the top
  EXPECT_EQ(empty.pixel(200, 10), qRgb(192, 192, 192));
  EXPECT_EQ(DarkPixels(empty, 0, 399), 0);

  TextStatusBar text(VString("MMMMMMMM"));
  bar->SetContents(&text);
  EXPECT_GT(DarkPixels(Render(*bar), 13, 80), 0);
  EXPECT_EQ(DarkPixels(Render(*bar), 0, 12), 0);

  FakeContents beyond;
  // Text starting at 380 runs past the content area, whose last column is 388 at this width.
  beyond.x = 380;
  bar->SetContents(&beyond);
  const QImage clipped = Render(*bar);
  EXPECT_GT(DarkPixels(clipped, 380, 388), 0);
  EXPECT_EQ(DarkPixels(clipped, 389, 399), 0);

  bar->SetContents(nullptr);
  // Comparing whole images shows that nothing of the earlier contents remains.
  EXPECT_EQ(Render(*bar), empty);
}

TEST_F(BarFixture, ContentsThatChangeRepaintTheBar) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  FakeContents contents;
  bar->SetContents(&contents);
  EXPECT_EQ(contents.GetChangeClient(), bar);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Lets the first paints finish before the filter is installed, so that only a paint caused by
  // the change is counted.
  QCoreApplication::processEvents();
  bar->installEventFilter(&counter);
  contents.text = "changed";
  contents.OnModelChanged(nullptr, nullptr);
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(contents.GetContents()[0].text, "changed");
  bar->removeEventFilter(&counter);
  bar->SetContents(nullptr);
}

TEST(StatusBarStopwatch, OffUnlessPositiveAndCountsTicks) {
  for (int off : {0, -1}) {
    ScopedPreferences settings;
    settings->WriteInt("StatusBarTimer", off);
    QWidget view;
    // Declared after its parent, so it is destroyed first and the view does not try to delete it.
    StatusBar bar(&view);
    EXPECT_EQ(StatusBar::StopwatchPeriod(), 0) << off;
  }
  ScopedPreferences settings;
  settings->WriteInt("StatusBarTimer", 500);
  QWidget view;
  view.resize(400, 300);
  auto* bar = new StatusBar(&view);
  EXPECT_EQ(StatusBar::StopwatchPeriod(), 500);
  EXPECT_EQ(StatusBar::StopwatchText(), "");
  for (const char* expected : {"   0.50", "   1.00", "   1.50"}) {
    bar->OnStatusTimer();
    EXPECT_EQ(StatusBar::StopwatchText(), expected);
  }
  EXPECT_GT(DarkPixels(Render(*bar), 350, 389), 0);
  // A second bar does not start another stopwatch, and the first one's ends with it.
  StatusBar second(&view);
  // The timer goes with its bar. The second bar found it running and started none, so the period
  // drops to 0.
  delete bar;
  EXPECT_EQ(StatusBar::StopwatchPeriod(), 0);
}

}  // namespace
