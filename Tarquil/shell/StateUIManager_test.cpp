/*
 * Tests which update hook a refresh reaches, how key bindings are made, withdrawn, replaced and
 * cleaned up, what happens to exceptions thrown by commands, and how key codes translate to Qt
 * keys. Commands are triggered through PerformKey with a code instead of real key presses, and
 * their effect is read from counters in the test view. The key table is shared by the whole
 * program, so the tests rely on each manager's destructor to clear its bindings before the next
 * test starts.
 */
#include "Tarquil/shell/StateUIManager.h"

#include <gtest/gtest.h>

#include "Tarquil/shell/UncaughtException.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TestProjectView.h"

namespace {

constexpr int kCtrlS = 0x2053;
constexpr int kCtrl1 = 0x2031;
constexpr int kDelete = 0x2E;

// Parallel to kKeyHandlers by index. Only the handler table has a closing null, and its length
// decides how many codes are used.
const int kKeyCodes[] = {kCtrlS, kCtrl1, kDelete};
const ViewHandler kKeyHandlers[] = {static_cast<ViewHandler>(&TestProjectView::CommandA),
                                    static_cast<ViewHandler>(&TestProjectView::CommandB),
                                    static_cast<ViewHandler>(&TestProjectView::ThrowRuntime), nullptr};

// Counts the calls of each hook, so a test can tell which one a refresh chose.
class CountingUI : public StateUIManager {
 public:
  CountingUI(ProjectView* view, const int* codes = kKeyCodes, const ViewHandler* handlers = kKeyHandlers)
      : StateUIManager("MENU", nullptr, nullptr, view, codes, handlers) {}
  void UpdateUI() override { ++ui; }
  void UpdateUIA() override { ++uiA; }
  void UpdateUIB() override { ++uiB; }
  void UpdateLocked() override { ++lockedCalls; }
  int ui = 0, uiA = 0, uiB = 0, lockedCalls = 0;
};

class StateUIManagerTest : public ::testing::Test {
 protected:
  // A fixture member, so it outlives the managers declared in the test bodies, which hold a
  // pointer to it.
  TestProjectView view;
};

TEST_F(StateUIManagerTest, RefreshRunsItsHookUnlessLocked) {
  CountingUI manager(&view);
  manager.Refresh();
  manager.RefreshA();
  manager.RefreshB();
  EXPECT_EQ((std::vector<int>{manager.ui, manager.uiA, manager.uiB, manager.lockedCalls}),
            (std::vector<int>{1, 1, 1, 0}));
  manager.SetLocked(1);
  manager.Refresh();
  manager.RefreshA();
  manager.RefreshB();
  // The three locked refreshes all went to UpdateLocked, and the other counts stand still.
  EXPECT_EQ((std::vector<int>{manager.ui, manager.uiA, manager.uiB, manager.lockedCalls}),
            (std::vector<int>{1, 1, 1, 3}));
  manager.SetLocked(0);
  manager.Refresh();
  EXPECT_EQ(manager.ui, 2);
}

TEST_F(StateUIManagerTest, AcceleratorsRunTheirCommandOnlyWhileBound) {
  CountingUI manager(&view);
  EXPECT_EQ(StateUIManager::PerformKey(kCtrlS), 0);
  manager.EnableAccelerator(1, 0);
  EXPECT_EQ(StateUIManager::PerformKey(kCtrlS), 1);
  EXPECT_EQ(view.a, 1);
  manager.EnableAccelerator(0, 0);
  EXPECT_EQ(StateUIManager::PerformKey(kCtrlS), 0);
  EXPECT_EQ(view.a, 1);
}

TEST_F(StateUIManagerTest, ActivateRestoresExactlyTheKeysThatWereOn) {
  CountingUI manager(&view);
  manager.EnableAccelerator(1, 0);
  manager.EnableAccelerator(1, 1);
  // Switched on and off again, so that its mark is 0 and Activate(1) has a key it must leave
  // unbound.
  manager.EnableAccelerator(0, 1);
  manager.EnableAccelerator(1, 2);
  manager.Activate(0);
  EXPECT_EQ(StateUIManager::IsKeyBound(kCtrlS) + StateUIManager::IsKeyBound(kCtrl1) +
                StateUIManager::IsKeyBound(kDelete),
            0);
  manager.Activate(1);
  EXPECT_EQ(StateUIManager::IsKeyBound(kCtrlS), 1);
  EXPECT_EQ(StateUIManager::IsKeyBound(kCtrl1), 0);
  EXPECT_EQ(StateUIManager::IsKeyBound(kDelete), 1);
}

TEST_F(StateUIManagerTest, BindingABoundKeyReplacesTheEarlierBinding) {
  TestProjectView other;
  CountingUI first(&view);
  // Declared before the manager that reads it, because the manager's destructor still walks this
  // table. With one handler, only the first of the three codes is used.
  const ViewHandler otherHandlers[] = {static_cast<ViewHandler>(&TestProjectView::CommandB), nullptr};
  CountingUI second(&other, kKeyCodes, otherHandlers);
  first.EnableAccelerator(1, 0);
  second.EnableAccelerator(1, 0);
  StateUIManager::PerformKey(kCtrlS);
  // Both managers bound Ctrl+S; only the later one's view received the command.
  EXPECT_EQ(view.a, 0);
  EXPECT_EQ(other.b, 1);
}

TEST_F(StateUIManagerTest, NoBindingOutlivesItsManager) {
  {
    CountingUI manager(&view);
    manager.EnableAccelerator(1, 0);
  }
  // The view is still alive here, so the binding was removed by the manager's destructor and not
  // by the loss of the view.
  EXPECT_EQ(StateUIManager::IsKeyBound(kCtrlS), 0);
}

TEST_F(StateUIManagerTest, WithoutKeyTablesThereAreNoBindings) {
  CountingUI manager(&view, nullptr, nullptr);
  // With null tables this returns before indexing anything, so index 0 is harmless although no key
  // exists.
  manager.EnableAccelerator(1, 0);
  manager.Activate(1);
  EXPECT_EQ(StateUIManager::IsKeyBound(kCtrlS), 0);
  EXPECT_EQ(manager.IsAcceleratorOn(0), 0);
}

TEST_F(StateUIManagerTest, ACommandsStrayExceptionIsKeptForTheMainRoutine) {
  CountingUI manager(&view);
  manager.EnableAccelerator(1, 2);
  // Answers 1 although the command throws: PerformCommand catches the exception and PerformKey
  // does not pass on its result.
  EXPECT_EQ(StateUIManager::PerformKey(kDelete), 1);
  std::exception_ptr kept = TakeUncaughtException();
  ASSERT_TRUE(kept);
  EXPECT_THROW(std::rethrow_exception(kept), std::runtime_error);
  // Taking the exception also clears it, so a second call finds none.
  EXPECT_FALSE(TakeUncaughtException());
}

TEST_F(StateUIManagerTest, ACommandOutOfMemoryShowsTheLowMemoryBox) {
  RecordingUserInterface ui;
  // Called on the view directly, since PerformKey would hide the 0 that reports the failure.
  // Running out of memory is answered with a message, so no exception is kept.
  EXPECT_EQ(view.PerformCommand(static_cast<ViewHandler>(&TestProjectView::ThrowMemory)), 0);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0], "Low memory.\nClose other applications or photographs.");
  EXPECT_FALSE(TakeUncaughtException());
}

TEST(StateUIManagerKeys, KeyCodesBecomeQtKeys) {
  struct Case {
    int code;
    QKeyCombination key;
  };
  // One case or more for each kind of code: letter, digit, named key, function key and unknown.
  // 0x1070 is 0x1000 for Alt plus 0x70 for F1.
  const Case cases[] = {
      {0x2053, QKeyCombination(Qt::ControlModifier, Qt::Key_S)},
      {0x2031, QKeyCombination(Qt::ControlModifier, Qt::Key_1)},
      {0x4025, QKeyCombination(Qt::ShiftModifier, Qt::Key_Left)},
      {0x28, QKeyCombination(Qt::Key_Down)},
      {0x2E, QKeyCombination(Qt::Key_Delete)},
      {0x1070, QKeyCombination(Qt::AltModifier, Qt::Key_F1)},
      {0x07, QKeyCombination(Qt::Key_unknown)},
  };
  for (const Case& c : cases) EXPECT_EQ(StateUIManager::QtKeyFromKeyCode(c.code), c.key) << std::hex << c.code;
}

}  // namespace
