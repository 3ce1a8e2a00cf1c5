/*
 * Checks the grid arithmetic on its own, then drives a real manager over a shown main window with
 * three photographs of memory images. The fixture wires the project to the manager, so removing a
 * photograph reaches the window list without a further call. The tests open windows, then read the
 * list, the MDI area and each view's display list to see what arrived. A recording user interface
 * counts messages and wait cursors, and one test swaps the window factory to get a window that is
 * never ready.
 */
#include "Tarquil/views/PhotoViewManager.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <gtest/gtest.h>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MarkingTools.h"
#include "Tarquil/views/MdiPhotoView.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/PatternImage.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

TEST(PhotoViewManagerTiles, GridForTheNumberOfWindows) {
  // The cases cover both row rules: 10 windows need k = 4, and 3 * 4 = 12 places suffice, so 600 /
  // 3 = 200 high; 7 windows need all 3 rows of k = 3. Counts 0 and 1 both give the whole area.
  struct Case {
    int n, width, height, perRow;
  } cases[] = {{0, 900, 600, 1}, {1, 900, 600, 1}, {2, 450, 600, 2}, {4, 450, 300, 2},
               {5, 300, 300, 3}, {7, 300, 200, 3}, {10, 225, 200, 4}};
  for (const Case& c : cases) {
    int width = 0, height = 0, perRow = 0;
    PhotoViewManager::ComputeTileSize(900, 600, c.n, width, height, perRow);
    EXPECT_EQ(width, c.width) << c.n;
    EXPECT_EQ(height, c.height) << c.n;
    EXPECT_EQ(perRow, c.perRow) << c.n;
  }
  // Halves round up: 3 windows in 101 x 101 give two rows of 50.5.
  int width = 0, height = 0, perRow = 0;
  // Here k is 2 and one row of 2 is too few for 3, so both sides are 101 / 2 = 50.5 and become 51.
  PhotoViewManager::ComputeTileSize(101, 101, 3, width, height, perRow);
  EXPECT_EQ(width, 51);
  EXPECT_EQ(height, 51);
}

// A main window with an MDI area and a project of photographs of memory images.
class PhotoViewManagerTest : public ::testing::Test {
 public:
  PhotoViewManagerTest() {
    project.SetChangeAgent(&agent);
    for (int i = 0; i < 3; ++i) {
      photos[i] = new Photograph(VString(("p" + std::to_string(i) + ".bmp").c_str()));
      photos[i]->SetImage(MakePatternImage(200, 150).release());
      project.GetPhotoCollection()->AddPhotograph(photos[i]);
    }
    main.setCentralWidget(area);
    main.resize(800, 600);
    main.show();
    manager.SetProject(&project);
  }
  ~PhotoViewManagerTest() override {
    // Works on a copy, because each delete fires destroyed and erases the window from the
    // manager's own vector during the loop.
    for (MdiPhotoView* w : std::vector<MdiPhotoView*>(manager.GetViews())) delete w;
    agent.CommitChanges();
  }

  RecordingUserInterface ui;
  ScopedPreferences settings;
  ChangeAgent agent;
  Project project;
  Photograph* photos[3] = {};
  QMainWindow main;
  QMdiArea* area = new QMdiArea;
  // Declared last and so destroyed first: its watcher goes while the project it is attached to
  // still exists.
  PhotoViewManager manager;
};

TEST_F(PhotoViewManagerTest, OpeningAnOpenPhotographMakesNoSecondWindow) {
  MdiPhotoView* first = manager.OpenPhotoView(nullptr, photos[0], &main, &project, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager.FindView(photos[0]), first);
  EXPECT_EQ(manager.CountWindows(), 1);
  MarkPhotoView* view = PhotoViewManager::MarkingViewOf(first);
  ASSERT_NE(view, nullptr);
  // The untouched default word must have travelled through the factory into the display list.
  EXPECT_EQ(static_cast<unsigned>(view->GetDisplayList()->GetVisibility()), PhotoViewManager::kDefaultVisibility);
  EXPECT_EQ(manager.GetWindow(0), view->GetMarkingWindow());

  // Null here means the existing window was reused; the count and the active window below tell it
  // from a failed opening.
  EXPECT_EQ(manager.OpenPhotoView(nullptr, photos[0], &main, &project, 0, 0), nullptr);
  EXPECT_EQ(manager.CountWindows(), 1);
  EXPECT_EQ(area->activeSubWindow(), first);
}

TEST_F(PhotoViewManagerTest, AWindowThatIsNotReadyIsDestroyed) {
  // A QPointer turns null when its object is deleted, so it can prove the destruction without
  // touching a dead window.
  QPointer<MdiPhotoView> made;
  manager.SetWindowFactory([&](const QRect*, Photograph*, QWidget*, Project*, int, int, unsigned, int) {
    // A window without a photo view: its photograph is not shown.
    made = new MdiPhotoView;
    area->addSubWindow(made);
    return made.data();
  });
  EXPECT_EQ(manager.OpenPhotoView(nullptr, photos[0], &main, &project, 0, 0), nullptr);
  EXPECT_TRUE(made.isNull());
  EXPECT_EQ(manager.CountWindows(), 0);
  EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(PhotoViewManagerTest, SeveralPhotographsOpenInAGrid) {
  VOrdCollect list;
  for (Photograph* p : photos) list.add(p);
  manager.OpenPhotoViews(&list, &main, &project, 0, 0);
  ASSERT_EQ(manager.CountWindows(), 3);
  int width = 0, height = 0, perRow = 0;
  // Measured on the viewport, as OpenPhotoViews does. Three windows give perRow 2, so the second
  // sits at column 1 of row 0 and the third at column 0 of row 1.
  PhotoViewManager::ComputeTileSize(area->viewport(), 3, width, height, perRow);
  EXPECT_EQ(perRow, 2);
  EXPECT_EQ(manager.FindView(photos[1])->geometry().topLeft(), QPoint(width, 0));
  EXPECT_EQ(manager.FindView(photos[2])->geometry().topLeft(), QPoint(0, height));
  EXPECT_EQ(manager.FindView(photos[2])->size(), QSize(width, height));
}

// A photograph whose file cannot be read gets no window, after its own message; the
// others open as the calibration's stage 1 opens them.
TEST_F(PhotoViewManagerTest, APhotographThatCannotBeReadIsSkippedAndTheOthersOpen) {
  TempDir dir;
  QImage noise(300, 200, QImage::Format_RGB32);
  // The sum stays below 24 million, so it fits an int, and the unsigned product then wraps without
  // undefined behaviour. Such noise compresses badly, which leaves most of the PNG as pixel data.
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (x * 7919 + y * 104729) * 2654435761u);
  const std::string whole = dir.file("whole.png"), cut = dir.file("cut.png");
  ASSERT_TRUE(noise.save(QString::fromStdString(whole), "PNG"));
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeping 60 percent of the bytes preserves the PNG header at the start and loses the end of
    // the pixel data.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  }
  auto* bad = new Photograph(VString(cut.c_str()));
  project.GetPhotoCollection()->AddPhotograph(bad);
  VOrdCollect list;
  list.add(photos[0]);
  list.add(bad);
  list.add(photos[1]);
  // The first pass opens the two good photographs; in the second they are open already and only
  // take their grid cells, while the bad one is tried again. Clearing the recorder makes the
  // single message count per pass.
  for (int lowRes : {1, 0}) {
    SCOPED_TRACE(lowRes);
    ui.Clear();
    EXPECT_NO_THROW(manager.OpenPhotoViews(&list, &main, &project, lowRes, 1));
    EXPECT_NE(manager.FindView(photos[0]), nullptr);
    EXPECT_NE(manager.FindView(photos[1]), nullptr);
    EXPECT_EQ(manager.FindView(bad), nullptr);
    EXPECT_EQ(ui.MessageTexts().size(), 1u);
  }
}

TEST_F(PhotoViewManagerTest, RemovingAPhotographClosesItsWindow) {
  ASSERT_NE(manager.OpenPhotoView(nullptr, photos[1], &main, &project, 0, 0), nullptr);
  // The window must be gone as soon as this call returns, so the change has to reach the manager
  // at once and not at a later commit.
  project.GetPhotoCollection()->RemovePhotograph(photos[1]);
  EXPECT_EQ(manager.CountWindows(), 0);
  EXPECT_EQ(manager.FindView(photos[1]), nullptr);
  agent.UndoAllChanges();
}

TEST_F(PhotoViewManagerTest, AClosedWindowLeavesTheList) {
  MdiPhotoView* w = manager.OpenPhotoView(nullptr, photos[2], &main, &project, 0, 0);
  ASSERT_NE(w, nullptr);
  // Deleted directly, without RemoveView, so only the destroyed connection made by AddView can
  // shorten the list.
  delete w;
  EXPECT_EQ(manager.CountWindows(), 0);
}

TEST_F(PhotoViewManagerTest, VisibilityGoesToEveryViewAndToNewOnes) {
  MdiPhotoView* w = manager.OpenPhotoView(nullptr, photos[0], &main, &project, 0, 0);
  DisplayList* list = PhotoViewManager::MarkingViewOf(w)->GetDisplayList();
  // The count is kept because a wait cursor is the visible sign of work: it must rise on the first
  // call and stay level on the repeat. The depth of 0 shows that each wait was ended.
  int waits = ui.waitBegins;
  manager.SetVisibility(kShowIds, 1);
  EXPECT_TRUE(list->GetVisibility() & kShowIds);
  EXPECT_TRUE(manager.GetVisibility() & kShowIds);
  EXPECT_GT(ui.waitBegins, waits);
  EXPECT_EQ(ui.waitDepth, 0);
  // Already on: nothing happens.
  waits = ui.waitBegins;
  manager.SetVisibility(kShowIds, 1);
  EXPECT_EQ(ui.waitBegins, waits);
  // A factor of 5 differs from the default 1, so finding it in the second window proves that it
  // came from the manager. The residual bit must reach the open view only.
  manager.SetResidualDisplay(5, 1);
  EXPECT_TRUE(list->GetVisibility() & kShowResiduals);
  EXPECT_EQ(list->GetResidualFactor(), 5);
  EXPECT_FALSE(manager.GetVisibility() & kShowResiduals);
  MdiPhotoView* second = manager.OpenPhotoView(nullptr, photos[1], &main, &project, 0, 0);
  DisplayList* secondList = PhotoViewManager::MarkingViewOf(second)->GetDisplayList();
  EXPECT_TRUE(secondList->GetVisibility() & kShowIds);
  EXPECT_FALSE(secondList->GetVisibility() & kShowResiduals);
  EXPECT_EQ(secondList->GetResidualFactor(), 5);
}

}  // namespace

namespace {

TEST_F(PhotoViewManagerTest, ATrackingViewReportsHoverToItsWindowWhenThePointerRests) {
  MdiPhotoView* w = manager.OpenPhotoView(nullptr, photos[0], &main, &project, 0, 0);
  ASSERT_NE(w, nullptr);
  std::vector<QMMdiView*> hovered;
  w->SetResizeCallback(nullptr, [&](QMMdiView* window) { hovered.push_back(window); });
  MarkPhotoView* view = PhotoViewManager::MarkingViewOf(w);
  view->SetToolMode(MarkingTools::kSelect);
  // Set to 1 beforehand so that the 0 read after the tick shows that the flag was cleared on the
  // way.
  view->SetJustActivated(1);
  w->SetHoldPosition(0, 1);
  view->ShowModeCursor(1);
  ASSERT_TRUE(view->IsTrackingTimerActive());
  // The tick is called directly, so the test does not wait for the timer or need an event loop.
  view->TrackingTimeout();
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_EQ(hovered[0], w);
  EXPECT_EQ(view->IsJustActivated(), 0);
  // With tracking off a tick only stops the timer.
  w->SetHoldPosition(0, 0);
  // The list still holds one entry afterwards, so this second tick reported nothing.
  view->TrackingTimeout();
  EXPECT_EQ(hovered.size(), 1u);
}

}  // namespace
