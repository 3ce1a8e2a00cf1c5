/*
 * Tests the event guard by sending user events to a window whose handlers throw, with a recording
 * user interface in place of message boxes. Each Deliver call runs the window's next action and
 * returns what the guard returned.
 */
#include "Calib/app/CalibApplication.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tarquil/framework/Format.h"
#include "platform/ui/RecordingUserInterface.h"

namespace {

// A window whose handler of its own events runs the next action in turn.
class HandlerWindow : public QWidget {
 public:
  explicit HandlerWindow(std::vector<std::function<void()>> actions) : actions(std::move(actions)) {}
  int handled = 0;

 protected:
  bool event(QEvent* e) override {
    // Other events, such as those Qt sends by itself, must not use up an action.
    if (e->type() != QEvent::User) return QWidget::event(e);
    // The counter moves on before the action runs, so an action that throws is counted too.
    actions.at(handled++)();
    return true;
  }

 private:
  std::vector<std::function<void()>> actions;
};

bool Deliver(QWidget& window) {
  QEvent event(QEvent::User);
  return CalibApplication::NotifyGuarded(*qApp, &window, &event);
}

TEST(CalibApplication, AnExceptionThatAHandlerLetsThroughIsReportedAndTheProgramGoesOn) {
  RecordingUserInterface ui;
  HandlerWindow window({[] { throw std::out_of_range("index"); }, [] { throw 7; }, [] {}});
  EXPECT_FALSE(Deliver(window));
  EXPECT_FALSE(Deliver(window));
  EXPECT_TRUE(Deliver(window));
  EXPECT_EQ(window.handled, 3);
  // A standard exception and a thrown int are both expected to be reported with this same kind.
  const std::string expected = FormatTextId(4150, "-type unknown-");
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{expected, expected}));
}

TEST(CalibApplication, MemoryRunningOutInAnEventShowsTheLowMemoryReport) {
  RecordingUserInterface ui;
  HandlerWindow window({[] { throw std::bad_alloc(); }});
  EXPECT_FALSE(Deliver(window));
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("memory"), std::string::npos) << ui.MessageTexts()[0];
}

}  // namespace
