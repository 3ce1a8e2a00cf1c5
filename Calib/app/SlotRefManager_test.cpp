/*
 * Plays the marking of control points 1 to 4 with fake windows in place of the marking view. The
 * fixture ties two photographs and their windows to one PointManager and one SlotRefManager, which
 * share a project and a change agent. Choosing a slot sets the active window's cursor and tool
 * mode and makes the slot's control point if it is missing. Click then assigns a new mark to that
 * point and reports it, which leads to the advance callback or stops the marking. Open must come
 * first wherever points are marked; without a project a slot choice does nothing but change the
 * number.
 */
#include "Calib/app/SlotRefManager.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/PointManager.h"
#include "tests/support/FakeMarkingWindow.h"

namespace {

// The main view's side: Mark Point k chooses slot k; the auto-advance moves to k + 1
// and ends after 4 (mode 0 here stands for the mode after the control points).
struct AdvancingView {
  SlotRefManager* refs = nullptr;
  // 1 to 4 is the slot being marked; 0 means that marking has ended.
  int mode = 1;
  void Choose(int m) {
    mode = m;
    if (m >= 1 && m <= 4)
      refs->SelectSlot(m);
    else
      refs->SetMarkingMode(0);
  }
  // Goes 1, 2, 3, 4 and then 0; called in mode 0 it stays at 0.
  void AutoAdvance() { Choose(mode >= 1 && mode < 4 ? mode + 1 : 0); }
};

class SlotRefManagerTest : public ::testing::Test {
 protected:
  // Takes the addresses of windows and refs, which are therefore declared before pointManager and
  // outlive it.
  SlotRefManagerTest() : pointManager(&windows, &refs, nullptr) {
    project.SetChangeAgent(&agent);
    for (int i = 0; i < 2; ++i) {
      photos[i] = new Photograph(VString(("c" + std::to_string(i) + ".bmp").c_str()));
      project.GetPhotoCollection()->AddPhotograph(photos[i]);
      views[i] = std::make_unique<FakeMarkingWindow>(photos[i]);
      windows.windows.push_back(views[i].get());
    }
    // The link is needed in both directions: SelectSlot asserts on its point manager even when no
    // project is set.
    refs.SetPointManager(&pointManager);
    pointManager.SetChangeAgent(&agent);
  }
  // Runs before the members are destroyed, so the agent closes its changes while the project they
  // belong to still exists.
  ~SlotRefManagerTest() override { agent.CommitChanges(); }

  void Open() {
    pointManager.SetProject(&project);
    refs.SetProject(&project);
    // Activated last, so that refs has its project by then. SetProject has just cleared the
    // reference point, so this activation prepares no window; the first SelectSlot does.
    pointManager.ActivePV(views[0].get());
  }
  // A click in the active window as the marking view handles it in tool mode 3.
  MarkedPoint* Click(int i, double x, double y) {
    pointManager.CommitChanges();
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(x), RandomVariable(y)), &agent, 0);
    pointManager.AssignObjectPoint(mark);
    // The mark must be in the photograph before PointMarked: ReferenceDone ignores a mark that the
    // active window's photograph does not contain, and marking would not advance.
    photos[i]->AddMarkedPoint(mark);
    pointManager.PointMarked(mark);
    return mark;
  }
  // Ids in list order, so that a comparison checks the order as well as the set.
  std::vector<long> Ids() {
    std::vector<long> ids;
    ChangableCollection* points = project.GetObjectPointCollection();
    for (int i = 0; i < points->count(); ++i) ids.push_back(static_cast<ObjectPoint*>(points->idAt(i))->GetId());
    return ids;
  }

  ChangeAgent agent;
  Project project;
  Photograph* photos[2] = {};
  std::unique_ptr<FakeMarkingWindow> views[2];
  FakeMarkingWindows windows;
  SlotRefManager refs;
  PointManager pointManager;
};

TEST_F(SlotRefManagerTest, WithoutAProjectASlotOnlyChangesTheSlot) {
  pointManager.ActivePV(views[0].get());
  refs.SelectSlot3();
  EXPECT_EQ(refs.GetCurrentSlot(), 3);
  EXPECT_EQ(refs.GetSlotCursor(), nullptr);
  EXPECT_EQ(pointManager.GetMarkingMode(), 0);
  EXPECT_TRUE(views[0]->cursors.empty());
  // With no collection to make a point in, the manager hands back its reference point, still null.
  EXPECT_EQ(refs.GetReferencePoint(), nullptr);
}

TEST_F(SlotRefManagerTest, MarkingPointsOneToFourWithAutoAdvance) {
  Open();
  AdvancingView view{&refs};
  refs.SetAdvanceCallback(&view, &AdvancingView::AutoAdvance);
  view.Choose(1);
  const char* cursors[] = {"UC_MarkOne", "UC_MarkTwo", "UC_MarkThree", "UC_MarkFour"};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(views[0]->toolMode, 3);
    EXPECT_EQ(views[0]->cursors.back(), std::make_pair(3, std::string(cursors[k - 1])));
    // The loop chooses no slot itself: each click fires the callback, which selects k + 1, and the
    // click at 4 switches the marking mode off.
    MarkedPoint* mark = Click(0, 10.0 * k, 5);
    EXPECT_EQ(mark->GetObjectPoint()->GetId(), k);
    EXPECT_EQ(mark->GetObjectPoint()->GetChangeAgent(), nullptr);
  }
  EXPECT_EQ(view.mode, 0);
  EXPECT_EQ(pointManager.GetMarkingMode(), 0);
  EXPECT_EQ(Ids(), (std::vector<long>{1, 2, 3, 4}));
  // A second photograph joins the same four points.
  pointManager.ActivePV(views[1].get());
  // Needed because the mode is 0 after point 4, and activating a window prepares it just while the
  // manager is in its marking mode.
  view.Choose(1);
  for (int k = 1; k <= 4; ++k) Click(1, 20.0 * k, 7);
  EXPECT_EQ(Ids(), (std::vector<long>{1, 2, 3, 4}));
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(static_cast<ObjectPoint*>(project.GetObjectPointCollection()->idAt(k))->GetNumberOfPhotographs(0), 2);
  // Points made later do not reuse the control ids.
  EXPECT_GT(project.NewPointId(), 4);
}

TEST_F(SlotRefManagerTest, WithoutAutoAdvanceTheWindowStopsMarking) {
  Open();
  refs.SelectSlot2();
  MarkedPoint* mark = Click(0, 3, 3);
  // Without a callback the manager sets tool mode 9 and keeps the slot, so a further click does
  // not place a second mark.
  EXPECT_EQ(views[0]->toolMode, 9);
  EXPECT_EQ(refs.GetCurrentSlot(), 2);
  // One undo takes back the mark and the control point it made.
  agent.UndoAllChanges();
  agent.CommitChanges();
  EXPECT_EQ(photos[0]->GetMarkedPoints()->count(), 0);
  EXPECT_TRUE(Ids().empty());
  (void)mark;
}

TEST_F(SlotRefManagerTest, ControlPointsStayInIdOrderWhateverTheMarkingOrder) {
  Open();
  // The list grows as 3, then 1 3, then 1 3 4, then 1 2 3 4. The point is already inserted by
  // SelectSlot, which prepares the active window, before the click marks it.
  for (int slot : {3, 1, 4, 2}) {
    refs.SelectSlot(slot);
    Click(0, slot, slot);
  }
  EXPECT_EQ(Ids(), (std::vector<long>{1, 2, 3, 4}));
}

TEST_F(SlotRefManagerTest, ActivatingAWindowPreparesItForTheCurrentSlot) {
  Open();
  refs.SelectSlot2();
  Click(0, 3, 3);
  // Emptied so that the comparison sees just what the activation sets.
  views[1]->cursors.clear();
  pointManager.ActivePV(views[1].get());
  EXPECT_EQ(views[1]->cursors, (std::vector<std::pair<int, std::string>>{{3, "UC_MarkTwo"}}));
  EXPECT_EQ(views[1]->toolMode, 3);
  // Overwritten so that the 9 expected below must come from the new activation and not from the
  // earlier click.
  views[0]->toolMode = 0;
  pointManager.ActivePV(views[0].get());
  EXPECT_EQ(views[0]->toolMode, 9);  // control point 2 is marked there already
}

// Control point 2 deleted and made again stands last in the list, after another point:
// activating a window still prepares it for slot 2.
TEST_F(SlotRefManagerTest, ActivatingAWindowFindsTheSlotsPointByIdWhereverItStands) {
  Open();
  for (int slot = 1; slot <= 4; ++slot) {
    refs.SelectSlot(slot);
    Click(0, slot, slot);
  }
  ChangableCollection* points = project.GetObjectPointCollection();
  // Gets id 5, because making the control points reserved ids up to 4.
  points->add(new ObjectPoint(points, project.NewPointId(), nullptr));
  ObjectPoint* two = calib3::FindControlPoint(project, 2);
  ASSERT_NE(two, nullptr);
  points->RemoveQuietly(two);
  // The qualified call uses the base class's add, which appends at the end and so undoes the id
  // order.
  points->VOrdCollect::add(two);
  // Checks the setup: id 3 now stands second, where a lookup by position would expect id 2.
  ASSERT_EQ(Ids(), (std::vector<long>{1, 3, 4, 5, 2}));
  // Makes point 2 the reference point again; the loop above left it at 4, and the activation
  // follows the reference point's id.
  refs.SelectSlot2();
  views[1]->cursors.clear();
  views[1]->toolMode = 0;
  pointManager.ActivePV(views[1].get());
  EXPECT_EQ(views[1]->cursors, (std::vector<std::pair<int, std::string>>{{3, "UC_MarkTwo"}}));
  EXPECT_EQ(views[1]->toolMode, 3);
}

TEST_F(SlotRefManagerTest, ASkippedActionDoesNotAdvance) {
  Open();
  int advances = 0;
  refs.SetAdvanceCallback(&advances, [&advances] { ++advances; });
  refs.SelectSlot1();
  // Ends the action with no mark placed; ReferenceDone returns before the callback when it has no
  // mark.
  pointManager.EndAction();
  EXPECT_EQ(advances, 0);
  EXPECT_EQ(views[0]->toolMode, 3);
  Click(0, 1, 1);
  EXPECT_EQ(advances, 1);
}

// Control points 1 to 4 made before they are marked, by choosing the slots, by setting
// the scale or by marking point 4 first, are sound to the check and survive a repair.
TEST_F(SlotRefManagerTest, UnmarkedControlPointsSurviveCheckAndRepair) {
  enum class Made { bySlots, byScale, byMarkingPoint4 };
  for (const Made made : {Made::bySlots, Made::byScale, Made::byMarkingPoint4}) {
    SCOPED_TRACE(static_cast<int>(made));
    Project fresh;
    fresh.SetCamera(new Camera);
    if (made == Made::byScale) {
      calib3::SetCalibrationScale(fresh, 1.0);
    } else if (made == Made::byMarkingPoint4) {
      Photograph* photo = calib3::AddCalibrationPhoto(fresh, VString("grid.bmp"), 120, 80);
      calib3::MarkControlPoint(fresh, photo, 4, 10, 20);
    } else {
      pointManager.SetProject(&fresh);
      refs.SetProject(&fresh);
      // An active window is required here: SelectSlot makes the control point while preparing a
      // window, and without one it would leave the project empty.
      pointManager.ActivePV(views[0].get());
      for (int slot = 1; slot <= 4; ++slot) refs.SelectSlot(slot);
    }
    ASSERT_EQ(fresh.GetObjectPointCollection()->count(), 4);
    VOrdCollect msgs;
    // The second argument 0 checks without changing anything, 1 repairs; the first message is
    // printed if the check fails.
    EXPECT_EQ(fresh.CheckConsistency(&msgs, 0), 1)
        << (msgs.count() ? static_cast<VString*>(msgs.idAt(0))->c_str() : "");
    fresh.CheckConsistency(&msgs, 1);
    // The messages are heap objects that the list does not free here, so the test deletes them.
    for (int i = 0; i < msgs.count(); ++i) delete msgs.idAt(i);
    EXPECT_EQ(fresh.GetObjectPointCollection()->count(), 4);
    // The managers belong to the fixture and outlive this round's project, so they let go of it
    // before it is destroyed.
    pointManager.SetProject(nullptr);
    refs.SetProject(nullptr);
  }
}

}  // namespace
