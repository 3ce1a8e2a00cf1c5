/*
 * Drives a MarkPhotoView through direct calls and Qt mouse events, then checks the model, the
 * display list, the status bar callback and the user messages. The main fixture joins a project of
 * two photographs, a change agent, a point manager and one view; a derived fixture adds surface
 * drawing, and a separate one sets up oriented photographs for epipolar lines. Changes collect in
 * the agent until a test commits or undoes them, so where CommitChanges stands decides what an
 * Undo takes back. Views are destroyed before the managers they point to.
 */
#include "Tarquil/views/MarkPhotoView.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/EpipolarPoint.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/views/CurveHelperSource.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/EpipolarLine.h"
#include "Tarquil/views/ImageGraphicView.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/ReferenceManager.h"
#include "Tarquil/views/SurfaceDrawManager.h"
#include "Tarquil/views/SurfaceDrawView.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeMarkingWindow.h"
#include "tests/support/ModelViews.h"
#include "tests/support/PatternImage.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// A reference manager with a reference point set by the test, and optionally a
// curve-helper flag.
class TestReferenceManager : public ReferenceManager {
 public:
  ObjectPoint* GetReferencePoint() override { return reference; }
  Cylinder* GetReferenceCylinder() override { return nullptr; }
  // Records the call so that tests can check which mark was reported, and how often.
  int ReferenceDone(MarkedPoint* mark, int skipped) override {
    done.emplace_back(mark, skipped);
    return 1;
  }
  void CylinderDone(int) override {}
  void SetReferencePoint(ObjectPoint* p) override { reference = p; }
  ObjectPoint* reference = nullptr;
  std::vector<std::pair<MarkedPoint*, int>> done;
};

// IsCurveHelperOn looks for CurveHelperSource with a dynamic_cast from the reference manager.
// Deriving from both makes that cast succeed, while the plain TestReferenceManager fails it and
// counts as helper off.
class CurveHelperReferenceManager : public TestReferenceManager, public CurveHelperSource {
 public:
  int GetCurveHelper() const override { return curveHelper; }
  int curveHelper = 1;
};

using Mode = MarkingTools::Mode;

// One photograph of 400 x 300 pixels shown one to one in a 500 x 400 window, so that
// window and logical positions agree.
class MarkPhotoViewTest : public ::testing::Test {
 public:
  // The manager gets the addresses of windows and refs, which are declared before it and so are
  // built before and destroyed after it. The null third argument leaves it without a surface draw
  // manager.
  MarkPhotoViewTest() : manager(&windows, &refs, nullptr) {
    project.SetChangeAgent(&agent);
    for (int i = 0; i < 2; ++i) {
      photos[i] = new Photograph(VString(("p" + std::to_string(i) + ".bmp").c_str()));
      photos[i]->SetImage(MakePatternImage(400, 300).release());
      // A precision of 0.5 is what makes new marks carry a variance of 0.25, the square, in the
      // tests below.
      photos[i]->SetMarkingPrecision(0.5);
      project.GetPhotoCollection()->AddPhotograph(photos[i]);
    }
    refs.SetPointManager(&manager);
    manager.SetChangeAgent(&agent);
    manager.SetProject(&project);
    // The parent is larger than the 400 x 300 image on both sides, so the whole image fits at one
    // to one.
    parent.resize(500, 400);
    parent.show();
    view = std::make_unique<MarkPhotoView>(photos[0], &project, &parent, 0, 0, 0x1FF, 1);
    view->SetPointManager(&manager);
    view->show();
    // The window is put in the list that the manager was built with before it is made the active
    // one.
    windows.windows.push_back(view->GetMarkingWindow());
    manager.ActivePV(view->GetMarkingWindow());
    view->SetSelectionCallback([this](StatusContents* contents, int show) { shown.emplace_back(contents, show); });
    view->SetChangeCallback([this](int a, int b) { changes.emplace_back(a, b); });
    // Commits what the set-up itself changed, so that an UndoAllChanges in a test reaches only the
    // test's own changes.
    agent.CommitChanges();
  }
  ~MarkPhotoViewTest() override {
    // The view points to the project, the photographs and the manager, so it goes while they still
    // exist.
    view.reset();
    // Committing a removal deletes marks, whose points then leave their collection.
    for (int i = 0; i < 4 && !agent.IsEmpty(); ++i) agent.CommitChanges();
  }

  // Calls the view's handler directly with a press and a release at one spot. No Qt event is
  // involved, so the real pointer position plays no part in where the click lands.
  void Click(int x, int y) {
    view->MouseButton(x, y, 1);
    view->MouseButton(x, y, 0);
  }
  // A mark of a new point made in mode 3.
  MarkedPoint* MarkAt(int x, int y) {
    // Leaves the view in mark mode, so a test that needs another mode sets it afterwards. The
    // result is the last mark in the collection of photos[0]: a click that hits an existing mark
    // returns the newest mark, not the one hit.
    view->SetToolMode(Mode::kMarkPoint);
    Click(x, y);
    ChangableCollection* marks = photos[0]->GetMarkedPoints();
    return static_cast<MarkedPoint*>(marks->idAt(marks->count() - 1));
  }
  int MarkCount(int photo = 0) { return photos[photo]->GetMarkedPoints()->count(); }
  DisplayList* list() { return view->GetDisplayList(); }

  // The recorder is the first member, so it exists before the others are built and is still there
  // while they are destroyed.
  RecordingUserInterface ui;
  ScopedPreferences settings;
  ChangeAgent agent;
  Project project;
  Photograph* photos[2] = {};
  TestReferenceManager refs;
  FakeMarkingWindows windows;
  PointManager manager;
  QWidget parent;
  std::unique_ptr<MarkPhotoView> view;
  // One entry for each callback: the contents and 1 when they are shown or 0 when they are
  // withdrawn. Entries may hold addresses of deleted contents, so they are compared and not
  // followed.
  std::vector<std::pair<StatusContents*, int>> shown;
  std::vector<std::pair<int, int>> changes;
};

TEST_F(MarkPhotoViewTest, OpensWithADisplayListOverItsPhotograph) {
  EXPECT_TRUE(view->IsImageReady());
  ASSERT_NE(list(), nullptr);
  // The same 0x1FF that the fixture passed to the view's constructor.
  EXPECT_EQ(list()->GetVisibility(), 0x1FF);
  EXPECT_EQ(view->GetToolMode(), Mode::kNone);
  EXPECT_EQ(MarkPhotoView::FromMarkingWindow(view->GetMarkingWindow()), view.get());
}

TEST_F(MarkPhotoViewTest, MarkPointMakesAMarkAtTheLogicalPositionWithThePhotographsPrecision) {
  MarkedPoint* mark = MarkAt(120, 80);
  ASSERT_EQ(MarkCount(), 1);
  const Point2DRandom p = mark->GetPosition();
  EXPECT_DOUBLE_EQ(p.x().Value(), 120.0);
  EXPECT_DOUBLE_EQ(p.y().Value(), 80.0);
  // The photograph's marking precision is 0.5, and 0.5 squared gives the variance 0.25.
  EXPECT_DOUBLE_EQ(p.x().Variance(), 0.25);
  EXPECT_NE(mark->GetObjectPoint(), nullptr);
  EXPECT_NE(list()->FindPointDisplay(mark), nullptr);
  // The status of the new mark went to the status bar.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().first, view->GetMarkedPointStatus());
  EXPECT_EQ(shown.back().second, 1);
  // One Undo takes it away, display and all.
  agent.UndoAllChanges();
  // The display count is read after the commit, when the undone mark has left both the photograph
  // and the display list.
  agent.CommitChanges();
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_EQ(list()->GetPointDisplays().count(), 0);
}

// A press that joins a clicked mark to the reference point is an action of its own:
// Undo takes back the join and keeps the mark made before.
TEST_F(MarkPhotoViewTest, JoiningAClickedMarkIsUndoneOnItsOwn) {
  MarkedPoint* clicked = MarkAt(200, 100);  // not committed yet
  ObjectPoint* own = clicked->GetObjectPoint();
  ObjectPoint* reference = manager.NewObjectPoint();
  // The reference point gets a mark on the second photograph, so the join links a point seen here
  // with one seen there. The mark is placed in the model directly, without the view.
  auto* far = new MarkedPoint(Point2DRandom(RandomVariable(9.0), RandomVariable(9.0)), &agent, 0);
  far->SetObjectPoint(reference);
  photos[1]->AddMarkedPoint(far);
  refs.reference = reference;
  // Two pixels right of the mark and one below still hits it, so the press joins instead of making
  // a second mark.
  Click(202, 101);
  ASSERT_EQ(clicked->GetObjectPoint(), reference);
  agent.UndoAllChanges();
  agent.CommitChanges();
  ASSERT_EQ(MarkCount(), 1);
  EXPECT_EQ(photos[0]->GetMarkedPoints()->idAt(0), clicked);
  // The mark has its own point back, and the count of 1 above shows that its creation was not
  // undone along with the join.
  EXPECT_EQ(clicked->GetObjectPoint(), own);
}

// Zoom to an area that ends where it began (press, one pixel away and back, release)
// is a click: the zoom and the marks stay as they were.
TEST_F(MarkPhotoViewTest, ZoomToAnAreaOfNoSizeIsAClick) {
  MarkedPoint* mark = MarkAt(120, 80);
  DisplayPoint* display = list()->FindPointDisplay(mark);
  ASSERT_NE(display, nullptr);
  // Pixel and source positions are taken before the gesture, to compare with those after it.
  const int x0 = display->GetPixelX(), y0 = display->GetPixelY();
  int l0, t0, w0, h0;
  view->GetImageView()->GetSourceRect(l0, t0, w0, h0);
  view->SetToolMode(Mode::kZoomArea);
  const QPoint at = view->GetImageView()->mapTo(view.get(), QPoint(200, 150));
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
  // The move away is what starts the lasso. Its existence is asserted after the pointer is back,
  // so the release is tested with a lasso of no size and not without one.
  QTest::mouseMove(view.get(), at + QPoint(1, 1));
  QTest::mouseMove(view.get(), at);
  ASSERT_NE(view->GetZoomLasso(), nullptr);
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
  int num, den, l, t, w, h;
  view->GetImageView()->GetZoom(num, den);
  // The zoom is a fraction, and 2 over 2 is one to one.
  EXPECT_EQ(std::make_pair(num, den), std::make_pair(2, 2));
  view->GetImageView()->GetSourceRect(l, t, w, h);
  EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{l0, t0, w0, h0}));
  view->GetImageView()->repaint();  // draws the marks
  // Compared after the repaint, so that a shifted or rescaled image would show in the drawn
  // positions.
  EXPECT_EQ(display->GetPixelX(), x0);
  EXPECT_EQ(display->GetPixelY(), y0);
}

TEST_F(MarkPhotoViewTest, MouseEventsOverTheImageReachTheTool) {
  view->SetToolMode(Mode::kMarkPoint);
  const QPoint at(140, 90);
  // The event is built by hand with the state Qt itself reports: the left button is among the held
  // buttons on the press and no longer on the release.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &release);
  ASSERT_EQ(MarkCount(), 1);
  // Image and view positions agree in this fixture, so an event at x = 140 has to give a mark at
  // exactly 140.
  EXPECT_DOUBLE_EQ(static_cast<MarkedPoint*>(photos[0]->GetMarkedPoints()->idAt(0))->GetPosition().x().Value(), 140.0);
}

TEST_F(MarkPhotoViewTest, MarksJoinTheReferencePoint) {
  ObjectPoint* reference = manager.NewObjectPoint();
  // Gives the reference point a mark on the other photograph, so that it exists in the project
  // before the view adds to it.
  auto* there = new MarkedPoint(Point2DRandom(RandomVariable(5.0), RandomVariable(5.0)), &agent, 0);
  there->SetObjectPoint(reference);
  photos[1]->AddMarkedPoint(there);
  refs.reference = reference;
  // A new mark joins it and tells the reference manager.
  MarkedPoint* mark = MarkAt(60, 60);
  EXPECT_EQ(mark->GetObjectPoint(), reference);
  ASSERT_EQ(refs.done.size(), 1u);
  // The pair holds the new mark and 0 for skipped, since the mark was really made.
  EXPECT_EQ(refs.done[0], std::make_pair(mark, 0));
  // A press on an existing mark of another point joins that point to it.
  refs.reference = nullptr;
  MarkedPoint* other = MarkAt(200, 100);
  ObjectPoint* second = manager.NewObjectPoint();
  auto* far = new MarkedPoint(Point2DRandom(RandomVariable(9.0), RandomVariable(9.0)), &agent, 0);
  far->SetObjectPoint(second);
  photos[1]->AddMarkedPoint(far);
  refs.reference = second;
  // Drops the report of the first join, so that the count of 1 below belongs to the press alone.
  refs.done.clear();
  Click(200, 100);
  EXPECT_EQ(other->GetObjectPoint(), second);
  EXPECT_EQ(refs.done.size(), 1u);
  // Still the two marks made with MarkAt: the press joined points and added no mark.
  EXPECT_EQ(MarkCount(), 2);
}

TEST_F(MarkPhotoViewTest, EpipolarMarksCannotBecomeControlPoints) {
  // The last constructor argument goes with the collection the mark is added to: 1 here with
  // AddEpipolarMark, 0 with AddMarkedPoint and 2 with AddSurfaceMark.
  auto* epipolar = new MarkedPoint(Point2DRandom(RandomVariable(80.0), RandomVariable(80.0)), &agent, 1);
  epipolar->SetObjectPoint(manager.NewEpipolarPoint());
  photos[0]->AddEpipolarMark(epipolar);
  view->SetToolMode(Mode::kControlPoint);
  Click(80, 80);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("Control points"), std::string::npos);
  // Epipolar marks are kept in a collection of their own, so 0 means that the refused press added
  // no ordinary mark either.
  EXPECT_EQ(MarkCount(), 0);
}

TEST_F(MarkPhotoViewTest, PressOnAnExistingMarkWithoutReferencePointChangesNothing) {
  MarkedPoint* mark = MarkAt(120, 80);
  // With the mark committed the agent is empty, so finding it empty after the click proves that
  // the click recorded nothing.
  agent.CommitChanges();
  const int points = project.GetObjectPointCollection()->count();
  shown.clear();
  Click(121, 81);
  EXPECT_EQ(MarkCount(), 1);
  EXPECT_EQ(project.GetObjectPointCollection()->count(), points);
  EXPECT_TRUE(agent.IsEmpty());
  EXPECT_FALSE(view->HasSelection());
  // The press does have one effect: the status bar shows the mark that was hit.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(view->GetMarkedPointStatus()->GetMarkedPoint(), mark);
}

TEST_F(MarkPhotoViewTest, ALineMarkedWithoutLeavingTheImageIsUndoneByOneUndo) {
  view->SetToolMode(Mode::kMarkLine);
  Click(50, 50);
  EXPECT_TRUE(view->HasRubberLines());
  EXPECT_TRUE(view->IsMouseCaptured());
  Click(100, 50);
  Click(150, 90);
  EXPECT_EQ(MarkCount(), 3);
  // Each click after the first joins its mark to the one before: 50,50 to 100,50 and then to
  // 150,90. That makes three marks and two lines, with a single anchor for the next line.
  EXPECT_EQ(project.GetFeatureCollection()->count(), 2);
  EXPECT_EQ(view->GetAnchors().count(), 1);
  agent.UndoAllChanges();
  agent.CommitChanges();
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_EQ(project.GetFeatureCollection()->count(), 0);
  // The anchor went with its mark, and so did the capture.
  EXPECT_EQ(view->GetAnchors().count(), 0);
  EXPECT_FALSE(view->IsMouseCaptured());
  // The right button ends the line.
  Click(10, 10);
  view->RightButtonDown();
  EXPECT_FALSE(view->HasRubberLines());
  EXPECT_FALSE(view->IsMouseCaptured());
  EXPECT_EQ(manager.GetLastMarkedPoint(), nullptr);
}

TEST_F(MarkPhotoViewTest, ZoomAreaCaptureEndsOnReleaseNotOnAShiftMove) {
  view->SetToolMode(Mode::kZoomArea);
  view->MouseButton(60, 60, 1);
  ASSERT_TRUE(view->IsMouseCaptured());
  // The capture has to survive a move that reports no button, or the area would be lost before the
  // release.
  view->MouseDrag(80, 80, 0);  // Shift held, no button
  EXPECT_TRUE(view->IsMouseCaptured());
  view->MouseButton(90, 90, 0);
  EXPECT_FALSE(view->IsMouseCaptured());
}

TEST_F(MarkPhotoViewTest, ALineStartedWithShiftHeldAndNoButtonDoesNotCaptureTheMouse) {
  // The key is sent to the native window so that QGuiApplication reports the modifier, which the
  // assertion below confirms. The handle is there because the fixture has already shown the
  // parent.
  QWindow* window = view->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  view->SetToolMode(Mode::kMarkLine);
  QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  Click(50, 50);
  // Released here so that the application's modifier state does not carry over into later tests.
  QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_TRUE(view->HasRubberLines());
  // The line has begun all the same. Only the capture is missing, in contrast to a line started
  // without Shift.
  EXPECT_FALSE(view->IsMouseCaptured());
}

TEST_F(MarkPhotoViewTest, LeavingTheImageWhileDrawingALineAndComingBackResumesTheLines) {
  view->SetToolMode(Mode::kMarkLine);
  Click(50, 50);
  ASSERT_TRUE(view->IsMouseCaptured());
  // Passing 0 stands for the pointer leaving the image and 1 for its return, without moving the
  // real pointer.
  view->ShowModeCursor(0);
  EXPECT_FALSE(view->IsMouseCaptured());
  EXPECT_FALSE(view->HasRubberLines());
  view->ShowModeCursor(1);
  EXPECT_TRUE(view->IsMouseCaptured());
  EXPECT_TRUE(view->HasRubberLines());
  // Leaving dropped the lines but not the point they start from, so they resume from the mark at
  // (50, 50).
  EXPECT_EQ(manager.GetLastMarkedPoint(), photos[0]->GetMarkedPoints()->idAt(0));
}

TEST_F(MarkPhotoViewTest, AMarkMovesOnlyOnceThePointerLeftThePressByMoreThanFourPixels) {
  MarkedPoint* mark = MarkAt(100, 100);
  // Separates making the mark from moving it, so that the Undo at the end restores x = 100 instead
  // of removing the mark.
  agent.CommitChanges();
  view->SetToolMode(Mode::kSelect);
  view->MouseButton(100, 100, 1);
  ASSERT_TRUE(view->HasSelection());
  // Four pixels on each axis is not yet more than four. The straight distance is about 5.7, so
  // this position also shows that the axes are measured one by one.
  view->MouseDrag(104, 96, 1);
  EXPECT_FALSE(view->IsMovingPoint());
  EXPECT_DOUBLE_EQ(mark->GetPosition().x().Value(), 100.0);
  // Five pixels along x alone is enough to start the move.
  view->MouseDrag(105, 100, 1);
  EXPECT_TRUE(view->IsMovingPoint());
  view->MouseDrag(110, 103, 1);
  view->MouseButton(110, 103, 0);
  EXPECT_FALSE(view->IsMovingPoint());
  const Point2DRandom p = mark->GetPosition();
  // The press was exactly on the mark, so the mark ends where the pointer was released.
  EXPECT_DOUBLE_EQ(p.x().Value(), 110.0);
  EXPECT_DOUBLE_EQ(p.y().Value(), 103.0);
  // The variances stay as they were.
  EXPECT_DOUBLE_EQ(p.x().Variance(), 0.25);
  EXPECT_DOUBLE_EQ(p.y().Variance(), 0.25);
  agent.UndoAllChanges();
  agent.CommitChanges();
  EXPECT_DOUBLE_EQ(mark->GetPosition().x().Value(), 100.0);
}

TEST_F(MarkPhotoViewTest, ADragOnNothingTogglesTheMarksInsideTheBox) {
  MarkAt(100, 100);
  MarkAt(130, 120);
  MarkAt(300, 250);
  view->SetToolMode(Mode::kSelect);
  // The box runs from (90, 90) to (140, 130). It holds the marks at (100, 100) and (130, 120) and
  // misses the one at (300, 250). None was selected before, so toggling selects the two inside.
  view->MouseButton(90, 90, 1);
  view->MouseDrag(120, 110, 1);
  // The first drag creates the box, and the release removes it again.
  ASSERT_NE(view->GetSelectionBox(), nullptr);
  view->MouseDrag(140, 130, 1);
  view->MouseButton(140, 130, 0);
  EXPECT_EQ(view->GetSelectionBox(), nullptr);
  // GetSelectedPoints hands over a new collection, which the caller deletes.
  std::unique_ptr<VOrdCollect> points(view->GetSelectedPoints());
  EXPECT_EQ(points->count(), 2);
}

TEST_F(MarkPhotoViewTest, PressesInReferenceModesAreIgnoredRightAfterActivation) {
  for (int mode : {5, 6, 7, 12, 14}) {
    view->SetToolMode(mode);
    // Set again after each mode change, so that each of the five presses is the first one after an
    // activation.
    view->SetJustActivated(1);
    Click(60, 60);
    EXPECT_EQ(MarkCount(), 0) << mode;
    EXPECT_TRUE(agent.IsEmpty()) << mode;
  }
  // The counterpart: the same press with the flag cleared makes a mark, so the zero counts above
  // come from the flag and not from the position.
  view->SetToolMode(Mode::kControlPoint);
  view->SetJustActivated(0);
  Click(60, 60);
  EXPECT_EQ(MarkCount(), 1);
}

TEST_F(MarkPhotoViewTest, ModesOutsideTheTableAreThePhotoViewsOwn) {
  // One number just past the known modes, one far past them and one negative. Clicks in such modes
  // must leave the marks and the agent untouched.
  for (int mode : {17, 40, -1}) {
    view->SetToolMode(mode);
    Click(60, 60);
  }
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_TRUE(agent.IsEmpty());
}

TEST_F(MarkPhotoViewTest, SurfaceToolMakesAnElementOfThreeSelectedPoints) {
  // The marks are at (50, 60), (90, 90) and (130, 60). The middle one is lower, so the three are
  // not on one line and span a triangle.
  for (int i = 0; i < 3; ++i) MarkAt(50 + 40 * i, 60 + 30 * (i % 2));
  view->SelectAll();
  view->SetToolMode(Mode::kSurface);
  // The tool works on the selection, so the click goes to a place away from the marks.
  Click(300, 250);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_TRUE(project.GetFeatureCollection()->idAt(0)->isA(SurfaceElementCls));
  EXPECT_EQ(list()->GetElementDisplays().count(), 1);
  // The selection is used up by the element, so another click would not build it a second time.
  EXPECT_FALSE(view->HasSelection());
}

TEST_F(MarkPhotoViewTest, SurfaceToolRefusesMoreThanThreePoints) {
  for (int i = 0; i < 4; ++i) MarkAt(50 + 40 * i, 60);
  view->SelectAll();
  // Without this check the empty selection at the end could mean that nothing had been selected at
  // all.
  ASSERT_TRUE(view->HasSelection());
  view->SetToolMode(Mode::kSurface);
  Click(300, 250);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts().back().find("three points"), std::string::npos);
  EXPECT_FALSE(view->HasSelection());
}

// The view with a point manager that draws on surfaces.
class MarkPhotoViewSurfaceTest : public MarkPhotoViewTest {
 public:
  // Uses a second point manager because the base fixture's was built without a surface draw
  // manager. The view was attached to that one by the base constructor, so it is moved over and
  // made active again here.
  MarkPhotoViewSurfaceTest() : drawing(&windows, &refs, &surfaces) {
    drawing.SetChangeAgent(&agent);
    drawing.SetProject(&project);
    view->SetPointManager(&drawing);
    drawing.ActivePV(view->GetMarkingWindow());
  }
  // Members of this class are destroyed before the base destructor runs. The view has to go here,
  // while drawing and surfaces still exist; the reset in the base then finds it empty.
  ~MarkPhotoViewSurfaceTest() override { view.reset(); }

  SurfaceDrawManager surfaces;
  PointManager drawing;
};

// The active view is where surfaces are drawn: a surface mark inside an element's
// triangle joins the element, the first one outside every element is refused.
TEST_F(MarkPhotoViewSurfaceTest, SurfaceMarksLieOnTheElementDrawnInTheActiveView) {
  EXPECT_EQ(surfaces.GetView(), view->GetSurfaceDrawView());
  EXPECT_EQ(view->GetSurfaceDrawView()->GetPhotograph(), photos[0]);
  // The corners (50, 40), (250, 40) and (50, 240) bound a triangle whose long side is x + y = 290.
  // A click at (300, 200) sums to 500 and is outside; (100, 90) sums to 190 and is inside.
  for (const auto& [x, y] : {std::pair{50, 40}, {250, 40}, {50, 240}}) MarkAt(x, y);
  view->SelectAll();
  view->SetToolMode(Mode::kSurface);
  // Far from the three marks and outside their triangle; the element comes from the selection, not
  // from this position.
  Click(390, 290);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  auto* element = static_cast<SurfaceElement*>(project.GetFeatureCollection()->idAt(0));

  // Both settings are needed: the marking mode belongs to the point manager, the tool mode to the
  // view.
  drawing.SetMarkingMode(PointManager::kSurfaceDrawing);
  view->SetToolMode(Mode::kSurfaceDraw);
  Click(300, 200);  // outside the triangle
  EXPECT_EQ(photos[0]->GetSurfaceMarks()->count(), 0);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("inside a Surface Element"), std::string::npos);
  // Ends the refused run, so that the next click starts a new one.
  view->RightButtonDown();
  Click(100, 90);
  ASSERT_EQ(photos[0]->GetSurfaceMarks()->count(), 1);
  auto* point = dynamic_cast<SurfacePoint*>(
      static_cast<MarkedPoint*>(photos[0]->GetSurfaceMarks()->idAt(0))->GetObjectPoint());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetSurfaceElement(), element);
  // The mark was put on the element's surface, beyond merely being assigned to the element.
  EXPECT_EQ(point->IsOnSurface(), 1);
  EXPECT_EQ(surfaces.GetLastElement(), element);
  // Closing the view leaves the manager without one.
  view.reset();
  // The surface manager keeps a pointer to the view's drawing side, which the closing view must
  // clear or it would dangle.
  EXPECT_EQ(surfaces.GetView(), nullptr);
}

// The run's element may go while the run lasts (deleted with a corner, kept for Undo
// or freed at the commit): the next surface mark starts a new run instead of joining
// the element that is gone.
TEST_F(MarkPhotoViewSurfaceTest, ARunWhoseElementIsGoneStartsAgain) {
  // First with the deletion still open to Undo, so that the element is out of the project but
  // kept, then with it committed.
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "deletion committed" : "deletion pending");
    MarkedPoint* corner = MarkAt(50, 40);
    MarkAt(250, 40);
    MarkAt(50, 240);
    view->SetToolMode(Mode::kSelect);
    view->SelectAll();
    view->SetToolMode(Mode::kSurface);
    Click(390, 290);
    ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
    drawing.SetMarkingMode(PointManager::kSurfaceDrawing);
    view->SetToolMode(Mode::kSurfaceDraw);
    Click(100, 90);
    ASSERT_EQ(photos[0]->GetSurfaceMarks()->count(), 1);
    ASSERT_NE(surfaces.GetLastElement(), nullptr);
    // Fixes the element and the surface mark in the model, so that only the deletion is pending
    // afterwards.
    agent.CommitChanges();
    // Deleting the corner also deletes the surface mark on its element, so the view asks first,
    // and the answer has to be ready before the call.
    ui.ScriptAnswer(UiAnswer::yes);
    view->SetPointState(corner, kDisplaySelected);
    view->DeleteSelection();
    if (committed) agent.CommitChanges();
    // The same counts hold in both rounds: two corners remain, and the element and its surface
    // mark are gone from the collections even before a commit.
    ASSERT_EQ(MarkCount(), 2);
    ASSERT_EQ(project.GetFeatureCollection()->count(), 0);
    ASSERT_EQ(photos[0]->GetSurfaceMarks()->count(), 0);

    // Drops the messages so far, so that the single one below comes from the next click.
    ui.Clear();
    Click(100, 90);
    EXPECT_EQ(photos[0]->GetSurfaceMarks()->count(), 0);
    // The spot was inside the element before. The refusal shows that a new run looked for an
    // element there and did not reuse the old one.
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_NE(ui.MessageTexts()[0].find("inside a Surface Element"), std::string::npos);
    EXPECT_EQ(surfaces.GetLastElement(), nullptr);
    // Clean slate.
    view->RightButtonDown();
    drawing.SetMarkingMode(0);
    view->SetToolMode(Mode::kSelect);
    agent.CommitChanges();
    view->SelectAll();
    view->DeleteSelection();
    // A commit can record new changes of its own, so it is repeated until the agent is empty, at
    // most four times.
    for (int i = 0; i < 4 && !agent.IsEmpty(); ++i) agent.CommitChanges();
    ASSERT_EQ(MarkCount(), 0);
    ui.Clear();
  }
}

TEST_F(MarkPhotoViewTest, DeleteKeepsAScalePointMarkedOnlyHere) {
  MarkedPoint* scale = MarkAt(50, 50);
  MarkAt(150, 50);
  // The use count is what protects the point: the other mark, equally selected, is deleted.
  scale->GetObjectPoint()->ChangeUseCount(1);
  view->SelectAll();
  view->DeleteSelection();
  ASSERT_EQ(MarkCount(), 1);
  EXPECT_EQ(photos[0]->GetMarkedPoints()->idAt(0), scale);
  // One message tells the user why a selected mark was kept.
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(changes.back(), std::make_pair(0, 1));
  // Balances the call above, so that the point is no longer in use when the fixture is torn down.
  scale->GetObjectPoint()->ChangeUseCount(0);
}

TEST_F(MarkPhotoViewTest, DeletingAMarkThatCarriesSurfacePointsAsksFirst) {
  // The answer no comes first and has to leave the model as it was. The cleanup then empties it
  // for the round with yes.
  for (UiAnswer answer : {UiAnswer::no, UiAnswer::yes}) {
    SCOPED_TRACE(answer == UiAnswer::yes ? "yes" : "no");
    // An element of three marks, with a surface point marked on it.
    MarkedPoint* corner = MarkAt(50, 50);
    MarkAt(150, 50);
    MarkAt(100, 120);
    view->SelectAll();
    view->SetToolMode(Mode::kSurface);
    Click(300, 250);
    ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
    auto* element = static_cast<SurfaceElement*>(project.GetFeatureCollection()->idAt(0));
    SurfacePoint* onSurface = manager.NewSurfacePoint();
    onSurface->SetSurfaceElement(element);
    // The position (100, 70) lies inside the triangle of the marks at (50, 50), (150, 50) and
    // (100, 120).
    auto* surfaceMark = new MarkedPoint(Point2DRandom(RandomVariable(100.0), RandomVariable(70.0)), &agent, 2);
    surfaceMark->SetObjectPoint(onSurface);
    photos[0]->AddSurfaceMark(surfaceMark);
    agent.CommitChanges();

    // The recorded calls are read by index below, so the question has to be the first one.
    ui.Clear();
    ui.ScriptAnswer(answer);
    view->SetToolMode(Mode::kSelect);
    view->SetPointState(corner, kDisplaySelected);
    view->DeleteSelection();
    ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::yesNo), 1);
    EXPECT_NE(ui.calls[0].text.find("delete 1 Surface"), std::string::npos);
    const bool yes = answer == UiAnswer::yes;
    // With yes the corner takes the element and its surface mark along, leaving 2, 0 and 0. With
    // no the counts stay at 3, 1 and 1.
    EXPECT_EQ(MarkCount(), yes ? 2 : 3);
    EXPECT_EQ(photos[0]->GetSurfaceMarks()->count(), yes ? 0 : 1);
    EXPECT_EQ(project.GetFeatureCollection()->count(), yes ? 0 : 1);
    // Clean slate.
    agent.CommitChanges();
    // After no the surface mark is still there, so deleting the rest asks again and needs an
    // answer.
    ui.ScriptAnswer(UiAnswer::yes);
    view->SelectAll();
    view->DeleteSelection();
    for (int i = 0; i < 4 && !agent.IsEmpty(); ++i) agent.CommitChanges();
    ASSERT_EQ(MarkCount(), 0);
  }
}

TEST_F(MarkPhotoViewTest, LinesOfAPointMarkedOnlyHereAreNotShownInPointModes) {
  // In the two marking modes a new mark of b brings no line display while b is marked nowhere
  // else. Select mode shows the line, and so does mark mode once b has a mark on the other
  // photograph.
  struct Case {
    int mode;
    bool markedElsewhere;
    int newLineDisplays;
  } cases[] = {{Mode::kMarkPoint, false, 0}, {Mode::kMarkLine, false, 0}, {Mode::kSelect, false, 1},
               {Mode::kMarkPoint, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A line from a point marked here to a point b marked nowhere yet.
    MarkedPoint* a = MarkAt(50, 50);
    ObjectPoint* b = manager.NewObjectPoint();
    // Built by hand in the model, because the line tool would mark both ends on this photograph.
    auto* line = new Line(&agent, 0);
    line->AddPoint(a->GetObjectPoint());
    line->AddPoint(b);
    project.GetFeatureCollection()->add(line);
    line->SetFeatureCollection(project.GetFeatureCollection());
    if (c.markedElsewhere) {
      auto* other = new MarkedPoint(Point2DRandom(RandomVariable(20.0), RandomVariable(20.0)), &agent, 0);
      other->SetObjectPoint(b);
      photos[1]->AddMarkedPoint(other);
    }
    // Lines of earlier rounds stay in the project, so the count is compared with the one just
    // before the new mark.
    const int before = list()->GetLineDisplays().count();
    // Set only now, because MarkAt has switched the view to mark mode.
    view->SetToolMode(c.mode);
    // Added to the photograph and not clicked, so the view learns of it from the model's change
    // alone.
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(90.0), RandomVariable(90.0)), &agent, 0);
    mark->SetObjectPoint(b);
    photos[0]->AddMarkedPoint(mark);
    EXPECT_NE(list()->FindPointDisplay(mark), nullptr);
    EXPECT_EQ(list()->GetLineDisplays().count() - before, c.newLineDisplays);
    agent.CommitChanges();
  }
}

TEST_F(MarkPhotoViewTest, FourCylinderPointsMakeACylinderAndTheRightButtonDropsAnUnfinishedOne) {
  view->SetToolMode(Mode::kCylinder);
  Click(50, 50);
  // The first of the four points already starts rubber lines to the pointer.
  EXPECT_TRUE(view->HasRubberLines());
  Click(50, 200);
  Click(120, 50);
  Click(120, 200);
  ASSERT_EQ(photos[0]->GetCylinderMarks()->count(), 1);
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_EQ(manager.IsCylinderDone(), 1);
  Click(200, 50);
  // A single click opens a second cylinder mark, so the count is already 2 while that cylinder is
  // unfinished.
  EXPECT_EQ(photos[0]->GetCylinderMarks()->count(), 2);
  // In this mode EndAction cancels the unfinished cylinder. The finished one and its feature stay,
  // which brings the counts back to 1 and 1.
  view->RightButtonDown();
  EXPECT_EQ(photos[0]->GetCylinderMarks()->count(), 1);
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
}

// The status bar never keeps the line of a mark or cylinder that left the model: the
// view withdraws and deletes those contents when the removal is announced.
TEST_F(MarkPhotoViewTest, StatusOfARemovedMarkOrCylinderIsWithdrawn) {
  MarkedPoint* mark = MarkAt(60, 60);  // shows its status
  MarkedPointStatusBar* status = view->GetMarkedPointStatus();
  ASSERT_NE(status, nullptr);
  MarkAt(200, 60);  // the same contents now show this one
  agent.UndoAllChanges();  // takes the second mark away again
  // The contents described the second mark when it was undone, so they are deleted although the
  // first mark still exists.
  EXPECT_EQ(view->GetMarkedPointStatus(), nullptr);
  // Only the address is compared, as the contents themselves are gone by now.
  EXPECT_EQ(shown.back(), std::make_pair(static_cast<StatusContents*>(status), 0));
  // The first mark's own status goes once it is removed too.
  agent.CommitChanges();
  view->SetToolMode(Mode::kSelect);
  Click(60, 60);
  ASSERT_NE(view->GetMarkedPointStatus(), nullptr);
  // No commit follows: the status must be withdrawn as soon as the removal is announced, since a
  // commit could free the mark.
  photos[0]->RemovePhotoPoint(mark);
  EXPECT_EQ(view->GetMarkedPointStatus(), nullptr);

  view->SetToolMode(Mode::kCylinder);
  for (const auto& [x, y] : {std::pair{50, 150}, {50, 250}, {120, 150}, {120, 250}}) Click(x, y);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  auto* cylinder = static_cast<Cylinder*>(project.GetFeatureCollection()->idAt(0));
  // Called directly, so that the contents describe this cylinder whatever the clicks left in the
  // status bar.
  view->ShowCylinderStatus(cylinder);
  ASSERT_NE(view->GetCylinderStatus(), nullptr);
  project.GetFeatureCollection()->removeSame(cylinder);
  EXPECT_EQ(view->GetCylinderStatus(), nullptr);
  EXPECT_EQ(shown.back().second, 0);
}

// Marks that the check's repair deletes leave the open view's display list, so that a
// click, a select-all or a repaint where they were touches nothing freed.
TEST_F(MarkPhotoViewTest, MarksTheRepairDeletesLeaveTheOpenView) {
  // Two kinds of mark that the check can't keep: a fiducial mark with no fiducial, and one of two
  // marks that the same surface point has on one photograph.
  enum Kind { kNoFiducial, kSecondMarkOfASurfacePoint };
  for (const Kind kind : {kNoFiducial, kSecondMarkOfASurfacePoint}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const Point2DRandom at(RandomVariable(200.0), RandomVariable(150.0));
    const int before = list()->GetPointDisplays().count();
    // Typed when made: the repair frees them.
    FiducialPoint* doomedFiducial = nullptr;
    MarkedPoint* doomedMark = nullptr;
    int kept = 0;
    // In each round one of the two doomed pointers is set and the other stays null.
    if (kind == kNoFiducial) {
      doomedFiducial = photos[0]->AddFiducialMark(Point2DDouble(200, 150), nullptr);
    } else {
      SurfacePoint* point = manager.NewSurfacePoint();
      auto* first = new MarkedPoint(at, &agent, MarkedPoint::SurfaceMark);
      auto* second = new MarkedPoint(Point2DRandom(RandomVariable(100.0), RandomVariable(100.0)), &agent,
                                     MarkedPoint::SurfaceMark);
      first->SetObjectPoint(point);
      photos[0]->AddSurfaceMark(first);
      // The point's list emptied behind its back: both marks name it.
      point->GetMarkedPoints()->reset();
      second->SetObjectPoint(point);
      photos[0]->AddSurfaceMark(second);
      doomedMark = first;
      kept = 1;
    }
    agent.CommitChanges();
    // The first kind adds one display and the second kind two, of which one is to survive.
    ASSERT_EQ(list()->GetPointDisplays().count(), before + 1 + kept);

    VOrdCollect msgs;
    // The 1 asks for repair and not only for a report. The messages become the caller's and are
    // deleted below.
    project.CheckConsistency(&msgs, 1);
    for (int i = 0; i < msgs.count(); ++i) delete msgs.idAt(i);
    // Confirms that the repair really freed the mark; otherwise the rest of the test would prove
    // nothing.
    ASSERT_FALSE(FiducialPoint::IsLive(doomedFiducial) || MarkedPoint::IsLive(doomedMark));
    ASSERT_EQ(list()->GetPointDisplays().count(), before + kept);

    view->SetToolMode(Mode::kSelect);
    // Clicks at (200, 150), where the doomed mark was in both rounds. The surviving surface mark
    // is at (100, 100), so nothing may be hit.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, view->GetImageView()->mapTo(view.get(), QPoint(200, 150)));
    EXPECT_FALSE(view->HasSelection());
    view->SelectAll();
    view->GetImageView()->repaint();
    // SelectAll finds the surviving surface mark in the second round and nothing in the first.
    EXPECT_EQ(view->HasSelection() ? 1 : 0, kept);
    view->ClearSelection();
  }
}

TEST_F(MarkPhotoViewTest, DeletingACylinderMarkedOnAnotherPhotographKeepsTheCylinder) {
  for (bool elsewhere : {true, false}) {
    SCOPED_TRACE(elsewhere);
    view->SetToolMode(Mode::kCylinder);
    for (auto [x, y] : {std::pair{50, 50}, {50, 200}, {120, 50}, {120, 200}}) Click(x, y);
    // Each round leaves the feature collection empty, so the new cylinder is the first entry.
    auto* cylinder = static_cast<Cylinder*>(project.GetFeatureCollection()->idAt(0));
    if (elsewhere) {
      // The second photograph gets a full cylinder mark of four points, from (0, 0) to (30, 15),
      // tied to the same cylinder.
      auto* other = new CylinderMark;
      for (int i = 0; i < 4; ++i)
        other->SetPoint(i, new CylinderPoint(Point2DRandom(RandomVariable(10.0 * i), RandomVariable(5.0 * i)), &agent));
      photos[1]->AddCylinderMark(other);
      other->SetCylinder(cylinder);
    }
    agent.CommitChanges();
    view->SelectAll();
    ASSERT_TRUE(view->IsCylinderSelected());
    view->DeleteSelection();
    EXPECT_EQ(photos[0]->GetCylinderMarks()->count(), 0);
    // The mark on the other photograph is untouched, and while it exists the cylinder stays in the
    // project. Without it the cylinder goes along with its last mark.
    EXPECT_EQ(photos[1]->GetCylinderMarks()->count(), elsewhere ? 1 : 0);
    EXPECT_EQ(project.GetFeatureCollection()->count(), elsewhere ? 1 : 0);
    EXPECT_EQ(list()->GetCylinderDisplays().count(), 0);
    agent.CommitChanges();
    if (elsewhere) {
      // Removes what this round kept on purpose, so that the next one starts with no cylinder.
      photos[1]->RemoveCylinderMark(cylinder);
      project.GetFeatureCollection()->removeSame(cylinder);
      agent.CommitChanges();
    }
  }
}

TEST_F(MarkPhotoViewTest, AnotherPhotographReplacesTheDisplaysAndTheWatchedMarks) {
  MarkAt(50, 50);
  auto* other = new MarkedPoint(Point2DRandom(RandomVariable(70.0), RandomVariable(20.0)), &agent, 0);
  other->SetObjectPoint(manager.NewObjectPoint());
  photos[1]->AddMarkedPoint(other);
  // Makes sure that there is a status to withdraw when the photograph changes.
  ASSERT_NE(view->GetMarkedPointStatus(), nullptr);
  view->SetPhotograph(photos[1], &project);
  EXPECT_EQ(view->GetPhotograph(), photos[1]);
  EXPECT_EQ(view->GetMarkedPointStatus(), nullptr);
  // Only the mark of the new photograph is displayed; the one at (50, 50) went with the old
  // photograph.
  ASSERT_EQ(list()->GetPointDisplays().count(), 1);
  EXPECT_NE(list()->FindPointDisplay(other), nullptr);
  // Marks on the old photograph no longer reach the view; marks on the new one do.
  MarkAt(90, 90);
  EXPECT_EQ(list()->GetPointDisplays().count(), 2);
  auto* old = new MarkedPoint(Point2DRandom(RandomVariable(10.0), RandomVariable(10.0)), &agent, 0);
  old->SetObjectPoint(manager.NewObjectPoint());
  photos[0]->AddMarkedPoint(old);
  // The new mark on the old photograph leaves the count at 2, so the view no longer listens there.
  EXPECT_EQ(list()->GetPointDisplays().count(), 2);
}

TEST_F(MarkPhotoViewTest, ClearingTheStatusContentsTellsTheStatusBar) {
  MarkAt(50, 50);
  StatusContents* contents = view->GetMarkedPointStatus();
  ASSERT_NE(contents, nullptr);
  // Drops the entries from making the mark, so that exactly one withdrawal is counted.
  shown.clear();
  view->ClearStatusContents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(contents, 0));
  EXPECT_EQ(view->GetMarkedPointStatus(), nullptr);
}

TEST_F(MarkPhotoViewTest, TrackingTimerRunsOnlyWithTrackingOn) {
  view->ShowModeCursor(1);
  EXPECT_FALSE(view->IsTrackingTimerActive());
  view->SetOption(1);
  // Switching the option on is followed by another ShowModeCursor, the call that starts the timer
  // when the pointer is over the image.
  view->ShowModeCursor(1);
  EXPECT_TRUE(view->IsTrackingTimerActive());
  view->ShowModeCursor(0);
  EXPECT_FALSE(view->IsTrackingTimerActive());
}

TEST_F(MarkPhotoViewTest, CurveHelperIsOffWithAReferenceManagerWithoutTheFlag) {
  // The fixture's reference manager is no CurveHelperSource, so the cast fails and the answer is
  // 0.
  EXPECT_EQ(view->IsCurveHelperOn(), 0);
  view->SetToolMode(Mode::kPointReference);
  EXPECT_EQ(view->GetCursorName(), "UC_PointRef");
  CurveHelperReferenceManager helper;
  helper.SetPointManager(&manager);
  manager.SetReferenceManager(&helper);
  EXPECT_EQ(view->IsCurveHelperOn(), 1);
  // The mode is set again because the cursor is chosen on a mode change, when the helper is asked
  // anew.
  view->SetToolMode(Mode::kPointReference);
  EXPECT_EQ(view->GetCursorName(), "UC_CurveHelper");
  // The helper is a local object, and the manager outlives it, so the manager must stop pointing
  // to it first.
  manager.SetReferenceManager(&refs);
}

TEST_F(MarkPhotoViewTest, NoEpipolarLineWithoutAMarkOnTheSourcePhotograph) {
  CurveHelperReferenceManager helper;
  helper.SetPointManager(&manager);
  manager.SetReferenceManager(&helper);
  view->SetToolMode(Mode::kPointReference);
  MarkedPoint* here = MarkAt(50, 50);
  // MarkAt left the view in mark mode; the curve helper belongs to the reference mode.
  view->SetToolMode(Mode::kPointReference);
  // The point is marked only on photos[0], but the source is photos[1]. FindMarkedPoint gives null
  // and the view returns before it creates anything.
  view->ShowEpipolarLine(photos[1], photos[0], here->GetObjectPoint());
  EXPECT_EQ(view->IsEpipolarShown(), 0);
  EXPECT_EQ(view->GetEpipolarLine(), nullptr);
  manager.SetReferenceManager(&refs);
}

// Two oriented photographs of 1000 x 800 pixels; the marking view shows the second one
// to one, and the curve helper is on.
struct EpipolarFixture {
  // The manager gets a curve helper from the start, so IsCurveHelperOn is true as soon as the view
  // has the manager.
  EpipolarFixture() : manager(&windows, &helper, nullptr) {
    for (Photograph& p : v.photos) p.SetImage(MakePatternImage(1000, 800).release());
    helper.SetPointManager(&manager);
    manager.SetChangeAgent(&agent);
    manager.SetProject(&project);
    // Larger than the 1000 x 800 image, so that it fits at one to one and window and image pixels
    // agree.
    parent.resize(1100, 900);
    parent.show();
    view = std::make_unique<MarkPhotoView>(&v.photos[1], &project, &parent, 0, 0, 0x1FF, 1);
    view->SetPointManager(&manager);
    view->show();
    view->SetToolMode(Mode::kPointReference);
    // ShowEpipolarLine draws only with the pointer over the view, so the real pointer is placed in
    // the middle of the image.
    QCursor::setPos(view->mapToGlobal(QPoint(500, 400)));
  }
  ~EpipolarFixture() { view.reset(); }
  // The distance of a window point from the line shown.
  double DistanceFromLine(const Point2DDouble& p) const {
    const Point2DDouble& a = view->GetEpipolarLine()->GetStart();
    const Point2DDouble& b = view->GetEpipolarLine()->GetEnd();
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // The cross product divided by the length. For a line from (0, 0) to (10, 0) and the point (3,
    // 2) this is |3 * 0 - 2 * 10| / 10 = 2. The line counts as endless, so a point beyond its ends
    // is measured too.
    return std::fabs((p.x() - a.x()) * dy - (p.y() - a.y()) * dx) / std::hypot(dx, dy);
  }

  RecordingUserInterface ui;
  ScopedPreferences settings;
  ChangeAgent agent;
  Project project;
  modelviews::Views<2> v{{-1.0, 1.5}};
  CurveHelperReferenceManager helper;
  FakeMarkingWindows windows;
  PointManager manager;
  QWidget parent;
  std::unique_ptr<MarkPhotoView> view;
};

TEST(MarkPhotoViewEpipolar, LineThroughThePointsProjectionWithItsPrediction) {
  EpipolarFixture f;
  const Point3DRandom truth = modelviews::P3(0.2, 0.1, 0.3);
  ObjectPoint point;
  // Gives the point its 3D position, from which the prediction is projected. The mark on the first
  // photograph alone would give only the line.
  modelviews::Place(point, truth);
  f.v.Mark(point, truth, 0);
  f.view->ShowEpipolarLine(&f.v.photos[0], &f.v.photos[1], &point);
  ASSERT_EQ(f.view->IsEpipolarShown(), 1);
  ASSERT_NE(f.view->GetPredictedPosition(), nullptr);
  // The expected pixel comes from the test's own camera model for photograph 1 and not from the
  // view.
  const Point2DDouble pixel = f.v.Pixel(truth, 1);
  EXPECT_NEAR(f.view->GetPredictedPosition()->x(), pixel.x(), 1e-6);
  EXPECT_NEAR(f.view->GetPredictedPosition()->y(), pixel.y(), 1e-6);
  EXPECT_TRUE(f.view->GetEpipolarLine()->HasTick());
  // The true position has to lie within one pixel of the line, a wider limit than the one for the
  // prediction.
  EXPECT_LT(f.DistanceFromLine(pixel), 1.0);
  // A mark made now is an epipolar mark; the line goes.
  f.view->ClearEpipolarLine();
  EXPECT_EQ(f.view->IsEpipolarShown(), 0);
}

TEST(MarkPhotoViewEpipolar, WithoutA3DPositionTheLineHasNoPrediction) {
  EpipolarFixture f;
  const Point3DRandom truth = modelviews::P3(-0.3, 0.2, -0.5);
  ObjectPoint point;
  // Only the mark is made and the point is not placed, so ProjectToPhotograph fails and
  // predictedPosition is reset. The line itself needs nothing but the two stations and the mark.
  f.v.Mark(point, truth, 0);
  f.view->ShowEpipolarLine(&f.v.photos[0], &f.v.photos[1], &point);
  ASSERT_EQ(f.view->IsEpipolarShown(), 1);
  EXPECT_EQ(f.view->GetPredictedPosition(), nullptr);
  EXPECT_FALSE(f.view->GetEpipolarLine()->HasTick());
  EXPECT_LT(f.DistanceFromLine(f.v.Pixel(truth, 1)), 1.0);
}

TEST_F(MarkPhotoViewTest, AViewOnAnImageShowsItAndTakesMarksOnItsOwnPhotograph) {
  QWidget holder;
  holder.resize(500, 400);
  // This constructor takes an image instead of a photograph, and the view provides a photograph
  // for it.
  MarkPhotoView own(MakePatternImage(400, 300).release(), &project, &holder, 0);
  own.SetPointManager(&manager);
  ASSERT_TRUE(own.IsImageReady());
  // Built with no height: shown one to one once the owner lays it out.
  own.resize(500, 400);
  // The zoom of 2 over 2 is one to one, so that image pixel (120, 70) appears at window position
  // (120, 70) in the comparison below.
  own.GetImageView()->SetZoom(2, 2, 500, 400);
  own.Layout(500, 400);
  own.show();
  Photograph* photo = own.GetPhotograph();
  ASSERT_NE(photo, nullptr);
  EXPECT_NE(photo, photos[0]);
  QImage shot = own.grab().toImage();
  // Compares one drawn pixel with the pattern's colour for the same position; a shift or a scale
  // would give another colour.
  EXPECT_EQ(QColor(shot.pixel(120, 70)), QColor(PatternColour(120, 70)));

  // The shared manager still has the fixture's view as the active one, so the new view is made
  // active before marking.
  manager.ActivePV(own.GetMarkingWindow());
  own.SetToolMode(Mode::kMarkPoint);
  own.MouseButton(120, 70, 1);
  own.MouseButton(120, 70, 0);
  ASSERT_EQ(photo->GetMarkedPoints()->count(), 1);
  EXPECT_DOUBLE_EQ(static_cast<MarkedPoint*>(photo->GetMarkedPoints()->idAt(0))->GetPosition().x().Value(), 120.0);
  EXPECT_EQ(own.GetDisplayList()->GetPointDisplays().count(), 1);
  EXPECT_EQ(MarkCount(), 0);
  // The local view is about to be destroyed, so the manager goes back to a window that outlives
  // it.
  manager.ActivePV(view->GetMarkingWindow());
}

TEST(MarkPhotoViewEpipolar, ThePaintDrawsTheLineOnlyWhileTheCurveHelperIsOnAndThePointerIsOver) {
  EpipolarFixture f;
  const Point3DRandom truth = modelviews::P3(0.2, 0.1, 0.3);
  ObjectPoint point;
  modelviews::Place(point, truth);
  f.v.Mark(point, truth, 0);
  f.view->ShowEpipolarLine(&f.v.photos[0], &f.v.photos[1], &point);
  ASSERT_EQ(f.view->IsEpipolarShown(), 1);
  ImageGraphicView* graphic = f.view->GetGraphicView();
  // grab renders the widget through its paint code, so the pictures show what a real repaint would
  // draw.
  const QImage withLine = f.view->grab().toImage();
  EXPECT_EQ(graphic->GetShowEpipolar(), 1);

  // The helper is switched off elsewhere: the next paint leaves the line out.
  f.helper.curveHelper = 0;
  const QImage without = f.view->grab().toImage();
  // Read after the grab, because it is the paint that clears it.
  EXPECT_EQ(graphic->GetShowEpipolar(), 0);
  EXPECT_NE(withLine, without);

  f.helper.curveHelper = 1;
  // The line comes back unchanged without another ShowEpipolarLine, so the paint only hid it and
  // did not discard it.
  EXPECT_EQ(f.view->grab().toImage(), withLine);
  // Outside the view on both axes. The helper is still on, so it is the pointer alone that hides
  // the line now.
  QCursor::setPos(f.view->mapToGlobal(QPoint(-50, -50)));
  EXPECT_EQ(f.view->grab().toImage(), without);
}

TEST_F(MarkPhotoViewTest, MarkingWindowReachesTheView) {
  MarkingWindow* window = view->GetMarkingWindow();
  EXPECT_EQ(window->GetPhotograph(), photos[0]);
  window->SetToolMode(Mode::kSelect);
  EXPECT_EQ(view->GetToolMode(), Mode::kSelect);
  MarkedPoint* mark = MarkAt(50, 50);
  // Through the window a mark is addressed by its object point, and the view has to find the mark
  // that belongs to it.
  window->SetPointState(mark->GetObjectPoint(), kDisplaySelected);
  EXPECT_TRUE(view->HasSelection());
  window->ClearStateAll(kDisplaySelected);
  EXPECT_FALSE(view->HasSelection());
  window->SetTitleWord(326);
  // A search from the end that may start only at position 0 can match only there, so the result 0
  // means that the title begins with the word.
  EXPECT_EQ(view->GetTitle().rfind("Reference", 0), 0u);
}

}  // namespace
