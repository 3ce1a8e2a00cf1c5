/*
 * Runs MdiPhotoView with real Qt windows in an 800 x 600 MDI area. Each test builds its own
 * MdiFixture with two generated photographs, and most open windows through it and then activate,
 * resize, delete or close them. Results are read from the photo view, from callbacks set as a
 * client would set them, and from the texts kept by the recording user interface.
 */
#include "Tarquil/views/MdiPhotoView.h"

#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/PhotoView.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/PatternImage.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// Members are destroyed in reverse order: the area goes first with its windows, then the
// photographs they show, then the user interface they report to.
struct MdiFixture {
  MdiFixture() {
    area.resize(800, 600);
    area.show();
    for (int i = 0; i < 2; ++i) {
      photos[i].SetNumber(i + 1);
      // release() gives the image up to the photograph, so the fixture does not delete it.
      photos[i].SetImage(MakePatternImage(900, 600).release());
    }
  }
  // The area owns the window, so tests do not delete it. The second window is shifted by 10
  // pixels.
  MdiPhotoView* Open(int i) {
    return new MdiPhotoView(&photos[i], QRect(10 * i, 10 * i, 400, 300), &area, 0);
  }
  ScopedPreferences settings;
  RecordingUserInterface ui;
  Photograph photos[2];  // outlive the windows
  QMdiArea area;
};

TEST(MdiPhotoView, FramesAFittedPhotoViewTitledPhoto) {
  MdiFixture f;
  MdiPhotoView* window = f.Open(0);
  ASSERT_TRUE(window->IsReady());
  PhotoView* view = window->GetPhotoView();
  EXPECT_EQ(window->widget(), view);
  EXPECT_TRUE(window->isEnabled());
  // Compares the first ten characters only: the prefix, the number set by the fixture and the
  // opening bracket.
  EXPECT_EQ(window->windowTitle().left(10).toStdString(), "Photo: 1 (");
  // The whole image inside the photo view's client area, without scroll bars.
  ImageView* image = view->GetImageView();
  EXPECT_LE(image->width(), view->ClientWidth());
  EXPECT_LE(image->height(), view->ClientHeight());
  EXPECT_FALSE(image->ShowsPartOfImage());
  EXPECT_EQ(view->GetHorizontalBar()->maximum(), 0);
  EXPECT_EQ(f.area.subWindowList().size(), 1);
}

TEST(MdiPhotoView, AWindowIsNeverSmallerThan64Pixels) {
  MdiFixture f;
  MdiPhotoView* window = f.Open(0);
  // Both sides are below the minimum, so both are raised to 64.
  window->resize(20, 10);
  EXPECT_EQ(window->size(), QSize(64, 64));
  window->RestoreAndResize(300, 200);
  EXPECT_EQ(window->size(), QSize(300, 200));
}

TEST(MdiPhotoView, ActivationPutsTheOtherWindowOutOfItsReferenceModes) {
  MdiFixture f;
  MdiPhotoView* first = f.Open(0);
  MdiPhotoView* second = f.Open(1);
  // Modes 5, 6 and 7 must end as 0, while 3 and 8 show that other modes survive the switch.
  struct Case {
    int mode, after;
  } cases[] = {{5, 0}, {6, 0}, {7, 0}, {3, 3}, {8, 8}};
  for (const Case& c : cases) {
    // The previous round left the second window active, so the first has to be made active again
    // before its mode is set.
    f.area.setActiveSubWindow(first);
    ASSERT_EQ(f.area.activeSubWindow(), first);
    first->GetPhotoView()->SetToolMode(c.mode);
    f.area.setActiveSubWindow(second);
    EXPECT_EQ(first->GetPhotoView()->GetToolMode(), c.after) << c.mode;
  }
  EXPECT_TRUE(second->GetPhotoView()->IsJustActivated());
}

TEST(MdiPhotoView, AFailingActivationStepIsReportedAndTheNextStepRuns) {
  MdiFixture f;
  MdiPhotoView* first = f.Open(0);
  MdiPhotoView* second = f.Open(1);
  f.area.setActiveSubWindow(first);
  int calls = 0;
  // Set after both windows are open, so that opening them does not call it. Activation calls it in
  // step 3, and its exception gives that step's message.
  second->SetResizeCallback(
      [&](QMMdiView*, int) {
        ++calls;
        throw FileException(FileException::invalidFile);
      },
      nullptr);
  f.area.setActiveSubWindow(second);
  // Further resize calls are allowed, but only one message may appear.
  EXPECT_GE(calls, 1);
  ASSERT_EQ(f.ui.MessageTexts().size(), 1u);
  EXPECT_EQ(f.ui.MessageTexts()[0], "mdipv:activate 3");
  EXPECT_EQ(f.area.activeSubWindow(), second);
}

TEST(MdiPhotoView, ResizingAndMinimisingReachTheClient) {
  MdiFixture f;
  MdiPhotoView* window = f.Open(0);
  // A mode other than 0 shows that the callback receives the photo view's real mode.
  window->GetPhotoView()->SetToolMode(8);
  std::vector<std::pair<QMMdiView*, int>> resized;
  int changes = 0;
  window->SetResizeCallback([&](QMMdiView* w, int mode) { resized.emplace_back(w, mode); }, nullptr);
  window->GetPhotoView()->SetChangeCallback([&](int view, int selection) {
    EXPECT_EQ(view, 1);
    EXPECT_EQ(selection, 0);
    ++changes;
  });
  window->resize(350, 250);
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back(), std::make_pair(static_cast<QMMdiView*>(window), 8));
  EXPECT_GE(changes, 1);
  // Drops the earlier calls, so that what follows comes from minimising: it is reported with a
  // null window but still with the mode.
  resized.clear();
  window->showMinimized();
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back().first, nullptr);
  EXPECT_EQ(resized.back().second, 8);
}

TEST(MdiPhotoView, DeleteRunsTheCallbacksAroundThePhotoViewsDelete) {
  MdiFixture f;
  MdiPhotoView* window = f.Open(0);
  std::vector<std::string> calls;
  window->GetPhotoView()->SetChangeCallback(
      [&](int view, int selection) { calls.push_back("change " + std::to_string(view) + std::to_string(selection)); });
  // Unset callbacks are skipped, and the photo view's delete runs all the same.
  window->DeleteSelection();  // no delete callbacks
  EXPECT_EQ(calls, std::vector<std::string>{"change 01"});
  calls.clear();
  window->SetDeleteCallbacks([&] { calls.push_back("before"); }, [&] { calls.push_back("after"); });
  window->DeleteSelection();
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "change 01", "after"}));
}

TEST(MdiPhotoView, ClosingDeletesTheWindowAndTellsTheClient) {
  MdiFixture f;
  MdiPhotoView* window = f.Open(0);
  QMMdiView* destroyed = nullptr;
  window->SetDestroyCallback([&](QMMdiView* w) { destroyed = w; });
  window->close();
  // Closing only posts the deletion, and no event loop runs here, so the posted event is delivered
  // by hand. Afterwards window may be compared but not dereferenced.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(destroyed, window);
  EXPECT_TRUE(f.area.subWindowList().isEmpty());
}

TEST(MdiPhotoView, AMissingPhotographPassesTheFileExceptionOnAndLeavesNoWindow) {
  TempDir dir;
  // Declared before the fixture, so it outlives the area.
  Photograph photo(VString(dir.file("absent.jpg")));
  MdiFixture f;
  EXPECT_THROW(new MdiPhotoView(&photo, &f.area, 0), FileException);
  // The user is told once, although the exception also reaches the caller.
  EXPECT_EQ(f.ui.MessageTexts().size(), 1u);
  EXPECT_TRUE(f.area.subWindowList().isEmpty());
}

TEST(MdiPhotoView, TheMarkingViewComesFromItsFactory) {
  MdiFixture f;
  std::vector<int> arguments;
  // The factory is shared by the whole process and this one refers to a local vector, so it must
  // be reset before the test returns.
  MdiPhotoView::SetMarkingViewFactory([&](Photograph* photo, Project*, QWidget* parent, int style, int lowRes,
                                          unsigned visibility, int residual) {
    arguments = {style, lowRes, int(visibility), residual};
    return new PhotoView(photo, parent, style, lowRes);
  });
  auto* window = new MdiPhotoView(&f.photos[0], nullptr, &f.area, 0, 0, 0x1C7, 2);
  MdiPhotoView::SetMarkingViewFactory(nullptr);
  EXPECT_EQ(arguments, (std::vector<int>{0, 0, 0x1C7, 2}));
  EXPECT_TRUE(window->IsReady());
}

}  // namespace
