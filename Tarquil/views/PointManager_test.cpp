/*
 * Drives a PointManager over a project with three photographs and checks the model, the undo state
 * and the messages it leaves. The windows and the reference manager are test doubles: a test sets
 * the reference point or cylinder by hand, then reads back which calls were recorded. Most tests
 * build their marks with Click, which repeats the marking view's order of calls. Commits matter
 * throughout, because an undo check covers just what was changed since the last CommitChanges.
 */
#include "Tarquil/views/PointManager.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/views/ReferenceManager.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeMarkingWindow.h"

namespace {

// A reference manager with a reference point set by the test.
class TestReferenceManager : public ReferenceManager {
 public:
  ObjectPoint* GetReferencePoint() override { return reference; }
  Cylinder* GetReferenceCylinder() override { return cylinder; }
  // The answer 7 is a marker value: a test that gets 7 from PointManager knows the call came
  // through here and its result was passed on.
  int ReferenceDone(MarkedPoint* mark, int skipped) override {
    done.emplace_back(mark, skipped);
    return 7;
  }
  void CylinderDone(int skipped) override { cylinderDone.push_back(skipped); }
  void SetReferencePoint(ObjectPoint* p) override { reference = p; }
  // Throws before the base class runs, so the failure reaches PointManager in the middle of its
  // own ActivePV. The flag is off while the fixture is built, so that first activation goes
  // through.
  void ActivePV(MarkingWindow* w) override {
    if (throwOnActive) throw FileException(1, "x");
    ReferenceManager::ActivePV(w);
  }
  ObjectPoint* reference = nullptr;
  Cylinder* cylinder = nullptr;
  bool throwOnActive = false;
  std::vector<std::pair<MarkedPoint*, int>> done;
  std::vector<int> cylinderDone;
};

// Snapshot of the model's size, compared member by member. The test cases fill it by position, so
// a change in the member order changes the meaning of their expected numbers.
struct Counts {
  int points, marks, features, cylinderMarks, epipolarPoints, epipolarMarks;
  bool operator==(const Counts&) const = default;
};

class PointManagerTest : public ::testing::Test {
 public:
  // Joins the parts in order: the project gets its change agent before the photographs go in, and
  // the manager gets agent and project before view 0 becomes active. Tests rely on view 0 being
  // the active one.
  PointManagerTest() : manager(&windows, &refs, nullptr) {
    project.SetChangeAgent(&agent);
    for (int i = 0; i < 3; ++i) {
      photos[i] = new Photograph(VString(("p" + std::to_string(i) + ".bmp").c_str()));
      project.GetPhotoCollection()->AddPhotograph(photos[i]);
      // The fixture owns the fake windows; the collection the manager sees gets plain pointers to
      // them.
      views[i] = std::make_unique<FakeMarkingWindow>(photos[i]);
      windows.windows.push_back(views[i].get());
    }
    // The link back to the manager lets a marking mode set on the reference manager arrive in
    // PointManager.
    refs.SetPointManager(&manager);
    manager.SetChangeAgent(&agent);
    manager.SetProject(&project);
    manager.ActivePV(views[0].get());
  }
  // Closes pending changes while project and photographs still exist, since the members are
  // destroyed after this body.
  ~PointManagerTest() override { agent.CommitChanges(); }

  // A new ordinary mark on photograph i, as the marking view makes it.
  MarkedPoint* Click(int i, double x, double y) {
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(x), RandomVariable(y)), &agent, 0);
    // The mark gets its object point before it enters the photograph, and PointMarked comes last.
    // With refs.reference set the mark joins that point; otherwise it gets a new one.
    manager.AssignObjectPoint(mark);
    photos[i]->AddMarkedPoint(mark);
    manager.PointMarked(mark);
    return mark;
  }
  // Points, features and epipolar points are counted once for the project, marks as a sum over the
  // three photographs. A point marked on two photographs thus gives 1 point and 2 marks.
  Counts Count() {
    Counts c{project.GetObjectPointCollection()->count(), 0, project.GetFeatureCollection()->count(), 0,
             project.GetEpipolarPointCollection()->count(), 0};
    for (Photograph* p : photos) {
      c.marks += p->GetMarkedPoints()->count();
      c.cylinderMarks += p->GetCylinderMarks()->count();
      c.epipolarMarks += p->GetEpipolarMarks()->count();
    }
    return c;
  }
  // The one value serves as both coordinates, so 2 gives a point at (2, 2).
  CylinderPoint* NewCylinderPoint(double x) {
    return new CylinderPoint(Point2DRandom(RandomVariable(x), RandomVariable(x)), &agent);
  }

  RecordingUserInterface ui;
  ChangeAgent agent;
  Project project;
  Photograph* photos[3] = {};
  std::unique_ptr<FakeMarkingWindow> views[3];
  FakeMarkingWindows windows;
  TestReferenceManager refs;
  // Declared last because it takes the addresses of windows and refs; it is also destroyed first,
  // while they are still alive.
  PointManager manager;
};

TEST_F(PointManagerTest, EachMarkingActionIsUndoneByOneUndo) {
  // The expected counts are totals after the action, including what the setup made, not
  // differences.
  struct Case {
    const char* name;
    std::function<void(PointManagerTest&)> setup, action;
    Counts after;
  };
  const Case cases[] = {
      {"new point", [](PointManagerTest&) {}, [](PointManagerTest& t) { t.Click(0, 10, 10); },
       {1, 1, 0, 0, 0, 0}},
      {"join reference point",
       [](PointManagerTest& t) { t.refs.reference = t.Click(0, 10, 10)->GetObjectPoint(); },
       [](PointManagerTest& t) { t.Click(1, 12, 12); }, {1, 2, 0, 0, 0, 0}},
      {"reference a clicked mark",
       [](PointManagerTest& t) {
         t.refs.reference = t.Click(0, 10, 10)->GetObjectPoint();
         // Cleared so that the second click gets a point of its own. The action then joins two
         // separate points, going from 2 points and 2 marks to 1 point and 2 marks.
         t.refs.reference = nullptr;
         t.Click(1, 20, 20);
       },
       [](PointManagerTest& t) {
         t.refs.reference = static_cast<ObjectPoint*>(t.project.GetObjectPointCollection()->idAt(0));
         EXPECT_EQ(t.manager.ReferenceMark(static_cast<MarkedPoint*>(t.photos[1]->GetMarkedPoints()->idAt(0))), 7);
       },
       {1, 2, 0, 0, 0, 0}},
      {"line from two marks", [](PointManagerTest&) {},
       [](PointManagerTest& t) {
         // With no last marked point the first call has nothing to draw from; the second one makes
         // the line. A mark left over from an earlier case would add a line here.
         t.manager.ContinueLine(t.Click(0, 1, 1));
         t.manager.ContinueLine(t.Click(0, 5, 5));
       },
       {2, 2, 1, 0, 0, 0}},
      {"surface element",
       [](PointManagerTest& t) {
         t.Click(0, 0, 0);
         t.Click(0, 10, 0);
         t.Click(0, 0, 10);
       },
       [](PointManagerTest& t) {
         auto* e = new SurfaceElement(&t.agent);
         for (int i = 0; i < 3; ++i) e->AddPoint(static_cast<ObjectPoint*>(t.project.GetObjectPointCollection()->idAt(i)));
         t.manager.AddSurfaceElement(e);
       },
       {3, 3, 1, 0, 0, 0}},
      {"cylinder", [](PointManagerTest&) {},
       [](PointManagerTest& t) {
         int edge = 0;
         // Four points complete one cylinder, hence one feature and one cylinder mark.
         for (int i = 0; i < 4; ++i) t.manager.AddCylinderPoint(t.NewCylinderPoint(i), t.photos[0], edge);
       },
       {0, 0, 1, 1, 0, 0}},
      {"epipolar point",
       [](PointManagerTest& t) { t.refs.reference = t.Click(0, 10, 10)->GetObjectPoint(); },
       [](PointManagerTest& t) {
         // The mark is not put on a photograph here. The ordinary point and its mark give way to
         // one epipolar point with two marks: 1, 1 becomes 0, 0 and the last two counts go from 0,
         // 0 to 1, 2.
         auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(3.0), RandomVariable(4.0)), &t.agent, 1);
         // A failed ASSERT leaves just this lambda; the loop still goes on to compare the counts.
         ASSERT_EQ(t.manager.MarkEpipolarPoint(mark), 1);
       },
       {0, 0, 0, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointManagerTest& t = *this;
    c.setup(t);
    // Separates the setup from the action, so the undo below must stop exactly at the state
    // counted in before.
    manager.CommitChanges();
    const Counts before = Count();
    c.action(t);
    EXPECT_EQ(Count(), c.after);
    agent.UndoAllChanges();
    agent.CommitChanges();
    EXPECT_EQ(Count(), before);
    // Clean slate for the next case.
    refs.reference = nullptr;
    // Otherwise the next case could continue a line from a mark that is about to be removed.
    manager.ClearLastMarkedPoint();
    // Takes out what the setups left, always at index 0 because the lists shrink. Object points
    // are not removed by hand: they have to go with their last mark. Cylinder marks need no loop,
    // as the one case that makes them does so in its action, which was undone.
    for (Photograph* p : photos) {
      while (p->GetMarkedPoints()->count()) p->RemovePhotoPoint(static_cast<PhotoPoint*>(p->GetMarkedPoints()->idAt(0)));
      while (p->GetEpipolarMarks()->count()) p->RemovePhotoPoint(static_cast<PhotoPoint*>(p->GetEpipolarMarks()->idAt(0)));
    }
    while (project.GetFeatureCollection()->count()) project.GetFeatureCollection()->removeSame(project.GetFeatureCollection()->idAt(0));
    agent.CommitChanges();
    // Ends the test at once if anything remains, since leftovers would falsify the totals of the
    // following cases.
    ASSERT_EQ(Count(), (Counts{0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(PointManagerTest, NewPointsTakeIdsAndAZeroApproximation) {
  // A deviation of 0 makes the expected variance 0 as well.
  manager.SetApproximationDeviation(0);
  ObjectPoint* a = manager.NewObjectPoint();
  ObjectPoint* b = manager.NewObjectPoint();
  EXPECT_EQ(b->GetId(), a->GetId() + 1);
  const Point3DRandom p = a->GetPosition();
  for (const RandomVariable* v : {&p.x(), &p.y(), &p.z()}) {
    EXPECT_EQ(v->Value(), 0.0);
    EXPECT_EQ(v->Variance(), 0.0);
  }
  EXPECT_FALSE(a->IsApproximationValid());
  SurfacePoint* s = manager.NewSurfacePoint();
  // Unlike the object point above, a surface point starts with a valid approximation.
  EXPECT_TRUE(s->IsApproximationValid());
  EXPECT_EQ(project.GetSurfacePointCollection()->count(), 1);
}

TEST_F(PointManagerTest, PointsOnOnePhotographAreNotJoined) {
  ObjectPoint* a = Click(1, 1, 1)->GetObjectPoint();
  ObjectPoint* b = Click(1, 9, 9)->GetObjectPoint();
  // A third, unrelated point: the final count of 3 shows that neither a nor b was swallowed by the
  // refused join.
  Click(0, 2, 2);
  manager.CommitChanges();
  EXPECT_EQ(manager.ReferencePoints(a, b), 0);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  // Photographs are numbered from 1 in messages, so photos[1] appears as photograph 2.
  EXPECT_EQ(ui.MessageTexts()[0], "Points " + std::to_string(a->GetId()) + " and " + std::to_string(b->GetId()) +
                                      " cannot be referenced\nbecause they both appear on photograph 2.");
  // The refusal must come before any change is recorded; the commit above makes this check
  // meaningful.
  EXPECT_TRUE(agent.IsEmpty());
  EXPECT_EQ(project.GetObjectPointCollection()->count(), 3);
}

TEST_F(PointManagerTest, RefusedReferenceRestartsTheNeighbourLines) {
  ObjectPoint* a = Click(0, 1, 1)->GetObjectPoint();
  MarkedPoint* other = Click(0, 9, 9);
  // Set only after both clicks, so they did not reach ReferenceDone and done is still empty when
  // the join is tried.
  refs.reference = a;
  views[0]->neighbourAnswer = 1;
  // Both points lie on photograph 0, so the join is refused. The result is then the active view's
  // neighbour answer, 1, and not the 7 of ReferenceDone.
  EXPECT_EQ(manager.ReferenceMark(other), 1);
  EXPECT_EQ(views[0]->neighbourLines, std::vector<ObjectPoint*>{a});
  EXPECT_TRUE(refs.done.empty());
}

TEST_F(PointManagerTest, WithoutAReferencePointNothingIsJoined) {
  MarkedPoint* mark = Click(0, 1, 1);
  EXPECT_EQ(manager.ReferenceMark(mark), 0);
  EXPECT_EQ(manager.PointMarked(mark), 0);
  EXPECT_TRUE(refs.done.empty());
}

TEST_F(PointManagerTest, JoiningReplacesThePointInLinesAndTransforms) {
  MarkedPoint* a = Click(0, 1, 1);
  MarkedPoint* b = Click(0, 5, 5);
  manager.ContinueLine(a);
  manager.ContinueLine(b);
  MarkedPoint* c = Click(1, 2, 2);
  auto* axes = new Affine;
  // The point to be replaced goes in second place, so after the join the second point read back
  // must be that of c.
  axes->SetScaleDistance(2.0, b->GetObjectPoint(), a->GetObjectPoint());
  project.SetAffineAxesTransform(axes);
  ObjectPoint* oldPoint = a->GetObjectPoint();
  // The first argument is the point that disappears, the second the one that stays.
  ASSERT_EQ(manager.ReferencePoints(oldPoint, c->GetObjectPoint()), 1);
  EXPECT_EQ(a->GetObjectPoint(), c->GetObjectPoint());
  auto* line = static_cast<Feature*>(project.GetFeatureCollection()->idAt(0));
  EXPECT_TRUE(line->FindIndex(c->GetObjectPoint(), nullptr));
  double d = 0;
  ReferencePoint *p1 = nullptr, *p2 = nullptr;
  axes->GetScaleDistance(d, p1, p2);
  EXPECT_EQ(p2, c->GetObjectPoint());
}

TEST_F(PointManagerTest, UnreferencingGivesTheMarkAPointOfItsOwn) {
  MarkedPoint* single = Click(0, 1, 1);
  ObjectPoint* p = single->GetObjectPoint();
  // The point is on one photograph only, so there is nothing to separate and the mark keeps it.
  manager.UnreferenceMark(single, photos[0]);
  EXPECT_EQ(single->GetObjectPoint(), p);

  MarkedPoint* lineEnd = Click(1, 8, 8);
  manager.SetLastMarkedPoint(lineEnd);
  refs.reference = p;
  // Shares p with the mark on photograph 0, which puts p on two photographs, the condition for
  // getting a new point below.
  MarkedPoint* joined = Click(1, 2, 2);
  refs.reference = nullptr;
  manager.AddLine(joined);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  manager.UnreferenceMark(joined, photos[1]);
  EXPECT_NE(joined->GetObjectPoint(), p);
  EXPECT_EQ(single->GetObjectPoint(), p);
  // The line ran from lineEnd to the joined mark on this photograph, so it goes when that mark
  // gives up p.
  EXPECT_EQ(project.GetFeatureCollection()->count(), 0);
}

TEST_F(PointManagerTest, EqualLinesAreAddedOnce) {
  MarkedPoint* a = Click(0, 1, 1);
  MarkedPoint* b = Click(0, 5, 5);
  for (int i = 0; i < 2; ++i) {
    manager.SetLastMarkedPoint(a);
    manager.AddLine(b);
  }
  // The same line in the opposite direction also counts as equal.
  manager.SetLastMarkedPoint(b);
  manager.AddLine(a);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_EQ(static_cast<Line*>(project.GetFeatureCollection()->idAt(0))->GetLineKind(), 0);
}

TEST_F(PointManagerTest, FeatureNeedsMarkRules) {
  // Line a-b, both on photographs 0 and 1; c on photograph 2 only; line a-c.
  MarkedPoint* a0 = Click(0, 1, 1);
  MarkedPoint* b0 = Click(0, 2, 2);
  refs.reference = a0->GetObjectPoint();
  MarkedPoint* a1 = Click(1, 1, 1);
  refs.reference = b0->GetObjectPoint();
  Click(1, 2, 2);
  refs.reference = nullptr;
  MarkedPoint* c2 = Click(2, 3, 3);
  manager.SetLastMarkedPoint(a0);
  manager.AddLine(b0);
  auto* ab = static_cast<Feature*>(project.GetFeatureCollection()->idAt(0));
  // The last mark is on photograph 1 and c2 on photograph 2, so this line has no photograph that
  // shows both ends.
  manager.SetLastMarkedPoint(a1);
  manager.AddLine(c2);
  auto* ac = static_cast<Feature*>(project.GetFeatureCollection()->idAt(1));
  ObjectPoint *a = a0->GetObjectPoint(), *b = b0->GetObjectPoint(), *c = c2->GetObjectPoint();
  struct Row {
    Feature* feature;
    ObjectPoint* point;
    int photo;
    int needs;
  } rows[] = {
      {ab, c, 0, 0},  // not a point of the feature
      {ac, c, 2, 1},  // marked on one photograph only
      {ac, a, 2, 1},  // the other point is marked only on this photograph
      {ac, a, 0, 1},  // no photograph carries both points
      {ab, a, 0, 0},  // photograph 0 carries the whole line
  };
  for (const Row& r : rows) EXPECT_EQ(manager.FeatureNeedsMark(r.feature, r.point, photos[r.photo]), r.needs);
  EXPECT_EQ(manager.FindFeature(c2, photos[2]), ac);
  std::unique_ptr<VOrdCollect> both(manager.FindFeatures(a1, photos[1]));
  // Point a is an end of both lines, yet the list for its mark on photograph 1 holds one feature.
  EXPECT_EQ(both->count(), 1);
  (void)b;
}

TEST_F(PointManagerTest, CylinderMarksTakeFourPoints) {
  int edges[5] = {};
  CylinderMark* marks[5] = {};
  for (int i = 0; i < 5; ++i) {
    marks[i] = manager.AddCylinderPoint(NewCylinderPoint(i), photos[0], edges[i]);
    // The flag starts at 1, drops with the first point, returns with the fourth (i is 3) and drops
    // again when the fifth opens a new cylinder.
    EXPECT_EQ(manager.IsCylinderDone(), i == 3);
  }
  EXPECT_EQ(std::vector<int>(edges, edges + 5), (std::vector<int>{1, 0, 1, 0, 1}));
  EXPECT_EQ(marks[0], marks[3]);
  EXPECT_NE(marks[4], marks[0]);
  EXPECT_EQ(marks[0]->GetPointCount(), 4);
  // The second cylinder is already in the collection with its first point, not just when complete.
  EXPECT_EQ(project.GetFeatureCollection()->count(), 2);
  // A value the method does not produce, so the 0 below proves that a null point still sets the
  // output.
  int edge = 7;
  EXPECT_EQ(manager.AddCylinderPoint(nullptr, photos[0], edge), nullptr);
  EXPECT_EQ(edge, 0);
  // The fifth point began a new action: one undo takes back only the second cylinder.
  agent.UndoAllChanges();
  agent.CommitChanges();
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_EQ(photos[0]->GetCylinderMarks()->count(), 1);
}

TEST_F(PointManagerTest, CancellingRemovesTheUnfinishedCylinder) {
  int edge = 0;
  // Points 0 to 3 finish one cylinder and point 4 begins another; cancelling may remove only the
  // second.
  for (int i = 0; i < 5; ++i) manager.AddCylinderPoint(NewCylinderPoint(i), photos[0], edge);
  manager.CancelCylinder(photos[0]);
  EXPECT_TRUE(manager.IsCylinderDone());
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_EQ(photos[0]->GetCylinderMarks()->count(), 1);
  // Cancelling leaves nothing behind to undo.
  EXPECT_TRUE(agent.IsEmpty());
}

TEST_F(PointManagerTest, CylindersOnOnePhotographAreNotJoined) {
  int edge = 0;
  for (int i = 0; i < 4; ++i) manager.AddCylinderPoint(NewCylinderPoint(i), photos[0], edge);
  for (int i = 0; i < 4; ++i) manager.AddCylinderPoint(NewCylinderPoint(i + 10), photos[0], edge);
  for (int i = 0; i < 4; ++i) manager.AddCylinderPoint(NewCylinderPoint(i + 20), photos[1], edge);
  auto* first = static_cast<Cylinder*>(project.GetFeatureCollection()->idAt(0));
  auto* second = static_cast<Cylinder*>(project.GetFeatureCollection()->idAt(1));
  auto* third = static_cast<Cylinder*>(project.GetFeatureCollection()->idAt(2));
  refs.cylinder = second;
  // On refusal the caller gets back the cylinder it passed in; on success, as with third below,
  // the reference cylinder.
  EXPECT_EQ(manager.ReferenceCylinder(first), first);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0], "Cylinders " + std::to_string(first->GetNumber()) + " and " +
                                      std::to_string(second->GetNumber()) +
                                      " cannot be referenced\nbecause they both appear on photograph 1.");
  EXPECT_EQ(manager.ReferenceCylinder(third), second);
  EXPECT_EQ(photos[1]->FindCylinderMark(second), photos[1]->GetCylinderMarks()->idAt(0));
  // One entry for two calls: the refused join does not report CylinderDone.
  EXPECT_EQ(refs.cylinderDone, std::vector<int>{0});
  // Both need redrawing, as the mark moved from third to second. Other entries in the list are
  // allowed.
  for (Cylinder* c : {second, third})
    EXPECT_NE(std::find(windows.redrawn.begin(), windows.redrawn.end(), c), windows.redrawn.end());
}

TEST_F(PointManagerTest, ActivationSurvivesAFailingReferenceManager) {
  refs.throwOnActive = true;
  manager.ActivePV(views[1].get());
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"rm::ActivePV"});
  // The exception ends as a message, and the new view is active all the same.
  EXPECT_EQ(manager.GetActiveView(), views[1].get());
}

TEST_F(PointManagerTest, FiducialMarkingIdlesTheOtherWindows) {
  Fiducial* fiducial = reinterpret_cast<Fiducial*>(&ui);  // only compared with null
  // A start value different from 9 and 12, so that each expected mode must have been set by the
  // call.
  for (auto& v : views) v->toolMode = 3;
  manager.SetCurrentFiducial(fiducial);
  EXPECT_EQ(views[0]->toolMode, 12);
  EXPECT_EQ(views[1]->toolMode, 9);
  EXPECT_EQ(views[2]->toolMode, 9);
  // Clearing the fiducial moves the active view from 12 to 9 and does not bring back the earlier
  // 3.
  manager.SetCurrentFiducial(nullptr);
  EXPECT_EQ(views[0]->toolMode, 9);
}

TEST_F(PointManagerTest, EndActionSkipsTheReference) {
  manager.SetLastMarkedPoint(Click(0, 1, 1));
  manager.EndAction();
  EXPECT_EQ(manager.GetLastMarkedPoint(), nullptr);
  ASSERT_EQ(refs.done.size(), 1u);
  // The cast gives make_pair the recorded pair's type; a bare nullptr would deduce nullptr_t.
  EXPECT_EQ(refs.done[0], std::make_pair(static_cast<MarkedPoint*>(nullptr), 1));
}

TEST_F(PointManagerTest, MarkingModeGoesThroughTheReferenceManager) {
  refs.SetMarkingMode(3);
  EXPECT_EQ(refs.GetMarkingMode(), 3);
  EXPECT_EQ(manager.GetMarkingMode(), 3);
}

TEST_F(PointManagerTest, WatchedFeaturesAreRedrawnWhenTheyChange) {
  manager.ContinueLine(Click(0, 1, 1));
  manager.ContinueLine(Click(0, 5, 5));
  auto* line = static_cast<Feature*>(project.GetFeatureCollection()->idAt(0));
  // A notification without a hint redraws the feature once. The exact comparison also shows that
  // making the line caused no redraw.
  line->GetRegistration().NotifyListeners(line);
  EXPECT_EQ(windows.redrawn, std::vector<Feature*>{line});
  PropertyChange property;
  // A property change carries a hint that must not cause a redraw, so the count stays at 1.
  line->GetRegistration().NotifyChange(line, &property);
  EXPECT_EQ(windows.redrawn.size(), 1u);
}

}  // namespace
