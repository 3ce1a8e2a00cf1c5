/*
 * Paints the status strip and runs the program's single stopwatch. A change in the contents calls
 * back into Update, which only schedules a repaint; paintEvent then draws frame, contents and
 * stopwatch in that order, each over the last. The stopwatch state is shared by all bars, but its
 * timer belongs to the bar that started it, and only that bar draws the time.
 */
#include "Tarquil/shell/StatusBar.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <exception>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/views/StatusContents.h"

VCLASS_DEFINE(StatusBar, VObject)

namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kShadow(128, 128, 128);

// One stopwatch for the whole program, started by the first bar. Its timer is a child
// of that bar, so no tick reaches a bar that is gone.
struct Stopwatch {
  // Becomes null by itself when the owning bar is destroyed; the other functions take that to mean
  // that no stopwatch runs.
  QPointer<QTimer> timer;
  int period = 0;
  float secondsPerTick = 0;
  std::uint32_t ticks = 0;
  std::string text;
};

Stopwatch& TheStopwatch() {
  static Stopwatch stopwatch;
  return stopwatch;
}

// A sunken box one pixel thick: shadow on the upper and left edges, highlight on the
// lower and right ones, face light grey.
void DrawSunkenBox(QPainter& painter, const QRect& r) {
  painter.fillRect(r, kLightGrey);
  painter.setPen(kShadow);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // White is drawn last, so it covers the lower left and upper right corners where the edges meet.
  painter.setPen(Qt::white);
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

StatusBar::StatusBar() { setAutoFillBackground(false); }

StatusBar::StatusBar(QWidget* view) : QWidget(view) {
  setGeometry(0, view->height() - kHeight, view->width(), kHeight);
  StartStatusTimer();
}

StatusBar::~StatusBar() = default;

void StatusBar::Relayout() {
  if (QWidget* view = parentWidget()) setGeometry(0, view->height() - kHeight, view->width(), kHeight);
  update();
  if (contents) contents->BuildContents();
}

void StatusBar::SetContents(StatusContents* c) {
  contents = c;
  if (c) {
    // The contents are not owned and may outlive the bar, so the callback checks that the bar
    // still exists.
    QPointer<StatusBar> self(this);
    c->SetChangeCallback(this, [self] {
      if (self) self->Update();
    });
  }
}

void StatusBar::Update() { update(ContentArea()); }

// For a bar 400 wide this is x 11 to 388 and y 3 to 16, just inside the sunken box, so clearing it
// leaves the box's edges intact.
QRect StatusBar::ContentArea() const { return rect().adjusted(11, 3, -11, -3); }

// At width 400 this spans x 350 to 388, ending flush with the content area.
QRect StatusBar::StopwatchArea() const { return QRect(width() - 50, 3, 39, height() - 6); }

void StatusBar::paintEvent(QPaintEvent*) {
  try {
    QPainter painter(this);
    DrawFrame(painter);
    ClearContentArea(painter);
    DrawContents(painter);
    DrawStopwatch(painter);
  } catch (const std::exception&) {
    // A failed drawing leaves the bar as it was.
  }
}

void StatusBar::DrawFrame(QPainter& painter) {
  painter.fillRect(rect(), kLightGrey);
  DrawSunkenBox(painter, rect().adjusted(10, 2, -10, -2));
  painter.setPen(Qt::black);
  painter.drawLine(0, 0, width(), 0);
}

void StatusBar::ClearContentArea(QPainter& painter) { painter.fillRect(ContentArea(), kLightGrey); }

void StatusBar::DrawContents(QPainter& painter) {
  if (!parentWidget() || !contents) return;
  const std::vector<StatusEntry>& entries = contents->GetContents();
  if (entries.empty()) return;
  // The saved state is restored so that the clip and font set here do not carry over to later
  // drawing.
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setClipRect(ContentArea());
  const int ascent = painter.fontMetrics().ascent();
  // drawText takes the baseline, so adding the ascent puts the top of the text at y 4.
  for (const StatusEntry& e : entries) painter.drawText(e.x, 4 + ascent, QString::fromStdString(e.text));
  painter.restore();
}

void StatusBar::DrawStopwatch(QPainter& painter) {
  Stopwatch& s = TheStopwatch();
  if (!s.timer || s.timer->parent() != this || s.text.empty()) return;
  // Clears away any contents text that reaches under the digits.
  painter.fillRect(StopwatchArea(), kLightGrey);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(width() - 50, 4 + painter.fontMetrics().ascent(), QString::fromStdString(s.text));
}

void StatusBar::StartStatusTimer() {
  Stopwatch& s = TheStopwatch();
  if (s.timer) return;
  // Without preferences, or without the setting, the period is -1 and the stopwatch stays off.
  const int period = preferences ? preferences->GetInt("StatusBarTimer", -1) : -1;
  if (period <= 0) return;
  s.period = period;
  s.secondsPerTick = static_cast<float>(period) / 1000.0f;
  s.timer = new QTimer(this);
  QObject::connect(s.timer, &QTimer::timeout, this, [this] { OnStatusTimer(); });
  s.timer->start(period);
}

void StatusBar::OnStatusTimer() {
  Stopwatch& s = TheStopwatch();
  ++s.ticks;
  // Counts ticks, not elapsed time, so late ticks make it lag. With a period of 500, three ticks
  // give 3 * 0.5, shown as 1.50 padded to seven characters.
  s.text = FormatText("%7.2f", static_cast<double>(static_cast<float>(s.ticks) * s.secondsPerTick));
  update(StopwatchArea());
}

std::string StatusBar::StopwatchText() { return TheStopwatch().text; }

int StatusBar::StopwatchPeriod() {
  const Stopwatch& s = TheStopwatch();
  // The period keeps its value after the timer is gone, so the timer decides.
  return s.timer ? s.period : 0;
}
