#pragma once

// The tool bar of an application view: a light grey strip along its top holding a row
// of ResourceButtons built from tables indexed by button number:
//   names    three bitmap names per button (released, pressed, disabled; the third may
//            be null), ended by a null where the next button's first name would stand;
//   handlers one per button, run with the button when it fires;
//   gaps     extra horizontal space in pixels before each button;
//   sizes    each button's width in pixels;
//   groups   exclusive groups of latching buttons: the indices of one group follow each
//            other, a single -1 separates two groups, two -1 in a row end the table; the
//            first index of a group is its fallback button (or null: no groups).
// Pressing a button of a group releases the others; releasing the pressed one presses
// the group's first button and runs that one's handler, so a group always has a pressed
// member.
//
//   static const int kGroups[] = {4, 5, 6, -1, -1};
//   ribbon->BuildButtons(kNames, handlers, kGaps, kSizes, kGroups);

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/classlib/VObject.h"

class ResourceButton;

class ButtonRibbon : public QWidget, public VObject {
  VCLASS_DECLARE(ButtonRibbon);

 public:
  using Handler = std::function<int(ResourceButton* button)>;
  // Shows a help text in the view's status line; null clears it.
  using PromptMethod = std::function<void(const char* text)>;

  // An empty ribbon at frame (pixels of parent); its height is the frame's.
  ButtonRibbon(const QRect& frame, QWidget* parent);
  ButtonRibbon(const QRect& frame, QWidget* parent, const char* const* names, const Handler* handlers,
               const int* gaps, const int* sizes, const int* groups);
  ~ButtonRibbon() override;

  // Makes the buttons: each is height - 4 pixels high at y 1, and starts height - 3
  // pixels after the previous one plus its gap. Keeps handlers (copied) and groups (the
  // table must outlive the ribbon).
  void BuildButtons(const char* const* names, const Handler* handlers, const int* gaps, const int* sizes,
                    const int* groups);

  // The click and hover callbacks of every button.
  void OnButtonClick(ResourceButton* button);
  void OnButtonHover(ResourceButton* button, int flag);
  // Where the hover texts go (the view's handler for a highlighted menu item).
  void SetPromptCallback(PromptMethod method) { promptMethod = std::move(method); }

  // Nothing for an index without a button; IsButtonEnabled is 0 then.
  void EnableButton(int index, int flag);
  int IsButtonEnabled(int index) const;
  // Presses the button and releases the others of its group, without firing.
  void PressButton(int index);
  // Releases a pressed button, without firing.
  void ReleaseButton(int index);
  // 0: remembers every button's enabled state and the pressed button, and disables
  // all; 1: gives them back.
  void EnableAllButtons(int flag);
  int AllEnabled() const { return allEnabled; }

  // The position in the group table where the group of button index starts, and its
  // first button; -1 when the button is in no group.
  int FindButtonGroup(int index, int* first) const;
  // Releases every other button of the button's group.
  void ReleaseGroupOthers(ResourceButton* button);

  const std::vector<ResourceButton*>& GetButtons() const { return buttons; }
  int GetHeight() const { return ribbonHeight; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ResourceButton* ButtonAt(int index) const;
  int IndexOf(const ResourceButton* button) const;

  int ribbonHeight = 0;
  int savedPressed = -1;
  std::vector<bool> savedStates;
  int allEnabled = 0;
  const int* groups = nullptr;
  std::vector<Handler> handlers;
  PromptMethod promptMethod;
  std::vector<ResourceButton*> buttons;  // children of the ribbon
};
VCLASS_EXTERN(ButtonRibbon);
