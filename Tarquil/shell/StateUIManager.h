#pragma once

// The command state of an application view: its key bindings (each a key code bound
// to a command of the view) and which of them are on, the view's UIManager (menu bar,
// tool bar, status bar), and one virtual update that enables and greys every command
// from the view's present state. State is recomputed, not tracked: the view calls
// Refresh after every change, and the subclass's UpdateUI decides.
//
//   class CalibUI : public StateUIManager {
//     CalibUI(...) : StateUIManager("MENU_1", menuHandlers, toolHandlers, view, kKeyCodes, keyHandlers) {
//       uiManager->CreateMenuBar(...); ...; EnableAccelerator(1, 0); ...; Refresh();
//     }
//     void UpdateUI() override;
//   };
//
// Key codes are the Windows virtual-key code in the low byte plus 0x4000 with Shift,
// 0x2000 with Ctrl and 0x1000 with Alt (0x2053 is Ctrl+S). Bindings live in one
// program-wide table: binding a code that is bound already (by any manager) replaces
// the earlier binding.

#include <QKeyCombination>
#include <QRect>

#include <memory>
#include <vector>

#include "Tarquil/shell/UIManager.h"
#include "platform/classlib/VObject.h"

class StatusContents;

class StateUIManager : public VObject {
  VCLASS_DECLARE(StateUIManager);

 public:
  static constexpr int kShift = 0x4000;
  static constexpr int kCtrl = 0x2000;
  static constexpr int kAlt = 0x1000;

  // menuName, menuHandlers and toolBarHandlers are the subclass's, which builds its bars
  // itself through uiManager. keyCodes and keyHandlers are static tables (not owned),
  // index-parallel, keyHandlers ended by a null entry; both may be null.
  StateUIManager(const char* menuName, const ViewHandler* menuHandlers, const ViewHandler* toolBarHandlers,
                 ProjectView* appView, const int* keyCodes, const ViewHandler* keyHandlers);
  // Deletes the UIManager and removes the key bindings that point at this manager's view.
  ~StateUIManager() override;
  StateUIManager(const StateUIManager&) = delete;
  StateUIManager& operator=(const StateUIManager&) = delete;

  // Flag 1: binds every key whose keyBound entry is 1. Flag 0: unbinds every key code
  // of the table, keeping keyBound, so that Activate(1) restores exactly those keys.
  virtual void Activate(int flag);
  virtual void UpdateUIA() {}
  virtual void UpdateUIB() {}
  // Called instead of the update hooks while locked.
  virtual void UpdateLocked() {}
  // Enables and greys every command from the view's state.
  virtual void UpdateUI() = 0;

  void Refresh();
  void RefreshA();
  void RefreshB();

  // Flag 1 binds key index (code keyCodes[index]) to handler index and marks it on;
  // flag 0 unbinds it and marks it off. index must be a valid key index.
  void EnableAccelerator(int flag, int index);
  int IsAcceleratorOn(int index) const;
  // While locked, refreshes run UpdateLocked and the view refuses to close.
  void SetLocked(int flag);
  int IsLocked() const { return locked; }

  // Forwarded to the UIManager.
  void FitClientFrame(QRect& frame) const;
  void ViewResized(int width);
  void ShowSelectionStatus(StatusContents* contents, int flag);
  void CreateStatusBar();
  void ShowTextStatus(StatusContents* contents, int flag);
  void BuildWindowMenu(const std::vector<std::string>& viewTitles, std::function<int(int)> callback);
  ButtonRibbon* GetToolBar() const;
  void BuildRecentProjectsMenu(std::function<int(const std::string&)> callback);
  void AddRecentProject(const std::string& path);

  UIManager* GetUIManager() const { return uiManager.get(); }
  ProjectView* GetAppView() const { return appView; }

  // The program-wide key table. PerformKey runs the command bound to code (through
  // ProjectView::PerformCommand) and answers 1, or 0 when the code is not bound.
  static int PerformKey(int code);
  static int IsKeyBound(int code);
  // The Qt key of a key code (virtual-key code and modifier bits); an empty
  // combination for a virtual key Qt has no key for.
  static QKeyCombination QtKeyFromKeyCode(int code);

 protected:
  int locked = 0;
  std::vector<int> keyBound;  // empty without a key handler table
  const int* keyCodes = nullptr;
  const ViewHandler* keyHandlers = nullptr;
  ProjectView* appView = nullptr;
  std::unique_ptr<UIManager> uiManager;
};
VCLASS_EXTERN(StateUIManager);
