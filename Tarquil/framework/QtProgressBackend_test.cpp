/*
 * Checks the Qt side of progress display: input blocking, the timer, and the cancel path through a
 * real dialog. The first two tests drive QtProgressBackend directly. The last builds a Progress
 * task and lets a scripted user interface answer the question that a click on the quit button
 * raises.
 */
#include "Tarquil/framework/QtProgressBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressDialog.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "platform/ui/RecordingUserInterface.h"

namespace {

class KeyCounter : public QWidget {
 public:
  int keys = 0;

 protected:
  // Leaves the event accepted, so Qt does not pass the key on to a parent widget and each press
  // counts once.
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

void PressKey(QWidget* target) {
  // sendEvent delivers at once, so the count can be checked without running an event loop.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(target, &press);
}

ProgressDialog* FindProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // topLevelWidgets also lists hidden windows, so a null result means the dialog is gone, not
    // merely hidden.
    if (auto* dialog = dynamic_cast<ProgressDialog*>(w)) return dialog;
  }
  return nullptr;
}

}  // namespace

TEST(QtProgressBackend, InputAndCloseToEarlierWindowsAreDroppedOnlyWhileBlocking) {
  KeyCounter main;
  KeyCounter child;
  child.setParent(&main);
  main.show();
  QtProgressBackend backend;
  backend.BeginInputBlock();
  KeyCounter later;  // a box opened during the work
  later.show();

  PressKey(&main);
  PressKey(&child);
  PressKey(&later);
  main.close();
  EXPECT_EQ(main.keys, 0);
  EXPECT_EQ(child.keys, 0);
  EXPECT_EQ(later.keys, 1);
  EXPECT_TRUE(main.isVisible());

  backend.EndInputBlock();
  PressKey(&main);
  EXPECT_EQ(main.keys, 1);
}

TEST(QtProgressBackend, TimerFiresFromThePump) {
  QtProgressBackend backend;
  int fired = 0;
  ASSERT_TRUE(backend.StartTimer(0, [&] { ++fired; }));
  backend.PumpMessages();
  EXPECT_EQ(fired, 1);
  // Stopped before the pump runs, so the count stays at 1.
  backend.StartTimer(0, [&] { ++fired; });
  backend.StopTimer();
  backend.PumpMessages();
  EXPECT_EQ(fired, 1);
}

TEST(QtProgressBackend, QuitButtonOfTheRealDialogEndsTheOperation) {
  RecordingUserInterface ui;
  ui.ScriptAnswer(UiAnswer::yes);
  QWidget mainView;
  mainView.show();
  ProgressMonitor monitor;
  monitor.SetAppView(&mainView);
  bool thrown = false;
  try {
    Progress task("Auto-marking", 1, 10, true);
    ProgressDialog* dialog = FindProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Auto-marking");
    auto* quit = dialog->findChild<QPushButton*>("id102");
    ASSERT_NE(quit, nullptr);
    // Queued, not run here: the click happens once SetValue lets events through, and its exception
    // reaches the catch below.
    QTimer::singleShot(0, quit, [quit] { quit->click(); });  // clicked during the next step
    task.SetValue(1);
  } catch (const UserTerminatedException&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(ui.Count(RecordingUserInterface::Kind::yesNo), 1);
  EXPECT_EQ(FindProgressDialog(), nullptr);  // deleted with the last task
}
