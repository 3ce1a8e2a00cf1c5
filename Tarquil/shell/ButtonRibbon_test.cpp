/*
 * Builds a ribbon of seven buttons inside a plain widget and checks its layout, exclusive groups,
 * enabling, painting and hover texts. A bitmap maker registered here draws the images from their
 * names, so the tests need no bitmap files. Each handler appends its index and the button's
 * pressed state to runs, which the tests compare with the expected commands. Mouse input is given
 * by direct calls to the buttons' methods, except for one real click and one tooltip event.
 */
#include "Tarquil/shell/ButtonRibbon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <cstring>
#include <string>
#include <vector>

#include "Tarquil/shell/BitmapResource.h"
#include "Tarquil/shell/ResourceButton.h"

namespace {

// Plain colours for the test names: released green, pressed blue, disabled grey.
QImage TestBitmap(const char* name) {
  const std::string n(name);
  // A null image is the answer for a foreign name, so this maker supplies only names starting with
  // UT_.
  if (n.rfind("UT_", 0) != 0) return QImage();
  QImage image(24, 22, QImage::Format_RGB32);
  if (n.ends_with("Out"))
    image.fill(Qt::green);
  else if (n.ends_with("In"))
    image.fill(Qt::blue);
  else
    image.fill(Qt::gray);
  return image;
}
const BitmapMakerRegistration testBitmaps(&TestBitmap);

// Seven buttons; 4, 5 and 6 form one exclusive group; 3 has no disabled image.
const char* const kNames[] = {
    "UT_AOut", "UT_AIn", "UT_ADis", "UT_BOut", "UT_BIn", "UT_BDis", "UT_COut", "UT_CIn", "UT_CDis",
    "UT_DOut", "UT_DIn", nullptr,   "UT_EOut", "UT_EIn", "UT_EDis", "UT_FOut", "UT_FIn", "UT_FDis",
    "UT_GOut", "UT_GIn", "UT_GDis", nullptr};
const int kGaps[] = {0, 0, 10, 0, 10, 0, 0};
const int kSizes[] = {24, 24, 24, 24, 24, 24, 24};
const int kGroups[] = {4, 5, 6, -1, -1};

struct RibbonFixture : ::testing::Test {
  QWidget view;
  ButtonRibbon* ribbon = nullptr;
  std::vector<std::pair<int, bool>> runs;  // handler index, button pressed when run

  void SetUp() override {
    view.resize(400, 300);
    std::vector<ButtonRibbon::Handler> handlers;
    // Each handler captures i by value but reads ribbon through this when it runs, so it can be
    // made before the ribbon exists.
    for (int i = 0; i < 7; ++i)
      handlers.push_back([this, i](ResourceButton* b) {
        runs.emplace_back(i, b->IsPressed() != 0);
        EXPECT_EQ(b, ribbon->GetButtons()[i]);
        return 1;
      });
    ribbon = new ButtonRibbon(QRect(0, 0, 400, 26), &view);
    // The ribbon copies the handlers, so the local vector may end with SetUp, but it keeps the
    // pointer to kGroups, which therefore has static storage.
    ribbon->BuildButtons(kNames, handlers.data(), kGaps, kSizes, kGroups);
    // Buttons 3 to 6 become latching; 0 to 2 stay momentary, which the tests of firing on release
    // rely on.
    for (int i = 3; i < 7; ++i) Button(i)->SetMomentary(0);
  }
  ResourceButton* Button(int i) { return ribbon->GetButtons()[i]; }
  void Click(int i) {
    Button(i)->LeftButtonDown(5, 5);
    Button(i)->LeftButtonUp(5, 5);
  }
};

TEST_F(RibbonFixture, LaysButtonsOutWithGapsAndSharedBorders) {
  ASSERT_EQ(ribbon->GetButtons().size(), 7u);
  // Height 26 gives a step of 26 - 3 = 23, one less than the width of 24, so neighbours share a
  // border column. Gaps add to it: button 2 starts at 23 + 23 + 10 = 56.
  const int xs[] = {0, 23, 56, 79, 112, 135, 158};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Button(i)->geometry(), QRect(xs[i], 1, 24, 22)) << i;
  EXPECT_EQ(ribbon->GetHeight(), 26);
  EXPECT_EQ(ribbon->AllEnabled(), 1);
}

TEST_F(RibbonFixture, ExclusiveGroupFallsBackToItsFirstButton) {
  ribbon->PressButton(4);
  Click(5);
  EXPECT_TRUE(Button(5)->IsPressed());
  EXPECT_FALSE(Button(4)->IsPressed());
  EXPECT_FALSE(Button(6)->IsPressed());
  EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{5, true}}));
  Click(5);  // releasing the pressed member presses the first one and runs its command
  EXPECT_FALSE(Button(5)->IsPressed());
  EXPECT_TRUE(Button(4)->IsPressed());
  EXPECT_EQ(runs.back(), std::make_pair(4, true));
  Click(4);  // the pressed first button itself: pressed again, its command again
  EXPECT_TRUE(Button(4)->IsPressed());
  EXPECT_EQ(runs.back(), std::make_pair(4, true));
  EXPECT_EQ(runs.size(), 3u);
}

TEST_F(RibbonFixture, LatchingButtonOutsideAGroupRunsItsOwnHandlerWhenReleased) {
  Click(3);
  Click(3);
  // With no group to fall back to, the second click leaves button 3 up, and its handler sees the
  // released state.
  EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}}));
}

TEST_F(RibbonFixture, MomentaryFiresOnReleaseUnlessDraggedOff) {
  Button(0)->LeftButtonDown(5, 5);
  EXPECT_TRUE(Button(0)->IsPressed());
  EXPECT_TRUE(runs.empty());
  Button(0)->LeftButtonUp(5, 5);
  // The button is already released when its handler runs, hence false.
  EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{0, false}}));
  Button(0)->LeftButtonDown(5, 5);
  // Leaving between press and release cancels the click, so the count stays at one.
  Button(0)->MouseLeaves();
  Button(0)->LeftButtonUp(5, 5);
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(Button(0)->LeftButtonDown(30, 5), 0);  // outside the button
  EXPECT_FALSE(Button(0)->IsPressed());
}

TEST_F(RibbonFixture, RealMouseClickFiresOnce) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QTest::mouseClick(Button(1), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{1, false}}));
}

TEST_F(RibbonFixture, DisabledButtonsIgnoreClicksExceptWithoutADisabledImage) {
  ribbon->EnableButton(1, 0);
  ribbon->EnableButton(3, 0);  // no disabled image: no effect at all
  ribbon->EnableButton(7, 0);  // beyond the last: nothing
  EXPECT_EQ(ribbon->IsButtonEnabled(1), 0);
  EXPECT_EQ(ribbon->IsButtonEnabled(3), 1);
  EXPECT_EQ(ribbon->IsButtonEnabled(7), 0);
  Click(1);
  Click(3);
  EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{3, true}}));
  ribbon->EnableButton(1, 1);
  EXPECT_TRUE(Button(1)->IsReleased());
}

TEST_F(RibbonFixture, EnableAllButtonsRestoresStatesAndThePressedMode) {
  // Disabled beforehand, so that giving the states back can be told from simply enabling
  // everything.
  ribbon->EnableButton(2, 0);
  ribbon->PressButton(5);
  ribbon->EnableAllButtons(0);
  EXPECT_EQ(ribbon->AllEnabled(), 0);
  // Button 3 is left out because it has no disabled image and so cannot be disabled.
  for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(ribbon->IsButtonEnabled(i), 0) << i;
  ribbon->EnableAllButtons(1);
  for (int i : {0, 1, 4, 5, 6}) EXPECT_EQ(ribbon->IsButtonEnabled(i), 1) << i;
  EXPECT_EQ(ribbon->IsButtonEnabled(2), 0);
  EXPECT_TRUE(Button(5)->IsPressed());
  EXPECT_FALSE(Button(4)->IsPressed());
  EXPECT_TRUE(runs.empty());
}

TEST_F(RibbonFixture, PaintsTheCurrentBitmapAndPassesHoverTexts) {
  auto colour = [this](int i) {
    QImage image(24, 22, QImage::Format_RGB32);
    Button(i)->render(&image);
    return image.pixel(12, 11);
  };
  EXPECT_EQ(colour(4), QColor(Qt::green).rgb());
  ribbon->PressButton(4);
  EXPECT_EQ(colour(4), QColor(Qt::blue).rgb());
  ribbon->EnableButton(4, 0);
  EXPECT_EQ(colour(4), QColor(Qt::gray).rgb());

  std::vector<std::string> prompts;
  // A null text means the prompt is cleared; it is logged as a marker because a std::string cannot
  // be built from null.
  ribbon->SetPromptCallback([&](const char* t) { prompts.push_back(t ? t : "<none>"); });
  Button(0)->SetHelpText("Create a new camera.");
  Button(0)->MouseEnters();
  Button(0)->MouseLeaves();
  Button(1)->MouseEnters();  // no help text: nothing shown
  EXPECT_EQ(prompts, (std::vector<std::string>{"Create a new camera.", "<none>"}));
}

TEST_F(RibbonFixture, TheHelpTextIsTheTooltipShownOnHover) {
  struct Case {
    const char* help;
    const char* tooltip;
  };
  // A "prompt\ntooltip" text gives its short part as tooltip.
  const Case cases[] = {{"Create a new camera.", "Create a new camera."},
                        {"Save a camera to disk.\nSave Camera", "Save Camera"},
                        {"", ""}};
  for (const Case& c : cases) {
    Button(0)->SetHelpText(c.help);
    EXPECT_EQ(Button(0)->GetHelpText(), c.help);
    EXPECT_EQ(Button(0)->toolTip().toStdString(), c.tooltip) << c.help;
  }
  Button(2)->SetHelpText("Open an existing camera.");
  view.show();
  QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), Button(2)->mapToGlobal(QPoint(5, 5)));
  // Sent directly, the event is handled before sendEvent returns, so the check needs no wait for
  // the hover delay.
  QApplication::sendEvent(Button(2), &hover);
  EXPECT_EQ(QToolTip::text().toStdString(), "Open an existing camera.");
  QToolTip::hideText();
}

TEST(ButtonRibbonGroups, FindsTheGroupStartAndFirstButton) {
  // Position 3 holds the separator, so the second group starts at position 4 and its fallback
  // button is 9.
  static const int groups[] = {4, 5, 6, -1, 9, 11, 12, -1, -1};
  QWidget view;
  ButtonRibbon ribbon(QRect(0, 0, 100, 26), &view);
  // kNames + 21 points at the closing null (7 buttons times 3 names), so no button is made, no
  // handlers are needed, and only the group table matters.
  ribbon.BuildButtons(kNames + 21, nullptr, kGaps, kSizes, groups);  // no buttons needed
  struct Case {
    int index, start, first;
  } cases[] = {{4, 0, 4}, {6, 0, 4}, {9, 4, 9}, {12, 4, 9}, {7, -1, -1}, {0, -1, -1}};
  for (const Case& c : cases) {
    int first = -1;
    EXPECT_EQ(ribbon.FindButtonGroup(c.index, &first), c.start) << c.index;
    if (c.start >= 0) {
      EXPECT_EQ(first, c.first) << c.index;
    }
  }
}

}  // namespace
