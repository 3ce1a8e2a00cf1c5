/*
 * Adds a highlight frame and double-click detection to a push button. Single clicks arrive through
 * the clicked signal and double clicks through the mouse event, and both end in Press, which runs
 * the callback. Changes of the highlight only set the flag and schedule a repaint; paintEvent then
 * reads the flag through FrameColour.
 */
#include "Tarquil/views/HighlightButton.h"

#include <exception>

#include <QMouseEvent>
#include <QPainter>

#include "Tarquil/framework/Colour.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"

VCLASS_DEFINE(HighlightButton, VObject)

HighlightButton::HighlightButton() {
  // Press is virtual and is looked up at the click, so a derived button's override runs.
  connect(this, &QPushButton::clicked, this, [this] { Press(); });
}

HighlightButton::HighlightButton(const QRect& frame, QWidget* parent) : QPushButton(parent) {
  setGeometry(frame);
  connect(this, &QPushButton::clicked, this, [this] { Press(); });
}

HighlightButton::~HighlightButton() = default;

void HighlightButton::Highlight() {
  highlighted = 1;
  DrawFrame();
}

void HighlightButton::Unhighlight() {
  highlighted = 0;
  DrawFrame();
}

void HighlightButton::ToggleHighlight() {
  if (highlighted)
    Unhighlight();
  else
    Highlight();
}

void HighlightButton::DrawFrame() { update(); }

int HighlightButton::TakeDoubleClick() {
  if (!doubleClicked) return 0;
  doubleClicked = 0;
  return 1;
}

void HighlightButton::Press() {
  if (clickCallback) clickCallback(this);
}

QColor HighlightButton::FrameColour() const {
  if (!highlighted) return palette().color(QPalette::Base);
  const int index = preferences ? preferences->GetInt("SelectionColor", 7, "Colors") : 7;
  const Colour c = ColorFromIndex(index);
  return QColor(c.Red(), c.Green(), c.Blue());
}

void HighlightButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // Exceptions from the callback end here, because Qt does not support throwing out of an event
  // handler.
  try {
    if (!(event->modifiers() & Qt::ShiftModifier)) {
      // Set before Press, so that the callback can already take it with TakeDoubleClick.
      doubleClicked = 1;
      Press();
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const std::exception&) {
  }
  // The second press of a double click does not click again.
  event->accept();
}

void HighlightButton::paintEvent(QPaintEvent* event) {
  // The base paints first; in the other order the button face would cover the frame.
  QPushButton::paintEvent(event);
  QPainter painter(this);
  PaintFrame(painter);
}

void HighlightButton::PaintFrame(QPainter& painter) {
  QPen pen(FrameColour());
  pen.setWidth(2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(1, 1, width() - 1, height() - 1));
}
