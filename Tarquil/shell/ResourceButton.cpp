/*
 * Runs a bitmap button as a small state machine. The image that currentBitmap points to is also
 * the state: pressed and released are told apart by comparing addresses. Qt's handlers translate
 * mouse input into LeftButtonDown, LeftButtonUp, MouseEnters and MouseLeaves, which change the
 * image and call the callbacks. The pointerOutside flag is shared by the move, release, enter and
 * leave handlers, so a crossing of the edge is reported once.
 */
#include "Tarquil/shell/ResourceButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <exception>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/shell/BitmapResource.h"

VCLASS_DEFINE_ABSTRACT(ResourceButton, VObject)

ResourceButton::ResourceButton(const char* const names[3], const QRect& frame, QWidget* parent)
    : QWidget(parent) {
  setGeometry(frame);
  setMouseTracking(true);
  releasedBitmap = LoadBitmapResource(names[0]);
  pressedBitmap = LoadBitmapResource(names[1]);
  if (names[2]) {
    disabledBitmap = LoadBitmapResource(names[2]);
    hasDisabledBitmap = true;
  }
  currentBitmap = &releasedBitmap;
}

ResourceButton::~ResourceButton() = default;

void ResourceButton::SetHelpText(std::string text) {
  helpText = std::move(text);
  const size_t newline = helpText.find('\n');
  setToolTip(QString::fromStdString(newline == std::string::npos ? helpText : helpText.substr(newline + 1)));
}

void ResourceButton::Show(const QImage* bitmap) {
  currentBitmap = bitmap;
  update();
}

void ResourceButton::Fire() {
  if (clickMethod) clickMethod(this);
}

int ResourceButton::LeftButtonDown(int x, int y) {
  const QRect outer(0, 0, frameGeometry().width(), frameGeometry().height());
  if (!outer.contains(x, y)) return 0;
  // A disabled button still claims the press but does nothing with it.
  if (disabled) return 1;
  if (momentary)
    Show(&pressedBitmap);
  else
    Show(IsPressed() ? &releasedBitmap : &pressedBitmap);
  // Fires after the image has flipped, so the callback reads the new state from IsPressed.
  if (!momentary) Fire();
  return 1;
}

int ResourceButton::LeftButtonUp(int, int) {
  // Dragging off a momentary button has already restored the released image, so a later up ends
  // here without a click.
  if (!IsPressed()) return 0;
  if (disabled || !momentary) return 1;
  Release();
  Fire();
  return 1;
}

void ResourceButton::MouseEnters() {
  if (hoverMethod) hoverMethod(this, 1);
}

void ResourceButton::MouseLeaves() {
  // A press dragged off a momentary button does not fire.
  if (!disabled && momentary) Release();
  if (hoverMethod) hoverMethod(this, 0);
}

// Disabling replaces a pressed image, and enabling afterwards starts from released. Enabling a
// button that is already enabled keeps its image, so a latched one stays down.
void ResourceButton::Enable(int flag) {
  if (!hasDisabledBitmap) return;
  if (!flag)
    currentBitmap = &disabledBitmap;
  else if (disabled)
    currentBitmap = &releasedBitmap;
  disabled = !flag;
  update();
}

void ResourceButton::Release() {
  if (!disabled) {
    if (!IsReleased()) Show(&releasedBitmap);
  } else if (currentBitmap != &disabledBitmap) {
    // Press can put the pressed image on a disabled button; this brings the disabled one back.
    Enable(0);
  }
}

void ResourceButton::Press() {
  if (!IsPressed()) Show(&pressedBitmap);
}

void ResourceButton::paintEvent(QPaintEvent*) {
  CALIB3_RUNTIME_ASSERT_IN(currentBitmap, "RSRCBTTN");
  // Qt does not support exceptions leaving an event handler, so they stop here and in the handlers
  // below.
  try {
    QPainter painter(this);
    painter.drawImage(0, 0, *currentBitmap);
  } catch (const std::exception&) {
  }
}

void ResourceButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  try {
    LeftButtonDown(event->position().toPoint().x(), event->position().toPoint().y());
  } catch (const std::exception&) {
  }
}

void ResourceButton::mouseMoveEvent(QMouseEvent* event) {
  // Qt keeps the pointer grabbed while the button is held, so leaving is seen here.
  const bool inside = rect().contains(event->position().toPoint());
  // No change of side, nothing to report. The flag is set before the callback, so it is right even
  // if that throws.
  if (inside == !pointerOutside) return;
  try {
    if (inside) {
      pointerOutside = false;
      MouseEnters();
    } else {
      pointerOutside = true;
      MouseLeaves();
    }
  } catch (const std::exception&) {
  }
}

void ResourceButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  try {
    const QPoint p = event->position().toPoint();
    // LeftButtonUp ignores its coordinates, so a release outside has to be turned away here.
    if (!rect().contains(p)) {
      if (!pointerOutside) {
        pointerOutside = true;
        MouseLeaves();
      }
      return;
    }
    LeftButtonUp(p.x(), p.y());
  } catch (const std::exception&) {
  }
}

void ResourceButton::enterEvent(QEnterEvent*) {
  if (!pointerOutside) return;
  pointerOutside = false;
  try {
    MouseEnters();
  } catch (const std::exception&) {
  }
}

void ResourceButton::leaveEvent(QEvent*) {
  if (pointerOutside) return;
  pointerOutside = true;
  try {
    MouseLeaves();
  } catch (const std::exception&) {
  }
}
