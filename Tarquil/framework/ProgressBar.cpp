#include "Tarquil/framework/ProgressBar.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

#include "Tarquil/framework/DialogUnits.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/ProgressDialog.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "platform/ui/WindowTitle.h"

namespace {

constexpr int kTitleFormat = 539;   // "%s :log. scale"
constexpr int kCannotClose = 379;   // "This bar graph cannot be closed until ..."

const QColor kBackground(192, 192, 192);
const QColor kSeparatorColour(110, 110, 110);

QRect Fraction(const QSize& client, double left, double top, double width, double height) {
  return QRect(static_cast<int>(left * client.width()), static_cast<int>(top * client.height()),
               static_cast<int>(width * client.width()), static_cast<int>(height * client.height()));
}

// The foot label's frame ("0.01", bottom left of the plot) in a client of that size.
QRect FootFrame(const QSize& client) { return Fraction(client, 0.095652, 0.684211, 0.104348, 0.105263); }

// The Close button's place, 2 dialog units above the client's bottom edge.
QRect CloseFrame(const DialogUnits& units, int clientHeight) {
  return QRect(units.X(2), clientHeight - units.Y(12), units.X(20), units.Y(10));
}

}  // namespace

VCLASS_DEFINE_ABSTRACT(ProgressBar, VObject)

ProgressBar::ProgressBar(QWidget* appView, ProgressMonitor* monitor)
    : QDialog(appView), monitor(monitor) {
  setObjectName(QStringLiteral("PROGRESSBAR"));
  setWindowTitle(QString());
  setModal(false);
  DialogUnits units(font());
  closeButton = new QPushButton(QStringLiteral("Close"), this);
  closeButton->setObjectName(QStringLiteral("id101"));
  closeButton->setEnabled(false);
  // Tall enough for the Close button, at the height its style gives it, to stand clear
  // below the axis's foot label.
  const int buttonHeight = std::max(units.Y(10), closeButton->sizeHint().height());
  const int footText = QFontMetrics(font()).height();
  int height = units.Y(68);
  for (int grow = 0; grow < 200; ++grow, ++height) {
    const QRect foot = FootFrame(QSize(units.X(125), height));
    const int footBottom = foot.center().y() + (footText + 1) / 2;
    const QRect frame = CloseFrame(units, height);
    if (frame.bottom() - buttonHeight + 1 >= footBottom + 2) break;
  }
  setFixedSize(units.X(125), height);
  if (appView) move(appView->mapToGlobal(QPoint(units.X(180), units.Y(50))));
  connect(closeButton, &QPushButton::clicked, this, [this] {
    try {
      CloseRequest();
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
    }
  });

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);

  Layout();
  show();
}

void ProgressBar::Layout() {
  const QSize client = size();
  plotFrame = Fraction(client, 0.217391, 0.052632, 0.730435, 0.736842);
  valueLabel = Fraction(client, 0.217391, 0.828947, 0.730435, 0.131579);
  largestLabel = Fraction(client, 0.017391, 0.052632, 0.182609, 0.105263);
  zeroLabel = FootFrame(client);
  // The foot of the scale reads "0.01": as wide as the column of the largest value.
  zeroLabel.setLeft(largestLabel.left());
  PlaceShowingText(*closeButton, CloseFrame(DialogUnits(font()), client.height()));
}

ProgressBar::~ProgressBar() {
  if (monitor) monitor->BarGraphClosed();
  hide();
}

void ProgressBar::SetTitle(const std::string& name) {
  std::string title = LoadText(kTitleFormat);
  size_t at = title.find("%s");
  if (at != std::string::npos) title.replace(at, 2, name);
  setWindowTitle(QString::fromStdString(title));
  FitWidth();
}

// Wide enough for the window manager to show the title whole and for the axis
// labels' column to hold the largest value; the frames follow.
void ProgressBar::FitWidth() {
  int width = std::max(DialogUnits(font()).X(125), WidthForTitle(windowTitle()));
  const QFontMetrics metrics(font());
  for (const AxisLabel& label : AxisLabels())
    width = std::max(width, static_cast<int>(std::ceil(metrics.horizontalAdvance(label.text) / 0.182609)) + 1);
  if (width == this->width()) return;
  setFixedSize(width, height());
  Layout();
  update();
}

void ProgressBar::addValue(double value) {
  if (!isVisible()) show();
  if (value < 0.0) value = 0.0;
  const double before = largest;
  // The scale is the finite values' own: an infinite one draws as a full bar.
  if (std::isfinite(value) && value > largest) largest = value;
  AppendValue(value);
  if (largest != before) FitWidth();
}

void ProgressBar::Start() {
  finished = false;
  closeButton->setEnabled(false);
  if (isVisible() && !values.empty()) AppendValue(kSeparator);
}

void ProgressBar::Clear() {
  values.clear();
  largest = -1.0;
  update();
}

void ProgressBar::Finish() {
  finished = true;
  closeButton->setEnabled(true);
}

void ProgressBar::CloseRequest() {
  if (!finished) {
    WarnUser(kCannotClose);
    return;
  }
  hide();
  values.clear();
  values.shrink_to_fit();
  largest = -1.0;
}

void ProgressBar::closeEvent(QCloseEvent* event) {
  event->ignore();  // CloseRequest hides the window when closing is allowed
  try {
    CloseRequest();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void ProgressBar::reject() { CloseRequest(); }

void ProgressBar::AppendValue(double value) {
  if (values.capacity() == 0) values.reserve(kCapacity);
  if (static_cast<int>(values.size()) >= kCapacity) {
    auto separator = std::find_if(values.begin(), values.end(), [](double v) { return v < 0.0; });
    if (separator != values.end()) {
      values.erase(values.begin(), separator + 1);
      // The new value counts too, or its bar would rise above the plot.
      largest = -1.0;
      for (double v : values)
        if (std::isfinite(v)) largest = std::max(largest, v);
      if (std::isfinite(value)) largest = std::max(largest, value);
    } else {
      values.clear();
      largest = std::isfinite(value) ? value : -1.0;
    }
  }
  values.push_back(value);
  update();
}

int ProgressBar::BarWidth(int count, int plotWidth) {
  if (count < 8) return plotWidth / 8;
  return static_cast<int>(plotWidth * 0.9 / count);
}

int ProgressBar::BarHeight(double value, double largest, int plotHeight) {
  const int highest = std::max(1, plotHeight - 2);  // the bar's top stays inside the plot
  if (value < 0.0) return std::clamp(plotHeight - 4, 1, highest);
  if (std::isinf(value)) return highest;
  // ln(100 v) is 0 at 0.01 and undefined at 0; a largest value of 0.01 or less would
  // divide by zero or flip the scale.
  if (!(value > 0.01) || !(largest > 0.01)) return 1;
  const int top = static_cast<int>(plotHeight * 0.95);
  const double height = std::log(100.0 * value) * top / std::log(100.0 * largest);
  if (!(height >= 1.0)) return 1;
  if (height >= highest) return highest;
  return static_cast<int>(height);
}

int ProgressBar::LevelOf(double value) const {
  return plotFrame.y() + plotFrame.height() - 2 - BarHeight(value, largest, plotFrame.height());
}

std::vector<ProgressBar::AxisLabel> ProgressBar::AxisLabels() const {
  std::vector<AxisLabel> labels;
  if (values.empty()) return labels;
  const int line = QFontMetrics(font()).height();
  labels.push_back({largest, QString::fromStdString(FormatText("%5.2lf", largest)), largestLabel,
                    LevelOf(largest)});
  const AxisLabel foot{0.01, QStringLiteral("0.01"), zeroLabel, LevelOf(0.0) + 1};
  // Powers of ten from the largest down, each where a bar of that value tops; its text
  // where it has room below the last text and above the foot.
  QRect lastText = largestLabel;
  if (largest > 0.01 && std::isfinite(largest)) {
    for (double decade = std::pow(10.0, std::floor(std::log10(largest))); decade > 0.011;
         decade /= 10.0) {
      if (decade >= largest) continue;
      const int level = LevelOf(decade);
      const QRect frame(largestLabel.left(), level - line / 2, largestLabel.width(), line);
      const bool room = frame.top() > lastText.bottom() && frame.bottom() < foot.frame.top();
      labels.push_back({decade, room ? QString::fromStdString(FormatText("%g", decade)) : QString(),
                        room ? frame : QRect(), level});
      if (room) lastText = frame;
    }
  }
  labels.push_back(foot);
  return labels;
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(plotFrame, kBackground);
  painter.fillRect(valueLabel, kBackground);
  if (values.empty()) return;

  const int count = static_cast<int>(values.size());
  const int x = plotFrame.x(), y = plotFrame.y(), h = plotFrame.height();
  const int width = BarWidth(count, plotFrame.width());
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    const int height = BarHeight(v, largest, h);
    const QRect bar(x + i * width + 2, y + h - height - 2, width, height);
    if (v < 0.0) {
      painter.fillRect(bar, kSeparatorColour);
    } else {
      ProgressDialog::FillBlueBar(painter, bar, height >= 5);
    }
  }

  painter.setPen(Qt::black);
  painter.setFont(font());
  int newest = count - 1;
  if (values[newest] < 0.0) --newest;
  if (newest >= 0) {
    painter.drawText(valueLabel.adjusted(2, 2, -2, -2),
                     Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(FormatText("%d: %6.3lf", newest, values[newest])));
  }
  // The axis: a tick at each label's level, in the gap left of the plot.
  for (const AxisLabel& label : AxisLabels()) {
    if (!label.text.isEmpty())
      painter.drawText(label.frame, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
    painter.drawLine(plotFrame.left() - 3, label.level, plotFrame.left() - 1, label.level);
  }
}
