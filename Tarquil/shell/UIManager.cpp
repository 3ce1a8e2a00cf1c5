/*
 * Builds and drives the menu bar, tool bar and status bar of one ProjectView. A menu command is
 * found by the id kept in its QAction's data, and a choice made on a menu or on the ribbon ends in
 * ProjectView::PerformCommand with a handler from the caller's tables. The two dynamic popups are
 * refilled as a whole by FillDynamicMenu, and a chosen item is mapped back through the number in
 * its label. Status contents pass through ShowOnBar, while shownContents records what must be
 * deleted and savedContents what a temporary text put aside. CreateMenuBar has to come before the
 * dynamic menus are filled, and CreateToolBar before buttons are pressed or released.
 */
#include "Tarquil/shell/UIManager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstdlib>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/shell/MenuResource.h"
#include "Tarquil/shell/ButtonRibbon.h"
#include "Tarquil/shell/ProjectView.h"
#include "Tarquil/shell/ResourceButton.h"
#include "Tarquil/shell/StatusBar.h"
#include "Tarquil/views/TextStatusBar.h"

VCLASS_DEFINE(UIManager, VObject)

namespace {

// String numbers for LoadText: the label of the grey item in an empty dynamic menu, then the
// prompts of the recent-project and window entries.
constexpr int kStringNone = 859;
constexpr int kStringRecentPrompt = 968;
constexpr int kStringWindowPrompt = 969;
constexpr const char* kSource = "UIMANAGR";

// The command id of an action (0 for separators, popups and unnumbered items).
int ActionId(const QAction* action) { return action->data().isValid() ? action->data().toInt() : 0; }

// Goes depth first, so with duplicate ids the first in menu order wins. An action that opens a
// popup is searched but never returned itself, even when its data holds the same number.
QAction* FindIn(const QList<QAction*>& actions, int id) {
  for (QAction* action : actions) {
    if (!action->isSeparator() && ActionId(action) == id && !action->menu()) return action;
    if (QMenu* sub = action->menu()) {
      if (QAction* found = FindIn(sub->actions(), id)) return found;
    }
  }
  return nullptr;
}

// The number after the "&" that begins a dynamic item's label; 0 when there is none.
int LabelNumber(const QAction* item) {
  std::string text = item->text().toStdString();
  // Below two characters there is no digit after the "&", and for an empty label text.c_str() + 1
  // would point past the terminator.
  if (text.size() < 2) return 0;
  // Skips one character and lets atoi stop at the space: "&3 /p/one.qrj" gives 3. The "-none-"
  // item gives 0, because "none-" does not begin with a digit.
  return std::atoi(text.c_str() + 1);
}

}  // namespace

UIManager::UIManager() = default;

UIManager::UIManager(ProjectView* appView) : appView(appView) {}

// The contents go first, while the status bar still exists to be told that it shows nothing; the
// view must therefore still be alive here.
UIManager::~UIManager() {
  // The status bar is a child window of the view; the contents still shown are ours.
  DeleteShownContents();
  DeleteToolBar();
}

// Menus ------------------------------------------------------------------------------

namespace {

// Walks a menu resource and the two tables in step. One builder serves the whole menu bar, so its
// position runs on from popup to popup and into nested ones. With ids 307, 0, 308, 330, -1, a File
// popup of command, separator, nested empty popup, command takes 307, 0 and 308, and the first
// command of the next popup takes 330.
struct MenuBuilder {
  ProjectView* view;
  const ViewHandler* handlers;
  const int* ids;
  int next = 0;
  bool idsEnded = false;

  // The next table entry: (id, handler); (0, null) once the table has ended.
  std::pair<int, ViewHandler> Take() {
    if (!ids || idsEnded) return {0, nullptr};
    int id = ids[next];
    // The position stays on the -1, so neither table is read beyond it and the handler table needs
    // no end mark of its own. Commands left over get id 0 and no handler.
    if (id == -1) {
      idsEnded = true;
      return {0, nullptr};
    }
    ViewHandler handler = handlers ? handlers[next] : nullptr;
    ++next;
    return {id, handler};
  }

  void Fill(QMenu* popup, const std::vector<MenuResourceItem>& items) {
    // The status tip is read at each hover, so prompts set after the menu was built need no new
    // connection. An item without one reports null, not an empty string; the pointer passed is
    // valid only during the call.
    QObject::connect(popup, &QMenu::hovered, view, [v = view](QAction* action) {
      std::string prompt = action->statusTip().toStdString();
      v->MenuItemHighlighted(prompt.empty() ? nullptr : prompt.c_str());
    });
    QObject::connect(popup, &QMenu::aboutToHide, view, [v = view] { v->MenuItemHighlighted(nullptr); });
    for (const MenuResourceItem& item : items) {
      switch (item.kind) {
        case MenuResourceItem::Kind::separator:
          popup->addSeparator();
          // The entry is taken and dropped; without this every later command would get the id and
          // handler of the one before it.
          Take();
          break;
        case MenuResourceItem::Kind::popup:
          // A nested popup uses up no table entry; its items continue from the present position.
          Fill(popup->addMenu(QString::fromStdString(item.label)), item.items);
          break;
        case MenuResourceItem::Kind::command: {
          auto [id, handler] = Take();
          QAction* action = popup->addAction(QString::fromStdString(UIManager::MenuItemText(item.label)));
          // This is what FindMenuCommand and LoadMenuPrompts later look for.
          action->setData(id);
          if (handler) {
            QObject::connect(action, &QAction::triggered, view,
                             [v = view, h = handler] { v->PerformCommand(h); });
          }
          break;
        }
      }
    }
  }
};

}  // namespace

void UIManager::CreateMenuBar(const char* menuName, const ViewHandler* handlerTable, const int* idTable) {
  menuIds = idTable;
  CALIB3_ASSERT_IN(appView, kSource);
  auto* bar = new QMenuBar(appView);
  if (const MenuResource* resource = FindMenuResource(menuName ? menuName : "")) {
    MenuBuilder builder{appView, handlerTable, idTable};
    for (const MenuResourceItem& popup : resource->popups) {
      builder.Fill(bar->addMenu(QString::fromStdString(popup.label)), popup.items);
    }
  }
  appView->setMenuBar(bar);
  // Has to be set before the prompts are loaded, since LoadMenuPrompts returns at once without a
  // menu.
  menu = bar;
  LoadMenuPrompts();
}

void UIManager::LoadMenuPrompts() {
  if (!menu) return;
  for (QAction* top : menu->actions()) {
    QMenu* popup = top->menu();
    if (!popup) continue;
    for (QAction* item : popup->actions()) {
      if (item->menu() || item->isSeparator()) continue;
      int id = ActionId(item);
      // Unnumbered items carry 0 and get no prompt.
      if (id > 0) item->setStatusTip(QString::fromStdString(LoadText(id)));
    }
  }
}

// The table has no end mark, so it must hold a string id for each top-level popup. Top-level
// entries without a popup use up none.
void UIManager::SetMenuHelpTexts(const int* ids) {
  if (!menu || !ids) return;
  int i = 0;
  for (QAction* top : menu->actions()) {
    if (!top->menu()) continue;
    // This number cannot hide a command with the same id, because FindIn never returns an action
    // that has a popup.
    top->setData(ids[i]);
    top->setStatusTip(QString::fromStdString(LoadText(ids[i])));
    ++i;
  }
}

QAction* UIManager::FindMenuCommand(int id) const {
  if (!menu) return nullptr;
  return FindIn(menu->actions(), id);
}

std::string UIManager::MenuItemText(const std::string& label) {
  const size_t tab = label.find('\t');
  // The length test comes before the character after the tab is read, so a label ending in the tab
  // is returned as it is. "Odd\t^" passes here and is turned back below, where "Ctrl+" alone names
  // no key.
  if (tab == std::string::npos || tab + 2 > label.size() || label[tab + 1] != '^') return label;
  const QString key = QString::fromStdString("Ctrl+" + label.substr(tab + 2));
  const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
  // A name Qt cannot read as exactly one known key leaves the label unchanged instead of showing a
  // wrong key.
  if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return label;
  return label.substr(0, tab + 1) + sequence.toString(QKeySequence::NativeText).toStdString();
}

// Changes only the text; the action gets no shortcut, so the key shown does not trigger it. An
// empty key just removes the old one together with its tab.
void UIManager::ShowMenuKey(int id, const QKeySequence& key) {
  QAction* item = FindMenuCommand(id);
  if (!item) return;
  QString text = item->text();
  const qsizetype tab = text.indexOf('\t');
  if (tab >= 0) text.truncate(tab);
  if (!key.isEmpty()) text += '\t' + key.toString(QKeySequence::NativeText);
  item->setText(text);
}

void UIManager::EnableMenuCommand(int id, int flag) {
  if (QAction* item = FindMenuCommand(id)) item->setEnabled(flag != 0);
}

// An id missing from the menu is still counted. For ids 307, 308, 0, 330 the result is 2, and 330
// with its flag is never looked at.
int UIManager::EnableMenuCommands(const int* ids, const int* flags) {
  int n = 0;
  for (; ids[n] > 0; ++n) EnableMenuCommand(ids[n], flags[n]);
  return n;
}

void UIManager::CheckMenuCommand(int id, int flag) {
  if (QAction* item = FindMenuCommand(id)) {
    // Must come first, as a check mark belongs to a checkable item. The item stays checkable
    // afterwards, also when flag is 0.
    item->setCheckable(true);
    item->setChecked(flag != 0);
  }
}

int UIManager::IsMenuCommandChecked(int id) const {
  QAction* item = FindMenuCommand(id);
  return item && item->isChecked() ? 1 : 0;
}

// Goes by position, not by id, so unnumbered items are included. The entry of a nested popup is
// set as one item, and EnableMenuCommand cannot reach it afterwards.
void UIManager::EnableMenuBar(int flag) {
  if (!menu) return;
  for (QAction* top : menu->actions()) {
    if (QMenu* popup = top->menu()) {
      for (QAction* item : popup->actions()) item->setEnabled(flag != 0);
    }
  }
}

// Dynamic menus ----------------------------------------------------------------------

void UIManager::FillDynamicMenu(int menuIndex, int itemIndex, int count, const std::vector<std::string>& labels,
                                const std::string& prompt, ItemCallback callback, int firstId) {
  CALIB3_ASSERT_TEXT(menu, "menu");
  QList<QAction*> tops = menu->actions();
  // Both indexes count every action, separators included. One that is out of range, or names an
  // entry without a popup, becomes null and fails the assertion.
  QAction* top = menuIndex >= 0 && menuIndex < tops.size() ? tops[menuIndex] : nullptr;
  CALIB3_ASSERT_TEXT(top && top->menu(), "menu");
  QList<QAction*> entries = top->menu()->actions();
  QMenu* dynMenu = itemIndex >= 0 && itemIndex < entries.size() ? entries[itemIndex]->menu() : nullptr;
  CALIB3_ASSERT_TEXT(dynMenu, "dynMenu->isA( VPopupMenuCls )");
  QList<QAction*> old = dynMenu->actions();
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    dynMenu->removeAction(*it);
    // removeAction only detaches the item; it would stay a child of the popup and pile up with
    // every refill.
    delete *it;
  }
  auto add = [&](const std::string& text, int id) {
    QAction* item = dynMenu->addAction(QString::fromStdString(text));
    item->setData(id);
    item->setStatusTip(QString::fromStdString(prompt));
    QObject::connect(item, &QAction::triggered, dynMenu, [callback, item] {
      if (callback) callback(item);
    });
    return item;
  };
  if (count > 0) {
    // Ids follow the position, so with firstId 5000 the third item gets 5002. When labels is
    // shorter than count, the remaining items have empty text.
    for (int i = 0; i < count; ++i) add(i < static_cast<int>(labels.size()) ? labels[i] : std::string(), firstId + i);
    for (QAction* item : dynMenu->actions()) item->setEnabled(true);
  } else {
    add(LoadText(kStringNone), firstId);
    for (QAction* item : dynMenu->actions()) item->setEnabled(false);
  }
}

void UIManager::BuildRecentProjectsMenu(std::function<int(const std::string& path)> callback) {
  CALIB3_ASSERT_TEXT(callback, "clnt && mthd");
  recentCallback = std::move(callback);
  int n = preferences ? preferences->Get(kSettingNumRecentProjects) : 0;
  // Held to 0..9 because recentProjects has nine slots; a stored count of 12 reads as 9. Without
  // preferences the count is 0, so the loop never touches them.
  if (n > kMaxRecentProjects) n = kMaxRecentProjects;
  if (n < 0) n = 0;
  std::vector<std::string> labels;
  for (int k = 1; k <= n; ++k) {
    recentProjects[k - 1] = preferences->Get(kSettingRecentProject, k);
    labels.push_back(FormatText("&%d %s", k, recentProjects[k - 1].c_str()));
  }
  std::string prompt = n > 0 ? LoadText(kStringRecentPrompt) : std::string();
  // The place is fixed: the third entry of the first popup, separators counted, must itself be a
  // popup. The items keep this manager's address, so it has to outlive their use.
  FillDynamicMenu(0, 2, n, labels, prompt, [this](QAction* item) { return OnRecentProject(item); },
                  kRecentProjectsFirstId);
}

void UIManager::AddRecentProject(const std::string& path) {
  if (!preferences) return;
  int n = preferences->Get(kSettingNumRecentProjects);
  std::vector<std::string> list{path};
  for (int k = 1; k <= n && k <= kMaxRecentProjects; ++k) {
    std::string entry = preferences->Get(kSettingRecentProject, k);
    // The comparison is exact, so paths differing only in case are two entries. With a, b stored,
    // adding b gives b, a; with nine stored, a new path pushes out the last.
    if (entry != path && list.size() < kMaxRecentProjects) list.push_back(entry);
  }
  // Writing starts only after all old entries were read, since the new path overwrites slot 1.
  for (size_t k = 0; k < list.size(); ++k) {
    preferences->Write(kSettingRecentProject, list[k].c_str(), static_cast<int>(k + 1));
  }
  preferences->Write(kSettingNumRecentProjects, static_cast<int>(list.size()));
  if (recentCallback) BuildRecentProjectsMenu(recentCallback);
}

int UIManager::OnRecentProject(QAction* item) {
  int index = LabelNumber(item);
  CALIB3_ASSERT_TEXT(index >= 1 && index <= kMaxRecentProjects, "index >= 1 && index <= kMaxRecentProjects");
  // The path comes from the array filled together with the popup, so the number matches what the
  // user saw even if the settings have changed since.
  if (recentCallback) recentCallback(recentProjects[index - 1]);
  return 1;
}

void UIManager::BuildWindowMenu(const std::vector<std::string>& viewTitles, std::function<int(int index)> callback) {
  windowCallback = std::move(callback);
  std::vector<std::string> labels;
  for (size_t i = 0; i < viewTitles.size(); ++i) {
    labels.push_back(FormatText("&%d %s", static_cast<int>(i + 1), viewTitles[i].c_str()));
  }
  std::string prompt = viewTitles.empty() ? std::string() : LoadText(kStringWindowPrompt);
  // The seventh popup must have a popup as its fourteenth entry. Numbers are not limited to one
  // digit: "&10 title" is read back as 10 and gives index 9.
  FillDynamicMenu(6, 13, static_cast<int>(labels.size()), labels, prompt,
                  [this](QAction* item) { return OnWindowMenu(item); }, kWindowMenuFirstId);
}

int UIManager::OnWindowMenu(QAction* item) {
  int n = LabelNumber(item);
  // The grey item reads as 0 and is passed over; an empty callback is allowed here.
  if (n >= 1 && windowCallback) windowCallback(n - 1);
  return 1;
}

// View geometry ----------------------------------------------------------------------

void UIManager::FitClientFrame(QRect& frame) const {
  // With a ribbon 26 high and a status bar, 800 x 600 at (0, 0) becomes 800 x 554 at (0, 26). A
  // bar not created takes nothing off.
  int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  if (toolBar) {
    int barHeight = ToolBarHeight();
    y += barHeight;
    h -= barHeight;
  }
  if (statusBar) h -= kStatusBarHeight;
  frame = QRect(x, y, w, h);
}

// Tool bar and status bar ---------------------------------------------------------------
// Both bars are children of the view's client window, which also holds the MDI area.

namespace {

QWidget* BarParent(ProjectView* view) { return view->GetClientWindow() ? view->GetClientWindow() : view; }

}  // namespace

int UIManager::ToolBarHeight() const { return toolBar ? toolBar->GetHeight() : 0; }

void UIManager::DeleteToolBar() {
  delete toolBar;
  toolBar = nullptr;
}

void UIManager::DeleteShownContents() {
  if (!shownContents) return;
  // The bar lets go of its contents before they are deleted, so it never holds a pointer to a
  // deleted object.
  if (statusBar) statusBar->SetContents(nullptr);
  for (StatusContents* contents : *shownContents) delete contents;
  shownContents.reset();
}

void UIManager::CreateToolBar(const char* const* names, const ViewHandler* handlers, const int* gaps,
                              const int* sizes, int height, const int* groups) {
  CALIB3_ASSERT_IN(appView, kSource);
  DeleteToolBar();
  QWidget* parent = BarParent(appView);
  toolBar = new ButtonRibbon(QRect(0, 0, parent->width(), height), parent);
  std::vector<ButtonRibbon::Handler> wrapped;
  // Each button takes three names, and a null at the start of a triple ends the table; handlers
  // runs parallel with one entry per button.
  for (int i = 0; names[3 * i]; ++i) {
    ViewHandler handler = handlers ? handlers[i] : nullptr;
    ProjectView* view = appView;
    wrapped.push_back([view, handler](ResourceButton*) { return view->PerformCommand(handler); });
  }
  toolBar->BuildButtons(names, wrapped.data(), gaps, sizes, groups);
  toolBar->SetPromptCallback([view = appView](const char* text) { view->MenuItemHighlighted(text); });
  toolBar->show();
}

void UIManager::EnableToolBarButton(int index, int flag) {
  if (!toolBar || toolBar->IsButtonEnabled(index) == (flag ? 1 : 0)) return;
  toolBar->EnableButton(index, flag);
}

void UIManager::EnableToolBarButtons(const int* indices, const int* flags) {
  CALIB3_ASSERT_TEXT(toolBar, "toolBar");
  // Index 0 ends the table just as a negative one does, so it can only be passed through
  // EnableToolBarButton.
  for (int i = 0; indices[i] > 0; ++i) EnableToolBarButton(indices[i], flags[i]);
}

void UIManager::SetToolBarButtonMomentary(int index, int flag) {
  if (!toolBar) return;
  const std::vector<ResourceButton*>& buttons = toolBar->GetButtons();
  if (index >= 0 && index < static_cast<int>(buttons.size())) buttons[index]->SetMomentary(flag);
}

void UIManager::PressToolBarButton(int index) {
  CALIB3_ASSERT_TEXT(toolBar, "toolBar");
  if (toolBar->IsButtonEnabled(index)) toolBar->PressButton(index);
}

void UIManager::ReleaseToolBarButton(int index) {
  CALIB3_ASSERT_TEXT(toolBar, "toolBar");
  if (toolBar->IsButtonEnabled(index)) toolBar->ReleaseButton(index);
}

void UIManager::SetToolBarHelpTexts(const int* ids) {
  if (!toolBar || !ids) return;
  const std::vector<ResourceButton*>& buttons = toolBar->GetButtons();
  // The table has no end mark and must hold an id for each button.
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetHelpText(LoadText(ids[i]));
}

void UIManager::CreateStatusBar() {
  CALIB3_ASSERT_IN(appView, kSource);
  statusBar = new StatusBar(BarParent(appView));
  statusBar->show();
}

void UIManager::ShowStatusContents(StatusContents* contents) {
  if (!shownContents) shownContents = std::make_unique<std::vector<StatusContents*>>();
  if (!contents) return;
  // The list decides what is deleted at the end, so a pointer entered twice would be deleted
  // twice. Contents passed in must come from new, and stay the manager's until HideStatusContents.
  if (std::find(shownContents->begin(), shownContents->end(), contents) == shownContents->end()) {
    shownContents->push_back(contents);
  }
  ShowOnBar(contents);
}

void UIManager::ShowOnBar(StatusContents* contents) {
  if (!statusBar) return;
  statusBar->SetContents(contents);
  // Also when the same contents now describe another mark.
  statusBar->Update();
}

void UIManager::HideStatusContents(StatusContents* contents) {
  if (contents && shownContents) {
    auto it = std::find(shownContents->begin(), shownContents->end(), contents);
    // From here on the caller owns the contents again.
    if (it != shownContents->end()) shownContents->erase(it);
  }
  // Otherwise withdrawing a text could bring back contents that the caller has since deleted.
  if (contents && contents == savedContents) savedContents = nullptr;
  ShowOnBar(nullptr);
}

void UIManager::ShowSelectionStatus(StatusContents* contents, int flag) {
  // Withdrawing a text that is still up must not bring back the previous selection's line.
  savedContents = nullptr;
  if (flag) {
    ShowStatusContents(contents);
  } else {
    HideStatusContents(contents);
  }
}

void UIManager::ShowTextStatus(StatusContents* contents, int flag) {
  if (flag) {
    StatusContents* shown = statusBar ? statusBar->CurrentContents() : nullptr;
    // A text is never saved, so showing a second text, or the same one twice, keeps the selection
    // contents that the first one replaced.
    if (shown && !dynamic_cast<TextStatusBar*>(shown)) savedContents = shown;
    ShowStatusContents(contents);
  } else if (savedContents) {
    ShowStatusContents(savedContents);
  } else {
    // Only the bar is cleared; the text stays in shownContents, so it can be shown again and is
    // deleted with the manager.
    ShowOnBar(nullptr);
  }
}

void UIManager::ViewResized(int width) {
  if (statusBar) statusBar->Relayout();
  // Passes the ribbon's present height back, so a resize of the view changes only its width.
  if (toolBar) toolBar->resize(width, toolBar->height());
}
