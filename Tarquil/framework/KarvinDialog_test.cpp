/*
 * Builds dialogs from small templates, drives their controls directly and checks geometry,
 * palettes and rendered pixels, without entering a modal loop. Many tests share one template that
 * is registered by name during static initialisation. Expected rectangles are computed with the
 * dialog's own UnitsX and UnitsY, so they do not depend on the font in use. Where a result comes
 * back from Run, a hook plays the user's part.
 */
#include "Tarquil/framework/KarvinDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <new>

#include "platform/ui/RecordingUserInterface.h"

namespace {

using Kind = DialogItem::Kind;

// Items give kind, id, x, y, width, height, then text and flags. Radio buttons 104 and 105 form
// one group and 106 another. Frames 200 and 201 have consecutive ids, as MakePanels expects, and
// lie apart, at units 10 to 50 and 60 to 100.
DialogTemplate PanelTemplate() {
  return {"PanelTest", "Panels", 200, 120,
          {{Kind::staticText, 101, 10, 10, 60, 10, "Name:"},
           {Kind::edit, 102, 80, 10, 100, 12},
           {Kind::groupBox, 103, 10, 30, 100, 40, "Group"},
           {Kind::radioButton, 104, 15, 40, 40, 10, "One", DialogItem::kNewGroup},
           {Kind::radioButton, 105, 60, 40, 40, 10, "Two"},
           {Kind::radioButton, 106, 120, 40, 40, 10, "Other", DialogItem::kNewGroup},
           {Kind::defaultPushButton, 1, 120, 90, 40, 14, "OK"},
           {Kind::blackFrame, 200, 10, 80, 40, 20},
           {Kind::blackFrame, 201, 60, 80, 40, 20}}};
}

static DialogTemplateRegistrar registered(PanelTemplate());

QImage Render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  // Black is used by none of the expected colours, so a pixel the widget failed to paint cannot
  // pass for a correct one.
  image.fill(Qt::black);
  widget.render(&image);
  return image;
}

TEST(KarvinDialog, BuildsNamedTemplateWithControlsNamedById) {
  KarvinDialog dialog("PanelTest", nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Panels");
  // The scale may be larger than the font's, so the size is compared through the dialog's fitted
  // units and not with fixed pixels.
  EXPECT_EQ(dialog.size(), QSize(dialog.UnitsX(200), dialog.UnitsY(120)));
  ASSERT_NE(dialog.Control<QLineEdit>(102), nullptr);
  EXPECT_EQ(dialog.Control<QLineEdit>(102)->objectName(), "id102");
  EXPECT_EQ(dialog.Control<QLineEdit>(102)->geometry(),
            QRect(dialog.UnitsX(80), dialog.UnitsY(10), dialog.UnitsX(100), dialog.UnitsY(12)));
  EXPECT_TRUE(dialog.Control<QPushButton>(1)->isDefault());
  EXPECT_EQ(dialog.Control<QPushButton>(102), nullptr);  // wrong class
  EXPECT_EQ(dialog.Item(999), nullptr);
  EXPECT_STREQ(dialog.className(), "KarvinDialog");
  EXPECT_TRUE(dialog.getClass()->isKindOf(VDialogCls));
}

TEST(KarvinDialog, MissingTemplateRaisesMemoryException) {
  EXPECT_THROW(KarvinDialog("NoSuchDialog", nullptr), std::bad_alloc);
}

TEST(KarvinDialog, RadioButtonsFormExclusiveGroupsFromNewGroupFlag) {
  KarvinDialog dialog("PanelTest", nullptr);
  auto* one = dialog.Control<QRadioButton>(104);
  auto* two = dialog.Control<QRadioButton>(105);
  auto* other = dialog.Control<QRadioButton>(106);
  // The order matters: 106 is checked before 105, so checking 105 has the chance to clear both
  // others. Only 104, in its own group, may lose its mark.
  one->setChecked(true);
  other->setChecked(true);
  two->setChecked(true);
  EXPECT_FALSE(one->isChecked());
  EXPECT_TRUE(two->isChecked());
  EXPECT_TRUE(other->isChecked());
}

TEST(KarvinDialog, PanelsHidePlaceholdersAndDrawSunkenBoxes) {
  KarvinDialog dialog("PanelTest", nullptr);
  // Taken before MakePanels, to show that the panel has exactly the placeholder's rectangle.
  QRect frame0 = dialog.Item(200)->geometry();
  dialog.ApplyBackground();
  dialog.MakePanels(200, 2);
  EXPECT_EQ(dialog.PanelCount(), 2);
  // The dialog is not shown here, so isVisible() would be false in any case; isVisibleTo tells
  // whether the frame itself was hidden.
  EXPECT_FALSE(dialog.Item(200)->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.Item(201)->isVisibleTo(&dialog));
  ASSERT_TRUE(dialog.Panel(0));
  EXPECT_EQ(*dialog.Panel(0), frame0);

  QImage image = Render(dialog);
  // These pixels pin down the edges: the left column is dark almost to the bottom, the bottom
  // right corner is light, and the right edge turns light one pixel below the top.
  EXPECT_EQ(QColor(image.pixel(frame0.topLeft())), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(frame0.left(), frame0.bottom() - 1)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(frame0.bottomRight())), QColor(255, 255, 255));
  EXPECT_EQ(QColor(image.pixel(frame0.right(), frame0.top() + 1)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(image.pixel(frame0.center())), KarvinDialog::LightGrey());

  // Measuring again gives the same rectangle; a second call may lower the count.
  dialog.MakePanels(200, 1);
  EXPECT_EQ(dialog.PanelCount(), 1);
  EXPECT_EQ(*dialog.Panel(0), frame0);
  EXPECT_FALSE(dialog.Panel(1));
  QRect frame1 = dialog.Item(201)->geometry();
  QImage again = Render(dialog);
  // The second placeholder stays hidden and its panel is no longer drawn, so the plain background
  // shows where the dark corner was.
  EXPECT_EQ(QColor(again.pixel(frame1.topLeft())), KarvinDialog::LightGrey());
}

// A drop-down list's template height is the list it drops; the box is one line high.
// Filled with an entry wider than its template room, FitToContents grows the whole
// dialog alike: the list holds the entry, the panel stays on its placeholder.
TEST(KarvinDialog, DropDownListIsOneLineHighAndFitsItsContents) {
  const DialogTemplate combo{"ComboTest", "Combo", 120, 60,
                             {{Kind::blackFrame, 200, 4, 4, 112, 30},
                              {Kind::comboBox, 101, 10, 10, 40, 80},
                              {Kind::defaultPushButton, 1, 10, 40, 40, 14, "OK"}}};
  KarvinDialog dialog(combo, nullptr);
  auto* list = dialog.Control<QComboBox>(101);
  EXPECT_EQ(list->height(), list->sizeHint().height());
  // At its template height of 80 units the box would reach down to 90 and cover the button, which
  // starts at 40.
  EXPECT_LT(list->geometry().bottom(), dialog.Item(1)->y());

  dialog.MakePanels(200, 1);
  list->addItem("An entry far wider than forty dialog units");
  // Adding an entry does not change the layout by itself, so this is still the size fitted with an
  // empty list.
  const QSize before = dialog.size();
  dialog.FitToContents();
  EXPECT_GE(list->width(), list->minimumSizeHint().width());
  EXPECT_GT(dialog.width(), before.width());
  EXPECT_EQ(dialog.size(), QSize(dialog.UnitsX(120), dialog.UnitsY(60)));
  // The panel was made before the second fit and must have been measured again by it.
  EXPECT_EQ(*dialog.Panel(0), dialog.Item(200)->geometry());
  EXPECT_EQ(dialog.Item(200)->geometry(),
            QRect(dialog.UnitsX(4), dialog.UnitsY(4), dialog.UnitsX(112), dialog.UnitsY(30)));
}

TEST(KarvinDialog, TooManyPanelsIsAnAssertion) {
  KarvinDialog dialog("PanelTest", nullptr);
  // One more than kNumShades. The assertion ends the process with code 1, so the statement runs in
  // a child process.
  EXPECT_EXIT(dialog.MakePanels(200, 11), ::testing::ExitedWithCode(1), "num <= kNumShades");
}

TEST(KarvinDialog, BackgroundGreysPlainControlsAndLeavesEditsWhite) {
  KarvinDialog dialog("PanelTest", nullptr);
  auto* edit = dialog.Control<QLineEdit>(102);
  QColor editBase = edit->palette().color(QPalette::Base);
  // A control inside a group box takes the grey with its group.
  auto* inner = new QCheckBox("inner", dialog.Control<QGroupBox>(103));
  dialog.ApplyBackground();
  EXPECT_TRUE(dialog.HasBackground());
  // A label, a group box, a radio button and a push button: one id for each kind of control that
  // takes the background.
  for (int id : {101, 103, 104, 1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(dialog.Item(id)->palette().color(QPalette::Window), KarvinDialog::LightGrey());
  }
  EXPECT_EQ(inner->palette().color(QPalette::Window), KarvinDialog::LightGrey());
  EXPECT_EQ(edit->palette().color(QPalette::Base), editBase);
  EXPECT_FALSE(edit->autoFillBackground());

  QImage image = Render(dialog);
  // A point in the margin, left of and above every control, shows the dialog's own background.
  EXPECT_EQ(QColor(image.pixel(2, 2)), KarvinDialog::LightGrey());
  QRect label = dialog.Item(101)->geometry();
  // The text is aligned left and top, so the label's lower right corner shows its fill.
  EXPECT_EQ(QColor(image.pixel(label.right() - 1, label.bottom() - 1)), KarvinDialog::LightGrey());
}

TEST(KarvinDialog, BackgroundOnDialogWithoutControlsRaisesMemoryException) {
  KarvinDialog dialog(DialogTemplate{"Empty", "", 50, 50, {}}, nullptr);
  // The template is valid and the dialog gets built; the exception comes from finding no child to
  // colour.
  EXPECT_THROW(dialog.ApplyBackground(), std::bad_alloc);
}

TEST(KarvinDialog, CentringPositions) {
  struct Case {
    QRect parent;
    QSize dialog;
    QPoint expected;
  } cases[] = {
      {{100, 50, 400, 300}, {201, 101}, {200, 150}},
      {{10, 5, 100, 80}, {300, 40}, {0, 25}},   // wider than the parent near the left edge
      {{0, 0, 50, 50}, {120, 140}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KarvinDialog::CentredOnParent(c.parent, c.dialog), c.expected);
  }
  // Each half is rounded down by itself: 512 - 150 = 362 and 384 - 100 = 284. The next line shows
  // that a dialog wider than the screen gets a negative x.
  EXPECT_EQ(KarvinDialog::CentredOnScreen({1025, 769}, {301, 201}), QPoint(362, 284));
  EXPECT_EQ(KarvinDialog::CentredOnScreen({100, 100}, {300, 40}), QPoint(-100, 30));
}

TEST(KarvinDialog, CentreOnParentWithoutParentDoesNotMove) {
  KarvinDialog dialog("PanelTest", nullptr);
  dialog.move(17, 23);
  dialog.centreOnParent();
  EXPECT_EQ(dialog.pos(), QPoint(17, 23));
}

TEST(KarvinDialog, PlacedWindowFollowsTheDialogSize) {
  KarvinDialog dialog("PanelTest", nullptr);
  QRect frame = dialog.Item(201)->geometry();
  // Made without a parent; placeInPlaceholder hands it to the dialog, which deletes it.
  auto* pane = new QWidget;
  dialog.placeInPlaceholder(201, pane);
  EXPECT_EQ(pane->parentWidget(), &dialog);
  EXPECT_EQ(pane->geometry(), frame);
  EXPECT_FALSE(dialog.Item(201)->isVisibleTo(&dialog));
  // The fit gave the dialog a fixed size, so a plain resize() would have no effect.
  dialog.setFixedSize(dialog.width() * 2, dialog.height() * 2);
  // A hidden widget receives its resize event only when it is shown, and that event is what moves
  // the pane.
  dialog.show();
  QCoreApplication::processEvents();
  // Positions and sizes are cut to whole pixels after multiplying the fractions, hence the
  // tolerance.
  EXPECT_NEAR(pane->x(), frame.x() * 2, 1);
  EXPECT_NEAR(pane->width(), frame.width() * 2, 2);
  EXPECT_NEAR(pane->height(), frame.height() * 2, 2);
}

TEST(KarvinDialog, CallbacksRunGuardedAndRunGoesThroughTheHook) {
  RecordingUserInterface ui;
  KarvinDialog dialog("PanelTest", nullptr);
  int clicks = 0;
  dialog.OnClicked(1, [&] {
    ++clicks;
    // The result is set before the exception, so the test shows that it survives and that the
    // exception ends in Guarded. The return after the throw only gives the lambda its int type.
    dialog.EndDialog(7);
    throw std::bad_alloc();
    return 1;
  });
  int edits = 0;
  dialog.OnChanged(102, [&] { return ++edits; });

  KarvinDialog::RunHook previous = KarvinDialog::SetRunHook([](KarvinDialog& d) {
    QTest::mouseClick(d.Control<QPushButton>(1), Qt::LeftButton);
    return d.Result();
  });
  EXPECT_EQ(dialog.Run(), 7);
  // The hook is shared by the whole process, so it is put back before other tests can meet it.
  KarvinDialog::SetRunHook(previous);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ui.Count(RecordingUserInterface::Kind::message), 1);  // the low-memory report

  // Setting the text from code raises the change signal just as typing does, once for the whole
  // string.
  dialog.Control<QLineEdit>(102)->setText("abc");
  EXPECT_EQ(edits, 1);
}

}  // namespace
