/*
 * Exercises the link between Registration and RegisteredObject from both ends: call order,
 * duplicate attaches, and either side changing or dying, even in the middle of a notification.
 * Each Listener pairs a Watcher with the object that calls it, and the watchers of a test append
 * to one shared log, whose contents show who ran and in what order. The last two tests cover the
 * hint classes and the assertions.
 */
#include "Tarquil/framework/Registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"

namespace {

// A listener's client that logs its calls and can act on other listeners meanwhile.
struct Watcher {
  explicit Watcher(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  int OnChange(VObject* sender, RegisteredChange* hint) {
    log->push_back(name + (hint ? "+hint" : ""));
    lastSender = sender;
    // Runs inside the notification, which lets a test detach, destroy or attach listeners halfway
    // through the walk.
    if (action) action();
    // An arbitrary value that shows Notify passes the method's result back.
    return 7;
  }
  std::string name;
  std::vector<std::string>* log;
  VObject* lastSender = nullptr;
  std::function<void()> action;
};

struct Listener {
  Listener(const std::string& name, std::vector<std::string>* log)
      : watcher(name, log), object(&Watcher::OnChange, &watcher) {}
  // Declared before object, so it is destroyed after it: the listener unlinks while its client
  // still exists.
  Watcher watcher;
  RegisteredObject object;
};

}  // namespace

TEST(Registration, NotifiesInAttachOrderWithSenderAndHint) {
  std::vector<std::string> log;
  Registration reg;
  Listener a("a", &log), b("b", &log);
  // b goes first, against the order of declaration, so the log proves that attach order decides.
  b.object.AttachTo(reg);
  a.object.AttachTo(reg);
  VObject sender;
  reg.NotifyListeners(&sender);
  MovementRegChng hint;
  reg.NotifyChange(&sender, &hint);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "b+hint", "a+hint"}));
  EXPECT_EQ(a.watcher.lastSender, &sender);
  EXPECT_EQ(a.object.Notify(&sender, nullptr), 7);
}

TEST(Registration, DoubleAttachLeavesOneEntryEachSide) {
  std::vector<std::string> log;
  Registration reg;
  Listener a("a", &log);
  a.object.AttachTo(reg);
  a.object.AttachTo(reg);
  EXPECT_EQ(reg.GetListeners().size(), 1u);
  EXPECT_EQ(a.object.GetRegistrations().size(), 1u);
  reg.NotifyListeners(nullptr);
  EXPECT_EQ(log.size(), 1u);
}

TEST(Registration, ListenersMayDetachDuringANotification) {
  std::vector<std::string> log;
  Registration reg;
  Listener a("a", &log), b("b", &log), c("c", &log);
  for (Listener* l : {&a, &b, &c}) l->object.AttachTo(reg);
  // a detaches itself and b; c still runs, b does not.
  a.watcher.action = [&] {
    a.object.DetachFrom(reg);
    reg.DetachListener(&b.object);
  };
  // The walk's copy holds a, b and c. b is no longer in the live list at its turn and is skipped,
  // while c is still there and runs.
  reg.NotifyListeners(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(reg.GetListeners(), (std::vector<RegisteredObject*>{&c.object}));
  EXPECT_TRUE(a.object.GetRegistrations().empty());
  EXPECT_TRUE(b.object.GetRegistrations().empty());
}

TEST(Registration, ListenerMayBeDestroyedOrAddedDuringANotification) {
  std::vector<std::string> log;
  Registration reg;
  Listener a("a", &log);
  auto b = std::make_unique<Listener>("b", &log);
  Listener late("late", &log);
  a.object.AttachTo(reg);
  b->object.AttachTo(reg);
  a.watcher.action = [&] {
    // The destructor takes b off the live list, so the walk never calls through the dead pointer
    // still in its copy.
    b.reset();
    late.object.AttachTo(reg);
  };
  reg.NotifyListeners(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // Without this, the second walk would run the action again.
  a.watcher.action = nullptr;
  reg.NotifyListeners(nullptr);
  // late was missing from the first walk's copy, so it is called from the second on.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "late"}));
}

TEST(Registration, RegistrationMayDieDuringItsNotification) {
  std::vector<std::string> log;
  auto reg = std::make_unique<Registration>();
  Listener a("a", &log), b("b", &log);
  a.object.AttachTo(*reg);
  b.object.AttachTo(*reg);
  // Deletes the registration inside a's call. The walk then stops before b, and the destructor has
  // already unlinked b.
  a.watcher.action = [&] { reg.reset(); };
  Registration* raw = reg.get();
  raw->NotifyListeners(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(b.object.GetRegistrations().empty());
}

TEST(Registration, EitherSideMayBeDestroyedFirst) {
  std::vector<std::string> log;
  Listener keep("keep", &log);
  {
    Registration reg;
    keep.object.AttachTo(reg);
  }
  EXPECT_TRUE(keep.object.GetRegistrations().empty());

  Registration r1, r2, r3;
  {
    Listener gone("gone", &log);
    // One listener on three registrations: its destructor has to leave all of them.
    for (Registration* r : {&r1, &r2, &r3}) gone.object.AttachTo(*r);
  }
  for (Registration* r : {&r1, &r2, &r3}) {
    EXPECT_TRUE(r->GetListeners().empty());
    r->NotifyListeners(nullptr);
  }
  EXPECT_TRUE(log.empty());
}

TEST(Registration, CopyOfAnObjectDoesNotCopyItsListeners) {
  std::vector<std::string> log;
  Registration reg;
  Listener a("a", &log);
  a.object.AttachTo(reg);
  Registration copy(reg);
  copy.NotifyListeners(nullptr);
  EXPECT_TRUE(log.empty());
  // Still 1: the copy did not add itself to a's registrations.
  EXPECT_EQ(a.object.GetRegistrations().size(), 1u);
}

TEST(RegisteredChange, HintsAreToldApartByClass) {
  CollectionRegChng added(CollectionRegChng::kRemoved, nullptr);
  ObjectPointRegChng control(ObjectPointRegChng::kControl);
  EXPECT_TRUE(added.isA(CollectionRegChngCls));
  EXPECT_TRUE(added.isA(RegisteredChangeCls));
  EXPECT_FALSE(added.isA(MovementRegChngCls));
  EXPECT_EQ(added.GetKind(), 1);
  EXPECT_EQ(control.GetKind(), 1);
  // Creation by name returns a new object, which the unique_ptr deletes.
  std::unique_ptr<VObject> made(createByName("PropertyChange"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isA(PropertyChangeCls));
}

TEST(RegisteredObjectDeathTest, RemovingANeverAttachedRegistrationStops) {
  // Runs each death test in a freshly started process instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RegisteredObject lone;
  Registration reg;
  EXPECT_DEATH(lone.RemoveRegistration(&reg), "Assertion failed: registrations");
  // A default-constructed listener has a null client, which Notify checks before it looks at the
  // method.
  EXPECT_DEATH(lone.Notify(nullptr, nullptr), "Assertion failed: client");
}
