#pragma once

// The bar graph of the values an iterative computation reports (ProgressValue), on a
// logarithmic scale: the largest value reaches 95 % of the plot, 0.01 and less sit at
// the bottom; the axis is labelled with the largest value, the powers of ten between
// and 0.01. It keeps at most 30 entries; runs are parted by grey separator bars and a
// full graph drops its oldest run. The user may close it (id101 "Close", or the
// window's close box) only once the run has finished or was cancelled. The window is
// as wide as its title and its axis labels need.

#include <QDialog>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <vector>

#include "Tarquil/framework/ProgressBackend.h"
#include "platform/classlib/VObject.h"

class ProgressMonitor;

class ProgressBar : public QDialog, public VObject, public BarGraphView {
  VCLASS_DECLARE(ProgressBar);

 public:
  static constexpr int kCapacity = 30;
  static constexpr double kSeparator = -1.0;

  // A modeless window over appView (may be null), shown at once; monitor (may be null)
  // hears of its destruction.
  ProgressBar(QWidget* appView, ProgressMonitor* monitor);
  ~ProgressBar() override;

  void SetTitle(const std::string& name) override;
  // Shows the window when hidden; a negative value counts as 0.
  void addValue(double value) override;
  void Start() override;
  void Finish() override;
  void CloseRequest() override;
  void Clear() override;

  // One mark of the axis: the value it stands for, its level in the plot (a tick is
  // drawn there), and its text, drawn right-aligned and vertically centred in frame
  // (empty where a power of ten has no room for it).
  struct AxisLabel {
    double value;
    QString text;
    QRect frame;
    int level;
  };
  // The marks from the top: the largest value, the powers of ten below it, and 0.01 at
  // the bottom. None without values.
  std::vector<AxisLabel> AxisLabels() const;

  const std::vector<double>& GetValues() const { return values; }
  double GetLargest() const { return largest; }
  bool IsFinished() const { return finished; }
  QRect PlotFrame() const { return plotFrame; }

  // Height in pixels of the bar of value in a plot plotHeight pixels high: the log
  // scale with largest at 95 % of the plot, at least 1 (values and largest values of
  // 0.01 or less, and anything not a number, give 1), never above the plot; an infinite
  // value fills the plot. A negative value is a separator, plotHeight - 4 high.
  static int BarHeight(double value, double largest, int plotHeight);
  // Width of each bar when count entries are stored.
  static int BarWidth(int count, int plotWidth);

 public:
  // Escape is a close request.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void AppendValue(double value);
  void Layout();
  void FitWidth();
  // The y of the top of a bar of value (and of its axis tick).
  int LevelOf(double value) const;

  ProgressMonitor* monitor;
  QPushButton* closeButton;
  bool finished = false;
  QRect zeroLabel;
  QRect largestLabel;
  double largest = -1.0;
  std::vector<double> values;  // negative entries are run separators
  QRect valueLabel;
  QRect plotFrame;
};

VCLASS_EXTERN(ProgressBar);
