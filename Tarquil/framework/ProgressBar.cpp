#include "Tarquil/framework/ProgressBar.h"

#include <QCloseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

#include "Tarquil/framework/DialogUnits.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/ProgressDialog.h"
#include "Tarquil/framework/ProgressMonitor.h"

namespace {

constexpr int kTitleFormat = 539;   // "%s :log. scale"
constexpr int kCannotClose = 379;   // "This bar graph cannot be closed until ..."

const QColor kBackground(192, 192, 192);
const QColor kSeparatorColour(110, 110, 110);

QRect Fraction(const QSize& client, double left, double top, double width, double height) {
  return QRect(static_cast<int>(left * client.width()), static_cast<int>(top * client.height()),
               static_cast<int>(width * client.width()), static_cast<int>(height * client.height()));
}

}  // namespace

VCLASS_DEFINE_ABSTRACT(ProgressBar, VObject)

ProgressBar::ProgressBar(QWidget* appView, ProgressMonitor* monitor)
    : QDialog(appView), monitor(monitor) {
  setObjectName(QStringLiteral("PROGRESSBAR"));
  setWindowTitle(QString());
  setModal(false);
  DialogUnits units(font());
  setFixedSize(units.X(125), units.Y(68));
  if (appView) move(appView->mapToGlobal(QPoint(units.X(180), units.Y(50))));

  closeButton = new QPushButton(QStringLiteral("Close"), this);
  closeButton->setObjectName(QStringLiteral("id101"));
  closeButton->setGeometry(units.Rect(2, 56, 20, 10));
  closeButton->setEnabled(false);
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

  const QSize client = size();
  plotFrame = Fraction(client, 0.217391, 0.052632, 0.730435, 0.736842);
  valueLabel = Fraction(client, 0.217391, 0.828947, 0.730435, 0.131579);
  largestLabel = Fraction(client, 0.017391, 0.052632, 0.182609, 0.105263);
  zeroLabel = Fraction(client, 0.095652, 0.684211, 0.104348, 0.105263);
  show();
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
}

void ProgressBar::addValue(double value) {
  if (!isVisible()) show();
  if (value < 0.0) value = 0.0;
  if (value > largest) largest = value;
  AppendValue(value);
}

void ProgressBar::Start() {
  finished = false;
  closeButton->setEnabled(false);
  if (isVisible()) AppendValue(kSeparator);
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
      largest = std::max(-1.0, value);
      for (double v : values) largest = std::max(largest, v);
    } else {
      values.clear();
      largest = value;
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
  // ln(100 v) is 0 at 0.01 and undefined at 0; a largest value of 0.01 or less would
  // divide by zero or flip the scale.
  if (!(value > 0.01) || !(largest > 0.01)) return 1;
  const int top = static_cast<int>(plotHeight * 0.95);
  const double height = std::log(100.0 * value) * top / std::log(100.0 * largest);
  if (!(height >= 1.0)) return 1;
  if (height >= highest) return highest;
  return static_cast<int>(height);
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
  painter.drawText(largestLabel, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(FormatText("%5.2lf", largest)));
  painter.drawText(zeroLabel, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("0"));
}
