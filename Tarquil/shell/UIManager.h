#pragma once

// The user-interface furniture of one application view: its menu bar (built from a
// menu resource and the command tables), the tool bar (a ButtonRibbon), the status bar
// with the status contents shown on it, the two dynamic popups (recent projects, open
// windows) and the recent-project list in the settings ([RecentProjects]).
//
// Owned by the view's StateUIManager; the command set calls it to enable and grey:
//
//   ui->CreateMenuBar("MENU_1", kMenuHandlers, kMenuIds);
//   ui->EnableMenuBar(0);
//   ui->EnableMenuCommand(108, 1);
//
// Table formats. Command id table: one int per command or separator of the menu
// resource in menu order, 0 for a separator, ended by -1. Handler table: index-parallel
// to it, null at separators. Help-text tables: string ids, one per top-level popup or
// per tool-bar button. Tool-bar tables: see ButtonRibbon.

#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/VObject.h"

class ButtonRibbon;
class ProjectView;
class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class StatusBar;
class StatusContents;

// A command of a view: a member function of the view taking nothing, returning 1
// (the save commands return whether the file was written). Handlers of a derived view
// are given as static_cast<ViewHandler>(&CalibView::openCamera).
using ViewHandler = int (ProjectView::*)();

class UIManager : public VObject {
  VCLASS_DECLARE(UIManager);

 public:
  static constexpr int kMaxRecentProjects = 9;
  static constexpr int kStatusBarHeight = 20;
  static constexpr int kRecentProjectsFirstId = 5000;
  static constexpr int kWindowMenuFirstId = 5100;

  // A callback of a dynamic menu item: performed with the chosen item; returns 1.
  using ItemCallback = std::function<int(QAction* item)>;

  UIManager();
  explicit UIManager(ProjectView* appView);
  ~UIManager() override;
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  // Menus ------------------------------------------------------------------------
  // Builds the view's menu bar from the menu resource menuName with the two tables
  // (kept, not owned) and installs it; then LoadMenuPrompts. A resource that is not
  // registered gives an empty menu bar.
  void CreateMenuBar(const char* menuName, const ViewHandler* handlerTable, const int* idTable);
  // Prompt of every item directly inside each top-level popup whose id is > 0: the
  // string of the same number. Nested popups are not visited.
  void LoadMenuPrompts();
  // The i-th top-level popup gets the prompt string ids[i] (one per popup).
  void SetMenuHelpTexts(const int* ids);
  // Enables (1) or greys (0) the item with that command id, searched depth first;
  // nothing without a menu bar or such an item.
  void EnableMenuCommand(int id, int flag);
  // Pairs up to the first id that is not positive; the number of pairs used.
  int EnableMenuCommands(const int* ids, const int* flags);
  void CheckMenuCommand(int id, int flag);
  int IsMenuCommandChecked(int id) const;
  // Every item directly inside each top-level popup; the popups keep their state.
  void EnableMenuBar(int flag);
  QMenuBar* GetMenuBar() const { return menu; }
  // The item with that command id (depth first), or null.
  QAction* FindMenuCommand(int id) const;
  // Shows key at the right of the item with that command id, in place of the key its
  // label named; nothing without such an item.
  void ShowMenuKey(int id, const QKeySequence& key);
  // A resource label as the menu shows it: a key after the tab in the resource's
  // notation ("^1" for Ctrl+1) written the way Qt writes keys ("Ctrl+1").
  static std::string MenuItemText(const std::string& label);

  // Tool bar -----------------------------------------------------------------------
  // The ribbon as a child of the view at (0, 0), the view's width and height pixels,
  // with its buttons (ButtonRibbon::BuildButtons). Tables not owned.
  void CreateToolBar(const char* const* names, const ViewHandler* handlers, const int* gaps,
                     const int* sizes, int height, const int* groups);
  ButtonRibbon* GetToolBar() const { return toolBar; }
  // Nothing without a tool bar or when the button is already in that state.
  void EnableToolBarButton(int index, int flag);
  // Pairs up to the first index that is not positive; requires the tool bar.
  void EnableToolBarButtons(const int* indices, const int* flags);
  void SetToolBarButtonMomentary(int index, int flag);
  // Requires the tool bar; an enabled button goes down (its group's others up) without
  // running a command.
  void PressToolBarButton(int index);
  // Requires the tool bar; an enabled pressed button comes up without running a command.
  void ReleaseToolBarButton(int index);
  // Button i gets the help text string ids[i].
  void SetToolBarHelpTexts(const int* ids);

  // Status bar and contents ---------------------------------------------------------
  void CreateStatusBar();
  StatusBar* GetStatusBar() const { return statusBar; }
  // Adds contents to the shown ones (once), shows them and redraws the bar.
  void ShowStatusContents(StatusContents* contents);
  // Takes contents out of the shown ones (not deleted); the bar shows nothing.
  void HideStatusContents(StatusContents* contents);
  // A selection change: forgets the saved contents, then shows (1) or hides (0).
  void ShowSelectionStatus(StatusContents* contents, int flag);
  // A temporary text: flag 1 shows contents (remembering what the bar showed unless
  // that was a text itself); flag 0 shows the remembered contents again.
  void ShowTextStatus(StatusContents* contents, int flag);
  StatusContents* GetSavedContents() const { return savedContents; }

  // View geometry -----------------------------------------------------------------
  // Takes the tool bar's height off the top and the status bar's 20 pixels off the
  // bottom of frame.
  void FitClientFrame(QRect& frame) const;
  // The status bar along the bottom edge, the tool bar width pixels wide.
  void ViewResized(int width);

  // Dynamic menus and recent projects -----------------------------------------------
  // Refills the popup at entry itemIndex of top-level popup menuIndex: count items with
  // ids firstId.. and the labels, or one grey "-none-" item with id firstId.
  void FillDynamicMenu(int menuIndex, int itemIndex, int count, const std::vector<std::string>& labels,
                       const std::string& prompt, ItemCallback callback, int firstId);
  // Fills the recent-project popup (first popup, entry 2) from the settings; choosing
  // an entry performs callback with its path.
  void BuildRecentProjectsMenu(std::function<int(const std::string& path)> callback);
  // Puts path first in the settings' list (once, at most 9 entries) and rebuilds the
  // popup when one was built.
  void AddRecentProject(const std::string& path);
  int OnRecentProject(QAction* item);
  const std::array<std::string, kMaxRecentProjects>& GetRecentProjects() const { return recentProjects; }
  // Fills the window popup (seventh popup, entry 13) with "&n title" per view;
  // choosing one performs callback with its 0-based index.
  void BuildWindowMenu(const std::vector<std::string>& viewTitles, std::function<int(int index)> callback);
  int OnWindowMenu(QAction* item);

 private:
  int ToolBarHeight() const;
  void DeleteToolBar();
  void DeleteShownContents();
  // Gives the bar contents (null: none) and repaints its content area.
  void ShowOnBar(StatusContents* contents);

  StatusContents* savedContents = nullptr;
  std::array<std::string, kMaxRecentProjects> recentProjects;
  std::unique_ptr<std::vector<StatusContents*>> shownContents;
  StatusBar* statusBar = nullptr;  // child window of the view
  const int* menuIds = nullptr;
  ButtonRibbon* toolBar = nullptr;  // owned
  QMenuBar* menu = nullptr;  // owned by the view
  ProjectView* appView = nullptr;
  std::function<int(const std::string&)> recentCallback;
  std::function<int(int)> windowCallback;
};
VCLASS_EXTERN(UIManager);
