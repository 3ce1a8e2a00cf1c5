/*
 * Drives ModalRefManager through its public calls, mostly against fake windows that record what
 * they are told, and finally against two real marking views. A case marks points and cylinders on
 * chosen photographs, sets the reference window's selection, starts a run and then acts through
 * PointManager, whose calls come back to the reference manager under test. The checks compare the
 * current item, the highlights of both windows, the tool modes and the title words. The selection
 * has to be set before Start or before an activation, because the walk is built at those moments.
 */
#include "Tarquil/views/ModalRefManager.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QWidget>
#include <gtest/gtest.h>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/PointManager.h"
#include "platform/classlib/VClassRecord.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeMarkingWindow.h"
#include "tests/support/PatternImage.h"
#include "tests/support/ScopedPreferences.h"

namespace {

constexpr int kRef = ModalRefManager::kReferenceState;

// A photograph window that keeps which points and cylinders carry the reference
// state, and a selection the test sets.
class RefWindow : public FakeMarkingWindow {
 public:
  using FakeMarkingWindow::FakeMarkingWindow;

  // State words are bit masks, so the overrides look only at bit 8; a call with other bits leaves
  // the recorded sets alone.
  void SetPointState(ObjectPoint* p, int state) override {
    if (state & kRef) points.insert(p);
  }
  void ClearPointState(ObjectPoint* p, int state) override {
    if (state & kRef) points.erase(p);
  }
  // Drops points and cylinders together, as one call covers the whole window.
  void ClearStateAll(int state) override {
    ++clearAllCount;
    if (state & kRef) {
      points.clear();
      cylinders.clear();
    }
  }
  void SetCylinderState(Cylinder* c, int state) override {
    if (state & kRef) cylinders.insert(c);
  }
  void ClearCylinderState(Cylinder* c, int state) override {
    if (state & kRef) cylinders.erase(c);
  }
  void ShowState(int state) override { shownStates.push_back(state); }
  // A test puts a point in withNeighbours to give it neighbour lines; the answer 1 is what makes
  // the walk expect tool mode 6 instead of 5 for that point.
  int StartNeighbourLines(ObjectPoint* p) override { return withNeighbours.count(p) ? 1 : 0; }
  VOrdCollect* GetSelectedPoints() override { return Selection(selectedPoints); }
  VOrdCollect* GetSelectedCylinders() override { return Selection(selectedCylinders); }
  // Keeps the last line only, so a check sees the line of the current point and not those shown
  // earlier.
  void ShowEpipolarLine(ObjectPoint* p, Photograph* from) override { epipolar = {p, from}; }
  void ClearEpipolarLine() override { ++epipolarCleared; }
  void BringToTop() override { ++broughtToTop; }
  void Deactivated() override { ++deactivated; }

  // Makes a new list on every call, filled with the test's own pointers. A later change to
  // selectedPoints or selectedCylinders therefore shows only when the selection is fetched again.
  template <class T>
  static VOrdCollect* Selection(const std::vector<T*>& items) {
    auto* list = new VOrdCollect;
    for (T* item : items) list->add(item);
    return list;
  }

  // Items that carry bit 8 now, as opposed to shownStates, which keeps the history of ShowState
  // calls.
  std::set<ObjectPoint*> points;
  std::set<Cylinder*> cylinders;
  std::vector<ObjectPoint*> selectedPoints;
  std::vector<Cylinder*> selectedCylinders;
  std::set<ObjectPoint*> withNeighbours;
  std::vector<int> shownStates;
  std::pair<ObjectPoint*, Photograph*> epipolar{};
  int epipolarCleared = 0;
  int broughtToTop = 0;
  int deactivated = 0;
};

// Three photographs, each with its own window: 0 is active from the start, 1 is the usual
// reference, and 2 is a further window to switch to. The fixture is public because the case table
// of one test reaches into it from plain lambdas.
class ModalRefManagerTest : public ::testing::Test {
 public:
  static constexpr int kActive = 0;
  static constexpr int kReference = 1;

  ModalRefManagerTest()
      : refs(static_cast<ModalRefManager*>(createByName("ModalRefManager"))),
        manager(&windows, refs.get(), nullptr) {
    // The project has its change agent before the first photograph is added, and the windows are
    // listed before the manager is asked to activate one.
    project.SetChangeAgent(&agent);
    for (int i = 0; i < 3; ++i) {
      photos[i] = new Photograph(VString(("m" + std::to_string(i) + ".bmp").c_str()));
      project.GetPhotoCollection()->AddPhotograph(photos[i]);
      views[i] = std::make_unique<RefWindow>(photos[i]);
      windows.windows.push_back(views[i].get());
    }
    refs->SetPointManager(&manager);
    manager.SetChangeAgent(&agent);
    manager.SetProject(&project);
    // Makes window 0 active before any run, so that Start already finds a window to mark in.
    manager.ActivePV(views[kActive].get());
  }
  // Runs before the members are destroyed, so pending changes are committed while the project, the
  // windows and both managers still exist.
  ~ModalRefManagerTest() override { agent.CommitChanges(); }

  // A point marked on the photographs given, made as the marking views make marks.
  ObjectPoint* Point(std::initializer_list<int> on) {
    // In the first pass the reference point is null and the mark gets a point of its own; in later
    // passes that point is set as the reference and the new mark joins it. Point({kReference,
    // kActive}) thus gives one object point with a mark on photograph 1 and then one on photograph
    // 0.
    ObjectPoint* point = nullptr;
    for (int i : on) {
      refs->SetReferencePoint(point);
      auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(i), RandomVariable(i)), &agent, 0);
      manager.AssignObjectPoint(mark);
      photos[i]->AddMarkedPoint(mark);
      point = mark->GetObjectPoint();
    }
    // Without this the next call of AssignObjectPoint would still see the point of this one as its
    // reference.
    refs->SetReferencePoint(nullptr);
    return point;
  }
  // A new cylinder marked on photograph i.
  Cylinder* NewCylinder(int i) {
    // Four points go in one after the other, at x = 0 to 3 and y = i, all with the same edge
    // variable. The mark returned for the fourth leads to the cylinder.
    int edge = 0;
    CylinderMark* mark = nullptr;
    for (int k = 0; k < 4; ++k)
      mark = manager.AddCylinderPoint(new CylinderPoint(Point2DRandom(RandomVariable(k), RandomVariable(i)), &agent),
                                      photos[i], edge);
    return mark->GetCylinder();
  }
  Cylinder* CylinderOn(std::initializer_list<int> on) {
    // The cylinder made on the first photograph is kept, and those made on the others are joined
    // to it. For {kReference, kActive} the result is the one from photograph 1, now marked on
    // photograph 0 as well.
    Cylinder* cylinder = nullptr;
    for (int i : on) {
      Cylinder* made = NewCylinder(i);
      if (!cylinder)
        cylinder = made;
      else
        EXPECT_EQ(manager.ReferenceCylinders(made, cylinder), 1);
    }
    return cylinder;
  }
  // The bare nullptr cannot be deduced as a client type, so this picks the overload that is not a
  // template. The empty method means that nobody is notified.
  void Start(int i = kReference) { refs->StartReference(views[i].get(), nullptr, ModalRefManager::NotifyMethod()); }
  RefWindow& View(int i) { return *views[i]; }

  // Members are destroyed in reverse order, so the order here matters: the manager goes before
  // refs and windows, whose addresses it was given, the views before the photographs' project, and
  // the stations outlive the project whose photographs may point to them.
  RecordingUserInterface ui;
  ChangeAgent agent;
  CameraStation stations[3];
  Project project;
  Photograph* photos[3] = {};
  std::unique_ptr<RefWindow> views[3];
  FakeMarkingWindows windows;
  std::unique_ptr<ModalRefManager> refs;
  PointManager manager;
};

TEST_F(ModalRefManagerTest, TheProgramMakesItThroughItsClassFactory) {
  ASSERT_NE(refs, nullptr);
  EXPECT_TRUE(refs->getClass()->isKindOf(ReferenceManagerCls));
  EXPECT_STREQ(refs->getClass()->name(), "ModalRefManager");
  // The marking views read the curve-helper flag through the base pointer.
  ReferenceManager* base = refs.get();
  // The cast goes sideways, from one base of ModalRefManager to the other, and so needs the
  // run-time type of the whole object.
  auto* source = dynamic_cast<CurveHelperSource*>(base);
  ASSERT_NE(source, nullptr);
  refs->SetCurveHelper(1);
  EXPECT_EQ(source->GetCurveHelper(), 1);
}

// The selection mixes items that are walked with items already marked on both photographs. Of
// first, done and curve, only first and curve come up; of the two cylinders, only the second. The
// points are finished before the cylinders begin.
TEST_F(ModalRefManagerTest, WalksThroughTheSelectionOneItemAtATime) {
  ObjectPoint* first = Point({kReference});
  ObjectPoint* done = Point({kReference, kActive});
  ObjectPoint* curve = Point({kReference});
  Cylinder* doneCylinder = CylinderOn({kReference, kActive});
  Cylinder* cylinder = CylinderOn({kReference});
  // Belongs to the active photograph only and is not selected; it plays the cylinder the user
  // clicks in the third action.
  Cylinder* clicked = NewCylinder(kActive);
  View(kReference).selectedPoints = {first, done, curve};
  View(kReference).selectedCylinders = {doneCylinder, cylinder};
  View(kActive).withNeighbours = {curve};
  // Both windows begin in mode 3, a value that no step expects, so each mode checked below must
  // have been set by the run.
  View(kReference).toolMode = 3;
  View(kActive).toolMode = 3;

  // One action and the complete state expected after it. A null point and a null cylinder together
  // mean that the walk is at its end.
  struct Step {
    const char* name;
    std::function<void()> act;
    ObjectPoint* point;
    Cylinder* cylinder;
    int mode;
    std::set<ObjectPoint*> activePoints;
    std::set<Cylinder*> activeCylinders;
  };
  // The modes follow the current item: 5 for a point, 6 for a point with neighbour lines, 7 for a
  // cylinder and 9 when nothing is left. A marked item joins the highlights of the active window,
  // while a skipped one, such as curve, does not.
  const Step steps[] = {
      // What is marked on both photographs is highlighted in the active view.
      {"start", [&] { Start(); }, first, nullptr, 5, {done}, {doneCylinder}},
      {"mark the first point",
       [&] {
         // The same order as in a marking view: AssignObjectPoint ties the mark to the current
         // reference point, the photograph takes it, and only then does PointMarked move the walk
         // on. Reporting first would replace the current point before the mark had it.
         auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(7), RandomVariable(7)), &agent, 0);
         manager.AssignObjectPoint(mark);
         photos[kActive]->AddMarkedPoint(mark);
         EXPECT_EQ(manager.PointMarked(mark), 1);
         EXPECT_EQ(mark->GetObjectPoint(), first);
       },
       curve, nullptr, 6, {done, first}, {doneCylinder}},
      {"skip the point with line neighbours", [&] { manager.EndAction(); }, nullptr, cylinder, 7,
       {done, first}, {doneCylinder}},
      {"join a clicked cylinder", [&] { EXPECT_EQ(manager.ReferenceCylinder(clicked), cylinder); }, nullptr,
       nullptr, 9, {done, first}, {doneCylinder, cylinder}},
      {"skip with nothing left", [&] { manager.EndAction(); }, nullptr, nullptr, 9, {done, first},
       {doneCylinder, cylinder}},
  };
  // The steps share one run and each starts from the state the last one left, so they cannot be
  // reordered or run alone.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(refs->GetReferencePoint(), step.point);
    EXPECT_EQ(refs->GetReferenceCylinder(), step.cylinder);
    EXPECT_EQ(View(kActive).toolMode, step.mode);
    EXPECT_EQ(View(kReference).toolMode, 0);
    // Only the current item is highlighted in the reference view.
    EXPECT_EQ(View(kReference).points, step.point ? std::set<ObjectPoint*>{step.point} : std::set<ObjectPoint*>{});
    EXPECT_EQ(View(kReference).cylinders,
              step.cylinder ? std::set<Cylinder*>{step.cylinder} : std::set<Cylinder*>{});
    EXPECT_EQ(View(kActive).points, step.activePoints);
    EXPECT_EQ(View(kActive).cylinders, step.activeCylinders);
    // The line is drawn in the active window and comes from the reference photograph, so the pair
    // holds the current point with photograph 1.
    if (step.point) {
      EXPECT_EQ(View(kActive).epipolar, std::make_pair(step.point, photos[kReference]));
    }
    // Bit 8 is also the last state the reference window was asked to show, which goes beyond
    // merely setting it on the item.
    if (step.point || step.cylinder) {
      EXPECT_EQ(View(kReference).shownStates.back(), kRef);
    }
  }
  EXPECT_EQ(View(kReference).titleWord, 326);
}

TEST_F(ModalRefManagerTest, ReferenceAndTitleWordsAndToolModesOfARun) {
  // Two different modes, so that the saved mode 4 can only have come from the reference window and
  // not from the active one.
  View(kReference).toolMode = 4;
  View(kActive).toolMode = 3;
  Start();
  EXPECT_EQ(View(kReference).titleWord, 326);
  EXPECT_EQ(View(kReference).toolMode, 0);
  EXPECT_EQ(refs->GetSavedToolMode(), 4);
  EXPECT_EQ(refs->GetReferenceView(), views[kReference].get());
  EXPECT_TRUE(refs->IsReferenceView(views[kReference].get()));
  EXPECT_FALSE(refs->IsReferenceView(views[kActive].get()));
  EXPECT_EQ(refs->GetActiveView(), views[kActive].get());
  EXPECT_EQ(View(kActive).broughtToTop, 1);
  // Nothing selected: the active window has nothing to mark.
  EXPECT_EQ(View(kActive).toolMode, 9);
  EXPECT_EQ(View(kActive).titleWord, 320);
}

// Each case ends a run in its own way and is judged by the same checks. Ending gives the former
// reference window its title word 320 and tool mode 4 back, except when that window is closing:
// then 326 and 0 stay, since nothing is restored to a window about to go.
TEST_F(ModalRefManagerTest, EndingARunGivesBackTheReferenceWindow) {
  struct Case {
    const char* name;
    std::function<void(ModalRefManagerTest&)> end;
    int restored;  // the former reference window's title word and tool mode come back
    MarkingWindow* (*activeAfter)(ModalRefManagerTest&);
  };
  const Case cases[] = {
      {"marking mode",
       [](ModalRefManagerTest& t) {
         // The mode is also passed on to the PointManager, besides ending the run.
         t.refs->SetMarkingMode(2);
         EXPECT_EQ(t.manager.GetMarkingMode(), 2);
       },
       1,
       [](ModalRefManagerTest& t) -> MarkingWindow* { return t.views[kActive].get(); }},
      {"marking mode while the reference window is active",
       [](ModalRefManagerTest& t) {
         t.manager.ActivePV(t.views[kReference].get());
         t.refs->SetMarkingMode(2);
       },
       1, [](ModalRefManagerTest& t) -> MarkingWindow* { return t.views[kReference].get(); }},
      {"another reference window",
       [](ModalRefManagerTest& t) { t.Start(2); }, 1,
       [](ModalRefManagerTest& t) -> MarkingWindow* { return t.views[kActive].get(); }},
      {"the reference window closes",
       [](ModalRefManagerTest& t) { t.refs->ViewClosed(t.views[kReference].get()); }, 0,
       [](ModalRefManagerTest& t) -> MarkingWindow* { return t.views[kActive].get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalRefManagerTest& t = *this;
    // The cases share one fixture, and the third leaves a run with window 2 as its reference.
    // Ending it first lets Point and Start begin without a run.
    t.refs->SetMarkingMode(0);
    ObjectPoint* point = Point({kReference});
    View(kReference).selectedPoints = {point};
    // Mode, title word, highlights and active window are put back by hand, because earlier cases
    // change them. The second, for one, leaves the reference window active, and a Start from there
    // would have no other window to walk in.
    View(kReference).toolMode = 4;
    View(kReference).titleWord = 320;
    View(kReference).points.clear();
    manager.ActivePV(views[kActive].get());
    Start();
    ASSERT_EQ(refs->GetReferencePoint(), point);
    c.end(t);
    EXPECT_FALSE(refs->IsReferenceView(views[kReference].get()));
    EXPECT_EQ(View(kReference).titleWord, c.restored ? 320 : 326);
    EXPECT_EQ(View(kReference).toolMode, c.restored ? 4 : 0);
    if (c.restored) {
      EXPECT_TRUE(View(kReference).points.empty());
    }
    EXPECT_TRUE(View(kActive).points.empty());
    EXPECT_EQ(refs->GetActiveView(), c.activeAfter(t));
    // Holds for the case that starts a new run on window 2; the checks below are for a manager
    // without a reference view.
    if (refs->GetReferenceView()) continue;  // a new run has its own point
    EXPECT_EQ(refs->GetReferencePoint(), nullptr);
    // Marks and skips no longer walk anything.
    EXPECT_EQ(refs->ReferenceDone(nullptr, 1), 0);
  }
}

// The reference window cannot be marked against itself. While it is active there is no current
// item and its mode stays 0, but the run goes on and the selection is kept for the next window.
TEST_F(ModalRefManagerTest, ActivatingTheReferenceWindowItselfStopsTheWalkThere) {
  ObjectPoint* point = Point({kReference});
  View(kReference).selectedPoints = {point};
  Start();
  ASSERT_EQ(View(kActive).toolMode, 5);
  manager.ActivePV(views[kReference].get());
  EXPECT_EQ(refs->GetReferencePoint(), nullptr);
  EXPECT_TRUE(View(kReference).points.empty());
  EXPECT_EQ(View(kReference).toolMode, 0);
  // The window that was left keeps mode 5; it is only told that it was deactivated.
  EXPECT_EQ(View(kActive).toolMode, 5);
  EXPECT_EQ(View(kActive).deactivated, 1);
  // A mark or a skip there changes nothing.
  manager.EndAction();
  EXPECT_EQ(View(kReference).toolMode, 0);
  // Coming back to another window takes the selection up again.
  manager.ActivePV(views[2].get());
  EXPECT_EQ(refs->GetReferencePoint(), point);
  EXPECT_EQ(View(2).toolMode, 5);
}

// Point a is marked on photograph 1 only, b on 1 and 2. With the selection {b, a}, window 2 skips
// b and offers a, whereas window 0, where b is missing, offers b first.
TEST_F(ModalRefManagerTest, EachActivationBuildsTheWalkFromTheCurrentSelection) {
  ObjectPoint* a = Point({kReference});
  ObjectPoint* b = Point({kReference, 2});
  View(kReference).selectedPoints = {a};
  Start();
  ASSERT_EQ(refs->GetReferencePoint(), a);
  // Changing the selection does not touch the running walk; the activation on the next line picks
  // it up.
  View(kReference).selectedPoints = {b, a};
  manager.ActivePV(views[2].get());  // b is marked there already
  EXPECT_EQ(refs->GetReferencePoint(), a);
  EXPECT_EQ(View(2).points, std::set<ObjectPoint*>{b});
  // The window left keeps no highlight.
  EXPECT_TRUE(View(kActive).points.empty());
  manager.ActivePV(views[kActive].get());
  EXPECT_EQ(refs->GetReferencePoint(), b);
}

TEST_F(ModalRefManagerTest, WithTheCurveHelperTheEpipolarLineGoesWithTheCurrentPoint) {
  ObjectPoint* a = Point({kReference});
  ObjectPoint* b = Point({kReference});
  View(kReference).selectedPoints = {a, b};
  Start();
  // The flag is still 0 here, and starting has cleared no line.
  EXPECT_EQ(View(kActive).epipolarCleared, 0);
  refs->SetCurveHelper(1);
  // With the flag set, skipping from a to b clears the old line once before that of b is recorded.
  manager.EndAction();
  EXPECT_EQ(View(kActive).epipolarCleared, 1);
  EXPECT_EQ(View(kActive).epipolar.first, b);
}

// For each photograph, whether it has a station and whether that station is oriented, then the
// flag the listener should get. Only {1, 1, 1, 1} gives 1; a missing station counts like one that
// is not oriented.
struct Stations {
  int activeStation, activeOriented, referenceStation, referenceOriented, flag;
};
class ModalRefNotifyTest : public ModalRefManagerTest, public ::testing::WithParamInterface<Stations> {};

struct Listener {
  std::vector<std::pair<int, ModalRefManager*>> calls;
  void Changed(int flag, ModalRefManager* m) { calls.emplace_back(flag, m); }
};

TEST_P(ModalRefNotifyTest, TheOwnerHearsWhetherBothPhotographsAreOriented) {
  const Stations s = GetParam();
  const int has[2] = {s.activeStation, s.referenceStation};
  const int oriented[2] = {s.activeOriented, s.referenceOriented};
  for (int i : {kActive, kReference}) {
    // The orientation is set even on a station that is not attached, so has[i] alone decides
    // whether the photograph knows of it.
    stations[i].SetOriented(oriented[i]);
    if (has[i]) photos[i]->SetCameraStation(&stations[i], 0);
  }
  // The callback keeps a plain pointer to this object, so it has to live through every change of
  // window made below.
  Listener listener;
  refs->StartReference(views[kReference].get(), &listener, &Listener::Changed);
  EXPECT_EQ(refs->GetNotifyClient(), &listener);
  // Starting notifies exactly once, and the later activation adds exactly one more call.
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0], std::make_pair(s.flag, refs.get()));
  manager.ActivePV(views[2].get());
  ASSERT_EQ(listener.calls.size(), 2u);
  EXPECT_EQ(listener.calls[1].first, 0);  // photograph 2 has no station
  // The stations belong to the fixture, so the photographs let go of them before it is taken down.
  for (Photograph* p : photos) p->SetCameraStation(nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Stations, ModalRefNotifyTest,
                         ::testing::Values(Stations{0, 0, 0, 0, 0}, Stations{1, 1, 0, 0, 0}, Stations{1, 1, 1, 0, 0},
                                           Stations{1, 0, 1, 1, 0}, Stations{1, 1, 1, 1, 1}));

// The window throws in the middle of StartReference. The exception has to reach the caller, and
// the wait cursor has to be ended on the way: begun at least once, with depth 0 afterwards.
TEST_F(ModalRefManagerTest, TheStartShowsTheWaitCursorAlsoWhenAWindowFails) {
  struct Failing : RefWindow {
    using RefWindow::RefWindow;
    void SetTitleWord(int) override { throw FileException(1, "x"); }
  } failing(photos[2]);
  EXPECT_THROW(refs->StartReference(&failing, nullptr, ModalRefManager::NotifyMethod()), FileException);
  EXPECT_GT(ui.waitBegins, 0);
  EXPECT_EQ(ui.waitDepth, 0);
  // The failing window is local to this test and goes before the fixture's manager does, so the
  // manager is told to forget it first.
  refs->ViewClosed(&failing);
  EXPECT_EQ(refs->GetReferenceView(), nullptr);
}

// Closing the active window stops the walk but leaves the highlight in the reference window.
// Activating null is what removes it, and the run itself survives both.
TEST_F(ModalRefManagerTest, ClosingTheActiveWindowLeavesNothingToWalk) {
  ObjectPoint* point = Point({kReference});
  View(kReference).selectedPoints = {point};
  Start();
  refs->ViewClosed(views[kActive].get());
  EXPECT_EQ(refs->GetActiveView(), nullptr);
  // Without an active window neither kind of done call moves on, although a point is still
  // highlighted.
  EXPECT_EQ(refs->ReferenceDone(nullptr, 1), 0);
  refs->CylinderDone(1);
  EXPECT_EQ(View(kReference).points, std::set<ObjectPoint*>{point});
  // The main view then says there is no active window: the highlight goes too.
  manager.ActivePV(nullptr);
  EXPECT_EQ(refs->GetReferencePoint(), nullptr);
  EXPECT_TRUE(View(kReference).points.empty());
  // The next window starts afresh with one highlight.
  manager.ActivePV(views[2].get());
  EXPECT_EQ(View(kReference).points, std::set<ObjectPoint*>{point});
  EXPECT_EQ(View(2).toolMode, 5);
}

// Two real marking views: the highlight is the reference state of their displays.
TEST(ModalRefManagerViews, TheReferenceViewHighlightsTheCurrentMarkAndGetsItsTitleBack) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  ChangeAgent agent;
  Project project;
  project.SetChangeAgent(&agent);
  Photograph* photos[2] = {};
  for (int i = 0; i < 2; ++i) {
    photos[i] = new Photograph(VString(("v" + std::to_string(i) + ".bmp").c_str()));
    photos[i]->SetImage(MakePatternImage(400, 300).release());
    project.GetPhotoCollection()->AddPhotograph(photos[i]);
  }
  FakeMarkingWindows windows;
  ModalRefManager refs;
  PointManager manager(&windows, &refs, nullptr);
  refs.SetPointManager(&manager);
  manager.SetChangeAgent(&agent);
  manager.SetProject(&project);
  // Ties the mark straight to the given point, without the reference manager, so the setup leaves
  // no reference point behind.
  auto mark = [&](ObjectPoint* point, int photo, double x) {
    auto* m = new MarkedPoint(Point2DRandom(RandomVariable(x), RandomVariable(x)), &agent, 0);
    m->SetObjectPoint(point);
    photos[photo]->AddMarkedPoint(m);
    return m;
  };
  // The point fresh gets a mark on photograph 1 only, while shared gets one on both. So fresh is
  // the one to be walked, and shared is only highlighted in the active view.
  ObjectPoint* fresh = manager.NewObjectPoint();
  ObjectPoint* shared = manager.NewObjectPoint();
  MarkedPoint* freshMark = mark(fresh, 1, 20);
  MarkedPoint* sharedMark = mark(shared, 1, 60);
  MarkedPoint* sharedActive = mark(shared, 0, 60);
  agent.CommitChanges();

  QWidget parent;
  parent.resize(900, 400);
  std::unique_ptr<MarkPhotoView> views[2];
  for (int i = 0; i < 2; ++i) {
    views[i] = std::make_unique<MarkPhotoView>(photos[i], &project, &parent, 0, 0, 0x1FF, 1);
    views[i]->SetPointManager(&manager);
    windows.windows.push_back(views[i]->GetMarkingWindow());
  }
  MarkingWindow* active = views[0]->GetMarkingWindow();
  MarkingWindow* reference = views[1]->GetMarkingWindow();
  // Looks up how one view displays a mark, since the same mark's bit 8 is kept per view and not in
  // the model.
  auto state = [&](int view, PhotoPoint* m) { return views[view]->GetDisplayList()->FindPointDisplay(m)->GetState(); };

  // The line tool is the mode to come back at the end, and SelectAll has to come before
  // StartReference, which reads the selection.
  manager.ActivePV(active);
  views[1]->SetToolMode(MarkingTools::kMarkLine);
  views[1]->SelectAll();
  refs.StartReference(reference, nullptr, ModalRefManager::NotifyMethod());
  // Finding the text at position 0 means that the title begins with it.
  EXPECT_EQ(views[1]->GetTitle().rfind("Reference: ", 0), 0u) << views[1]->GetTitle();
  EXPECT_EQ(views[1]->GetToolMode(), MarkingTools::kSelect);
  EXPECT_EQ(refs.GetReferencePoint(), fresh);
  EXPECT_EQ(views[0]->GetToolMode(), MarkingTools::kPointReference);
  EXPECT_TRUE(state(1, freshMark) & kRef);
  EXPECT_FALSE(state(1, sharedMark) & kRef);
  EXPECT_TRUE(state(0, sharedActive) & kRef);

  manager.EndAction();  // skipped; the shared point is marked here already
  EXPECT_EQ(refs.GetReferencePoint(), nullptr);
  EXPECT_EQ(views[0]->GetToolMode(), MarkingTools::kNone);
  EXPECT_FALSE(state(1, freshMark) & kRef);

  refs.SetMarkingMode(0);
  EXPECT_EQ(views[1]->GetTitle().rfind("Photo: ", 0), 0u) << views[1]->GetTitle();
  EXPECT_EQ(views[1]->GetToolMode(), MarkingTools::kMarkLine);
  EXPECT_FALSE(state(0, sharedActive) & kRef);
  // The views go while the manager, the project and the parent they were given still exist; the
  // changes are committed after that.
  views[0].reset();
  views[1].reset();
  agent.CommitChanges();
}

}  // namespace
