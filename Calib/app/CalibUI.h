#pragma once

// The calibrator's command manager: its menu "MENU_1", tool bar and key tables, and the
// rules that enable and grey every command, button and key from the state of the main
// view after every change (UpdateUI, run by Refresh).
//
//   auto* ui = new CalibUI("MENU_1", CalibUI::kMenuHandlers, CalibUI::kToolBarHandlers, view,
//                          CalibUI::kKeyHandlers);
//   ui->Refresh();

#include "Tarquil/shell/StateUIManager.h"

class CalibView;

class CalibUI : public StateUIManager {
  VCLASS_DECLARE(CalibUI);

 public:
  static constexpr int kToolBarButtons = 15;
  static constexpr int kToolBarHeight = 26;
  static constexpr int kButtonWidth = 24;
  static constexpr int kAlwaysBoundKeys = 8;
  // Keys beyond the system's table, on codes it leaves free: Ctrl+Z undo, Ctrl+W and
  // Ctrl+F4 close the photograph window, F1 help.
  static constexpr int kUndoKey = 20;
  static constexpr int kCloseWindowKey = 21;
  static constexpr int kCloseWindowKeyF4 = 22;
  static constexpr int kHelpKey = 23;

  // The program's tables: handlers index-parallel to the command id table, the
  // tool-bar buttons and the key codes.
  static const int kMenuIds[];
  static const ViewHandler kMenuHandlers[];
  static const ViewHandler kToolBarHandlers[];
  static const int kKeyCodes[];
  static const ViewHandler kKeyHandlers[];
  static const char* const kToolBarNames[];

  // Builds the menu bar from menuName, the tool bar when toolBarHandlers is given, binds
  // the eight cursor keys and refreshes.
  CalibUI(const char* menuName, const ViewHandler* menuHandlers, const ViewHandler* toolBarHandlers,
          ProjectView* client, const ViewHandler* keyHandlers);
  ~CalibUI() override;

  void UpdateUI() override;
  // Presses the tool-bar button of a marking mode (0 to 9).
  void ShowMode(int mode);

  // Registers the menu resource "MENU_1" (done by the constructor).
  static void RegisterCalibMenu();

 private:
  // Every item of every menu greyed, then the always-available commands enabled.
  void GreyMenus();
  void UpdateCamera(CalibView* view);
  void UpdateProject(CalibView* view);
  void UpdatePhotographWindow(CalibView* view);
};
VCLASS_EXTERN(CalibUI);
