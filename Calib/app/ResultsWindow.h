#pragma once

// The results of the last calibration in a window of their own: the camera with its
// standard deviations, the residuals per photograph as a bar chart (worst first; a click
// opens that photograph), the residual vectors over the frame and over one photograph's
// image, the coverage of the frame, the lens correction, the projection uncertainty, the
// warning, and the worst marks (a double click opens the photograph at that mark). The
// figures are a CalibrationResults; the window only shows them.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Calib/app/ResultsDrawing.h"
#include "Calib/solve/CalibrationResults.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

// One picture of the results, drawn to fit the widget.
class ResultsPictureView : public QWidget {
 public:
  ResultsPictureView(const calib3::CalibrationResults& results, calib3::ResultsPicture picture, QWidget* parent);
  // The photograph of a photoResiduals picture and its image (may be empty).
  void SetPhoto(int photo, const QImage& image);
  QSize sizeHint() const override { return QSize(480, 320); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const calib3::CalibrationResults& results;
  calib3::ResultsPicture picture;
  int photo = -1;
  QImage image;
};

// Each photograph's RMS as a bar, worst first, named by its number.
class ResidualsChart : public QWidget {
 public:
  ResidualsChart(const calib3::CalibrationResults& results, QWidget* parent);
  // The bar of results.photos[i] in widget coordinates.
  QRect BarRect(int i) const;
  // Called with the photograph's place among the project's photographs.
  std::function<void(int photo)> onClick;
  QSize sizeHint() const override { return QSize(480, 320); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRect PlotRect() const;
  const calib3::CalibrationResults& results;
};

class ResultsWindow : public QWidget {
 public:
  explicit ResultsWindow(QWidget* parent);

  // Shows these figures (every pane refreshed).
  void SetResults(calib3::CalibrationResults results);
  const calib3::CalibrationResults& GetResults() const { return results; }
  // How the window finds a photograph's file to draw its residuals over (empty: none).
  std::function<std::string(int photo)> photoFile;
  // A click on a photograph's bar, a double click on a mark (its point's id).
  std::function<void(int photo)> onOpenPhoto;
  std::function<void(int photo, long pointId)> onOpenMark;

  QTabWidget* Tabs() const { return tabs; }
  ResidualsChart* Chart() const { return chart; }
  QTableWidget* WorstMarks() const { return worstMarks; }
  QTableWidget* Parameters() const { return parameters; }
  QComboBox* PhotoChoice() const { return photoChoice; }

 private:
  void ShowPhoto(int index);
  void Refresh();

  calib3::CalibrationResults results;
  QTabWidget* tabs = nullptr;
  QLabel* summary = nullptr;
  QTableWidget* parameters = nullptr;
  ResidualsChart* chart = nullptr;
  QLabel* allCaption = nullptr;
  QLabel* photoCaption = nullptr;
  QComboBox* photoChoice = nullptr;
  ResultsPictureView* photoPicture = nullptr;
  QLabel* coverageCaption = nullptr;
  QLabel* lensCaption = nullptr;
  QLabel* uncertaintyCaption = nullptr;
  QPlainTextEdit* warnings = nullptr;
  QTableWidget* worstMarks = nullptr;
};
