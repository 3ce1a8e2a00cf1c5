/*
 * Drives the dialog through simulated mouse clicks and key presses, without entering Run, and
 * checks the outcome through GetOptions, the dialog's result and the state of its controls. A test
 * builds a Fixture first and the dialog after it, so the dialog is destroyed while its project
 * still exists. The recording user interface and help service let tests check messages and help
 * requests without a person answering. Controls are addressed by the literal ids of the dialog
 * template.
 */
#include "Tarquil/shell/ExportVRML.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// The -1 values are ones GetOptions does not produce for a fresh dialog, so an output it failed to
// write shows up in the comparisons.
struct Options {
  int points = -1, lines = -1, faces = -1, ccw = -1, selected = -1, other = -1;
  double quality = -1;
  std::string order;
};

// Gathers the eight outputs in one value; the argument order follows GetOptions, not the order of
// the fields.
Options Read(ExportVRML& dialog) {
  Options o;
  dialog.GetOptions(&o.points, &o.lines, &o.faces, &o.ccw, &o.quality, o.order, &o.selected, &o.other);
  return o;
}

// A project with photographs 1, 2 and 4 (the third was removed).
struct Fixture {
  // Members are destroyed in reverse order, so the project goes first, while the recorder and the
  // preferences are still there.
  ScopedPreferences settings;
  RecordingUserInterface ui;
  Project project;
  Fixture() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
      project.GetPhotoCollection()->AddPhotograph(new Photograph(VString(name)));
    // The gap at 3 makes numbers and positions differ: a dialog that listed positions would show
    // "1,2,3" instead of "1,2,4".
    Photograph* third = project.GetPhotoCollection()->FindPhotographByNumber(3);
    // The pointer is dead after this call and must not be used again.
    project.GetPhotoCollection()->RemovePhotograph(third);  // deletes it without a change agent
  }
};

QAbstractButton* Button(ExportVRML& d, int id) { return d.Control<QAbstractButton>(id); }
QLineEdit* Edit(ExportVRML& d, int id) { return d.Control<QLineEdit>(id); }
// Clicks near the left end, where a check box or radio button has its mark.
void Click(ExportVRML& d, int id) {
  QAbstractButton* button = Button(d, id);
  // Qt check boxes and radio buttons react within their mark and label, so a click in the middle
  // of a wide control with a short text could miss.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

TEST(ExportVRML, StartsFoldedWithFacesTexturedAndThePhotographNumbers) {
  Fixture f;
  ExportVRML dialog(nullptr, &f.project);
  const Options o = Read(dialog);
  EXPECT_EQ(o.points, 0);
  EXPECT_EQ(o.lines, 0);
  EXPECT_EQ(o.faces, 1);
  EXPECT_EQ(o.ccw, 1);
  EXPECT_EQ(o.selected, 2);
  EXPECT_EQ(o.other, 2);
  EXPECT_DOUBLE_EQ(o.quality, 0.5);
  EXPECT_EQ(o.order, "1,2,4");
  EXPECT_TRUE(Button(dialog, 19)->isChecked());
  EXPECT_TRUE(dialog.Control<QPushButton>(10)->isDefault());
  EXPECT_EQ(Button(dialog, 15)->text(), "Options >>");
  EXPECT_EQ(dialog.Control<QLabel>(132)->text(), "");
  EXPECT_EQ(dialog.IsCancelled(), 0);
  EXPECT_EQ(dialog.PanelCount(), 4);
  EXPECT_EQ(dialog.windowTitle(), "Export VRML");
  // Same order of integer operations as in UpdateLayout, so both sides round alike.
  EXPECT_EQ(dialog.width(), dialog.UnitsX(300) * 183 / 300);
  EXPECT_TRUE(dialog.Item(54)->isEnabled());
  EXPECT_TRUE(dialog.Item(25)->isEnabled());
}

TEST(ExportVRML, OkChecksTheOrderAndTheQuality) {
  // The rows pair both ends of the quality range with values just outside it, then try orders that
  // start with zero, are empty, or turn to letters after a good first number.
  struct Case {
    const char* quality;
    const char* order;
    bool accepted;
  } cases[] = {
      {"0.1", "1", true},    {"5.0", "2,1", true}, {"0.09", "1", false}, {"5.01", "1", false},
      {"0.5", "0,3", false}, {"0.5", "", false},   {"0.5", "3,abc", true}, {"abc", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << " / " << c.order);
    // A new fixture for each row starts the message count at zero again.
    Fixture f;
    ExportVRML dialog(nullptr, &f.project);
    Edit(dialog, 25)->setText(c.quality);
    Edit(dialog, 17)->setText(c.order);
    Click(dialog, 10);
    EXPECT_EQ(dialog.Result(), c.accepted ? 1 : 0);
    // A refused OK is not a cancel, so the flag is 0 in both outcomes and the result alone tells
    // them apart.
    EXPECT_EQ(dialog.IsCancelled(), 0);
    ASSERT_EQ(f.ui.Count(RecordingUserInterface::Kind::message), c.accepted ? 0 : 1);
    if (!c.accepted) {
      // The limits in the text come from kMinQuality and kMaxQuality, so changing those constants
      // changes this message.
      EXPECT_EQ(f.ui.calls[0].text,
                "Incorrect values.\nPhoto extractor order must have at least one number and\n"
                "texture quality must be between 0.1 and 5.0.");
    }
  }
}

TEST(ExportVRML, CancelEscapeAndCloseCancel) {
  // The three ways are the Cancel button, the Escape key and the window's close request.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    Fixture f;
    ExportVRML dialog(nullptr, &f.project);
    if (way == 0) Click(dialog, 11);
    if (way == 1) QTest::keyClick(&dialog, Qt::Key_Escape);
    if (way == 2) {
      // QDialog turns a close request into a reject while it is visible, so the dialog has to be
      // shown first.
      dialog.show();
      dialog.close();
    }
    EXPECT_EQ(dialog.IsCancelled(), 1);
    EXPECT_EQ(dialog.Result(), 0);
  }
}

TEST(ExportVRML, FaceModesEnableTheQualityControls) {
  Fixture f;
  ExportVRML dialog(nullptr, &f.project);
  // Checks that the three presets agree with the quality field and returns the field's state, so
  // one call covers four controls.
  auto qualityOn = [&] {
    const bool on = dialog.Item(25)->isEnabled();
    for (int id : {18, 19, 20}) EXPECT_EQ(dialog.Item(id)->isEnabled(), on) << id;
    return on;
  };
  Click(dialog, 103);  // faces off
  for (int id : {50, 51, 52, 53, 54, 55}) EXPECT_FALSE(dialog.Item(id)->isEnabled()) << id;
  EXPECT_FALSE(qualityOn());
  Click(dialog, 103);
  for (int id : {50, 51, 52, 53, 54, 55}) EXPECT_TRUE(dialog.Item(id)->isEnabled()) << id;
  EXPECT_TRUE(qualityOn());

  Click(dialog, 52);  // colour for the selected faces, texture for the others
  EXPECT_TRUE(qualityOn());
  // Button 51 belongs to the other faces. With colour on one side and none on the other, no
  // texture is left to have a quality.
  Click(dialog, 51);  // and none for the others
  EXPECT_FALSE(qualityOn());
  const Options o = Read(dialog);
  EXPECT_EQ(o.selected, 1);
  EXPECT_EQ(o.other, 0);
  EXPECT_FALSE(Button(dialog, 54)->isChecked());
  // Two clicks switch faces off and on again, which must restore the mode buttons without enabling
  // the quality.
  Click(dialog, 103);
  Click(dialog, 103);
  EXPECT_FALSE(qualityOn());  // faces back on, but no texture mode
  Click(dialog, 55);
  EXPECT_TRUE(qualityOn());
}

TEST(ExportVRML, PresetsSetTheQualityAndTypingLeavesThePreset) {
  Fixture f;
  ExportVRML dialog(nullptr, &f.project);
  const struct {
    int id;
    // Preset 19 is checked from the start, so it comes last: every click then changes something,
    // and 19 is the checked preset when the typed value is tried.
    const char* text;
  } presets[] = {{18, "1.0"}, {20, "0.2"}, {19, "0.5"}};
  for (const auto& p : presets) {
    Click(dialog, p.id);
    EXPECT_EQ(Edit(dialog, 25)->text(), p.text);
    EXPECT_TRUE(Button(dialog, p.id)->isChecked());
  }
  Edit(dialog, 25)->setText("2.5");
  EXPECT_TRUE(Button(dialog, 19)->isChecked());
  // 2.5 matches no preset, so the value must come from the text field.
  EXPECT_DOUBLE_EQ(Read(dialog).quality, 2.5);
}

TEST(ExportVRML, OptionsButtonFoldsAndUnfoldsInPlace) {
  Fixture f;
  ExportVRML dialog(nullptr, &f.project);
  const int folded = dialog.width();
  dialog.move(40, 30);
  // The position is read back after the move, so the test compares with where the window really
  // is.
  const QPoint at = dialog.pos();
  Click(dialog, 15);
  EXPECT_EQ(dialog.IsExpanded(), 1);
  EXPECT_EQ(dialog.width(), dialog.UnitsX(300));
  EXPECT_EQ(Button(dialog, 15)->text(), "Options <<");
  EXPECT_EQ(dialog.pos(), at);
  Click(dialog, 15);
  EXPECT_EQ(dialog.width(), folded);
  EXPECT_EQ(Button(dialog, 15)->text(), "Options >>");
  EXPECT_EQ(dialog.pos(), at);
}

TEST(ExportVRML, CountsShowNumberAndPercentage) {
  Fixture f;
  ExportVRML dialog(nullptr, &f.project);
  struct Case {
    int selected, other;
    // The percentages are cut, not rounded: 2 of 3 is 66.67 and shows as 66. The last row covers
    // the total of zero.
    const char *selectedText, *otherText;
  } cases[] = {{3, 1, "3=75%", "1=25%"}, {1, 2, "1=33%", "2=66%"}, {0, 0, "0=0%", "0=0%"}};
  for (const Case& c : cases) {
    dialog.SetCounts(c.selected, c.other);
    EXPECT_EQ(dialog.Control<QLabel>(132)->text(), c.selectedText);
    EXPECT_EQ(dialog.Control<QLabel>(133)->text(), c.otherText);
  }
}

TEST(ExportVRML, HelpOpensTheDialogsTopic) {
  Fixture f;
  // The recorder has to exist before the click that asks for help.
  RecordingHelpService help;
  ExportVRML dialog(nullptr, &f.project);
  Click(dialog, 12);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "VRML Export Dialog");
}

}  // namespace
