/*
 * Runs the undo list against a small model object that submits its old state before each change.
 * Undo calls back into the same setters, so restoring a value submits the record that redoes it.
 * The tests follow this loop through merging, undo, commit and notification. Because a record
 * calls its client when it is undone or committed, the clients must be alive whenever the list is
 * settled, including in the agent's destructor.
 */
#include "Tarquil/framework/ChangeAgent.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/framework/ChangeRecord.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/framework/UndoRecords.h"

namespace {

// A model object with a position and a control flag, recorded as the model does:
// each setter submits the old state; undo restores through the setters.
class Point : public VObject {
 public:
  explicit Point(ChangeAgent* agent) : agent(agent) {}

  // The old value must be submitted before the assignment, or undo would restore the new one. A
  // point without an agent just changes.
  void SetPosition(int p) {
    if (agent) {
      agent->SubmitChange(new PositionChange(position, this, &Point::UndoChange, &Point::CommitChange,
                                             &Point::CoversChange));
    }
    position = p;
  }
  void SetControl(int c) {
    if (agent) {
      agent->SubmitChange(new ControlChange(nullptr, control, this, &Point::UndoChange,
                                            &Point::CommitChange, &Point::CoversChange));
    }
    control = c;
  }

  // Restores through the setters, not the fields: that is what fills the list for the redo.
  int UndoChange(ChangeRecord* r) {
    if (r->isA(PositionChangeCls)) SetPosition(static_cast<PositionChange*>(r)->GetPosition<int>());
    if (r->isA(ControlChangeCls)) SetControl(static_cast<ControlChange*>(r)->GetControlFlag());
    return 1;
  }
  // Counts records dropped because an older one covers them as well as those settled by
  // CommitChanges.
  int CommitChange(ChangeRecord*) {
    ++commits;
    return 1;
  }
  // Looks at the older record's class only, as the model's clients do.
  int CoversChange(ChangeRecord*, ChangeRecord* older) { return older->isA(PositionChangeCls); }

  ChangeAgent* agent;
  int position = 0;
  int control = 0;
  int commits = 0;
};

struct NotifyCounter {
  int OnAgent(VObject*, RegisteredChange*) { return ++count; }
  int count = 0;
};

}  // namespace

TEST(ChangeAgent, WalkABAKeepsTwoRecordsAndUndoTwiceRedoes) {
  ChangeAgent agent;
  Point a(&agent), b(&agent);
  EXPECT_EQ(agent.IsEmpty(), 1);
  a.SetPosition(1);
  b.SetPosition(5);
  // The list holds a with 0 and b with 0. The new record holds 1 and is not needed, as undo must
  // go back to 0, so the older one stays.
  a.SetPosition(2);  // merged into a's first record: the walk skips b's
  ASSERT_EQ(agent.Count(), 2);
  EXPECT_EQ(agent.RecordAt(0)->GetClient(), &a);
  EXPECT_EQ(static_cast<PositionChange*>(agent.RecordAt(0))->GetPosition<int>(), 0);
  EXPECT_EQ(a.commits, 1);  // the covered record was committed and dropped

  agent.UndoAllChanges();
  EXPECT_EQ(a.position, 0);
  EXPECT_EQ(b.position, 0);
  // b was restored first, so the list is now b with 5 and a with 2. The old list was set aside
  // before the undo, so these records do not merge with it.
  ASSERT_EQ(agent.Count(), 2);  // the redo records

  agent.UndoAllChanges();
  EXPECT_EQ(a.position, 2);
  EXPECT_EQ(b.position, 5);
  // The agent is declared first and destroyed last; its destructor would otherwise commit records
  // whose points are gone.
  agent.CommitChanges();  // while the clients live
}

TEST(ChangeAgent, RecordCoversOnlyOlderRecordOfItsClass) {
  ChangeAgent agent;
  Point p(&agent);
  p.SetPosition(3);
  // CoversChange answers yes here because the older record is a position change. The agent
  // compares the classes first, so the control record is kept; without that, undo would leave
  // control at 1.
  p.SetControl(1);  // the client's test would drop it behind the position record
  ASSERT_EQ(agent.Count(), 2);
  agent.UndoAllChanges();
  EXPECT_EQ(p.control, 0);
  EXPECT_EQ(p.position, 0);
  agent.CommitChanges();
}

TEST(ChangeAgent, NotifiesWhenTheListFillsAndEmpties) {
  ChangeAgent agent;
  NotifyCounter counter;
  RegisteredObject listener(agent.GetRegistration(), &NotifyCounter::OnAgent, &counter);
  agent.CommitChanges();  // no list yet
  EXPECT_EQ(counter.count, 0);
  Point p(&agent), q(&agent);
  p.SetPosition(1);
  EXPECT_EQ(counter.count, 1);
  q.SetPosition(1);
  // Only the step from zero records to one notifies, so the second record is silent.
  EXPECT_EQ(counter.count, 1);
  agent.CommitChanges();
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(agent.IsEmpty(), 1);
  EXPECT_EQ(p.commits + q.commits, 2);
  agent.CommitChanges();  // empty, but the list exists
  EXPECT_EQ(counter.count, 3);
}

TEST(ChangeAgent, ModifiedFlagIsIndependentOfTheList) {
  ChangeAgent agent;
  Point p(&agent);
  EXPECT_EQ(agent.IsModified(), 0);
  p.SetPosition(1);
  EXPECT_EQ(agent.IsModified(), 1);
  // Committing settles the records but does not clear the flag, which needs ClearModified.
  agent.CommitChanges();
  EXPECT_EQ(agent.IsModified(), 1);
  agent.ClearModified();
  EXPECT_EQ(agent.IsModified(), 0);
  agent.SetModified();
  EXPECT_EQ(agent.IsModified(), 1);
}

TEST(ChangeAgent, DestructionCommitsWhatIsPending) {
  // The point starts without an agent so that it can be declared outside the block and outlive the
  // agent that commits its record.
  Point p(nullptr);
  {
    ChangeAgent agent;
    p.agent = &agent;
    p.SetPosition(4);
  }
  EXPECT_EQ(p.commits, 1);
}

TEST(CameraChange, OwnsItsCopyUntilTaken) {
  struct Copy : VObject {
    explicit Copy(int* deaths) : deaths(deaths) {}
    ~Copy() override { ++*deaths; }
    int* deaths;
  };
  int deaths = 0;
  {
    CameraChange kept(new Copy(&deaths));
  }
  EXPECT_EQ(deaths, 1);
  CameraChange taken(new Copy(&deaths));
  // Ownership moves to the caller, so the record must forget the pointer; if both kept it, the
  // copy would be deleted twice.
  std::unique_ptr<VObject> copy = taken.TakeSavedCamera();
  EXPECT_EQ(taken.GetSavedCamera<Copy>(), nullptr);
  copy.reset();
  EXPECT_EQ(deaths, 2);
}

TEST(ChangeAgent, RecordsSubmittedWhileCommittingAreCommittedToo) {
  ChangeAgent agent;
  VObject client;
  int commits = 0;
  auto second = [&](ChangeRecord*) { return ++commits; };
  auto first = [&](ChangeRecord*) {
    // The agent has already moved its list aside, so this record lands in an empty one and is not
    // compared with the one being committed. The agent repeats until its list stays empty, hence
    // two commits.
    agent.SubmitChange(new ChangeRecord(&client, {}, second, {}));
    return ++commits;
  };
  agent.SubmitChange(new ChangeRecord(&client, {}, first, {}));
  agent.CommitChanges();
  EXPECT_EQ(commits, 2);
  EXPECT_TRUE(agent.IsEmpty());
}
