#pragma once

// Menu resources: a program's menu bars as data, registered by name and built into a
// view's menu bar by UIManager::CreateMenuBar. A resource holds labels only; the
// command ids and handlers come from the tables handed to CreateMenuBar, one table
// entry per command or separator item in menu order (top-level popups and nested popup
// entries take none).
//
//   RegisterMenuResource("MENU_1", {{
//       MenuResourceItem::Popup("&File", {MenuResourceItem::Command("E&xit")}),
//   }});
//
// A label may carry its key after a tab ("&Select Items\t^S"); the menu shows it right.

#include <string>
#include <vector>

struct MenuResourceItem {
  enum class Kind { command, separator, popup };

  static MenuResourceItem Command(std::string label) { return {Kind::command, std::move(label), {}}; }
  static MenuResourceItem Separator() { return {Kind::separator, {}, {}}; }
  static MenuResourceItem Popup(std::string label, std::vector<MenuResourceItem> items) {
    return {Kind::popup, std::move(label), std::move(items)};
  }

  Kind kind = Kind::command;
  std::string label;
  std::vector<MenuResourceItem> items;  // popups only; may be empty (a dynamic menu)
};

struct MenuResource {
  std::vector<MenuResourceItem> popups;  // the top-level entries, each a popup
};

// Registers (or replaces) the resource under name.
void RegisterMenuResource(const std::string& name, MenuResource menu);
// The resource registered under name, or null.
const MenuResource* FindMenuResource(const std::string& name);
