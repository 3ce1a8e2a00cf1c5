/*
 * Drives the dialog through its widgets against a real project and checks the text of its numbered
 * fields after changes to the model. The fixture builds a project on one camera and writes four
 * grid images; a test then adds photographs and marks, opens the dialog and reads the fields.
 * Several tests change the model while the dialog is open and call nothing to refresh it, so they
 * also hold it to following the model by itself. Preferences and fiducials are put in place before
 * the dialog is constructed.
 */
#include "Calib/app/OpenPhotographs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QTest>

#include "Calib/solve/CalibrationSetup.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "Tarquil/shell/FiducialFitLabel.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ThumbGroup.h"
#include "tests/support/GridPhotoFiles.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

using calib3::AddCalibrationPhoto;
using calib3::MarkControlPoint;

class OpenPhotographsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = new Camera;
    project.reset(calib3::NewCalibrationProject(camera));
    // A fatal failure in SetUp keeps the test's body from running, so no test goes on with an
    // image file missing.
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
      ASSERT_TRUE(calib3::test::WriteGridPhoto(dir.file(n)));
  }
  Photograph* Add(const char* name, int marks) {
    Photograph* photo = AddCalibrationPhoto(*project, VString(dir.file(name).c_str()), 120, 80);
    MarkSome(photo, marks);
    return photo;
  }
  void MarkSome(Photograph* photo, int marks) {
    // The point numbers cycle through 1 to 4 while the position moves on by one pixel: six marks
    // go to points 1, 2, 3, 4, 1, 2. However many marks are asked for, at most four control points
    // are covered.
    for (int i = 0; i < marks; ++i) MarkControlPoint(*project, photo, 1 + i % 4, 10.0 + i, 20.0 + i);
  }
  // The camera becomes a film camera with these fiducials, the i-th at film[i] (mm).
  void GiveFiducials(const std::vector<std::string>& names, const double (*film)[2]) {
    camera->SetHasFiducials(1);
    for (size_t i = 0; i < names.size(); ++i) {
      auto* fiducial = new Fiducial;
      fiducial->GetName() = VString(names[i].c_str());
      fiducial->SetPosition(Point2DDouble(film[i][0], film[i][1]));
      camera->AddFiducial(fiducial);
    }
  }
  static ImageButton* Thumb(OpenPhotographs& d, int i) { return d.GetThumbGroup()->GetThumbnails().at(i); }
  // Fields 10 to 12 describe the selected photograph: control points marked, fiducials marked or
  // n/a, and whether it will be used. Fields 13 and 14 describe the project: how many photographs
  // are good, and whether that reaches the minimum.
  static std::vector<std::string> Fields(const OpenPhotographs& d) {
    std::vector<std::string> out;
    for (int id : {10, 11, 12, 13, 14}) out.push_back(d.FieldText(id));
    return out;
  }

  // Members are destroyed in reverse order, so the project goes first, while the directory, the
  // recording interface and the preferences still exist.
  ScopedPreferences settings;
  RecordingUserInterface ui;
  TempDir dir;
  Camera* camera = nullptr;
  std::unique_ptr<Project> project;
};

using Texts = std::vector<std::string>;

TEST_F(OpenPhotographsTest, OpensShowingTheFirstPhotographsCountsAndTheTotals) {
  // Only the first two photographs have all four control points, which makes the total 2; c.bmp is
  // there to be selected as a poor one.
  Add("a.bmp", 6);
  Add("b.bmp", 4);
  Add("c.bmp", 0);
  OpenPhotographs dialog(project.get(), nullptr);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Photographs: a.bmp");
  EXPECT_EQ(dialog.PanelCount(), 2);
  ASSERT_EQ(dialog.GetThumbGroup()->GetThumbnails().size(), 3u);
  EXPECT_EQ(dialog.GetThumbGroup()->GetFirstSelected(), Thumb(dialog, 0));
  EXPECT_EQ(dialog.GetSelectedPhotograph()->GetNumber(), 1);
  // Six ordinary marks count as four; a camera without fiducials has none to count.
  EXPECT_EQ(Fields(dialog), (Texts{"4", "n/a", "yes", "2", "no"}));

  QTest::mouseClick(Thumb(dialog, 2), Qt::LeftButton);
  EXPECT_EQ(dialog.GetSelectedPhotograph()->GetNumber(), 3);
  EXPECT_EQ(dialog.windowTitle(), "Photographs: c.bmp");
  // Selecting another photograph changes its own values; the last two belong to the project and
  // stay as they were.
  EXPECT_EQ(Fields(dialog), (Texts{"0", "n/a", "no", "2", "no"}));
}

TEST_F(OpenPhotographsTest, ValuesFollowTheMarkingWithoutReopening) {
  // With a minimum of 3, c.bmp becoming good lifts the total from 2 to 3 and turns the last field
  // to yes in the same step.
  settings->WriteInt("MinimumImages", 3);
  Add("a.bmp", 4);
  Add("b.bmp", 4);
  Photograph* c = Add("c.bmp", 2);
  OpenPhotographs dialog(project.get(), nullptr);
  dialog.SelectByName(dir.file("c.bmp"));
  EXPECT_EQ(Fields(dialog), (Texts{"2", "n/a", "no", "2", "no"}));
  // Add with two marks used points 1 and 2, so this is the third. The count moves, but a
  // photograph needs four.
  MarkControlPoint(*project, c, 3, 30.0, 40.0);
  EXPECT_EQ(Fields(dialog), (Texts{"3", "n/a", "no", "2", "no"}));
  MarkControlPoint(*project, c, 4, 30.0, 50.0);
  EXPECT_EQ(Fields(dialog), (Texts{"4", "n/a", "yes", "3", "yes"}));

  // A photograph added later is followed as well.
  Photograph* d = Add("d.bmp", 0);
  MarkSome(d, 4);
  EXPECT_EQ(dialog.FieldText(13), "4");
}

TEST_F(OpenPhotographsTest, WithFiducialsAGoodPhotographAlsoNeedsAFiducialMark) {
  camera->SetHasFiducials(1);
  camera->AddFiducial(new Fiducial);
  auto* fiducial = static_cast<Fiducial*>(camera->GetFiducials()->idAt(0));
  Photograph* a = Add("a.bmp", 4);
  Add("b.bmp", 4);
  // Both photographs have four control points and differ only in this mark, so the total must be 1
  // and not 2.
  a->AddFiducialMark(Point2DDouble(3, 3), fiducial);
  OpenPhotographs dialog(project.get(), nullptr);
  EXPECT_EQ(dialog.FieldText(11), "1");
  EXPECT_EQ(dialog.FieldText(13), "1");
  dialog.SelectByName(dir.file("b.bmp"));
  EXPECT_EQ(dialog.FieldText(11), "0");
}

// A film photograph shows how its fiducial marks fit, and says when they cannot be
// checked; one that does not fit the others is named.
TEST_F(OpenPhotographsTest, AFilmPhotographShowsTheFitOfItsFiducialMarks) {
  const double film[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
  GiveFiducials({"UL", "UR", "LR", "LL"}, film);
  Photograph* a = Add("a.bmp", 4);
  a->SetImageSize(400, 300);
  auto place = [&](int i, double dx) {
    // Film millimetres become scan pixels at 10 px/mm about the centre (200, 150) of the 400 by
    // 300 image, with y turned to point down: UL at (-17, 11) lands on (30, 40).
    a->AddFiducialMark(Point2DDouble(200 + 10 * film[i][0] + dx, 150 - 10 * film[i][1]),
                       static_cast<Fiducial*>(camera->GetFiducials()->idAt(i)));
  };
  OpenPhotographs dialog(project.get(), nullptr);
  EXPECT_EQ(dialog.FieldText(15), "No fit: 0 fiducials marked, 3 needed.");
  // Three marks give six equations for the affine's six unknowns, so the residuals vanish wherever
  // the marks lie and nothing can be checked.
  for (int i = 0; i < 3; ++i) place(i, 0);
  EXPECT_EQ(dialog.FieldText(15), "No check: 3 fiducials fit the affine exactly.");
  // The fourth mark makes the fit overdetermined. On a rectangle, least squares leaves a quarter
  // of one corner's shift at each corner: 0.4 px becomes 0.10 px, or 0.0100 mm at 10 px/mm.
  place(3, 0.4);
  EXPECT_EQ(dialog.FieldText(15),
            "Fiducial fit (affine): rms 0.0100 mm, 0.10 px\nUL: 0.0100 mm, 0.10 px\nUR: 0.0100 mm, 0.10 px\n"
            "LR: 0.0100 mm, 0.10 px\nLL: 0.0100 mm, 0.10 px");
  a->RemovePhotoPoint(static_cast<FiducialPoint*>(a->GetFiducialMarks()->idAt(3)));
  place(3, 60);
  const std::string shown = dialog.FieldText(15);
  // The warning gives the full 60 px, the distance from where the other three marks put LL. The
  // residual of a fit through all four would be only a quarter of it, 15 px.
  EXPECT_NE(shown.find("\nFiducial LL does not fit the others (60.0 px off)"), std::string::npos) << shown;
}

// On film, whether a photograph will be used follows its fiducial fit as Calibrate
// does: no fit, no use; a mark that does not fit the others is named. The answer fits
// its field.
TEST_F(OpenPhotographsTest, AFilmPhotographsUseFollowsItsFiducialFit) {
  const double film[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
  GiveFiducials({"UL", "UR", "LR", "LL"}, film);
  Photograph* a = Add("a.bmp", 4);
  a->SetImageSize(400, 300);
  OpenPhotographs dialog(project.get(), nullptr);
  auto* used = dialog.Control<QLabel>(12);
  // Measures the text in the label's own font, so a longer wording or a narrower field fails the
  // test.
  auto fits = [&] { return used->fontMetrics().horizontalAdvance(used->text()) <= used->width(); };
  // The rows build on each other, since the marks stay on the photograph: it has 0, 1, 2, 3 and
  // then 4 fiducial marks. The answer turns to yes at the third, the fewest that determine an
  // affine.
  struct Case {
    int mark;
    double dx;  // the mark's place off its fiducial's, scan px
    const char* says;
  } cases[] = {
      {-1, 0, "no: no fiducial fit"},
      {0, 0, "no: no fiducial fit"},
      {1, 0, "no: no fiducial fit"},
      {2, 0, "yes"},
      {3, 0.4, "yes"},
  };
  for (const Case& c : cases) {
    if (c.mark >= 0)
      a->AddFiducialMark(Point2DDouble(200 + 10 * film[c.mark][0] + c.dx, 150 - 10 * film[c.mark][1]),
                         static_cast<Fiducial*>(camera->GetFiducials()->idAt(c.mark)));
    EXPECT_EQ(dialog.FieldText(12), c.says) << c.mark;
    EXPECT_TRUE(fits()) << used->text().toStdString();
  }
  a->RemovePhotoPoint(static_cast<FiducialPoint*>(a->GetFiducialMarks()->idAt(3)));
  // LL belongs at (30, 260), from 200 - 170 and 150 + 110; the added 60 moves it to the right. A
  // misfit does not stop the photograph's use, so the answer is still yes, with the mark named.
  a->AddFiducialMark(Point2DDouble(200 - 170 + 60, 150 + 110), static_cast<Fiducial*>(camera->GetFiducials()->idAt(3)));
  EXPECT_EQ(dialog.FieldText(12), "yes, but fiducial LL does not fit");
  EXPECT_TRUE(fits()) << used->text().toStdString();
  // The fit's every line, the misfit's warning last, is shown whole.
  auto* fit = dialog.Control<QLabel>(15);
  // The text is laid out for the contents rectangle, but the result may exceed it; the two checks
  // below catch text that would be cut off.
  const QRect needed = fit->fontMetrics().boundingRect(fit->contentsRect(), int(fit->alignment()), fit->text());
  EXPECT_LE(needed.height(), fit->contentsRect().height()) << fit->text().toStdString();
  EXPECT_LE(needed.width(), fit->contentsRect().width()) << fit->text().toStdString();
}

// Eight fiducials, corners and sides, one of them off: the fit's field still shows what it
// holds whole, each mark's line among it, and the misfit's warning last.
TEST_F(OpenPhotographsTest, EightFiducialsFitTheirFieldWhole) {
  const double film[8][2] = {{-17, 11}, {0, 11}, {17, 11}, {17, 0}, {17, -11}, {0, -11}, {-17, -11}, {-17, 0}};
  GiveFiducials({"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"}, film);
  Photograph* a = Add("a.bmp", 4);
  a->SetImageSize(400, 300);
  // Only M6, at index 5, is moved, from (200, 260) to (200, 280). The marks are all placed before
  // the dialog opens, so its first display has to hold the whole text.
  for (int i = 0; i < 8; ++i)
    a->AddFiducialMark(Point2DDouble(200 + 10 * film[i][0], 150 - 10 * film[i][1] + (i == 5 ? 20 : 0)),
                       static_cast<Fiducial*>(camera->GetFiducials()->idAt(i)));
  OpenPhotographs dialog(project.get(), nullptr);
  auto* fit = dialog.Control<QLabel>(15);
  const std::string shown = fit->text().toStdString();
  EXPECT_TRUE(LabelShowsItsTextWhole(fit)) << shown;
  // The colon ties the search to a mark's own line, because the warning names M6 without one.
  for (int i = 1; i <= 8; ++i) EXPECT_NE(shown.find("M" + std::to_string(i) + ":"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Fiducial M6 does not fit the others"), std::string::npos) << shown;
}

TEST_F(OpenPhotographsTest, DoubleClickAndOpenPhotoOpenTheChosenPhotograph) {
  Add("a.bmp", 0);
  Photograph* b = Add("b.bmp", 0);
  OpenPhotographs dialog(project.get(), nullptr);
  std::vector<Photograph*> opened;
  dialog.SetOpener([&](Photograph* p) {
    opened.push_back(p);
    // Were it not refused, this call would run the opener again from within itself without end.
    dialog.OpenSelected();  // a second open while the first runs is refused
    return 1;
  });
  QTest::mouseClick(Thumb(dialog, 1), Qt::LeftButton);
  EXPECT_TRUE(opened.empty());
  QTest::mouseDClick(Thumb(dialog, 1), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(opened.empty());
  QTest::mouseDClick(Thumb(dialog, 1), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<Photograph*>{b});
  // The button opens b.bmp once more, which also shows that the refusal ends when the first open
  // returns.
  QTest::mouseClick(dialog.Control<QAbstractButton>(101), Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<Photograph*>{b, b}));
}

TEST_F(OpenPhotographsTest, RemovingTheChosenPhotographKeepsTheShownValues) {
  Photograph* a = Add("a.bmp", 4);
  Add("b.bmp", 1);
  OpenPhotographs dialog(project.get(), nullptr);
  ASSERT_EQ(dialog.GetSelectedPhotograph(), a);
  project->GetPhotoCollection()->RemovePhotograph(a);
  EXPECT_EQ(dialog.GetSelectedPhotograph(), nullptr);
  EXPECT_EQ(dialog.GetThumbGroup()->GetThumbnails().size(), 1u);
  // The first three values are the removed photograph's, left as they stood. The total is counted
  // anew and falls to 0, as b.bmp has one control point marked.
  EXPECT_EQ(Fields(dialog), (Texts{"4", "n/a", "yes", "0", "no"}));
  // Nothing chosen: the open action finds no photograph.
  int opened = 0;
  dialog.SetOpener([&](Photograph*) { return ++opened; });
  dialog.OpenSelected();
  EXPECT_EQ(opened, 0);
}

TEST_F(OpenPhotographsTest, CountsFollowDeletedControlMarksAndTheFirstFiducialMark) {
  ChangeAgent agent;
  project->SetChangeAgent(&agent);
  settings->WriteInt("MinimumImages", 1);
  camera->SetHasFiducials(1);
  camera->AddFiducial(new Fiducial);
  auto* fiducial = static_cast<Fiducial*>(camera->GetFiducials()->idAt(0));
  Add("a.bmp", 0);
  Photograph* b = Add("b.bmp", 4);
  // Two more grid points marked besides the control points, as after auto-marking.
  for (int n : {5, 6}) MarkControlPoint(*project, b, n, 50.0 + n, 60.0);
  OpenPhotographs dialog(project.get(), nullptr);
  QTest::mouseClick(Thumb(dialog, 1), Qt::LeftButton);
  ASSERT_EQ(dialog.GetSelectedPhotograph(), b);
  // Points 5 and 6 are not control points, so b.bmp shows 4 and not 6.
  EXPECT_EQ(Fields(dialog), (Texts{"4", "0", "no: no fiducial fit", "0", "no"}));
  b->AddFiducialMark(Point2DDouble(3, 3), fiducial);  // its first fiducial mark
  // One fiducial mark is enough to count the photograph as good, but an affine needs three, so the
  // total rises while its use is still refused.
  EXPECT_EQ(Fields(dialog), (Texts{"4", "1", "no: no fiducial fit", "1", "yes"}));
  // Closes the changes made so far, so that the undo below takes back the deletion alone and
  // leaves the marks.
  agent.CommitChanges();

  // Delete point 2's mark: three control points are left on the photograph.
  b->RemovePhotoPoint(calib3::ControlPoint(*project, 2)->FindMarkedPoint(b));
  // Too few control points takes precedence over the missing fit: the answer is a plain no,
  // without the fiducial reason.
  EXPECT_EQ(Fields(dialog), (Texts{"3", "1", "no", "0", "no"}));
  agent.UndoAllChanges();
  EXPECT_EQ(Fields(dialog), (Texts{"4", "1", "no: no fiducial fit", "1", "yes"}));
  // The agent is a local and is destroyed before the fixture's project, which must not be left
  // pointing at it.
  project->SetChangeAgent(nullptr);
}

TEST_F(OpenPhotographsTest, CloseHidesAndHelpShowsTheKeyword) {
  Add("a.bmp", 0);
  RecordingHelpService help;
  OpenPhotographs dialog(project.get(), nullptr);
  QTest::mouseClick(dialog.Control<QAbstractButton>(103), Qt::LeftButton);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Open Photograph dialog");
  QTest::mouseClick(dialog.Control<QAbstractButton>(102), Qt::LeftButton);
  // Closing hides the dialog without emptying it: the group and its thumbnail can still be
  // reached.
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_NE(dialog.GetThumbGroup(), nullptr);
  EXPECT_EQ(dialog.GetThumbGroup()->GetThumbnails().size(), 1u);
}

// A Photo CD photograph added without a size takes the size of the file's own resolution.
TEST_F(OpenPhotographsTest, PhotoCdOfUnknownSizeTakesItsFilesSize) {
  const std::string file = dir.file("p.pcd");
  imagetest::WriteImage(file, 768, 512, 24, [](int x, int) { return std::uint32_t(x); });
  Photograph* photo = AddCalibrationPhoto(*project, VString(file.c_str()), 0, 0);
  int w = 0, h = 0;
  photo->GetImageSize(w, h);
  EXPECT_EQ(w, 768);
  EXPECT_EQ(h, 512);
}

}  // namespace
