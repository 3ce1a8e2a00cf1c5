#pragma once

// A push button that can be highlighted (selected): it then shows a 2-pixel frame in
// the selection colour, [Colors] "SelectionColor" (default 7, red). A double click
// without Shift sets a one-shot flag and presses the button, so that the click
// callback can tell a double click from a click with TakeDoubleClick.

#include <functional>

#include <QPushButton>

#include "platform/classlib/VObject.h"

class QPainter;

class HighlightButton : public QPushButton, public VObject {
  VCLASS_DECLARE(HighlightButton);

 public:
  // Performed with the button after each click.
  using ClickCallback = std::function<void(HighlightButton*)>;

  HighlightButton();
  HighlightButton(const QRect& frame, QWidget* parent);
  ~HighlightButton() override;

  void Highlight();
  void Unhighlight();
  int IsHighlighted() const { return highlighted; }
  void ToggleHighlight();
  // Repaints the frame (highlighted or not).
  void DrawFrame();
  // 1, clearing the flag, when the button was double-clicked since the last call.
  int TakeDoubleClick();

  void SetClickCallback(ClickCallback callback) { clickCallback = std::move(callback); }
  // What a click does: the click callback with this button.
  virtual void Press();

  // The frame colour: the selection colour while highlighted, else the window colour.
  QColor FrameColour() const;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The outline of (1, 1, w - 1, h - 1) with a 2-pixel pen.
  void PaintFrame(QPainter& painter);

 private:
  int doubleClicked = 0;
  int highlighted = 0;
  ClickCallback clickCallback;
};

VCLASS_EXTERN(HighlightButton);
