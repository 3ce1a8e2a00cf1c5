/*
 * Exercises the auto-marker on rendered photographs of the target grid, where the true centre of
 * every target is known. A typical test renders a picture, adds it to a project with control marks
 * slightly off their targets, runs the marker, and then compares the marks left on the photograph
 * with the truth. A mark is traced back to its grid position through its object point: ids 1 to 4
 * are the control points, and other points are looked up in the marker's grid table. Messages are
 * captured by a recording user interface, so a test can demand silence or check which photograph
 * or control point was reported. Further tests cover cancelling, thread counts, unusable control
 * marks and a real Project in place of the test one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Calib/detect/CalibMark.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "platform/classlib/VString.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/CalibTestProject.h"
#include "tests/support/FakeProgressBackend.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace {

using namespace calib3::test;

RenderCamera TestCamera() { return SmallFrameCamera(-30); }

// About 1.79 m from the grid's centre on the negative y side, the side on which Run also places
// the stations at first (y = -2).
const RenderStation kStation = RenderStation::LookAt({0.3, -1.75, 0.2}, {0, 0, 0}, 0);

RenderedPhoto Picture(const RenderStation& s = kStation, bool colour = false) {
  RenderOptions o;
  o.supersample = 2;
  o.colour = colour;
  return RenderGridPhoto(TestCamera(), s, RenderGrid(), o);
}

// Control marks near the truth (off by up to 1.5 px).
std::vector<std::array<double, 2>> Controls(const RenderedPhoto& p) {
  std::vector<std::array<double, 2>> c;
  // Each offset is longer than the 0.25 px that the accuracy tests allow (the shortest, -1.2 and
  // 0.8, is 1.44 px), so a control mark that was never moved to its target's centre fails them.
  // The offsets differ in direction, so they are not a plain shift of the whole grid.
  const double jitter[4][2] = {{1.5, -1}, {-1.2, 0.8}, {0.7, 1.4}, {-1.5, -1.5}};
  for (int n = 1; n <= 4; ++n) {
    int r = 0, col = 0;
    ControlPosition(n, r, col);
    const TargetTruth* t = p.Target(r, col);
    // Entry n - 1 belongs to control point n; callers index and swap the result on that basis.
    c.push_back({t->x + jitter[n - 1][0], t->y + jitter[n - 1][1]});
  }
  return c;
}

TEST(CalibMark, GridPointsAreMadeRowByRow) {
  CalibTestProject project;
  RenderedPhoto picture = Picture();
  Photograph* photo = project.AddPhoto(picture, Controls(picture));
  CalibMark marker(&project);
  // Run normally makes the tables and takes the scale from the project. A step called on its own
  // needs both beforehand.
  marker.CreateGridTables();
  marker.SetScaleDistance(1.0);
  // Emptied so that the count below covers only what CreateGridPoints makes.
  project.created.clear();
  marker.CreateGridPoints(photo);
  // Rows -2 to 10 and columns -2 to 14 with an even sum hold 7 x 9 + 6 x 8 = 111 targets; the four
  // control positions already have their object points, which leaves 107.
  ASSERT_EQ(project.created.size(), 107u);
  // Ids 1 to 4 belong to the control points. Counting up inside the loops also checks the order of
  // creation: along a row first, then the next row.
  int expected = 5;
  for (int r = -2; r <= 10; ++r)
    for (int c = -2; c <= 14; ++c) {
      ObjectPoint* p = marker.GridPoint(r, c);
      if ((r + c) % 2 != 0 || IsControlPosition(r, c)) {
        EXPECT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(project.GetPointId(p), expected++);
    }
  // Coordinates for d = 1 m, and the control points take theirs.
  Point3DRandom a;
  ASSERT_TRUE(project.Control(1)->GetApproximation(a));
  // Control point 1 lies six column steps of 0.0710196 m left of the origin and four row steps of
  // 0.9208 times that above it: 6 x 0.0710196 = 0.426117 and 4 x 0.0653948 = 0.261579. With these
  // steps, a diagonal of 12 columns and 8 rows is the 1 m of the scale.
  EXPECT_NEAR(a.x().Value(), -0.426117, 1e-6);
  EXPECT_NEAR(a.z().Value(), 0.261579, 1e-6);
  // Variances are stored, so the root gives the standard deviation: 2 mm here for a scale of 1 m,
  // against 20 mm for control point 2 below.
  EXPECT_NEAR(std::sqrt(a.x().Variance()), 1.0 / 500, 1e-12);
  ASSERT_TRUE(project.Control(2)->GetApproximation(a));
  EXPECT_NEAR(std::sqrt(a.x().Variance()), 1.0 / 50, 1e-12);
  EXPECT_TRUE(project.Control(4)->IsControl());
  ASSERT_TRUE(marker.GridPoint(-2, -2)->GetApproximation(a));
  // Two columns left of and two rows above control point 1, at x = -0.568156 and z = 0.392369: z
  // falls as the row number grows.
  EXPECT_NEAR(a.x().Value(), -0.426117 - 2 * 0.0710196, 1e-6);
  EXPECT_NEAR(a.z().Value(), 0.261579 + 2 * 0.9208 * 0.0710196, 1e-6);
}

TEST(CalibMark, MarksARenderedPhotographEndToEnd) {
  for (bool colour : {false, true}) {
  SCOPED_TRACE(colour ? "colour" : "grey");
  RecordingUserInterface ui;
  CalibTestProject project;
  RenderedPhoto picture = Picture(kStation, colour);
  Photograph* photo = project.AddPhoto(picture, Controls(picture));
  CalibMark marker(&project);
  ASSERT_EQ(marker.Run(nullptr), 1);
  EXPECT_EQ(ui.calls.size(), 0u) << (ui.calls.empty() ? "" : ui.calls[0].text);

  ChangableCollection* marks = photo->GetMarkedPoints();
  int found = 0, expectedFound = 0;
  // Targets nearer the border than the margin may or may not be found, so this count is a lower
  // bound for the marks and not an exact figure.
  for (const TargetTruth& t : picture.targets) {
    const double margin = 80;  // the whole search box inside the image
    if (t.x > margin && t.y > margin && t.x < picture.width - margin && t.y < picture.height - margin) ++expectedFound;
  }
  for (int i = 0; i < marks->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
    ObjectPoint* op = mark->GetObjectPoint();
    ASSERT_NE(op, nullptr);
    // No grid position is 99, so a mark whose object point is neither a control point nor in the
    // table has no truth to match and stops the test.
    int row = 99, col = 99;
    for (int r = -2; r <= 10; ++r)
      for (int c = -2; c <= 14; ++c)
        if (marker.GridPoint(r, c) == op) row = r, col = c;
    const int id = project.GetPointId(op);
    // The grid table holds null at the control positions, so their row and column come from the id
    // instead.
    if (id >= 1 && id <= 4) ControlPosition(id, row, col);
    const TargetTruth* t = picture.Target(row, col);
    ASSERT_NE(t, nullptr) << id;
    const Point2DRandom p = mark->GetPosition();
    EXPECT_LT(std::hypot(p.x().Value() - t->x, p.y().Value() - t->y), 0.25) << row << "," << col;
    // A standard deviation of 0.2 px, the precision given to a measured target.
    EXPECT_DOUBLE_EQ(p.x().Variance(), 0.04);
    ++found;
  }
  EXPECT_GE(found, expectedFound);
  // Grid points found nowhere are removed; every station starts in front of the grid.
  EXPECT_EQ(static_cast<int>(project.removed.size()), 107 - (found - 4));
  const Point3DRandom position = project.stations[0]->GetPosition();
  EXPECT_DOUBLE_EQ(position.y().Value(), -2);
  EXPECT_DOUBLE_EQ(position.x().Variance(), 1);
  }
}

// A strongly distorted lens on a 1500 x 1000 photograph of a 23.5 x 15.667 mm format
// behind a 24 mm lens (the corners move by about 2 % of the frame's width), from stations
// near enough for the grid to run past the frame's edges.
struct StrongLensCase {
  const char* name;
  double p1, p2;
  double azimuthDegrees, rollDegrees;
  double distance = 0;  // metres; 0: 1.085, or 1.435 when rolled
};

RenderedPhoto StrongLensPicture(const StrongLensCase& lens) {
  RenderCamera c = FindBenchLens("strong")->camera;
  c.widthPx = 1500;
  c.heightPx = 1000;
  c.p1 = lens.p1;
  c.p2 = lens.p2;
  // The station sits 30 degrees off the grid's normal, and the azimuth turns it about that normal.
  // For azimuth 0 at 1.435 m it stands at (0.718, -1.243, 0), looking at the origin.
  const double az = lens.azimuthDegrees * M_PI / 180, tilt = 30 * M_PI / 180;
  const double dist = lens.distance > 0 ? lens.distance : lens.rollDegrees == 0 ? 1.085 : 1.435;
  const RenderStation s = RenderStation::LookAt(
      {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)}, {0, 0, 0},
      lens.rollDegrees);
  RenderOptions o;
  o.supersample = 2;
  o.blurSigma = 0.7;
  o.noiseSigma = 2;
  return RenderGridPhoto(c, s, RenderGrid(), o);
}

// Where each grid position is marked on the photograph.
std::map<std::pair<int, int>, Point2DRandom> MarkedPositions(CalibTestProject& project, const CalibMark& marker,
                                                             Photograph* photo) {
  std::map<std::pair<int, int>, Point2DRandom> marked;
  ChangableCollection* marks = photo->GetMarkedPoints();
  for (int i = 0; i < marks->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
    int row = 99, col = 99;
    const int id = project.GetPointId(mark->GetObjectPoint());
    if (id >= 1 && id <= 4) ControlPosition(id, row, col);
    // The null test is needed because control positions and positions with an odd sum hold no
    // point; they must not match anything.
    for (int r = -2; r <= 10; ++r)
      for (int cc = -2; cc <= 14; ++cc)
        if (marker.GridPoint(r, cc) && marker.GridPoint(r, cc) == mark->GetObjectPoint()) row = r, col = cc;
    // A second mark for the same position would replace the first, so the map's size counts the
    // positions marked, not the marks.
    marked[{row, col}] = mark->GetPosition();
  }
  return marked;
}

TEST(CalibMark, FindsEveryTargetInTheFrameOfAStronglyDistortedPhotograph) {
  // The third and fourth put targets (a control target in the fourth) a few pixels inside
  // the frame's edge, their boxes cut by the frame close to their crossings; in the fifth
  // an edge runs out of such a box at a slant.
  const StrongLensCase cases[] = {{"radial", 0, 0, 135, 0},
                                  {"tangential", 0.3, -0.2, 0, 90},
                                  {"radial, targets at the bottom edge", 0, 0, 315, 0},
                                  {"radial, a control target at the left edge", 0, 0, 240, 0},
                                  {"radial, an edge cut slantwise by the bottom edge", 0, 0, 135, 0, 1.25}};
  for (const StrongLensCase& lens : cases) {
    SCOPED_TRACE(lens.name);
    const RenderedPhoto picture = StrongLensPicture(lens);
    const int width = picture.width, height = picture.height;

    RecordingUserInterface ui;
    CalibTestProject project;
    Photograph* photo = project.AddPhoto(picture, Controls(picture));
    CalibMark marker(&project);
    ASSERT_EQ(marker.Run(nullptr), 1);
    // Every control mark was moved onto its target, also near the frame's edge.
    EXPECT_EQ(ui.calls.size(), 0u) << (ui.calls.empty() ? "" : ui.calls[0].text);

    const auto marked = MarkedPositions(project, marker, photo);
    int inFrame = 0, nearEdge = 0;
    double sumSq = 0;
    for (const TargetTruth& t : picture.targets) {
      if (!t.inFrame) continue;
      ++inFrame;
      if (std::min({t.x, t.y, width - t.x, height - t.y}) < 40) ++nearEdge;
      const auto m = marked.find({t.row, t.col});
      if (m == marked.end()) {
        // Reported without ending the test, so that one run lists every target missed.
        ADD_FAILURE() << "target " << t.row << "," << t.col << " at " << t.x << " " << t.y << " not found";
        continue;
      }
      const double error = std::hypot(m->second.x().Value() - t.x, m->second.y().Value() - t.y);
      EXPECT_LT(error, 0.25) << t.row << "," << t.col << " at " << t.x << " " << t.y;
      sumSq += error * error;
    }
    EXPECT_GT(nearEdge, 3);  // the case needs targets at the frame's edge
    // As each target in the frame has been looked up above, equal counts also rule out marks at
    // positions outside it.
    EXPECT_EQ(static_cast<int>(marked.size()), inFrame);
    // The second measurement in a smaller box keeps the edges' bend out of the centres
    // (about 0.04 to 0.05 px without it).
    EXPECT_LT(std::sqrt(sumSq / std::max(1, inFrame)), 0.035);
  }
}

TEST(CalibMark, EdgesRunningOutOfTheFrameMarkNoTarget) {
  // The photograph's top rows cut off, so that targets lie just above the frame while
  // their lower edges run into it.
  const RenderedPhoto whole = StrongLensPicture({"radial", 0, 0, 135, 0});
  for (int cut : {1, 7}) {
    SCOPED_TRACE(cut);
    RenderedPhoto picture = whole;
    picture.height -= cut;
    // The pixels are one byte each, row after row from the top, so dropping the first cut x width
    // bytes removes the top rows. The truth moves up by the same amount: a target at y = 4 ends at
    // 3 for a cut of 1, still inside, and at -3 for a cut of 7, outside.
    picture.pixels.erase(picture.pixels.begin(), picture.pixels.begin() + static_cast<size_t>(cut) * picture.width);
    int outside = 0;
    for (TargetTruth& t : picture.targets) {
      t.y -= cut;
      if (t.inFrame && t.y < 0) {
        t.inFrame = false;
        ++outside;
      }
    }
    // Without a target just above the new edge the test would prove nothing.
    ASSERT_GT(outside, 0);
    RecordingUserInterface ui;
    CalibTestProject project;
    // The control marks are taken from the shifted truth, so they still fit the cut picture.
    Photograph* photo = project.AddPhoto(picture, Controls(picture));
    CalibMark marker(&project);
    ASSERT_EQ(marker.Run(nullptr), 1);
    for (const auto& [at, position] : MarkedPositions(project, marker, photo)) {
      const TargetTruth* t = picture.Target(at.first, at.second);
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->inFrame) << at.first << "," << at.second << " at " << t->x << " " << t->y << " marked at "
                              << position.x().Value() << " " << position.y().Value();
    }
  }
}

TEST(CalibMark, ResultsDoNotDependOnTheNumberOfThreads) {
  RenderedPhoto picture = Picture(RenderStation::LookAt({-0.35, -1.7, -0.25}, {0, 0, 0}, 90));
  std::vector<std::vector<double>> runs;
  for (int threads : {1, 4}) {
    CalibTestProject project;
    Photograph* photo = project.AddPhoto(picture, Controls(picture));
    CalibMark marker(&project);
    marker.SetThreads(threads);
    ASSERT_EQ(marker.Run(nullptr), 1);
    std::vector<double> xy;
    ChangableCollection* marks = photo->GetMarkedPoints();
    for (int i = 0; i < marks->count(); ++i) {
      const Point2DRandom p = static_cast<MarkedPoint*>(marks->idAt(i))->GetPosition();
      xy.push_back(p.x().Value());
      xy.push_back(p.y().Value());
    }
    runs.push_back(xy);
  }
  // Two numbers a mark, so more than 50 marks; two empty runs would also compare equal.
  EXPECT_GT(runs[0].size(), 100u);
  // Compared exactly and in order: the thread count may change neither the last bit of a position
  // nor the sequence in which marks are added.
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(CalibMark, ACancelDuringOnePhotographsTargetSearchStopsIt) {
  RecordingUserInterface ui;
  ui.ScriptAnswer(UiAnswer::yes);
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  backend.onPump = [&] {
    // Fires once, at the fortieth pump, while the photograph's targets are being searched; the
    // scripted yes answers the question whether to quit.
    if (backend.pumps == 40) monitor.ConfirmQuit();
  };
  CalibTestProject project;
  RenderedPhoto picture = Picture();
  Photograph* photo = project.AddPhoto(picture, Controls(picture));
  CalibMark marker(&project);
  marker.SetThreads(4);
  EXPECT_THROW(marker.Run(nullptr), UserTerminatedException);
  // Found targets are added by the calling thread after the measuring, so a cancel during the
  // search leaves the photograph with its four control marks.
  EXPECT_EQ(photo->GetMarkedPoints()->count(), 4);  // no grid mark was added
  // The exception must also close the progress tasks that were open when it passed.
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

TEST(CalibMark, BadControlMarksSkipOnlyTheirPhotograph) {
  RecordingUserInterface ui;
  CalibTestProject project;
  RenderedPhoto picture = Picture();
  auto swapped = Controls(picture);
  // Exchanging control marks 2 and 3 leaves four good positions whose order is not the grid's, so
  // no prediction can be made from them.
  std::swap(swapped[1], swapped[2]);
  Photograph* bad = project.AddPhoto(picture, swapped);
  Photograph* three = project.AddPhoto(picture, {Controls(picture)[0], Controls(picture)[1], Controls(picture)[2]},
                                       {1, 2, 3});
  project.AddPhoto(picture, Controls(picture), {1, 2, 3, 4}, 1);  // marginal: not marked, but counted
  Photograph* good = project.AddPhoto(picture, Controls(picture));
  CalibMark marker(&project);
  ASSERT_EQ(marker.Run(nullptr), 1);
  const auto texts = ui.MessageTexts();
  // One message for the swapped marks and one for the missing fourth mark; the marginal photograph
  // causes none. Photographs are numbered from 1 in the texts.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Photo #1 (grid.pgm) was skipped"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("photo #2."), std::string::npos) << texts[1];
  EXPECT_EQ(bad->GetMarkedPoints()->count(), 4);
  EXPECT_EQ(three->GetMarkedPoints()->count(), 3);
  EXPECT_GT(good->GetMarkedPoints()->count(), 60);
}

TEST(CalibMark, ControlTargetsThatCannotBeMeasuredKeepTheUsersMark) {
  // Control point 1 lies under a fiducial symbol; control point 4's box is clipped by the
  // image edge (its mark is moved to the corner).
  RecordingUserInterface ui;
  Camera camera;
  auto* fiducial = new Fiducial();
  camera.AddFiducial(fiducial);
  CalibTestProject project;
  RenderedPhoto picture = Picture();
  auto controls = Controls(picture);
  controls[3] = {picture.width - 3.0, picture.height - 3.0};
  Photograph* photo = project.AddPhoto(picture, controls);
  photo->SetCamera(&camera, 0);
  // Placed 20 px right of and 10 px above the control mark, near enough for the symbol to meet the
  // search box of control point 1.
  photo->AddFiducialMark(Point2DDouble(controls[0][0] + 20, controls[0][1] - 10), fiducial);
  CalibMark marker(&project);
  ASSERT_EQ(marker.Run(nullptr), 1);
  const auto texts = ui.MessageTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_NE(texts[0].find("control point 1 "), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("control point 4 "), std::string::npos) << texts[1];
  MarkedPoint* marks[4];
  ASSERT_TRUE(marker.FindControlMarks(photo, marks));
  const Point2DRandom first = marks[0]->GetPosition(), fourth = marks[3]->GetPosition();
  EXPECT_EQ(first.x().Value(), controls[0][0]);  // wholly unchanged
  // A blocked target is not searched, so its mark keeps the variance of 0.25 (0.5 px). Control
  // point 4 below was searched in vain: its position stays, but its variance becomes 0.04.
  EXPECT_EQ(first.x().Variance(), 0.25);
  EXPECT_EQ(fourth.x().Value(), controls[3][0]);  // the user's position, with 0.2 px
  EXPECT_DOUBLE_EQ(fourth.x().Variance(), 0.04);
  photo->SetCamera(nullptr, 0);
}

TEST(CalibMark, MarksAProjectsPhotograph) {
  RecordingUserInterface ui;
  // Declared before the project, hence destroyed after it: the photograph refers to its station
  // for as long as the project exists.
  std::vector<std::unique_ptr<CameraStation>> stations;
  Project project;
  ChangableCollection* opc = project.GetObjectPointCollection();
  ObjectPoint* control[4];
  for (int n = 0; n < 4; ++n) {
    // Made before any other point so that they take ids 1 to 4, by which the marker recognises the
    // control marks.
    control[n] = new ObjectPoint(opc, project.NewPointId(), nullptr);
    opc->add(control[n]);
  }
  RenderedPhoto picture = Picture();
  auto* photo = new Photograph(VString("grid.pgm"));
  auto* image = new Image(picture.width, picture.height, 1);
  for (int y = 0; y < picture.height; ++y) image->PutRow(y, 0, &picture.pixels[static_cast<size_t>(y) * picture.width]);
  photo->SetImage(image);
  stations.push_back(std::make_unique<CameraStation>());
  photo->SetCameraStation(stations.back().get(), 0);
  project.GetPhotoCollection()->AddPhotograph(photo);
  const auto controls = Controls(picture);
  for (int n = 0; n < 4; ++n) {
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(controls[n][0], 0.25), RandomVariable(controls[n][1], 0.25)),
                                 nullptr, 0);
    photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(control[n]);
  }
  {
    CalibMark noScale(&project);
    // Without an axes transform the project has no scale, so Run gives up. The silence checked
    // further down covers this run too.
    EXPECT_EQ(noScale.Run(nullptr), 0);
  }
  auto* axes = new Affine();
  // The scale is the distance between control points 1 and 4, which are elements 0 and 3 here.
  axes->SetScaleDistance(1.0, control[0], control[3]);
  project.SetAffineAxesTransform(axes);
  CalibMark marker(&project);
  ASSERT_EQ(marker.Run(nullptr), 1);
  EXPECT_EQ(ui.calls.size(), 0u);
  // The grid points found stay in the project, with ids after the control points'.
  const int marks = photo->GetMarkedPoints()->count();
  EXPECT_GT(marks, 60);
  // One object point for each mark: the four control points and the grid points found, those
  // without a mark having been removed again.
  EXPECT_EQ(opc->count(), marks);
  for (int i = 4; i < opc->count(); ++i) EXPECT_GT(static_cast<ObjectPoint*>(opc->idAt(i))->GetId(), 4);
  EXPECT_TRUE(control[3]->IsControl());
}

TEST(CalibMark, NoScaleOrNoControlMarksFails) {
  CalibTestProject project;
  RenderedPhoto picture = Picture();
  project.AddPhoto(picture, Controls(picture));
  // The photograph itself is usable, so the missing scale alone makes Run return 0; in the second
  // half the project keeps its scale and the photograph has just one control mark.
  project.scale = 0;
  CalibMark marker(&project);
  EXPECT_EQ(marker.Run(nullptr), 0);

  CalibTestProject none;
  none.AddPhoto(picture, {Controls(picture)[0]}, {1});
  CalibMark marker2(&none);
  EXPECT_EQ(marker2.Run(nullptr), 0);
}

}  // namespace
