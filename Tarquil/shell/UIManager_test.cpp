/*
 * Exercises UIManager on a TestProjectView. The UIManagerTest cases start from a menu bar that
 * SetUp builds from a small resource, and check how table entries, prompts, greying and the
 * recent-project popup fall on it. The other suites make their own view and manager where one is
 * needed, to test key labels, a manager without bars, and the tool bar and status bar. The status
 * cases follow one set of contents through a sequence of calls, so the order of their steps
 * matters.
 */
#include "Tarquil/shell/UIManager.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Tarquil/shell/ButtonRibbon.h"
#include "Tarquil/shell/MenuResource.h"
#include "Tarquil/shell/ResourceButton.h"
#include "Tarquil/shell/StatusBar.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "Tarquil/views/TextStatusBar.h"
#include "Tarquil/shell/StateUIManager.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TestProjectView.h"

namespace {

using Item = MenuResourceItem;

// File: A, separator, (recent popup), B; Edit: A again under a nested popup.
const int kIds[] = {307, 0, 308, 330, -1};
// Parallel to kIds: 307 and 330 share a command, and the separator's slot is null. The -1 needs no
// partner, because the builder stops before reading a handler for it.
const ViewHandler kHandlers[] = {static_cast<ViewHandler>(&TestProjectView::CommandA), nullptr,
                                 static_cast<ViewHandler>(&TestProjectView::CommandB),
                                 static_cast<ViewHandler>(&TestProjectView::CommandA)};

class UIManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMenuResource("TEST_MENU",
                         {{Item::Popup("&File", {Item::Command("&Save As"), Item::Separator(),
                                                 Item::Popup("&Recent", {}), Item::Command("&Open")}),
                           Item::Popup("&Edit", {Item::Popup("&More", {Item::Command("&Ask")}),
                                                 Item::Command("&Unnumbered")})}});
    // The manager keeps the id table's address, which is why the tables are static data and not
    // locals of SetUp.
    ui.CreateMenuBar("TEST_MENU", kHandlers, kIds);
  }

  QMenu* Popup(int index) { return ui.GetMenuBar()->actions().at(index)->menu(); }
  // Index 2 counts the separator, and is the place where BuildRecentProjectsMenu expects the
  // popup.
  QMenu* Recent() { return Popup(0)->actions().at(2)->menu(); }

  // The order matters: the settings exist before the manager uses them, and the manager is
  // destroyed before the view, whose windows it still reaches in its destructor.
  ScopedPreferences settings;
  TestProjectView view;
  UIManager ui{&view};
};

TEST_F(UIManagerTest, MenuItemsTakeTheTableEntriesInMenuOrder) {
  ASSERT_NE(ui.FindMenuCommand(307), nullptr);
  EXPECT_EQ(ui.FindMenuCommand(307)->text(), "&Save As");
  // Shows that the empty "&Recent" popup took no table entry; had it taken 308, "&Open" would
  // carry 330.
  EXPECT_EQ(ui.FindMenuCommand(308)->text(), "&Open");
  EXPECT_EQ(ui.FindMenuCommand(330)->text(), "&Ask");  // nested popups are searched too
  EXPECT_EQ(ui.FindMenuCommand(999), nullptr);
  ui.FindMenuCommand(308)->trigger();
  ui.FindMenuCommand(330)->trigger();
  EXPECT_EQ(view.a, 1);
  EXPECT_EQ(view.b, 1);
  EXPECT_EQ(&view, ui.GetMenuBar()->parentWidget());
}

TEST_F(UIManagerTest, PromptsComeFromTheStringOfTheCommandIdInTopLevelPopupsOnly) {
  EXPECT_EQ(ui.FindMenuCommand(307)->statusTip(), "Save Project As");
  EXPECT_EQ(ui.FindMenuCommand(308)->statusTip(), "Open an Existing Project");
  // "&Ask" has an id but sits in a nested popup, which LoadMenuPrompts does not enter.
  EXPECT_EQ(ui.FindMenuCommand(330)->statusTip(), "");
  // One string per top-level popup, so "&Edit" at index 1 gets 2002.
  const int helpIds[] = {2001, 2002};
  ui.SetMenuHelpTexts(helpIds);
  EXPECT_EQ(ui.GetMenuBar()->actions().at(1)->statusTip(), "Select items, delete items and undo changes.");
}

TEST(UIManagerLabels, KeysAfterTheTabAreWrittenAsQtWritesThem) {
  struct Case {
    const char* label;
    const char* text;
  };
  // After three keys that are rewritten come the labels that must stay as they are: a key without
  // "^", no tab at all, "^" with nothing after it, and a name Qt does not know. The expected
  // "Ctrl+" is the native text on platforms other than macOS.
  const Case cases[] = {
      {"Mark Point &1\t^1", "Mark Point &1\tCtrl+1"}, {"Zoom To &Fit\t^D", "Zoom To &Fit\tCtrl+D"},
      {"&Close\t^F4", "&Close\tCtrl+F4"},             {"&Delete\tDel", "&Delete\tDel"},
      {"E&xit", "E&xit"},                             {"Odd\t^", "Odd\t^"},
      {"Odd\t^NoSuchKey", "Odd\t^NoSuchKey"},
  };
  for (const Case& c : cases) EXPECT_EQ(UIManager::MenuItemText(c.label), c.text) << c.label;
}

TEST_F(UIManagerTest, ShowMenuKeyReplacesTheKeyTheLabelNamed) {
  // The label has no key yet, so this call adds the tab; the next one must replace the key and not
  // append a second.
  ui.ShowMenuKey(307, QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(ui.FindMenuCommand(307)->text(), "&Save As\tCtrl+Z");
  ui.ShowMenuKey(307, QKeySequence(Qt::Key_F1));
  EXPECT_EQ(ui.FindMenuCommand(307)->text(), "&Save As\tF1");
  ui.ShowMenuKey(999, QKeySequence(Qt::Key_F1));  // no such item: nothing
  // Shown only: the menu item itself takes no key, which stays the key table's.
  EXPECT_TRUE(ui.FindMenuCommand(307)->shortcut().isEmpty());
}

TEST_F(UIManagerTest, GreyingTheMenuBarKeepsTheTopLevelEntries) {
  ui.EnableMenuBar(0);
  EXPECT_FALSE(ui.FindMenuCommand(307)->isEnabled());
  EXPECT_FALSE(Popup(1)->actions().at(0)->isEnabled());  // the nested popup's entry
  EXPECT_TRUE(ui.FindMenuCommand(330)->isEnabled());     // inside it: not visited
  EXPECT_TRUE(ui.GetMenuBar()->actions().at(0)->isEnabled());
  // The 0 ends the table: two pairs are used, and 330 stays enabled although its flag says 0.
  const int ids[] = {307, 308, 0, 330};
  const int flags[] = {1, 1, 0, 0};
  EXPECT_EQ(ui.EnableMenuCommands(ids, flags), 2);
  EXPECT_TRUE(ui.FindMenuCommand(307)->isEnabled());
  EXPECT_TRUE(ui.FindMenuCommand(308)->isEnabled());
  EXPECT_TRUE(ui.FindMenuCommand(330)->isEnabled());
  // A direct call does find the item in the nested popup, unlike EnableMenuBar.
  ui.EnableMenuCommand(330, 0);
  EXPECT_FALSE(ui.FindMenuCommand(330)->isEnabled());
  ui.CheckMenuCommand(308, 1);
  EXPECT_EQ(ui.IsMenuCommandChecked(308), 1);
  // 307 was never made checkable and reads as unchecked.
  EXPECT_EQ(ui.IsMenuCommandChecked(307), 0);
}

TEST_F(UIManagerTest, AnEmptyRecentListGivesOneGreyNoneItem) {
  ui.BuildRecentProjectsMenu([](const std::string&) { return 1; });
  ASSERT_EQ(Recent()->actions().size(), 1);
  QAction* none = Recent()->actions().at(0);
  EXPECT_EQ(none->text(), "-none-");
  // The placeholder takes the first id of the range, just as a real first entry would.
  EXPECT_EQ(none->data().toInt(), 5000);
  EXPECT_FALSE(none->isEnabled());
}

TEST_F(UIManagerTest, RecentProjectsMoveToTheTopOnceAndKeepNine) {
  struct Step {
    std::string open;
    std::vector<std::string> expected;
  };
  // Each step starts from the list the one before it left: the third reopens a stored path, which
  // moves up without being doubled.
  std::vector<Step> steps = {
      {"/p/a.qrj", {"/p/a.qrj"}},
      {"/p/b.qrj", {"/p/b.qrj", "/p/a.qrj"}},
      {"/p/a.qrj", {"/p/a.qrj", "/p/b.qrj"}},
      {"/p/A.qrj", {"/p/A.qrj", "/p/a.qrj", "/p/b.qrj"}},  // case counts
  };
  for (const Step& step : steps) {
    ui.AddRecentProject(step.open);
    std::vector<std::string> stored;
    // Read straight from the settings, with -1 as the default so that a missing count cannot pass
    // for an empty list.
    int n = settings->GetInt("NumRecentProjects", -1, "RecentProjects");
    for (int k = 1; k <= n; ++k) {
      stored.push_back(settings->GetString(("Project" + std::to_string(k)).c_str(), "", "RecentProjects"));
    }
    EXPECT_EQ(stored, step.expected) << step.open;
  }
  // Nine new paths on top of the three stored ones push all the old ones out, leaving the newest
  // in slot 1 and the first of the nine in slot 9.
  for (int i = 0; i < 9; ++i) ui.AddRecentProject("/q/" + std::to_string(i) + ".qrj");
  EXPECT_EQ(settings->GetInt("NumRecentProjects", -1, "RecentProjects"), 9);
  EXPECT_EQ(settings->GetString("Project1", "", "RecentProjects"), "/q/8.qrj");
  EXPECT_EQ(settings->GetString("Project9", "", "RecentProjects"), "/q/0.qrj");
}

TEST_F(UIManagerTest, ChoosingARecentEntryPerformsTheCallbackWithItsPath) {
  // The last one added comes first, so "one" ends up third, with id 5000 + 2.
  for (const char* path : {"/p/one.qrj", "/p/two.qrj", "/p/three.qrj"}) ui.AddRecentProject(path);
  std::string chosen;
  ui.BuildRecentProjectsMenu([&](const std::string& path) {
    chosen = path;
    return 1;
  });
  ASSERT_EQ(Recent()->actions().size(), 3);
  EXPECT_EQ(Recent()->actions().at(2)->text(), "&3 /p/one.qrj");
  EXPECT_EQ(Recent()->actions().at(2)->data().toInt(), 5002);
  // The label's 3 selects recentProjects[2], which must be the path stored as Project3.
  Recent()->actions().at(2)->trigger();
  EXPECT_EQ(chosen, settings->GetString("Project3", "", "RecentProjects"));
  // A later open rebuilds the popup that was built.
  ui.AddRecentProject("/p/four.qrj");
  EXPECT_EQ(Recent()->actions().size(), 4);
  EXPECT_EQ(Recent()->actions().at(0)->text(), "&1 /p/four.qrj");
}

TEST_F(UIManagerTest, AHandEditedCountAboveNineReadsNine) {
  // Written directly, because AddRecentProject never stores a count above nine.
  settings->WriteInt("NumRecentProjects", 12, "RecentProjects");
  for (int k = 1; k <= 12; ++k) {
    settings->WriteString(("Project" + std::to_string(k)).c_str(), ("/r/" + std::to_string(k)).c_str(),
                          "RecentProjects");
  }
  ui.BuildRecentProjectsMenu([](const std::string&) { return 1; });
  EXPECT_EQ(Recent()->actions().size(), 9);
}

TEST(UIManagerBare, WithoutBarsTheFrameStaysAndBarOperationsDoNothing) {
  TestProjectView view;
  UIManager ui(&view);
  QRect frame(0, 0, 800, 600);
  ui.FitClientFrame(frame);
  EXPECT_EQ(frame, QRect(0, 0, 800, 600));
  // These calls return quietly without a bar. EnableToolBarButtons, PressToolBarButton and
  // ReleaseToolBarButton assert the ribbon and are left out.
  ui.EnableMenuCommand(307, 0);
  ui.EnableMenuBar(0);
  ui.EnableToolBarButton(3, 1);
  EXPECT_EQ(ui.IsMenuCommandChecked(307), 0);
  EXPECT_EQ(ui.GetToolBar(), nullptr);
}

}  // namespace

namespace {

// Two buttons with three names each; the null that opens the third triple ends the table.
const char* const kBarNames[] = {"UB_NewOut", "UB_NewIn", "UB_NewDis", "UB_OneOut", "UB_OneIn", "UB_OneDis",
                                 nullptr,     nullptr,    nullptr};
const ViewHandler kBarHandlers[] = {static_cast<ViewHandler>(&TestProjectView::CommandA),
                                    static_cast<ViewHandler>(&TestProjectView::CommandB)};
const int kBarGaps[] = {0, 10};
const int kBarSizes[] = {24, 24};

TEST(UIManagerBars, ToolBarAndStatusBarTakeTheirPlaceOffTheClientFrame) {
  TestProjectView view;
  UIManager ui(&view);
  ui.CreateToolBar(kBarNames, kBarHandlers, kBarGaps, kBarSizes, 26, nullptr);
  ui.CreateStatusBar();
  QRect frame(0, 0, 800, 600);
  ui.FitClientFrame(frame);
  // 26 comes off the top and 20 off the bottom: 600 - 26 - 20 = 554.
  EXPECT_EQ(frame, QRect(0, 26, 800, 554));
  ASSERT_NE(ui.GetToolBar(), nullptr);
  EXPECT_EQ(ui.GetToolBar()->parentWidget(), view.GetClientWindow());
  // A button runs its command on the view.
  ResourceButton* second = ui.GetToolBar()->GetButtons()[1];
  // Press and release at the same point make a click, which must reach the second handler of the
  // table.
  second->LeftButtonDown(1, 1);
  second->LeftButtonUp(1, 1);
  EXPECT_EQ(view.b, 1);
  ui.EnableToolBarButton(1, 0);
  EXPECT_EQ(ui.GetToolBar()->IsButtonEnabled(1), 0);
  ui.EnableToolBarButton(1, 0);  // already so: nothing
  EXPECT_EQ(ui.GetToolBar()->IsButtonEnabled(1), 0);
}

TEST(UIManagerBars, ATextStatusRestoresWhatItReplacedUnlessTheSelectionChanged) {
  TestProjectView view;
  UIManager ui(&view);
  ui.CreateStatusBar();
  // All three are made with new and never hidden, so the manager deletes them with itself.
  auto* selection = new TextStatusBar(VString("2 marks"));
  auto* text = new TextStatusBar(VString("prompt"));
  auto* other = new MarkedPointStatusBar;
  ui.ShowSelectionStatus(other, 1);
  ui.ShowTextStatus(text, 1);
  // Repeated on purpose: the bar now shows a text, which must not replace the saved contents.
  ui.ShowTextStatus(text, 1);
  EXPECT_EQ(ui.GetSavedContents(), other);
  EXPECT_EQ(ui.GetStatusBar()->CurrentContents(), text);
  ui.ShowTextStatus(text, 0);
  EXPECT_EQ(ui.GetStatusBar()->CurrentContents(), other);
  ui.ShowTextStatus(text, 1);
  // A selection change while the text is up clears what was saved, so withdrawing the text
  // afterwards empties the bar instead of bringing back the earlier contents.
  ui.ShowSelectionStatus(selection, 1);
  EXPECT_EQ(ui.GetSavedContents(), nullptr);
  ui.ShowTextStatus(text, 0);
  EXPECT_EQ(ui.GetStatusBar()->CurrentContents(), nullptr);
  // The manager deletes the contents it still shows.
}

// Every switch of the contents repaints the bar: a prompt shows at once, a new mark's
// line replaces the old one, withdrawn text goes.
TEST(UIManagerBars, EverySwitchOfTheContentsRepaintsTheBar) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      // Returning false lets the event go on to the bar, so counting does not disturb the
      // painting.
      return false;
    }
  } counter;
  TestProjectView view;
  view.resize(640, 480);
  UIManager ui(&view);
  ui.CreateStatusBar();
  view.show();
  // A window not yet exposed gets no paint events. The events processed next use up the first
  // paints before the counter is installed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QCoreApplication::processEvents();
  StatusBar* bar = ui.GetStatusBar();
  bar->installEventFilter(&counter);
  // A mark's line (not a text, so that a prompt puts it aside).
  struct MarkLine : StatusContents {
    void BuildContents() override {
      ClearContents();
      AddEntry("Point 1", kTextX);
      valid = 1;
    }
  };
  auto* mark = new MarkLine;
  auto* prompt = new TextStatusBar(VString("Mark points on photographs."));
  // The steps share one bar and run in order, so the contents expected after each depend on those
  // before it.
  struct Step {
    const char* what;
    std::function<void()> run;
    StatusContents* shown;
  } steps[] = {
      {"selection shown", [&] { ui.ShowSelectionStatus(mark, 1); }, mark},
      {"same contents, another mark", [&] { ui.ShowSelectionStatus(mark, 1); }, mark},
      {"menu prompt", [&] { ui.ShowTextStatus(prompt, 1); }, prompt},
      {"prompt withdrawn", [&] { ui.ShowTextStatus(prompt, 0); }, mark},
      {"selection withdrawn", [&] { ui.ShowSelectionStatus(mark, 0); }, nullptr},
      {"prompt shown and withdrawn with nothing saved", [&] {
         ui.ShowTextStatus(prompt, 1);
         QCoreApplication::processEvents();
         // The prompt's own repaint is already done and is wiped from the count, so only its
         // withdrawal can satisfy the check.
         counter.paints = 0;
         ui.ShowTextStatus(prompt, 0);
       }, nullptr},
  };
  for (const Step& step : steps) {
    counter.paints = 0;
    step.run();
    QCoreApplication::processEvents();
    // At least one, not exactly one: the window system may ask for further repaints of its own.
    EXPECT_GE(counter.paints, 1) << step.what;
    EXPECT_EQ(bar->CurrentContents(), step.shown) << step.what;
  }
  bar->removeEventFilter(&counter);
  // Hiding the selection took the mark out of the manager's list, so the test has to delete it;
  // the prompt is still listed and goes with the manager.
  delete mark;  // no longer shown
}

}  // namespace
