/*
 * Keeps the keyboard commands of views in one table shared by all managers, and sends each refresh
 * to the subclass's hook or, while locked, to UpdateLocked. EnableAccelerator and Activate fill
 * and empty the table through BindKey and UnbindKey. A key press fires a QShortcut, which calls
 * PerformKey, which looks the code up and has the view run the handler. keyBound records which
 * keys are on separately from the table, so bindings can be withdrawn and later restored. Menu and
 * bar calls are passed on to the UIManager.
 */
#include "Tarquil/shell/StateUIManager.h"

#include <QPointer>
#include <QShortcut>

#include <map>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/shell/ProjectView.h"

VCLASS_DEFINE_ABSTRACT(StateUIManager, VObject)

namespace {

constexpr const char* kSource = "STATUIMG";

// The view is not owned; its pointer also tells a manager being destroyed whether the binding is
// its own view's.
struct KeyBinding {
  ProjectView* view = nullptr;
  ViewHandler handler = nullptr;
  QPointer<QShortcut> shortcut;  // dies with the view
};

// The application's key table: one binding per key code.
std::map<int, KeyBinding>& Bindings() {
  static std::map<int, KeyBinding> bindings;
  return bindings;
}

void UnbindKey(int code) {
  auto it = Bindings().find(code);
  if (it == Bindings().end()) return;
  // The pointer is null if the view has already deleted the shortcut or none was made; deleting
  // null does nothing.
  delete it->second.shortcut.data();
  Bindings().erase(it);
}

void BindKey(int code, ProjectView* view, ViewHandler handler) {
  // Removing the old entry also deletes its shortcut. Two live shortcuts for one key in the same
  // window are ambiguous to Qt, which then does not emit activated for them.
  UnbindKey(code);
  KeyBinding& binding = Bindings()[code];
  binding.view = view;
  binding.handler = handler;
  QKeyCombination key = StateUIManager::QtKeyFromKeyCode(code);
  // A code without a Qt key still keeps its table entry, so PerformKey can run the command
  // although no key press triggers it.
  if (view && key.key() != Qt::Key_unknown) {
    auto* shortcut = new QShortcut(QKeySequence(key), view);
    shortcut->setContext(Qt::WindowShortcut);
    // The lambda holds the code, not the handler, so a press runs whatever the table holds for
    // that code at the time.
    QObject::connect(shortcut, &QShortcut::activated, view, [code] { StateUIManager::PerformKey(code); });
    binding.shortcut = shortcut;
  }
}

}  // namespace

StateUIManager::StateUIManager(const char*, const ViewHandler*, const ViewHandler*, ProjectView* appView,
                               const int* keyCodes, const ViewHandler* keyHandlers)
    : keyCodes(keyCodes), keyHandlers(keyHandlers), appView(appView) {
  if (keyHandlers) {
    int n = 0;
    while (keyHandlers[n]) ++n;
    // One entry for each handler and one for the closing null, all 0: no key is on until
    // EnableAccelerator marks it.
    keyBound.assign(static_cast<size_t>(n) + 1, 0);
  }
  uiManager = std::make_unique<UIManager>(appView);
}

StateUIManager::~StateUIManager() {
  uiManager.reset();
  // No binding may outlive the view it runs on.
  if (keyCodes && keyHandlers) {
    for (int i = 0; keyHandlers[i]; ++i) {
      auto it = Bindings().find(keyCodes[i]);
      // Compares pointers only, without touching the view. A code that another view has since
      // taken over stays bound.
      if (it != Bindings().end() && it->second.view == appView) UnbindKey(keyCodes[i]);
    }
  }
}

void StateUIManager::Activate(int flag) {
  if (!keyCodes || !keyHandlers) return;
  for (int i = 0; keyHandlers[i]; ++i) {
    if (flag) {
      // keyBound is read but not changed here; a key that EnableAccelerator switched off stays off
      // after Activate(0) and Activate(1).
      if (keyBound[i] == 1) BindKey(keyCodes[i], appView, keyHandlers[i]);
    } else {
      UnbindKey(keyCodes[i]);
    }
  }
}

void StateUIManager::Refresh() {
  if (locked) {
    UpdateLocked();
  } else {
    UpdateUI();
  }
}

void StateUIManager::RefreshA() {
  if (locked) {
    UpdateLocked();
  } else {
    UpdateUIA();
  }
}

void StateUIManager::RefreshB() {
  if (locked) {
    UpdateLocked();
  } else {
    UpdateUIB();
  }
}

void StateUIManager::EnableAccelerator(int flag, int index) {
  if (!keyCodes || !keyHandlers) return;
  if (flag) {
    BindKey(keyCodes[index], appView, keyHandlers[index]);
    keyBound[index] = 1;
  } else {
    UnbindKey(keyCodes[index]);
    keyBound[index] = 0;
  }
}

int StateUIManager::IsAcceleratorOn(int index) const {
  // An index outside the table counts as off, as does any index when there is no handler table and
  // keyBound is empty.
  return index >= 0 && index < static_cast<int>(keyBound.size()) ? keyBound[index] : 0;
}

void StateUIManager::SetLocked(int flag) {
  CALIB3_ASSERT_TEXT(appView, "appView");
  // Only stores the flag; nothing is redrawn or greyed until the next refresh acts on it.
  locked = flag;
}

void StateUIManager::FitClientFrame(QRect& frame) const {
  if (uiManager) uiManager->FitClientFrame(frame);
}

void StateUIManager::ViewResized(int width) {
  if (uiManager) uiManager->ViewResized(width);
}

void StateUIManager::ShowSelectionStatus(StatusContents* contents, int flag) {
  if (uiManager) uiManager->ShowSelectionStatus(contents, flag);
}

void StateUIManager::CreateStatusBar() {
  if (uiManager) uiManager->CreateStatusBar();
}

void StateUIManager::ShowTextStatus(StatusContents* contents, int flag) {
  if (uiManager) uiManager->ShowTextStatus(contents, flag);
}

void StateUIManager::BuildWindowMenu(const std::vector<std::string>& viewTitles, std::function<int(int)> callback) {
  uiManager->BuildWindowMenu(viewTitles, std::move(callback));
}

ButtonRibbon* StateUIManager::GetToolBar() const {
  CALIB3_RUNTIME_ASSERT_IN(uiManager, kSource);
  return uiManager->GetToolBar();
}

void StateUIManager::BuildRecentProjectsMenu(std::function<int(const std::string&)> callback) {
  CALIB3_RUNTIME_ASSERT_IN(uiManager, kSource);
  uiManager->BuildRecentProjectsMenu(std::move(callback));
}

void StateUIManager::AddRecentProject(const std::string& path) {
  CALIB3_RUNTIME_ASSERT_IN(uiManager, kSource);
  uiManager->AddRecentProject(path);
}

int StateUIManager::PerformKey(int code) {
  auto it = Bindings().find(code);
  if (it == Bindings().end() || !it->second.view || !it->second.handler) return 0;
  // The command may rebind its own key.
  ProjectView* view = it->second.view;
  ViewHandler handler = it->second.handler;
  // The command's own result is dropped: 1 means that a command was found and handed to the view,
  // not that it succeeded.
  view->PerformCommand(handler);
  return 1;
}

int StateUIManager::IsKeyBound(int code) { return Bindings().count(code) ? 1 : 0; }

QKeyCombination StateUIManager::QtKeyFromKeyCode(int code) {
  int vk = code & 0xFF;
  Qt::Key key = Qt::Key_unknown;
  // Virtual-key codes and Qt keys both use the ASCII values here, so 0x2053 has the low byte 0x53,
  // 'S', and becomes Ctrl+S.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
    key = static_cast<Qt::Key>(vk);
  } else if (vk >= 0x70 && vk <= 0x87) {
    // Function keys are consecutive in both numberings: 0x74 is 4 past 0x70 and gives Key_F1 + 4,
    // F5.
    key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
  } else if (vk >= 0x60 && vk <= 0x69) {
    // Number pad digits become the ordinary digit keys, with no keypad modifier: 0x63 gives Key_3.
    key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x60));
  } else {
    static const std::map<int, Qt::Key> named = {
        {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
        {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
        {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},   {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
        {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete}, {0x6A, Qt::Key_Asterisk},
        {0x6B, Qt::Key_Plus},      {0x6D, Qt::Key_Minus},  {0x6E, Qt::Key_Period}, {0x6F, Qt::Key_Slash},
    };
    auto it = named.find(vk);
    if (it != named.end()) key = it->second;
  }
  // Returns before the modifiers are added, so 0x4007 gives plain Key_unknown rather than Shift
  // with an unknown key.
  if (key == Qt::Key_unknown) return QKeyCombination(Qt::Key_unknown);
  Qt::KeyboardModifiers modifiers;
  if (code & kShift) modifiers |= Qt::ShiftModifier;
  if (code & kCtrl) modifiers |= Qt::ControlModifier;
  if (code & kAlt) modifiers |= Qt::AltModifier;
  return QKeyCombination(modifiers, key);
}
