/*
 * Shows a frameless start-up window with two logos, which hides itself when its timer runs out. A
 * first left click stops the timer and holds the window in a modal loop; a second one ends that
 * loop.
 */
#include "Tarquil/shell/Splash.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "Tarquil/images/BitMapView.h"
#include "Tarquil/shell/Logos.h"

VCLASS_DEFINE_ABSTRACT(Splash, KarvinDialog)

namespace {

using Kind = DialogItem::Kind;

// Registered during static initialisation under the name that the constructor passes to
// KarvinDialog.
const DialogTemplateRegistrar splashTemplate({"Splash", "", 204, 92, {
    {Kind::blackFrame, 200, 3, 3, 198, 86},
    {Kind::blackFrame, 201, 9, 9, 182, 29},
    {Kind::blackFrame, 10, 11, 11, 178, 25},
    {Kind::blackFrame, 11, 11, 46, 150, 22},
    {Kind::staticText, 65535, 11, 74, 182, 10, "Camera Calibrator", DialogItem::kCentre}}});

}  // namespace

Splash::Splash(QWidget* parent) : KarvinDialog("Splash", parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  MakePanels(200, 2);
  ApplyBackground();
  productLogo = PlaceLogo(*this, 10, "UB_VELMARO");
  companyLogo = PlaceLogo(*this, 11, "UB_Company");
  centreOnScreen();
  timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this] { Close(); });
  timer->start(kShowMilliseconds);
  show();
}

Splash::~Splash() { Close(); }

void Splash::Close() {
  // Close can run from the timer, a click and the destructor; the null pointer makes repeated
  // calls harmless.
  if (timer) {
    timer->stop();
    // It may be delivering its timeout right now.
    timer->deleteLater();
    timer = nullptr;
  }
  hide();
}

void Splash::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (!held) {
      Close();
      // Set before Run, because the next click re-enters this handler from inside Run's event
      // loop.
      held = 1;
      Run();  // modal until the next click
    } else {
      EndDialog(1);
    }
  }
  KarvinDialog::mousePressEvent(event);
}

void Splash::paintEvent(QPaintEvent* event) {
  KarvinDialog::paintEvent(event);
  // The thin border of a window without caption.
  QPainter port(this);
  port.setPen(QColor(0, 0, 0));
  // A one-pixel drawRect reaches one pixel past the rectangle's width and height, so both are
  // reduced to keep the right and bottom lines visible.
  port.drawRect(rect().adjusted(0, 0, -1, -1));
}
