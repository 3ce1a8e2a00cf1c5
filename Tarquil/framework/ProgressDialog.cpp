/*
 * Keeps the state of four progress rows in parallel arrays and paints all of them from there. The
 * setters store a fraction, tick count or text and request a repaint of the area concerned;
 * paintEvent later turns the arrays into pixels, so nothing is drawn at the moment of a call. A
 * pause blocks its caller in a nested event loop on the stack of pause(), reachable by the rest of
 * the class through pauseLoop while it runs. Resuming, closing or destroying the dialog ends that
 * loop and lets the caller go on.
 */
#include "Tarquil/framework/ProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>

#include <new>

#include "Tarquil/framework/DialogUnits.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"

namespace {

constexpr int kPauseText = 536;     // "Pause"
constexpr int kResumeText = 537;    // "Resume"
constexpr int kPausedSuffix = 538;  // " - Paused"

const QColor kBackground(192, 192, 192);
const QColor kBarFace(0, 0, 255);
const QColor kBarShadow(0, 0, 64);
const QColor kBarEdge(0, 0, 128);

struct RowLayout {
  double barLeft, barTop, barRight, barBottom;
  double textLeft, textTop, textWidth, textHeight;  // row 0 has none
};

// Fractions of the dialog's width and height. In a dialog 300 pixels wide, row 1's bar runs from
// 97 (0.323944 * 300) to 287 (0.957746 * 300), so it is 190 wide.
constexpr RowLayout kLayout[4] = {
    {0.028169, 0.051282, 0.957746, 0.212482, 0, 0, 0, 0},
    {0.323944, 0.224482, 0.957746, 0.385682, 0.028169, 0.224482, 0.288732, 0.1612},
    {0.43662, 0.397682, 0.957746, 0.558882, 0.028169, 0.397682, 0.401408, 0.1612},
    {0.535211, 0.570882, 0.957746, 0.732082, 0.028169, 0.570882, 0.5, 0.1612},
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* MakeButton(QWidget* parent, int id, const QString& text, const QRect& frame) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("id%1").arg(id));
  PlaceShowingText(*button, frame);
  return button;
}

// Both palette colours are black, so a filled frame is a solid mark and an unfilled one just an
// outline. It starts hidden, and StepIndicator shows it when needed.
QFrame* MakeBlackFrame(QWidget* parent, int id, const QRect& frame, bool filled) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("id%1").arg(id));
  box->setFrameStyle(QFrame::Box | QFrame::Plain);
  box->setLineWidth(1);
  QPalette palette = box->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Window, Qt::black);
  box->setPalette(palette);
  box->setAutoFillBackground(filled);
  box->setGeometry(frame);
  box->hide();
  return box;
}

// Runs a button's work; nothing may leave a Qt slot.
template <class Work>
void Guarded(Work work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

}  // namespace

VCLASS_DEFINE_ABSTRACT(ProgressDialog, VObject)

ProgressDialog::ProgressDialog(QWidget* appView, ProgressMonitor* monitor, Handler quitHandler,
                               Handler helpHandler)
    : QDialog(appView), monitor(monitor), quitHandler(quitHandler), helpHandler(helpHandler) {
  setObjectName(QStringLiteral("PROGRESS"));
  setWindowTitle(QString());
  setModal(false);
  DialogUnits units(font());
  // The row frames below are computed once from this size, so it has to be set before they are and
  // must stay fixed.
  setFixedSize(units.X(150), units.Y(68));
  if (appView) move(appView->mapToGlobal(QPoint(units.X(30), units.Y(50))));

  pauseButton = MakeButton(this, 101, Q(LoadText(kPauseText)), units.Rect(5, 53, 37, 12));
  pauseButton->setDefault(true);
  quitButton = MakeButton(this, 102, QStringLiteral("Quit..."), units.Rect(56, 53, 37, 12));
  helpButton = MakeButton(this, 103, QStringLiteral("Help..."), units.Rect(106, 53, 37, 12));
  connect(pauseButton, &QPushButton::clicked, this, [this] { Guarded([this] { PauseClicked(); }); });
  connect(quitButton, &QPushButton::clicked, this, [this] { Guarded([this] { QuitClicked(); }); });
  connect(helpButton, &QPushButton::clicked, this, [this] { Guarded([this] { HelpClicked(); }); });

  // The border first, so that the marks lie over it.
  indicator[4] = MakeBlackFrame(this, 14, units.Rect(5, 40, 15, 11), false);
  for (int i = 0; i < 4; ++i) {
    indicator[i] = MakeBlackFrame(this, 10 + i, units.Rect(7 + 3 * i, 41, 2, 8), true);
  }

  fractions.fill(2.0f);
  ticks.fill(0);
  const double w = width();
  const double h = height();
  for (int row = 0; row < 4; ++row) {
    const RowLayout& l = kLayout[row];
    int left = static_cast<int>(l.barLeft * w);
    int top = static_cast<int>(l.barTop * h);
    // The width is the difference of two truncated edges, which gives the four bars the same right
    // edge whatever their indent.
    barFrames[row] = QRect(left, top, static_cast<int>(l.barRight * w) - left,
                           static_cast<int>(l.barBottom * h) - top);
    textFrames[row] = QRect(static_cast<int>(l.textLeft * w), static_cast<int>(l.textTop * h),
                            static_cast<int>(l.textWidth * w), static_cast<int>(l.textHeight * h));
  }

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);
  show();
}

// When the dialog is destroyed during a pause, pause() is still on the stack. Its loop is told to
// end here, and its QPointer then tells it not to touch the members.
ProgressDialog::~ProgressDialog() {
  paused = false;
  if (pauseLoop) pauseLoop->quit();
}

// Resets the rows for a new operation. indicatorIndex is kept, so the marks carry on from where
// they last stood.
void ProgressDialog::Show() {
  for (int row = 0; row < 4; ++row) {
    fractions[row] = 2.0f;
    ticks[row] = 0;
    rowTexts[row].clear();
  }
  setWindowTitle(rowTexts[0]);
  RowTextChanged(3);
  show();
  update();
}

void ProgressDialog::SetRowText(int row, const std::string& text) {
  if (row < 0 || row > 3) return;
  rowTexts[row] = Q(text);
  if (row == 0) {
    // A title set during a pause keeps the suffix; Resume later restores the bare text from
    // rowTexts[0].
    setWindowTitle(paused ? rowTexts[0] + Q(LoadText(kPausedSuffix)) : rowTexts[0]);
    return;
  }
  RowTextChanged(row);
  update(textFrames[row]);
}

void ProgressDialog::SetTicks(int row, int count) {
  if (row < 0 || row > 3) return;
  ticks[row] = count;
  UpdateBar(row);
}

// Rows below the fourth have no bar: their percent is ignored and the call just moves the
// indicator on. For the others, clamping keeps the fraction within 0 to 1, apart from the 2.0 that
// marks a reset row.
void ProgressDialog::setValue(int row, float percent) {
  if (row < 0) return;
  if (row > 3) {
    StepIndicator();
    return;
  }
  if (!(percent >= 0.0f)) percent = 0.0f;  // not a number counts as 0
  if (percent > 100.0f) percent = 100.0f;
  fractions[row] = percent / 100.0f;
  UpdateBar(row);
}

void ProgressDialog::ClearRow(int row) {
  if (row < 0 || row > 3) return;
  fractions[row] = 2.0f;
  ticks[row] = 0;
  rowTexts[row].clear();
  if (row == 0) setWindowTitle(QString());
  RowTextChanged(row);
  UpdateBar(row);
  update(textFrames[row]);
}

void ProgressDialog::Close() {
  // Without this, a caller waiting in pause() would stay blocked behind a hidden dialog with no
  // Resume button to press.
  if (paused) Resume();
  hide();
}

// The margin takes in the lines and tick points that DrawTicks puts one pixel above and below the
// bar.
void ProgressDialog::UpdateBar(int row) { update(barFrames[row].adjusted(-2, -2, 2, 2)); }

void ProgressDialog::RowTextChanged(int row) {
  // Row 3's text lies over the activity indicator.
  if (row != 3) return;
  // The marks are child widgets, which Qt paints over their parent, so they would cover the text
  // drawn by paintEvent.
  indicator[4]->hide();
  indicator[indicatorIndex]->hide();
}

// The border is shown on each step because a text in row 3 may have hidden it. From index 0 the
// marks light in the order 1, 2, 3, 0.
void ProgressDialog::StepIndicator() {
  indicator[4]->show();
  indicator[indicatorIndex]->hide();
  indicatorIndex = (indicatorIndex + 1) % 4;
  indicator[indicatorIndex]->show();
}

void ProgressDialog::PauseClicked() {
  if (paused) {
    Resume();
  } else {
    pause();
  }
}

// quit() only asks the loop to end; pause() returns once control is back in exec().
void ProgressDialog::Resume() {
  pauseButton->setText(Q(LoadText(kPauseText)));
  setWindowTitle(rowTexts[0]);
  paused = false;
  if (pauseLoop) pauseLoop->quit();
}

void ProgressDialog::pause() {
  // A second loop would overwrite pauseLoop and leave the first one out of Resume's reach.
  if (paused) return;
  setWindowTitle(rowTexts[0] + Q(LoadText(kPausedSuffix)));
  pauseButton->setText(Q(LoadText(kResumeText)));
  paused = true;
  // The operation waits inside this step while the program goes on handling events;
  // the monitor's input block still keeps the other windows quiet.
  QPointer<ProgressDialog> self(this);
  QEventLoop loop;
  pauseLoop = &loop;
  loop.exec();
  // The dialog may have been deleted while the loop ran. If it still exists, the pointer must be
  // cleared before the local loop goes out of scope.
  if (self) pauseLoop = nullptr;
}

void ProgressDialog::QuitClicked() {
  if (monitor && quitHandler) (monitor->*quitHandler)();
}

// The help request goes out first, then the operation waits until Resume. If already paused, the
// pause() call returns at once.
void ProgressDialog::HelpClicked() {
  if (monitor && helpHandler) (monitor->*helpHandler)();
  pause();
}

// Refuses the close box. Close() is not affected, since hide() sends no close event.
void ProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  QApplication::beep();
}

// QDialog calls this on Escape, and its own version would hide the dialog.
void ProgressDialog::reject() {}

void ProgressDialog::FillBlueBar(QPainter& painter, const QRect& r, bool edges) {
  painter.fillRect(r, kBarFace);
  if (!edges || r.width() < 2 || r.height() < 2) return;
  painter.setPen(kBarEdge);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  // Drawn after the lighter lines, so the two corners they share take the dark shade.
  painter.setPen(kBarShadow);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

void ProgressDialog::DrawTicks(QPainter& painter, const QRect& bar, int count) {
  if (count < 1) return;
  const int x = bar.x(), y = bar.y(), w = bar.width(), h = bar.height();
  // A bar 190 wide with 10 steps has a spacing of 19 and gets nine ticks; with 13 steps it is
  // about 14.6 and gets none.
  const float spacing = static_cast<float>(w) / static_cast<float>(count);
  painter.setPen(kBackground);
  painter.drawLine(x, y - 1, x + w - 1, y - 1);
  painter.drawLine(x, y + h, x + w - 1, y + h);
  if (!(spacing > 15.0f)) return;
  painter.setPen(Qt::white);
  for (int i = 1; i < count; ++i) {
    int tx = x + static_cast<int>(static_cast<float>(i) * spacing);
    painter.drawLine(tx, y + 2, tx, y + h - 3);
    painter.drawPoint(tx, y - 1);
    painter.drawPoint(tx, y + h);
  }
}

void ProgressDialog::DrawBar(QPainter& painter, const QRect& bar, float fraction, int count) {
  painter.fillRect(bar, kBackground);
  // The ticks come before the fill, which covers them in the completed part; their end points
  // outside the bar stay visible.
  DrawTicks(painter, bar, count);
  if (!(fraction <= 1.0f)) return;  // nothing drawn since the row was reset
  // Truncated to whole pixels: in a bar 190 wide, 0.5 fills 95, while 0.01 gives 1 and draws
  // nothing.
  int filled = static_cast<int>(static_cast<float>(bar.width()) * fraction);
  if (filled > 2) FillBlueBar(painter, QRect(bar.x(), bar.y(), filled, bar.height()), true);
}

void ProgressDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int row = 0; row < 4; ++row) DrawBar(painter, barFrames[row], fractions[row], ticks[row]);
  painter.setFont(font());
  painter.setPen(Qt::black);
  // Starts at 1 because row 0's text is the window title.
  for (int row = 1; row < 4; ++row) {
    painter.fillRect(textFrames[row], kBackground);
    if (!rowTexts[row].isEmpty()) {
      painter.drawText(textFrames[row], Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       rowTexts[row]);
    }
  }
}
