/*
 * Drives ThumbGroup and its buttons as real Qt widgets and checks exact pixel positions, scroll
 * rows, highlighted buttons and the order of callback reports. The group tests build a pane with
 * MakeGroup, fill it with buttons of known size from SizedButton, and then call the group directly
 * or send it mouse, wheel and key events. The button tests before them cover the thumbnail, the
 * number label, the comparison, the frame colour and the double click. Expected positions follow
 * from ThumbLayout's integer divisions, so a change to its gaps changes them too.
 */
#include "Tarquil/views/ThumbGroup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "platform/ui/RecordingUserInterface.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/BitMapView.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/views/ImageButton.h"
#include "tests/support/GridPhotoFiles.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

using calib3::test::WriteBrokenPhoto;
using calib3::test::WriteGridPhoto;

// A group whose client area is width x height (inside its 1-pixel border).
std::unique_ptr<ThumbGroup> MakeGroup(int width, int height) {
  // The border takes a pixel on each side, so a 400 x 150 client area needs a 402 x 152 frame.
  return std::make_unique<ThumbGroup>(QRect(0, 0, width + 2, height + 2), nullptr);
}

// Makes a button without a photograph path and sets its size by hand, so that the grid arithmetic
// does not depend on a picture. Its parent is the group and not the client area, so taking it also
// runs the re-parenting.
ImageButton* SizedButton(ThumbGroup& group, int number, int w = 84, int h = 64) {
  auto* b = new ImageButton(&group, nullptr, number);
  b->resize(w, h);
  return b;
}

TEST(ImageButton, ShowsTheCachedThumbnailOfThePhotograph) {
  ScopedPreferences settings;
  // The button writes its cache file beside the photograph, so the photograph goes into a
  // temporary directory.
  TempDir dir;
  const std::string path = dir.file("grid01.bmp");
  ASSERT_TRUE(WriteGridPhoto(path, 120, 80));
  QWidget parent;
  ImageButton button(&parent, path.c_str(), 3);
  // Level 1 of the cache is 80 x 60 fitted to the photograph's 3:2 aspect.
  ASSERT_NE(button.GetThumbnail(), nullptr);
  int w = 0, h = 0;
  button.GetThumbnail()->GetSize(w, h);
  EXPECT_EQ(w, button.GetThumbWidth());
  EXPECT_EQ(h, button.GetThumbHeight());
  EXPECT_LE(w, 80);
  EXPECT_LE(h, 60);
  // Whole pixels shift the ratio slightly: 80 x 53 would give 1.509, within the 0.05 allowed.
  EXPECT_NEAR(double(w) / h, 1.5, 0.05);
  // The frame is 2 pixels wide on each side, which adds 4 to both sizes and puts the view at (2,
  // 2).
  EXPECT_EQ(button.size(), QSize(w + 4, h + 4));
  EXPECT_EQ(button.GetFileName(), path.c_str());
  ASSERT_NE(button.GetThumbView(), nullptr);
  EXPECT_EQ(button.GetThumbView()->geometry(), QRect(2, 2, w, h));
  // The cache file was written beside the photograph.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("grid01.cch"))));

  // The picture shows the grid's dark and light cells, inside the frame.
  QImage shot(button.size(), QImage::Format_RGB32);
  button.render(&shot);
  // The picture covers 2 to w + 1 across and 2 to h + 1 down, so counting from 4 up to w and h
  // stays clear of the frame.
  int dark = 0, light = 0;
  for (int y = 4; y < h; ++y)
    for (int x = 4; x < w; ++x) (qGray(shot.pixel(x, y)) < 100 ? dark : light)++;
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, 0);
}

TEST(ImageButton, UnreadablePhotographWarnsAndThrows) {
  ScopedPreferences settings;
  // Has to exist before the button is made, because the warning comes from the constructor.
  RecordingUserInterface ui;
  TempDir dir;
  const std::string path = dir.file("broken.jpg");
  ASSERT_TRUE(WriteBrokenPhoto(path));
  QWidget parent;
  EXPECT_THROW(ImageButton(&parent, path.c_str(), 1), FileException);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  const std::string text = ui.MessageTexts()[0];
  EXPECT_NE(text.find("Cannot open broken.jpg."), std::string::npos) << text;
  EXPECT_NE(text.find("valid format for a image file"), std::string::npos) << text;
  // When the constructor throws, the already built widget base is destroyed and detaches itself,
  // so the parent keeps no half-made child.
  EXPECT_TRUE(parent.findChildren<ImageButton*>().isEmpty());
}

TEST(ImageButton, NumberLabelWidthAndVisibility) {
  struct Case {
    int before, number;
    bool shown;
    int width;
  };
  // A label takes 10 pixels a digit: 9 needs 10 and 12 needs 20, whether the number grows or
  // shrinks. For 0 and -1 the label is hidden and its width is 10, even when it was 20 before.
  const Case cases[] = {{0, 9, true, 10}, {0, 12, true, 20}, {12, 9, true, 10}, {9, 12, true, 20},
                        {12, 0, false, 10}, {5, -1, false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.number);
    QWidget parent;
    ImageButton button(&parent, nullptr, c.before);
    // isVisible is true only when the ancestors are shown as well, so the parent must be shown
    // before the label is checked.
    parent.show();
    button.SetNumber(c.number);
    EXPECT_EQ(button.GetNumber(), c.number);
    EXPECT_EQ(button.GetNumberLabel()->isVisible(), c.shown);
    EXPECT_EQ(button.GetNumberLabel()->width(), c.width);
    EXPECT_EQ(button.GetNumberLabel()->pos(), QPoint(2, 2));
    if (c.shown) {
      EXPECT_EQ(button.GetNumberLabel()->text(), QString::number(c.number));
    }
  }
}

TEST(ImageButton, CompareNumbers) {
  QWidget parent;
  ImageButton two(&parent, nullptr, 2), five(&parent, nullptr, 5), otherTwo(&parent, nullptr, 2);
  EXPECT_EQ(five.CompareNumbers(&two), 1);
  EXPECT_EQ(two.CompareNumbers(&five), -1);
  EXPECT_EQ(two.CompareNumbers(&otherTwo), 0);
  // An object of another class has no number to compare and counts as equal.
  VObject notAButton;
  EXPECT_EQ(five.CompareNumbers(&notAButton), 0);
}

TEST(HighlightButton, FrameColourFollowsHighlightAndSetting) {
  ScopedPreferences settings;
  QWidget parent;
  HighlightButton button(QRect(0, 0, 40, 30), &parent);
  // A button that is not highlighted draws its frame in the Base colour, so the frame does not
  // stand out.
  const QColor window = button.palette().color(QPalette::Base);
  EXPECT_EQ(button.FrameColour(), window);
  button.Highlight();
  EXPECT_EQ(button.FrameColour(), QColor(255, 0, 0));
  // The setting changes while the button is already highlighted: the colour is looked up when
  // asked for, so no new Highlight call is needed.
  settings->WriteInt("SelectionColor", 4, "Colors");
  EXPECT_EQ(button.FrameColour(), QColor(0, 0, 255));
  QImage shot(button.size(), QImage::Format_RGB32);
  button.render(&shot);
  // (1, 15) lies in the 2-pixel frame at the left edge, half way down.
  EXPECT_EQ(QColor(shot.pixel(1, 15)), QColor(0, 0, 255));
  button.ToggleHighlight();
  EXPECT_FALSE(button.IsHighlighted());
  button.render(&shot);
  EXPECT_EQ(QColor(shot.pixel(1, 15)), window);
}

TEST(HighlightButton, DoubleClickIsOneShotAndNotWithShift) {
  QWidget parent;
  HighlightButton button(QRect(0, 0, 40, 30), &parent);
  parent.show();
  int presses = 0;
  button.SetClickCallback([&](HighlightButton*) { ++presses; });
  QTest::mouseDClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // A double click also brings ordinary presses; the test asks for at least one and does not fix
  // their number.
  EXPECT_GE(presses, 1);
  // Taking the double click clears it, so the second call gives 0.
  EXPECT_EQ(button.TakeDoubleClick(), 1);
  EXPECT_EQ(button.TakeDoubleClick(), 0);
  QTest::mouseDClick(&button, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  EXPECT_EQ(button.TakeDoubleClick(), 0);
  // Counts afresh, so that the single click can be held to exactly one press.
  presses = 0;
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(button.TakeDoubleClick(), 0);
}

TEST(ThumbGroup, LaysOutButtonsWithScrollBarWhenRowsOverflow) {
  auto group = MakeGroup(400, 150);
  std::vector<ImageButton*> buttons;
  for (int i = 1; i <= 10; ++i) buttons.push_back(SizedButton(*group, i));
  // SetThumbnails empties the vector it is given, so it gets a copy and the test keeps its own
  // list.
  std::vector<ImageButton*> given = buttons;
  group->SetThumbnails(given);
  EXPECT_TRUE(given.empty());
  ASSERT_EQ(group->GetThumbnails(), buttons);
  // 400 / 84 gives 4 columns and 150 / 64 gives 2 rows, too few for 10 buttons. With the bar the
  // gap is (400 - 16 - 336) / 5 = 9 and the column pitch 93; downwards it is (150 - 128) / 3 = 7
  // and the row pitch 71.
  EXPECT_EQ(buttons[0]->pos(), QPoint(9, 7));
  EXPECT_EQ(buttons[5]->pos(), QPoint(9 + 93, 7 + 71));
  EXPECT_EQ(buttons[9]->pos(), QPoint(9 + 93, 7 + 2 * 71));
  EXPECT_EQ(buttons[5]->size(), QSize(84, 64));
  ASSERT_NE(group->GetScrollBar(), nullptr);
  EXPECT_EQ(group->GetScrollBar()->geometry(), QRect(384, 0, 16, 150));
  // Ten buttons in four columns need three rows and two fit, which leaves one row to scroll.
  EXPECT_EQ(group->GetScrollBar()->maximum(), 1);
  EXPECT_EQ(group->GetScrollBar()->minimum(), 0);

  // Setting the value takes the same way as a drag: valueChanged calls Scrolled, which moves every
  // button up by one pitch of 71.
  group->GetScrollBar()->setValue(1);
  EXPECT_EQ(group->GetFirstVisibleRow(), 1);
  EXPECT_EQ(buttons[5]->pos(), QPoint(9 + 93, 7));
  EXPECT_EQ(buttons[0]->pos(), QPoint(9, 7 - 71));

  // Taking buttons away until all fit drops the scroll bar and the scrolled offset.
  for (int i = 9; i >= 4; --i) {
    group->RemoveThumbnail(buttons[i]);
    // RemoveThumbnail hands the button back without a parent, so the test has to delete it.
    delete buttons[i];
  }
  EXPECT_EQ(group->GetScrollBar(), nullptr);
  // Four buttons fit, so no room is kept for the bar: the gap grows to (400 - 336) / 5 = 12 and
  // the pitch to 96.
  EXPECT_EQ(buttons[0]->pos(), QPoint(12, 7));
  EXPECT_EQ(buttons[3]->pos(), QPoint(12 + 3 * 96, 7));
}

TEST(ThumbGroup, ResizingLaysOutAgain) {
  auto group = MakeGroup(400, 150);
  group->AddThumbnail(SizedButton(*group, 1));
  group->AddThumbnail(SizedButton(*group, 2));
  ImageButton* second = group->GetThumbnails()[1];
  EXPECT_EQ(second->pos(), QPoint(12 + 96, 7));
  // A visible widget gets its resize event at once, so the new layout can be checked right after
  // resize.
  group->show();
  group->resize(50 + 2, 150 + 2);  // narrower than a button: one column
  EXPECT_EQ(group->GetLayout().columns, 1);
  // (50 - 84) / 2 = -17: the single column is centred and overhangs both sides. Two rows still
  // fit, so no bar takes width.
  EXPECT_EQ(second->pos(), QPoint(-17, 7 + 71));
}

TEST(ThumbGroup, ClicksSelect) {
  auto group = MakeGroup(400, 150);
  for (int i = 1; i <= 3; ++i) group->AddThumbnail(SizedButton(*group, i));
  const auto& b = group->GetThumbnails();
  std::vector<ImageButton*> reported;
  group->SetSelectionCallback([&](ImageButton* button) { reported.push_back(button); });
  EXPECT_TRUE(group->GetSelected().empty());
  EXPECT_EQ(group->GetFirstSelected(), nullptr);

  group->ThumbnailClicked(b[0], Qt::NoModifier);
  group->ThumbnailClicked(b[2], Qt::NoModifier);
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[2]});
  // Shift without multi-selection is a plain click.
  group->ThumbnailClicked(b[1], Qt::ShiftModifier);
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[1]});

  group->SetMultiSelect(1);
  group->ThumbnailClicked(b[0], Qt::ShiftModifier);
  // The buttons come in the group's order, not in the order of the clicks.
  EXPECT_EQ(group->GetSelected(), (std::vector<ImageButton*>{b[0], b[1]}));
  group->ThumbnailClicked(b[1], Qt::ShiftModifier);
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[0]});
  // All five clicks are reported, including the last one, which took the highlight away.
  EXPECT_EQ(reported, (std::vector<ImageButton*>{b[0], b[2], b[1], b[0], b[1]}));

  // SelectIndex adds to the selection without a callback.
  group->SelectIndex(2);
  // There are three buttons, so index 7 does not exist and the call changes nothing.
  group->SelectIndex(7);
  EXPECT_EQ(group->GetSelected(), (std::vector<ImageButton*>{b[0], b[2]}));
  EXPECT_EQ(reported.size(), 5u);

  // A real click reaches the group through the button.
  group->show();
  // Multi-selection is still on, but a click without Shift highlights its button alone.
  QTest::mouseClick(b[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[1]});
  EXPECT_EQ(reported.back(), b[1]);
}

// A wheel turn as the window system delivers it to the widget under the pointer; true
// when some widget took it.
bool Wheel(QWidget* target, int angle) {
  QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  // notify passes an ignored wheel event on to the parent widgets, which is how a turn over a
  // thumbnail reaches the pane.
  QApplication::instance()->notify(target, &wheel);
  return wheel.isAccepted();
}

TEST(ThumbGroup, TheWheelScrollsARowANotch) {
  // Twenty buttons in four columns, two rows shown: rows 0 to 3 at the top.
  auto group = MakeGroup(400, 150);
  for (int i = 1; i <= 20; ++i) group->AddThumbnail(SizedButton(*group, i));
  group->show();
  ASSERT_NE(group->GetScrollBar(), nullptr);
  // 20 / 4 = 5 rows without a remainder, less the 2 that fit.
  ASSERT_EQ(group->GetScrollBar()->maximum(), 3);
  ImageButton* first = group->GetThumbnails()[0];
  struct Turn {
    QWidget* target;
    int angle;  // positive: away from the user, towards the first row
    int row;
  };
  // The turns build on one another, and row is the expected position after each. The two 60s add
  // up to one notch, from row 3 to row 2; the last turn is four notches from row 2 and stops at 0.
  const Turn turns[] = {
      {group.get(), -120, 1},             // one notch down
      {first, -240, 3},                   // over a thumbnail: reaches the pane
      {group->GetClientArea(), -120, 3},  // at the last row it stays
      {group.get(), 60, 3},               // half a notch: not yet
      {group.get(), 60, 2},               // the other half
      {first, 480, 0},
  };
  for (const Turn& t : turns) {
    EXPECT_TRUE(Wheel(t.target, t.angle)) << t.angle;
    EXPECT_EQ(group->GetScrollBar()->value(), t.row) << t.angle;
    EXPECT_EQ(group->GetFirstVisibleRow(), t.row) << t.angle;
  }
  EXPECT_EQ(first->pos(), QPoint(9, 7));

  // Without a scroll bar the pane leaves the wheel to its window.
  auto few = MakeGroup(400, 150);
  few->AddThumbnail(SizedButton(*few, 1));
  few->show();
  ASSERT_EQ(few->GetScrollBar(), nullptr);
  // The pane has no parent, so once it ignores the event nobody is left to accept it.
  EXPECT_FALSE(Wheel(few.get(), -120));
}

TEST(ThumbGroup, CtrlShiftClickAddsARangeAndCtrlASelectsAll) {
  auto group = MakeGroup(400, 150);
  for (int i = 1; i <= 6; ++i) group->AddThumbnail(SizedButton(*group, i));
  // A copy, because a button is removed from the group near the end and is still needed by its old
  // index.
  const std::vector<ImageButton*> b = group->GetThumbnails();
  std::vector<ImageButton*> reported;
  group->SetSelectionCallback([&](ImageButton* button) { reported.push_back(button); });
  group->show();
  const Qt::KeyboardModifiers range = Qt::ControlModifier | Qt::ShiftModifier;

  // Without multi-selection both are plain: one button, or nothing.
  QTest::mouseClick(b[1], Qt::LeftButton, range, QPoint(20, 20));
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[1]});
  // The key goes to the button, which leaves it to the pane; without multi-selection the pane
  // passes it on as well.
  QTest::keyClick(b[1], Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[1]});

  group->SetMultiSelect(1);
  struct Step {
    int button;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> selected;
  };
  // Each step starts from the highlights and the anchor of the one before. The Shift-click on 3
  // switches it off but anchors there, so the range to 5 adds 3, 4 and 5 and brings 3 back.
  const Step steps[] = {
      {1, Qt::NoModifier, {1}},
      {4, range, {1, 2, 3, 4}},        // from the last button clicked
      {0, range, {0, 1, 2, 3, 4}},     // the anchor stays: backwards from it
      {3, Qt::ShiftModifier, {0, 1, 2, 4}},  // Shift still toggles one, and anchors
      {5, range, {0, 1, 2, 3, 4, 5}},
      {2, Qt::NoModifier, {2}},
  };
  for (const Step& step : steps) {
    QTest::mouseClick(b[step.button], Qt::LeftButton, step.modifiers, QPoint(20, 20));
    std::vector<ImageButton*> expected;
    for (int i : step.selected) expected.push_back(b[i]);
    EXPECT_EQ(group->GetSelected(), expected) << step.button;
    EXPECT_EQ(reported.back(), b[step.button]);
  }

  // Ctrl+A where the keys are: on a thumbnail, or on the pane itself.
  reported.clear();
  QTest::keyClick(b[2], Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(group->GetSelected(), b);
  // Select-all reports once, with the first button, although the key was pressed on another.
  EXPECT_EQ(reported, std::vector<ImageButton*>{b[0]});
  QTest::mouseClick(b[5], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::keyClick(group.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(group->GetSelected(), b);

  // A removed anchor starts no range: the click toggles its own button only.
  QTest::mouseClick(b[0], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  group->RemoveThumbnail(b[0]);
  QTest::mouseClick(b[4], Qt::LeftButton, range, QPoint(20, 20));
  // The removed button was the only highlighted one, so the toggle starts from an empty selection
  // and leaves just this button.
  EXPECT_EQ(group->GetSelected(), std::vector<ImageButton*>{b[4]});
  delete b[0];
}

TEST(ThumbGroup, SetThumbnailsDeletesOnlyTheUnlisted) {
  auto group = MakeGroup(400, 150);
  ImageButton* keep = SizedButton(*group, 1);
  ImageButton* drop = SizedButton(*group, 2);
  std::vector<ImageButton*> first{keep, drop};
  group->SetThumbnails(first);
  // A QPointer turns null when its object is deleted, which shows what the group did without
  // touching freed memory.
  QPointer<ImageButton> kept(keep), dropped(drop);
  ImageButton* added = SizedButton(*group, 3);
  // The kept button moves to second place, so the new order must come from the collection and not
  // from the old list.
  std::vector<ImageButton*> second{added, keep};
  group->SetThumbnails(second);
  EXPECT_TRUE(kept);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(group->GetThumbnails(), (std::vector<ImageButton*>{added, keep}));
  EXPECT_EQ(added->pos(), QPoint(12, 7));

  QPointer<ImageButton> a(added);
  group->RemoveAll();
  EXPECT_TRUE(group->GetThumbnails().empty());
  EXPECT_FALSE(a);
  EXPECT_FALSE(kept);
}

TEST(ThumbGroup, RemovedButtonMovesToAnotherGroup) {
  auto left = MakeGroup(400, 150);
  auto right = MakeGroup(400, 150);
  ImageButton* b = SizedButton(*left, 1);
  left->AddThumbnail(b);
  // Removing also clears the click callback, so the left group hears no more of the button.
  left->RemoveThumbnail(b);
  EXPECT_TRUE(left->GetThumbnails().empty());
  right->AddThumbnail(b);
  EXPECT_EQ(b->parentWidget(), right->GetClientArea());
  std::vector<ImageButton*> got;
  right->SetSelectionCallback([&](ImageButton* x) { got.push_back(x); });
  // The press must reach the right group, whose AddThumbnail installed its own callback.
  b->Press();
  EXPECT_EQ(got, std::vector<ImageButton*>{b});
}

}  // namespace
