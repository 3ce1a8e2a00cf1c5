#pragma once

// The progress dialog: up to four nested tasks as rows, each a text and a bar filling
// from the left, divided by tick marks into the task's steps (row 0's text is the
// title; deeper rows are indented); tasks deeper than four step a small activity
// indicator. Pause/Resume, Quit... and Help...; Quit and Help are the monitor's.
// Controls are named after their ids: id101 Pause, id102 Quit, id103 Help, id10 to
// id13 the indicator's marks and id14 its border.

#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <array>

#include "Tarquil/framework/ProgressBackend.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "platform/classlib/VObject.h"

class QPainter;

class ProgressDialog : public QDialog, public VObject, public ProgressDialogView {
  VCLASS_DECLARE(ProgressDialog);

 public:
  using Handler = void (ProgressMonitor::*)();

  // A modeless dialog over appView (may be null); shown at once. The handlers are
  // called on monitor (none when monitor is null).
  ProgressDialog(QWidget* appView, ProgressMonitor* monitor, Handler quitHandler,
                 Handler helpHandler);
  ~ProgressDialog() override;

  void Show() override;
  void SetRowText(int row, const std::string& text) override;
  void SetTicks(int row, int count) override;
  void setValue(int row, float percent) override;
  void ClearRow(int row) override;
  void Close() override;
  bool IsShowing() const override { return isVisible(); }
  void SetEnabled(bool enabled) override { setEnabled(enabled); }

  // Pauses the operation: runs an event loop until Resume (or Close).
  void pause();
  bool IsPaused() const { return paused; }

  // Row rectangles in pixels (client coordinates).
  QRect BarFrame(int row) const { return barFrames[row]; }
  QRect TextFrame(int row) const { return textFrames[row]; }

  // One bar: cleared with the background, its ticks, and the filled part when fraction
  // is at most 1 and fills more than 2 pixels.
  static void DrawBar(QPainter& painter, const QRect& bar, float fraction, int ticks);
  // Grey lines along the top and bottom edges; white ticks between the steps when they
  // are more than 15 pixels apart.
  static void DrawTicks(QPainter& painter, const QRect& bar, int ticks);
  // A blue bar in its three shades; edges: the lighter top-left and darker bottom-right.
  static void FillBlueBar(QPainter& painter, const QRect& bar, bool edges);

 public:
  // Escape is a close request.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PauseClicked();
  void QuitClicked();
  void HelpClicked();
  void Resume();
  void RowTextChanged(int row);
  void StepIndicator();
  void UpdateBar(int row);

  QPushButton* pauseButton;
  QPushButton* quitButton;
  QPushButton* helpButton;
  std::array<int, 4> ticks{};
  std::array<QRect, 4> barFrames;
  std::array<QRect, 4> textFrames;
  std::array<QString, 4> rowTexts;
  std::array<float, 4> fractions{};  // 2.0: nothing drawn
  bool paused = false;
  QEventLoop* pauseLoop = nullptr;
  ProgressMonitor* monitor;
  Handler quitHandler;
  Handler helpHandler;
  int indicatorIndex = 0;
  std::array<QFrame*, 5> indicator{};  // marks 10 to 13, border 14
};

VCLASS_EXTERN(ProgressDialog);
