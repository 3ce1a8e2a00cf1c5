/*
 * Tests the status bar contents through their public results: the text and position of the single
 * line, rebuilding and notification after a model change, the preferred width, and the wording
 * limits. Most tests build small model objects on the stack, wrap them in a status object and read
 * it with OnlyText. Tests that compare translated text first create an English object, which sets
 * the string table's language for their scope.
 */
#include "Tarquil/views/StatusContents.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/CylinderStatusBar.h"
#include "Tarquil/views/FiducialPointStatusBar.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "Tarquil/views/TextStatusBar.h"
#include "resources/StringTable.h"
#include "tests/support/ModelViews.h"

namespace {

using modelviews::P2;
using modelviews::P3;
using modelviews::Views;

// A scope guard: the destructor sets the language again however the test ends, so the English
// choice does not carry over into the next test.
struct English {
  English() { calib3::StringTableSetLanguage("en"); }
  ~English() { calib3::StringTableSetLanguage(""); }
};

// Reads the entries, which builds them when they are not valid, and expects exactly one at the
// common x position.
std::string OnlyText(StatusContents& s) {
  const std::vector<StatusEntry>& entries = s.GetContents();
  EXPECT_EQ(entries.size(), 1u);
  // EXPECT_EQ records a failure but carries on, so an empty list has to be caught before
  // entries[0] is read.
  if (entries.empty()) return "";
  EXPECT_EQ(entries[0].x, 13);
  return entries[0].text;
}

TEST(MarkedPointStatusBar, LineFromItsValues) {
  English en;
  const std::string format = LoadText(838);
  const std::string line =
      "Point 12   Loc.: 120.3,80.7 pix.   Photo-Residual: 1.00,0.50 pix.   3D-Tightness: 0.50%.   Appears on 3 photos";
  struct Case {
    int all;
    std::string expected;
  } cases[] = {{3, line}, {5, line + " and 2 unused photos"}};
  // With 3 photos used of 3 the line ends there; with 3 of 5 the remaining 5 - 3 = 2 are added as
  // unused.
  for (const Case& c : cases)
    EXPECT_EQ(MarkedPointStatusBar::FormatLine(format.c_str(), 12, 120.3f, 80.7f, 1.0f, 0.5f, 0.5f, 3, c.all),
              c.expected);
}

TEST(MarkedPointStatusBar, ResidualAgainstTheProjectionGrowsRightAndUp) {
  English en;
  const double xs[] = {-1, 1};
  Views<2> v(xs);
  Project project;
  ObjectPoint point(nullptr, 7, nullptr);
  modelviews::Place(point, P3(0.1, 0.2, 0));
  MarkedPoint* mark = v.Mark(point, P3(0.1, 0.2, 0), 0);
  const Point2DDouble pixel = v.Pixel(P3(0.1, 0.2, 0), 0);
  // The mark is put 1 pixel left of the projection and 0.5 below it, as y grows downwards. The
  // residual is therefore 1.00 to the right and 0.50 up, both positive.
  mark->SetPosition(P2(pixel.x() - 1, pixel.y() + 0.5));
  MarkedPointStatusBar status(mark, &project);
  const std::string text = OnlyText(status);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("Point 7 ", 0), 0u) << text;
  EXPECT_NE(text.find("Photo-Residual: 1.00,0.50 pix."), std::string::npos) << text;
}

TEST(MarkedPointStatusBar, UnprojectablePointShowsNoResidual) {
  English en;
  Photograph photo;  // no camera, no station
  Project project;
  ObjectPoint point(nullptr, 3, nullptr);
  auto* mark = new MarkedPoint(P2(10, 20), nullptr, 0);
  photo.AddMarkedPoint(mark);
  mark->SetObjectPoint(&point);
  MarkedPointStatusBar status(mark, &project);
  // Without a projection there is nothing to compare the mark with, so the residual reads as zeros
  // while the location is still shown.
  EXPECT_NE(OnlyText(status).find("Loc.: 10.0,20.0 pix.   Photo-Residual: 0.00,0.00 pix."), std::string::npos);
}

TEST(MarkedPointStatusBar, ModelChangeRebuildsAndNotifiesTheBar) {
  English en;
  Photograph photo;
  Project project;
  ObjectPoint point(nullptr, 3, nullptr);
  auto* first = new MarkedPoint(P2(10, 20), nullptr, 0);
  auto* second = new MarkedPoint(P2(30, 40), nullptr, 0);
  photo.AddMarkedPoint(first);
  photo.AddMarkedPoint(second);
  first->SetObjectPoint(&point);
  second->SetObjectPoint(&point);

  MarkedPointStatusBar status(first, &project);
  QWidget bar;
  int repaints = 0;
  status.SetChangeCallback(&bar, [&] { ++repaints; });
  EXPECT_NE(OnlyText(status).find("Loc.: 10.0,20.0"), std::string::npos);

  first->SetPosition(P2(11, 21));
  // The callback counts notifications: moving the mark must cause exactly one, with no call from
  // the test to rebuild.
  EXPECT_EQ(repaints, 1);
  EXPECT_NE(OnlyText(status).find("Loc.: 11.0,21.0"), std::string::npos);

  // Pointed at another mark, it follows that one only; the setter itself does not notify.
  status.SetMarkedPoint(second);
  EXPECT_EQ(repaints, 1);
  EXPECT_NE(OnlyText(status).find("Loc.: 30.0,40.0"), std::string::npos);
  // The first mark is no longer watched, so moving it must leave the count at 1; moving the second
  // raises it to 2.
  first->SetPosition(P2(12, 22));
  EXPECT_EQ(repaints, 1);
  second->SetPosition(P2(31, 41));
  EXPECT_EQ(repaints, 2);
  EXPECT_NE(OnlyText(status).find("Loc.: 31.0,41.0"), std::string::npos);
}

TEST(MarkedPointStatusBarDeathTest, NeedsMarkAndProject) {
  Project project;
  // The constructor must end the process when the mark is null; the second argument is matched
  // against the assertion's output.
  EXPECT_DEATH(MarkedPointStatusBar(nullptr, &project), "mp && proj");
}

TEST(FiducialPointStatusBar, NamesTheFiducialAndThePosition) {
  English en;
  Fiducial fiducial;
  fiducial.GetName() = VString("NE");
  FiducialPoint mark(P2(10.25, 20.5), &fiducial, nullptr);
  FiducialPointStatusBar status(&mark);
  EXPECT_EQ(OnlyText(status), "NE Fiducial at: 10.25 20.50");
  // No rebuild is requested here, so the new position must reach the contents by itself.
  mark.SetPosition(P2(1, 2));
  EXPECT_EQ(OnlyText(status), "NE Fiducial at: 1.00 2.00");
}

TEST(FiducialPointStatusBar, AMarkWithoutFiducialShowsOnlyThePosition) {
  English en;
  // The null fiducial leaves no name to print, so a fixed phrase takes its place.
  FiducialPoint mark(P2(10.25, 20.5), nullptr, nullptr);
  FiducialPointStatusBar status(&mark);
  EXPECT_EQ(OnlyText(status), "Fiducial mark without a fiducial at: 10.25 20.50");
}

TEST(TextStatusBar, KeepsItsTextUntilReplaced) {
  TextStatusBar status(VString("Create a new camera."));
  EXPECT_EQ(status.IsValid(), 1);
  // A rebuild must keep the text, since this kind of contents has no model to read it from again.
  status.BuildContents();
  EXPECT_EQ(OnlyText(status), "Create a new camera.");
  status.SetText(VString("Exit the program."));
  status.BuildContents();
  EXPECT_EQ(OnlyText(status), "Exit the program.");
  EXPECT_TRUE(TextStatusBar().GetContents().empty());
}

TEST(StatusContents, PreferredWidthIsTheClientsWidth) {
  TextStatusBar status(VString("x"));
  int width = 0;
  status.GetPreferredWidth(width);
  EXPECT_EQ(width, 100);
  QWidget bar;
  bar.resize(640, 20);
  status.SetChangeCallback(&bar, [] {});
  status.GetPreferredWidth(width);
  // Compared with the frame's width rather than 640, because the outer width may include a window
  // frame.
  EXPECT_EQ(width, bar.frameGeometry().width());
}

TEST(CylinderStatusBar, UnfittedCylinderShowsZeros) {
  English en;
  Project project;
  Cylinder cylinder;
  CylinderStatusBar status(&cylinder, &project);
  EXPECT_EQ(OnlyText(status),
            "Cylinder 0 = dia:0.0  len:  0.00  cl:( 0.00, 0.00, 0.00)  angle: 0.0 Error: 0.0%   #photos:0");
  CylinderStatusBar none;
  // With no cylinder to read, building must leave the list empty and the contents not valid.
  none.BuildContents();
  EXPECT_TRUE(none.GetContents().empty());
  EXPECT_EQ(none.IsValid(), 0);
}

TEST(CylinderStatusBar, QualityWordByErrorPercent) {
  struct Case {
    // Values on both sides of each limit: 1.49 still gets the first word and 1.5 the second, 7.49
    // the second and 7.5 the third.
    double error;
    int id;
  } cases[] = {{0, 767}, {1.49, 767}, {1.5, 766}, {7.49, 766}, {7.5, 765}, {50, 765}};
  for (const Case& c : cases) EXPECT_EQ(CylinderStatusBar::QualityStringId(c.error), c.id) << c.error;
}

}  // namespace
