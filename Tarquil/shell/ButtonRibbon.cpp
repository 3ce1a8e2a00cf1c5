/*
 * Lays out a row of buttons from parallel tables and turns their clicks into handler calls. Each
 * click arrives through a callback, is mapped to the button's index, settles the pressed states of
 * its group and then runs a handler. The vectors of buttons and handlers share that index, and the
 * group table refers to it too. Pressing or releasing by index from code changes the states
 * without running handlers.
 */
#include "Tarquil/shell/ButtonRibbon.h"

#include <QPainter>
#include <algorithm>

#include "Tarquil/shell/ResourceButton.h"

VCLASS_DEFINE_ABSTRACT(ButtonRibbon, VObject)

ButtonRibbon::ButtonRibbon(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  ribbonHeight = frame.height();
}

ButtonRibbon::ButtonRibbon(const QRect& frame, QWidget* parent, const char* const* names,
                           const Handler* handlerTable, const int* gaps, const int* sizes, const int* groupTable)
    : ButtonRibbon(frame, parent) {
  BuildButtons(names, handlerTable, gaps, sizes, groupTable);
}

ButtonRibbon::~ButtonRibbon() = default;  // the buttons go with their parent

// The names table holds three entries per button and ends where the first of a triple is null;
// gaps and sizes need one entry per button. The group table is kept by pointer, so it must outlive
// the ribbon.
void ButtonRibbon::BuildButtons(const char* const* names, const Handler* handlerTable, const int* gaps,
                                const int* sizes, const int* groupTable) {
  groups = groupTable;
  const int h = ribbonHeight - 4;
  const int step = ribbonHeight - 3;
  int x = 0;
  for (int i = 0; names[3 * i]; ++i) {
    x += gaps[i];
    auto* button = new ResourceButton(names + 3 * i, QRect(x, 1, sizes[i], h), this);
    button->SetClickCallback([this](ResourceButton* b) { OnButtonClick(b); });
    button->SetHoverCallback([this](ResourceButton* b, int flag) { OnButtonHover(b, flag); });
    buttons.push_back(button);
    handlers.push_back(handlerTable ? handlerTable[i] : Handler());
    // The step depends on the ribbon's height, not on the button's width. With height 30 the step
    // is 27, so gaps of 4 and 0 put buttons at x = 4 and 31.
    x += step;
  }
  allEnabled = 1;
}

ResourceButton* ButtonRibbon::ButtonAt(int index) const {
  return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[index] : nullptr;
}

int ButtonRibbon::IndexOf(const ResourceButton* button) const {
  auto it = std::find(buttons.begin(), buttons.end(), button);
  return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
}

// The table lists button indexes in runs ended by -1, with a second -1 ending the table. In {0, 1,
// -1, 5, 6, -1, -1}, index 6 is found at position 4; walking back gives start 3 and first button
// 5. An unlisted index returns -1 and leaves first unset.
int ButtonRibbon::FindButtonGroup(int index, int* first) const {
  if (!groups) return -1;
  int match = -1;
  for (int i = 0;; ++i) {
    if (groups[i] == -1) {
      if (i > 0 && groups[i - 1] == -1) return -1;
      continue;
    }
    if (groups[i] == index) {
      match = i;
      break;
    }
  }
  int start = match;
  while (start > 0 && groups[start - 1] != -1) --start;
  if (first) *first = groups[start];
  return start;
}

void ButtonRibbon::ReleaseGroupOthers(ResourceButton* button) {
  const int start = FindButtonGroup(IndexOf(button), nullptr);
  if (start < 0) return;
  for (int i = start; groups[i] != -1; ++i) {
    ResourceButton* other = ButtonAt(groups[i]);
    if (other && other != button) other->Release();
  }
}

// The button has already changed state when this runs. In a group 0, 1, 2, clicking the pressed
// button 1 releases it, presses 0 and runs the handler of 0, not that of 1. A toggle outside any
// group runs its own handler on press and on release.
void ButtonRibbon::OnButtonClick(ResourceButton* button) {
  const int index = IndexOf(button);
  if (index < 0) return;
  if (button->IsMomentary())
    button->Release();
  else
    ReleaseGroupOthers(button);
  int first = -1;
  if (!button->IsMomentary() && !button->IsPressed() && FindButtonGroup(index, &first) >= 0) {
    // The pressed member was released: the group falls back to its first button.
    ResourceButton* fallback = ButtonAt(first);
    if (!fallback) return;
    fallback->Press();
    if (handlers[first]) handlers[first](fallback);
    return;
  }
  if (handlers[index]) handlers[index](button);
}

void ButtonRibbon::OnButtonHover(ResourceButton* button, int flag) {
  if (!button || !promptMethod) return;
  if (flag) {
    // A button without help text leaves the current prompt standing; the null sent on leaving
    // clears it.
    if (!button->GetHelpText().empty()) promptMethod(button->GetHelpText().c_str());
  } else {
    promptMethod(nullptr);
  }
}

void ButtonRibbon::EnableButton(int index, int flag) {
  if (ResourceButton* b = ButtonAt(index)) b->Enable(flag);
}

int ButtonRibbon::IsButtonEnabled(int index) const {
  ResourceButton* b = ButtonAt(index);
  return b ? b->IsEnabled() : 0;
}

void ButtonRibbon::PressButton(int index) {
  ResourceButton* b = ButtonAt(index);
  // An already pressed button returns early, so its group is left alone.
  if (!b || b->IsPressed()) return;
  b->Press();
  ReleaseGroupOthers(b);
}

// Unlike a click, this does not fall back to the group's first button, so a group can end up with
// none pressed.
void ButtonRibbon::ReleaseButton(int index) {
  ResourceButton* b = ButtonAt(index);
  if (b && b->IsPressed()) b->Release();
}

// Flag 0 records the states before disabling, and a nonzero flag restores them, so a button that
// was disabled beforehand stays disabled.
void ButtonRibbon::EnableAllButtons(int flag) {
  if (!flag) {
    savedStates.clear();
    savedPressed = -1;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      savedStates.push_back(buttons[i]->IsEnabled());
      if (buttons[i]->IsPressed()) savedPressed = i;
      buttons[i]->Enable(0);
    }
  } else {
    for (int i = 0; i < static_cast<int>(buttons.size()) && i < static_cast<int>(savedStates.size()); ++i)
      buttons[i]->Enable(savedStates[i]);
    if (ResourceButton* b = ButtonAt(savedPressed)) b->Press();
  }
  allEnabled = flag;
}

void ButtonRibbon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(192, 192, 192));
  painter.setPen(QColor(0, 0, 0));
  // A one-pixel outline extends one pixel past the rectangle's width and height, so it is shrunk
  // to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
