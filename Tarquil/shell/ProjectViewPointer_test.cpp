/*
 * Checks how a project view turns arrow keys and Enter into mouse input for the photograph window
 * under the pointer. Probe windows record the events they receive, while the tests watch the real
 * cursor position and Qt's mouse grabber. In a drag the view grabs the mouse and passes events on,
 * so the tests send mouse events to the view and look for them in the probe. Further tests cover
 * suspending updates, the callbacks dropped when a view dies, and a save question that cannot be
 * shown.
 */
#include "Tarquil/shell/ProjectView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <new>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/views/QMMdiView.h"
#include "Tarquil/shell/StateUIManager.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TestProjectView.h"

namespace {

// Values copied out of a QMouseEvent, which is valid only while it is being delivered.
struct MouseRecord {
  QEvent::Type type;
  QPoint at;  // in the receiver's coordinates
  Qt::MouseButtons buttons;
  bool shift;
};

// The view of a probe window: records the mouse events it gets.
class RecordingView : public QWidget {
 public:
  // Without tracking, Qt drops moves that come with no button held.
  RecordingView() { setMouseTracking(true); }  // as a photo view
  std::vector<MouseRecord> events;

 protected:
  void mousePressEvent(QMouseEvent* e) override { Record(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Record(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Record(e); }

 private:
  // The base class handler is not called, so the event stays accepted and does not travel on to
  // the parent window.
  void Record(QMouseEvent* e) {
    events.push_back({e->type(), e->position().toPoint(), e->buttons(), (e->modifiers() & Qt::ShiftModifier) != 0});
  }
};

// A photograph window whose view is the recording one wherever it is visible.
class ProbeWindow : public QMMdiView {
 public:
  ProbeWindow() {
    view = new RecordingView;
    // The window takes ownership of the view and deletes it with itself.
    setWidget(view);
  }
  ~ProbeWindow() override { NotifyDestroyed(); }
  void ViewChanged() override {}
  // Null means that the point is not over the photograph; the view then has nothing to drag or
  // click.
  QWidget* ViewAtScreenPoint(int x, int y) override {
    return view->rect().contains(view->mapFromGlobal(QPoint(x, y))) ? view : nullptr;
  }
  void SetSelectionCallback(PhotoView::SelectionCallback callback) override {
    // An empty callback is how the owner detaches itself. Others are ignored, as the probe never
    // selects anything.
    if (!callback && selectionCleared) *selectionCleared = true;
  }

  RecordingView* view;
  // Belongs to the test and has to outlive the window; null when the test does not watch it.
  bool* selectionCleared = nullptr;
};

// CursorRight and its siblings take no modifier argument, so Shift has to be set through key
// events, from which Qt keeps its application-wide state.
void SetShift(QWidget* target, bool down) {
  if (down) {
    QTest::keyPress(target, Qt::Key_Shift, Qt::ShiftModifier);
  } else {
    QTest::keyRelease(target, Qt::Key_Shift, Qt::NoModifier);
  }
}

class PointerTest : public ::testing::Test {
 protected:
  PointerTest() {
    view.resize(800, 600);
    view.show();
    probe = new ProbeWindow;
    // The area takes over the window, so the fixture does not delete it.
    view.GetMdiArea()->addSubWindow(probe);
    probe->setGeometry(10, 10, 400, 300);
    probe->show();
    view.GetMdiArea()->setActiveSubWindow(probe);
    // Taken after the geometry is set and the window shown, since the screen position depends on
    // both.
    center = probe->view->mapToGlobal(probe->view->rect().center());
    QCursor::setPos(center);
  }
  // The Shift state outlives the view and would otherwise carry over into the next test.
  ~PointerTest() override { SetShift(&view, false); }

  // Shift+Right: a keyboard drag begins with a left button down at the pointer.
  void BeginDrag() {
    SetShift(&view, true);
    ASSERT_EQ(view.CursorRight(), 1);
    // Expects an empty record beforehand, so a test that drags repeatedly must clear the events
    // first.
    ASSERT_EQ(probe->view->events.size(), 1u);
    const MouseRecord& down = probe->view->events[0];
    EXPECT_EQ(down.type, QEvent::MouseButtonPress);
    // The press lands where the pointer stood before the key; only then does the pointer move one
    // pixel right, to center + (1, 0).
    EXPECT_EQ(down.at, probe->view->mapFromGlobal(center));
    EXPECT_EQ(down.buttons, Qt::LeftButton);
    EXPECT_EQ(QWidget::mouseGrabber(), &view);
    EXPECT_EQ(QCursor::pos(), center + QPoint(1, 0));
  }
  // Delivers the event at once, so its effects are recorded on return. The real cursor does not
  // move, so the event's position and QCursor::pos() can differ.
  void SendToView(QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(view.mapFromGlobal(global)), QPointF(global), button, buttons, modifiers);
    QCoreApplication::sendEvent(&view, &event);
  }
  // The drag ended with a left button up at global.
  void ExpectEnded(const QPoint& global, const char* how) {
    ASSERT_FALSE(probe->view->events.empty()) << how;
    const MouseRecord& up = probe->view->events.back();
    EXPECT_EQ(up.type, QEvent::MouseButtonRelease) << how;
    EXPECT_EQ(up.at, probe->view->mapFromGlobal(global)) << how;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << how;
  }

  RecordingUserInterface ui;
  TestProjectView view;
  ProbeWindow* probe;
  QPoint center;
};

TEST_F(PointerTest, ShiftArrowDragsInThePhotographWindowUntilShiftIsReleased) {
  BeginDrag();
  // The pointer's moves reach the dragged window with Shift, in its coordinates.
  QPoint next = center + QPoint(5, 7);
  SendToView(QEvent::MouseMove, next, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
  ASSERT_EQ(probe->view->events.size(), 2u);
  EXPECT_EQ(probe->view->events[1].type, QEvent::MouseMove);
  EXPECT_EQ(probe->view->events[1].at, probe->view->mapFromGlobal(next));
  EXPECT_TRUE(probe->view->events[1].shift);
  // A further Shift+arrow only moves the pointer.
  ASSERT_EQ(view.CursorDown(), 1);
  EXPECT_EQ(probe->view->events.size(), 2u);
  // Counted from center + (1, 0), where the first arrow left the cursor; the move sent to (5, 7)
  // did not shift it.
  EXPECT_EQ(QCursor::pos(), center + QPoint(1, 1));

  SetShift(&view, false);
  ASSERT_EQ(view.CursorLeft(), 1);
  // The button goes up at (1, 1), where the pointer stood before this arrow, and then the pointer
  // steps left to (0, 1).
  ExpectEnded(center + QPoint(1, 1), "arrow");
  EXPECT_EQ(QCursor::pos(), center + QPoint(0, 1));
  EXPECT_EQ(probe->view->events.size(), 3u);
}

// Each case starts a fresh drag and ends it in another way. A button up counts where its event
// says, center + (20, 30). Enter and a move without Shift end the drag at the real pointer, center
// + (1, 0).
TEST_F(PointerTest, EnterAButtonUpOrAPlainMoveEndsTheDrag) {
  const QPoint elsewhere = center + QPoint(20, 30);
  struct Case {
    const char* how;
    bool atPointer;  // else where the event says
  } cases[] = {{"enter", true}, {"button up", false}, {"plain move", true}};
  for (const Case& c : cases) {
    // The previous round left the pointer one pixel to the right, and BeginDrag measures from
    // center.
    QCursor::setPos(center);
    probe->view->events.clear();
    BeginDrag();
    if (std::string(c.how) == "enter") {
      QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    } else if (std::string(c.how) == "button up") {
      SendToView(QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    } else {
      SendToView(QEvent::MouseMove, elsewhere, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    }
    ExpectEnded(c.atPointer ? center + QPoint(1, 0) : elsewhere, c.how);
    // Press and release only: the move that ends the drag is not itself passed on.
    EXPECT_EQ(probe->view->events.size(), 2u) << c.how;
    SetShift(&view, false);
  }
}

TEST_F(PointerTest, AWindowClosedDuringTheDragFreesTheMouse) {
  BeginDrag();
  // Deleting a child takes it out of its Qt parent, so the view will not delete it again.
  delete probe;
  EXPECT_EQ(view.CursorRight(), 0);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// With no drag under way, Enter gives a complete click, press and release at the same point, and
// leaves no grab behind.
TEST_F(PointerTest, EnterWithoutADragClicksAtThePointer) {
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_EQ(probe->view->events.size(), 2u);
  EXPECT_EQ(probe->view->events[0].type, QEvent::MouseButtonPress);
  EXPECT_EQ(probe->view->events[1].type, QEvent::MouseButtonRelease);
  for (const MouseRecord& e : probe->view->events) EXPECT_EQ(e.at, probe->view->mapFromGlobal(center));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(PointerTest, OutsideThePhotographTheArrowsLeaveThePointer) {
  // Five pixels beyond the view's top left corner, where ViewAtScreenPoint answers null.
  const QPoint outside = probe->view->mapToGlobal(QPoint(-5, -5));
  QCursor::setPos(outside);
  SetShift(&view, true);
  EXPECT_EQ(view.CursorRight(), 0);
  EXPECT_EQ(QCursor::pos(), outside);
  EXPECT_TRUE(probe->view->events.empty());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(PointerTest, SuspendAndResumeReachEveryPhotographWindow) {
  auto* second = new ProbeWindow;
  view.GetMdiArea()->addSubWindow(second);
  // An ordinary subwindow that is no QMMdiView; the walk over the windows has to pass over it.
  auto* plain = new QMdiSubWindow;
  view.GetMdiArea()->addSubWindow(plain);
  view.SuspendPhotoViews();
  EXPECT_EQ(probe->GetUpdatesSuspended(), 1);
  EXPECT_EQ(second->GetUpdatesSuspended(), 1);
  view.ResumePhotoViews();
  EXPECT_EQ(probe->GetUpdatesSuspended(), 0);
  EXPECT_EQ(second->GetUpdatesSuspended(), 0);
}

// The view has to detach its callbacks before Qt deletes the child windows, or they would call
// into a half-destroyed view. ProbeWindow's destructor still notifies, so a count of 0 shows that
// the destroy callback was removed in time.
TEST(ProjectViewLifetime, ClosingTheViewDropsThePhotographWindowsCallbacks) {
  RecordingUserInterface ui;
  int destroyed = 0;
  bool selectionCleared = false;
  auto* view = new TestProjectView;
  auto* probe = new ProbeWindow;
  view->GetMdiArea()->addSubWindow(probe);
  probe->SetDestroyCallback([&](QMMdiView*) { ++destroyed; });
  probe->selectionCleared = &selectionCleared;
  delete view;  // deletes the window after the view's own part
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(selectionCleared);
}

// A question box that cannot be made, as when memory is out.
class NoQuestionUI : public RecordingUserInterface {
 public:
  UiAnswer AskYesNoCancel(const std::string&, const std::string&, QWidget*) override { throw std::bad_alloc(); }
};

// The exception must not escape from QuerySaveChanges. It becomes one low-memory message and the
// answer 1, which keeps the project open with its changes.
TEST(ProjectViewClose, AQuestionThatCannotBeShownReportsLowMemoryAndCancels) {
  NoQuestionUI ui;
  TestProjectView view;
  ASSERT_EQ(view.NewProject(), 1);
  view.SetProject(view.GetProject());
  view.GetChangeAgent()->SetModified();
  EXPECT_EQ(view.QuerySaveChanges(), 1);
  EXPECT_NE(view.GetProject(), nullptr);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(kStringLowMemory)});
  view.CloseProject();
}

}  // namespace
