#pragma once

// Dialog resources described in code: a caption, a client size and the controls, all
// in dialog units. A dialog class registers its template under its resource name at
// start-up; KarvinDialog builds the dialog from it by that name.
//
//   static DialogTemplateRegistrar scaleTemplate({"ScaleDlg", "Set Scale", 180, 90, {
//       {DialogItem::Kind::edit, 101, 60, 10, 60, 12},
//       {DialogItem::Kind::defaultPushButton, 1, 30, 70, 50, 14, "OK"},
//       {DialogItem::Kind::pushButton, 2, 100, 70, 50, 14, "Cancel"}}});

#include <string>
#include <utility>
#include <vector>

struct DialogItem {
  enum class Kind {
    pushButton,
    defaultPushButton,
    checkBox,
    radioButton,        // joins the group started by the last radio with newGroup set
    edit,
    multiLineEdit,      // read-only unless flag editable is set
    comboBox,           // a drop-down list
    editableComboBox,
    listBox,
    staticText,
    groupBox,
    blackFrame,         // a placeholder frame (panels, child windows)
    horizontalScrollBar,
    verticalScrollBar,
    picture,            // a static picture; text names a resource picture (":/...")
  };

  // Flags.
  static constexpr int kCentre = 1;    // static texts: centred
  static constexpr int kRight = 2;     // static texts and edits: right-aligned
  static constexpr int kNewGroup = 4;  // radio buttons: first of a new exclusive group
  static constexpr int kReadOnly = 8;  // edits
  static constexpr int kDisabled = 16;

  Kind kind;
  int id;
  int x, y, width, height;  // dialog units
  std::string text = {};
  int flags = 0;
};

struct DialogTemplate {
  std::string name;
  std::string caption;
  int width = 0, height = 0;  // client size, dialog units
  std::vector<DialogItem> items;
};

// Registers (or replaces) a template under its name.
void RegisterDialogTemplate(DialogTemplate dialogTemplate);
// The template of that name, or null.
const DialogTemplate* FindDialogTemplate(const std::string& name);
// The names of all registered templates, in name order.
std::vector<std::string> DialogTemplateNames();

struct DialogTemplateRegistrar {
  explicit DialogTemplateRegistrar(DialogTemplate dialogTemplate) {
    RegisterDialogTemplate(std::move(dialogTemplate));
  }
};
