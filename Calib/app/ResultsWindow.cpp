/*
 * Shows one set of calibration figures on eight tabs of tables, captions and painted widgets. The
 * chart and the pictures hold references to the window's own results member, so SetResults moves
 * new figures into that same object and Refresh then refills the tables and texts and asks every
 * child to repaint. Clicks travel outwards through callbacks: the chart or the table of worst
 * marks finds the photograph, and the window calls onOpenPhoto or onOpenMark if one is set.
 * Throughout, an index into results.photos (worst first) differs from a photograph's place in the
 * project, which is its photo field.
 */
#include "Calib/app/ResultsWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"

namespace {

using calib3::CalibrationResults;
using calib3::ResultsPicture;

enum : int {
  kTitle = 4400,
  kCameraTab = 4401,
  kPhotographsTab = 4402,
  kResidualsTab = 4403,
  kCoverageTab = 4404,
  kLensTab = 4405,
  kUncertaintyTab = 4406,
  kWarningsTab = 4407,
  kWorstTab = 4408,
  kParameterColumn = 4409,
  kValueColumn = 4410,
  kSdColumn = 4411,
  kCornerColumn = 4412,
  kSummary = 4413,
  kPhotographColumn = 4414,
  kPointColumn = 4415,
  kResidualColumn = 4416,
  kRmsAxis = 4417,
  kAllResidualsCaption = 4418,
  kPhotoResidualsCaption = 4419,
  kCoverageCaption = 4420,
  kLensCaption = 4421,
  kUncertaintyCaption = 4422,
  kNoWarning = 4423,
  kChartHint = 4424,
  kWorstHint = 4425,
  kPhotoEntry = 4426,
  kLeftOut = 4427,
};

QString Text(int id) { return QString::fromStdString(LoadText(id)); }

// The place counts from 0 and is shown from 1, as in the chart's labels.
QString PhotoName(const CalibrationResults::Photo& p) {
  return QString::fromStdString(FormatTextId(kPhotoEntry, p.photo + 1, p.file.c_str()));
}

// The flags leave out editing, so the cell can only be selected. The item has no owner until
// setItem gives it to a table.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// Captions get stretch 0 and keep their natural height, while the other widgets get stretch 1 and
// take the remaining space. Adding a widget to the layout makes the page its parent, which is why
// callers create the parts without one.
QWidget* Page(std::initializer_list<QWidget*> parts) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  for (QWidget* w : parts) layout->addWidget(w, qobject_cast<QLabel*>(w) ? 0 : 1);
  return page;
}

QLabel* Caption(const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Pictures -------------------------------------------------------------------------------

ResultsPictureView::ResultsPictureView(const CalibrationResults& results, ResultsPicture picture, QWidget* parent)
    : QWidget(parent), results(results), picture(picture) {
  setMinimumSize(240, 160);
}

void ResultsPictureView::SetPhoto(int place, const QImage& picture) {
  // The parameter picture is the image and hides the member of the same name, which holds the kind
  // of picture and stays as constructed.
  photo = place;
  image = picture;
  update();
}

void ResultsPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // The address is passed even when no image was set; DrawResultsPicture skips a null image.
  calib3::DrawResultsPicture(painter, QRectF(rect()).adjusted(4, 4, -4, -4), results, picture, photo, &image);
}

// The chart ------------------------------------------------------------------------------

ResidualsChart::ResidualsChart(const CalibrationResults& results, QWidget* parent)
    : QWidget(parent), results(results) {
  setMinimumSize(240, 160);
  setCursor(Qt::PointingHandCursor);
}

// Leaves room for the RMS figures on the left, the axis title above and the photograph numbers
// below, measured in the current font. Painting and hit testing both start from this rectangle, so
// they stay in step.
QRect ResidualsChart::PlotRect() const {
  const QFontMetrics m(font());
  return rect().adjusted(m.horizontalAdvance("00.000") + 12, m.height() + 6, -8, -(m.height() + 8));
}

QRect ResidualsChart::BarRect(int i) const {
  const int n = static_cast<int>(results.photos.size());
  if (i < 0 || i >= n) return QRect();
  const QRect plot = PlotRect();
  // The photographs are sorted worst first, so the front one has the largest RMS and its bar fills
  // the plot's height.
  const double top = results.photos.front().rmsPx;
  const double slot = static_cast<double>(plot.width()) / n;
  // When the largest RMS is 0 the division is skipped and the bars fall back to the minimum height
  // of 1 px set below.
  const int height = top > 0 ? static_cast<int>(std::lround(plot.height() * results.photos[i].rmsPx / top)) : 0;
  // Each bar takes the middle 70 % of its slot. With 4 photographs in a plot 400 px wide a slot is
  // 100 px, so bar 1 starts 115 px from the plot's left edge and is 70 px wide.
  const int left = plot.left() + static_cast<int>(i * slot + 0.15 * slot);
  const int width = std::max(1, static_cast<int>(0.7 * slot));
  // QRect's bottom() is the last row inside it, so the + 1 makes the bar end exactly on the plot's
  // bottom row: height 100 above bottom 199 gives top 100.
  return QRect(left, plot.bottom() - std::max(height, 1) + 1, width, std::max(height, 1));
}

void ResidualsChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  // Must come before front() below, which is undefined on an empty list.
  if (results.photos.empty()) return;
  const QRect plot = PlotRect();
  const QFontMetrics m(font());
  p.setPen(palette().text().color());
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  const double top = results.photos.front().rmsPx;
  p.drawText(QRect(0, plot.top() - m.height() / 2, plot.left() - 6, m.height()), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(top, 'f', 3));
  p.drawText(QRect(0, plot.bottom() - m.height() / 2, plot.left() - 6, m.height()),
             Qt::AlignRight | Qt::AlignVCenter, "0");
  p.drawText(QRect(plot.left(), 0, plot.width(), m.height() + 4), Qt::AlignLeft | Qt::AlignVCenter, Text(kRmsAxis));
  for (int i = 0; i < static_cast<int>(results.photos.size()); ++i) {
    const QRect bar = BarRect(i);
    p.fillRect(bar, QColor(60, 110, 200));
    // The label box reaches 20 px past the bar on both sides, so a number wider than a narrow bar
    // is still centred under it and not cut.
    p.drawText(QRect(bar.left() - 20, plot.bottom() + 2, bar.width() + 40, m.height() + 4),
               Qt::AlignHCenter | Qt::AlignTop, QString::number(results.photos[i].photo + 1));
  }
}

// Looks for the bar under the pointer with the same BarRect that painted it; a press in the gap
// between two bars does nothing. Low memory is caught here because an exception must not escape
// into Qt's event loop.
void ResidualsChart::mousePressEvent(QMouseEvent* event) {
  try {
    const QRect plot = PlotRect();
    for (int i = 0; i < static_cast<int>(results.photos.size()); ++i) {
      const QRect bar = BarRect(i);
      // The whole column above the bar counts, so a short bar is easy to hit.
      if (event->pos().x() >= bar.left() && event->pos().x() <= bar.right() && event->pos().y() >= plot.top() &&
          event->pos().y() <= plot.bottom()) {
        // Passes the place in the project, not the bar's index: if the worst photograph is the
        // project's fifth, bar 0 reports 4.
        if (onClick) onClick(results.photos[i].photo);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

// The window ------------------------------------------------------------------------------

ResultsWindow::ResultsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("results");
  setWindowTitle(Text(kTitle));
  tabs = new QTabWidget(this);
  tabs->setObjectName("tabs");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);

  summary = Caption("summary");
  parameters = new QTableWidget(0, 4);
  parameters->setObjectName("parameters");
  parameters->setHorizontalHeaderLabels({Text(kParameterColumn), Text(kValueColumn), Text(kSdColumn),
                                         Text(kCornerColumn)});
  parameters->verticalHeader()->hide();
  parameters->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  parameters->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabs->addTab(Page({summary, parameters}), Text(kCameraTab));

  chart = new ResidualsChart(results, nullptr);
  chart->setObjectName("chart");
  // onOpenPhoto is looked up at the moment of the click, so the owner may set or replace it after
  // the window is built.
  chart->onClick = [this](int photo) {
    if (onOpenPhoto) onOpenPhoto(photo);
  };
  tabs->addTab(Page({Caption("chartHint"), chart}), Text(kPhotographsTab));
  // Finds the caption by its position among the tabs, so the Photographs page must stay second;
  // the same holds for widget(7) and the worst marks below.
  tabs->widget(1)->findChild<QLabel*>("chartHint")->setText(Text(kChartHint));

  allCaption = Caption("allCaption");
  auto* all = new ResultsPictureView(results, ResultsPicture::allResiduals, nullptr);
  all->setObjectName("allResiduals");
  photoCaption = Caption("photoCaption");
  photoChoice = new QComboBox;
  photoChoice->setObjectName("photoChoice");
  photoPicture = new ResultsPictureView(results, ResultsPicture::photoResiduals, nullptr);
  photoPicture->setObjectName("photoResiduals");
  // Entries are added in the order of results.photos, so the combo box index can go straight to
  // ShowPhoto. Refresh silences this signal while it refills the list.
  connect(photoChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
    try {
      ShowPhoto(index);
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
    }
  });
  tabs->addTab(Page({allCaption, all, photoCaption, photoChoice, photoPicture}), Text(kResidualsTab));

  coverageCaption = Caption("coverageCaption");
  auto* coverage = new ResultsPictureView(results, ResultsPicture::coverage, nullptr);
  coverage->setObjectName("coverage");
  tabs->addTab(Page({coverageCaption, coverage}), Text(kCoverageTab));

  lensCaption = Caption("lensCaption");
  auto* lens = new ResultsPictureView(results, ResultsPicture::lensField, nullptr);
  lens->setObjectName("lensField");
  tabs->addTab(Page({lensCaption, lens}), Text(kLensTab));

  uncertaintyCaption = Caption("uncertaintyCaption");
  auto* map = new ResultsPictureView(results, ResultsPicture::uncertainty, nullptr);
  map->setObjectName("uncertainty");
  tabs->addTab(Page({uncertaintyCaption, map}), Text(kUncertaintyTab));

  warnings = new QPlainTextEdit;
  warnings->setObjectName("warnings");
  warnings->setReadOnly(true);
  tabs->addTab(Page({warnings}), Text(kWarningsTab));

  worstMarks = new QTableWidget(0, 4);
  worstMarks->setObjectName("worstMarks");
  worstMarks->setHorizontalHeaderLabels(
      {Text(kPhotographColumn), Text(kPointColumn), Text(kResidualColumn), QString()});
  worstMarks->verticalHeader()->hide();
  worstMarks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  worstMarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  worstMarks->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(worstMarks, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    try {
      // The table's rows follow results.worst, whose entries are themselves indices into
      // results.marks; hence the two-step lookup after the range check.
      if (row < 0 || row >= static_cast<int>(this->results.worst.size()) || !onOpenMark) return;
      const CalibrationResults::Mark& m = this->results.marks[this->results.worst[row]];
      onOpenMark(m.photo, m.pointId);
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
    }
  });
  tabs->addTab(Page({Caption("worstHint"), worstMarks}), Text(kWorstTab));
  tabs->widget(7)->findChild<QLabel*>("worstHint")->setText(Text(kWorstHint));
  resize(640, 560);
}

void ResultsWindow::SetResults(CalibrationResults figures) {
  // Assigning into the existing member keeps the references held by the chart and the pictures
  // valid.
  results = std::move(figures);
  Refresh();
}

// Rewrites every table and text from results. Rows are resized first because setItem needs an
// existing row; it also deletes the item it replaces, so repeated calls don't pile up cells.
void ResultsWindow::Refresh() {
  summary->setText(QString::fromStdString(
      FormatTextId(kSummary, results.rmsPx, results.keptMarks, results.rejectedMarks)));
  parameters->setRowCount(static_cast<int>(results.parameters.size()));
  for (int i = 0; i < static_cast<int>(results.parameters.size()); ++i) {
    const CalibrationResults::Parameter& p = results.parameters[i];
    parameters->setItem(i, 0, Cell(QString::fromStdString(p.name)));
    parameters->setItem(i, 1, Cell(QString::number(p.value, 'g', 8)));
    parameters->setItem(i, 2, Cell(QString::number(p.sd, 'g', 3)));
    QTableWidgetItem* corner = Cell(QString::number(p.cornerPx, 'f', 3));
    // A parameter flagged as poor shows its corner effect in red.
    if (p.poor) corner->setForeground(QColor(200, 0, 0));
    parameters->setItem(i, 3, corner);
  }
  const double magnification = calib3::ResidualMagnification(results);
  allCaption->setText(QString::fromStdString(FormatTextId(kAllResidualsCaption, magnification)));
  photoCaption->setText(QString::fromStdString(FormatTextId(kPhotoResidualsCaption, magnification)));
  {
    // Clearing and filling the box changes its current index, which would run ShowPhoto, and load
    // an image, on a half-filled list. The block ends with this scope, and ShowPhoto is then
    // called once by hand.
    const QSignalBlocker block(photoChoice);
    photoChoice->clear();
    for (const CalibrationResults::Photo& p : results.photos) photoChoice->addItem(PhotoName(p));
  }
  ShowPhoto(results.photos.empty() ? -1 : 0);
  // The coverage figures are fractions and the caption wants percentages: 0.62 is shown as 62.
  coverageCaption->setText(QString::fromStdString(
      FormatTextId(kCoverageCaption, 100 * results.coverageArea, 100 * results.coverageRadius)));
  lensCaption->setText(Text(kLensCaption));
  // An empty uncertainty has no maximum to ask for, so 0 stands in the caption.
  uncertaintyCaption->setText(QString::fromStdString(
      FormatTextId(kUncertaintyCaption, results.uncertainty.Empty() ? 0.0 : results.uncertainty.Max())));
  warnings->setPlainText(QString::fromStdString(results.warning.empty() ? LoadText(kNoWarning) : results.warning));
  worstMarks->setRowCount(static_cast<int>(results.worst.size()));
  for (int row = 0; row < static_cast<int>(results.worst.size()); ++row) {
    const CalibrationResults::Mark& m = results.marks[results.worst[row]];
    const int at = results.FindPhoto(m.photo);
    // A mark's photograph may be absent from results.photos; its number alone is then shown in
    // place of number and file name.
    worstMarks->setItem(row, 0, Cell(at >= 0 ? PhotoName(results.photos[at]) : QString::number(m.photo + 1)));
    worstMarks->setItem(row, 1, Cell(QString::number(m.pointId)));
    worstMarks->setItem(row, 2, Cell(QString::number(m.lengthPx, 'f', 3)));
    worstMarks->setItem(row, 3, Cell(m.rejected ? Text(kLeftOut) : QString()));
  }
  update();
  // The pictures and the chart read results by reference and get no notice of the change, so they
  // have to be told to repaint.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

// Takes an index into results.photos. One outside the list, such as the -1 that Refresh passes
// without photographs, removes the previous photograph and its image from the view.
void ResultsWindow::ShowPhoto(int index) {
  if (index < 0 || index >= static_cast<int>(results.photos.size())) {
    photoPicture->SetPhoto(-1, QImage());
    return;
  }
  const int photo = results.photos[index].photo;
  // Stays null when no photoFile is set, when it returns an empty name or when loading fails; the
  // residuals are then drawn without a background.
  QImage image;
  if (photoFile) {
    const std::string file = photoFile(photo);
    if (!file.empty()) image.load(QString::fromStdString(file));
  }
  photoPicture->SetPhoto(photo, image);
}
