/*
 * Keeps a list of thumbnail buttons in step with the Qt client widget that parents them: adding or
 * removing buttons ends in LayoutClient, which measures them, places them and rebuilds the scroll
 * bar. Clicks arrive through the callback that Adopt installs, change the highlights and the range
 * anchor, and leave through the selection callback. Wheel turns only set the scroll bar's value;
 * its valueChanged signal leads to Scrolled, which shifts the buttons vertically.
 */
#include "Tarquil/views/ThumbGroup.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "Tarquil/framework/Messages.h"
#include "Tarquil/views/ImageButton.h"

VCLASS_DEFINE(ThumbGroup, VObject)

ThumbGroup::ThumbGroup() : ThumbGroup(QRect(0, 0, 100, 100), nullptr) {}

ThumbGroup::ThumbGroup(const QRect& frame, QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  client = new QWidget(this);
  client->setAutoFillBackground(true);
  client->setBackgroundRole(QPalette::Base);
  // A click into the pane gives it the keys (Ctrl+A).
  setFocusPolicy(Qt::ClickFocus);
  setGeometry(frame);
  // A hidden widget gets its resize event only when it is shown, so the client area is sized and
  // laid out here directly.
  client->setGeometry(contentsRect());
  LayoutClient();
}

ThumbGroup::~ThumbGroup() {
  // The buttons and the scroll bar are children of the client area.
  thumbNails.clear();
}

// The modifiers are read at the time of the click, because the button's callback passes only the
// button.
void ThumbGroup::Adopt(ImageButton* button) {
  button->SetClickCallback([this](HighlightButton* b) {
    ThumbnailClicked(static_cast<ImageButton*>(b), QApplication::keyboardModifiers());
  });
}

void ThumbGroup::SetThumbnails(std::vector<ImageButton*>& collection) {
  // The old list is still needed here to find the buttons that are not listed again, so it is
  // cleared only afterwards.
  for (ImageButton* old : thumbNails)
    if (std::find(collection.begin(), collection.end(), old) == collection.end()) delete old;
  thumbNails.clear();
  // Compares the pointer without following it, since the anchor may have been deleted just above.
  if (std::find(collection.begin(), collection.end(), anchor) == collection.end()) anchor = nullptr;
  for (ImageButton* button : collection) {
    if (button->parentWidget() != client) button->setParent(client);
    Adopt(button);
    thumbNails.push_back(button);
    // setParent hides a widget, so a button re-parented above has to be shown again.
    button->show();
  }
  collection.clear();
  // Compute leaves the grid counts alone when there are no buttons; the reset makes them 1 x 1 for
  // an empty collection.
  layout.columns = layout.rows = 1;
  LayoutClient();
}

void ThumbGroup::AddThumbnail(ImageButton* button) {
  button->setParent(client);
  Adopt(button);
  thumbNails.push_back(button);
  LayoutClient();
  button->show();
  button->update();
}

void ThumbGroup::RemoveThumbnail(ImageButton* button) {
  auto it = std::find(thumbNails.begin(), thumbNails.end(), button);
  if (it == thumbNails.end()) return;
  thumbNails.erase(it);
  DropAnchor(button);
  button->hide();
  button->setParent(nullptr);
  // The callback captures this group, and the button may outlive it or join another one.
  button->SetClickCallback(nullptr);
  LayoutClient();
}

void ThumbGroup::RemoveAll() {
  DropAnchor(nullptr);
  while (!thumbNails.empty()) {
    ImageButton* last = thumbNails.back();
    thumbNails.pop_back();
    delete last;
  }
  LayoutClient();
  update();
}

std::vector<ImageButton*> ThumbGroup::GetSelected() const {
  std::vector<ImageButton*> out;
  for (ImageButton* b : thumbNails)
    if (b->IsHighlighted()) out.push_back(b);
  return out;
}

ImageButton* ThumbGroup::GetFirstSelected() const {
  for (ImageButton* b : thumbNails)
    if (b->IsHighlighted()) return b;
  return nullptr;
}

void ThumbGroup::SelectIndex(int i) {
  if (i >= 0 && i < static_cast<int>(thumbNails.size())) thumbNails[i]->Highlight();
}

void ThumbGroup::DropAnchor(const ImageButton* button) {
  if (!button || button == anchor) anchor = nullptr;
}

void ThumbGroup::ThumbnailClicked(ImageButton* button, Qt::KeyboardModifiers modifiers) {
  const bool shift = (modifiers & Qt::ShiftModifier) && multiSelect;
  const auto clicked = std::find(thumbNails.begin(), thumbNails.end(), button);
  // A missing anchor gives end(), and a Ctrl+Shift-click then falls through to the plain Shift
  // toggle. Otherwise min and max order the two ends: with the anchor at 4, a click on 1 covers 1
  // to 4.
  const auto from = std::find(thumbNails.begin(), thumbNails.end(), anchor);
  if (shift && (modifiers & Qt::ControlModifier) && clicked != thumbNails.end() && from != thumbNails.end()) {
    // The range from the anchor, added to what is highlighted; the anchor stays.
    for (auto it = std::min(from, clicked); it <= std::max(from, clicked); ++it)
      if (!(*it)->IsHighlighted()) (*it)->Highlight();
  } else if (shift) {
    button->ToggleHighlight();
    anchor = button;
  } else {
    for (ImageButton* b : thumbNails)
      if (b->IsHighlighted()) b->Unhighlight();
    button->Highlight();
    anchor = button;
  }
  if (selection) selection(button);
}

void ThumbGroup::SelectAll() {
  if (!multiSelect || thumbNails.empty()) return;
  for (ImageButton* b : thumbNails)
    if (!b->IsHighlighted()) b->Highlight();
  if (selection) selection(thumbNails.front());
}

void ThumbGroup::wheelEvent(QWheelEvent* event) {
  // With nothing to scroll the event is ignored, so that Qt offers it to the parent.
  if (!scrollBar) {
    event->ignore();
    return;
  }
  // A notch is 120; smooth wheels send parts of one.
  wheelRest += event->angleDelta().y();
  // Division truncates towards zero, so the rest keeps its sign: -160 gives -1 notch and leaves
  // -40 for the next event.
  const int notches = wheelRest / 120;
  wheelRest -= notches * 120;
  if (notches) scrollBar->setValue(scrollBar->value() - notches);
  event->accept();
}

void ThumbGroup::keyPressEvent(QKeyEvent* event) {
  if (!multiSelect || !event->matches(QKeySequence::SelectAll)) {
    QFrame::keyPressEvent(event);
    return;
  }
  // Exceptions must not pass through Qt's event loop. bad_alloc comes first because it is itself a
  // std::exception.
  try {
    SelectAll();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const std::exception&) {
  }
  event->accept();
}

void ThumbGroup::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  try {
    client->setGeometry(contentsRect());
    LayoutClient();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const std::exception&) {
  }
}

void ThumbGroup::LayoutClient() { Layout(client->width(), client->height()); }

void ThumbGroup::Layout(int width, int height) {
  int maxW = 0, maxH = 0;
  for (ImageButton* b : thumbNails) {
    maxW = std::max(maxW, b->width());
    maxH = std::max(maxH, b->height());
  }
  const int count = static_cast<int>(thumbNails.size());
  layout.Compute(width, height, maxW, maxH, count);
  // Each layout starts again at row 0 with a new bar or none, and drops any part of a notch.
  delete scrollBar;
  scrollBar = nullptr;
  firstVisibleRow = 0;
  wheelRest = 0;
  for (int i = 0; i < count; ++i) {
    int x, y;
    layout.Position(i, 0, x, y);
    thumbNails[i]->move(x, y);
  }
  if (layout.NeedsScrollBar()) {
    MakeScrollBar(width, height);
    scrollBar->setRange(0, layout.ScrollMaximum());
    scrollBar->setSingleStep(1);
    scrollBar->setPageStep(1);
  }
}

void ThumbGroup::MakeScrollBar(int width, int height) {
  scrollBar = new QScrollBar(Qt::Vertical, client);
  scrollBar->setGeometry(width - ThumbLayout::kScrollBarWidth, 0, ThumbLayout::kScrollBarWidth, height);
  // With tracking, valueChanged also fires while the slider is dragged, so the rows follow it.
  scrollBar->setTracking(true);
  scrollBar->setValue(0);
  connect(scrollBar, &QScrollBar::valueChanged, this, [this](int row) {
    try {
      Scrolled(row);
    } catch (const std::exception&) {
    }
  });
  scrollBar->show();
  // With a single column a wide button can reach under the bar, which therefore has to lie on top.
  scrollBar->raise();
}

void ThumbGroup::Scrolled(int row) {
  if (row == firstVisibleRow) return;
  firstVisibleRow = row;
  for (int i = 0; i < static_cast<int>(thumbNails.size()); ++i) {
    int x, y;
    layout.Position(i, row, x, y);
    // Only y depends on the first row; rows above it get a negative y and are clipped by the
    // client area.
    thumbNails[i]->move(thumbNails[i]->x(), y);
  }
  update();
}
