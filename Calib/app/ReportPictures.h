#pragma once

// Pictures of a calibration's result, for the results window and the report: each is drawn
// by a Draw... function onto a painter over a rectangle (so a window can draw it over its
// own widget or a photograph) and as a ...Picture image of a given width (the frame's
// aspect kept). Frame positions are image pixels of the calibration's frame
// (Calibrate::Frame).

#include <QImage>
#include <QRectF>

#include <array>
#include <string>
#include <vector>

#include "Calib/solve/Calibrate.h"

class QPainter;

namespace calib3 {

// One bar of the residual chart: a photograph's name and RMS (pixels).
struct ResidualBar {
  std::string name;
  double rmsPx = 0;
};

// The bars sorted worst first, each labelled with its name and figure; `height` 0: as many
// rows as bars need. The bar chart's row under `y` (picture pixels), or -1: the window
// opens that photograph.
QImage ResidualBarChart(std::vector<ResidualBar> bars, int width, int height = 0);
int ResidualBarAt(int barCount, int height, int y);

// A magnification of the residual vectors that makes the largest kept one about 4 % of the
// frame's longer side, rounded to 1, 2 or 5 times a power of ten.
double ResidualMagnification(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight);
// Each mark's residual (of photograph place `photo`, or of all for -1) as a line from the
// mark, `magnification` times its length; the marks left out as wrong in red.
void DrawResidualVectors(QPainter& p, const QRectF& target, int frameWidth, int frameHeight,
                         const std::vector<Calibrate::MarkResidual>& marks, double magnification, int photo = -1);
QImage ResidualVectorPicture(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight,
                             int width, int photo = -1);

// Where the marks lie on the frame: the frame in cells, each shaded by how many photographs'
// marks fall in it (none: white), with the marks as dots.
void DrawCoverage(QPainter& p, const QRectF& target, int frameWidth, int frameHeight,
                  const std::vector<Calibrate::MarkResidual>& marks);
QImage CoveragePicture(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight, int width);

// The lens correction as arrows over the frame, from where a point is imaged to where the
// corrected camera puts it, magnified as the legend says.
void DrawLensCorrection(QPainter& p, const QRectF& target, const SolverCamera& camera, const SolverPhoto& photo,
                        int frameWidth, int frameHeight);
QImage LensCorrectionPicture(const SolverCamera& camera, const SolverPhoto& photo, int frameWidth, int frameHeight,
                             int width);

// The projection uncertainty as bands of colour with contour lines at UncertaintyLevels
// (1, 2 and 5 times powers of ten over a range wider than tenfold, else even round steps),
// and their values in a legend.
std::vector<double> UncertaintyLevels(const ProjectionUncertainty& u);
void DrawUncertaintyMap(QPainter& p, const QRectF& target, const ProjectionUncertainty& u, int frameWidth,
                        int frameHeight);
QImage UncertaintyMapPicture(const ProjectionUncertainty& u, int frameWidth, int frameHeight, int width);

// The displacement (pixels) at the frame's farthest corner of one standard deviation of each
// of the camera's parameters, in SolverCamera's order (focal, ppX, ppY, K1, K2, P1, P2).
std::array<double, 7> CornerEffectsPx(const SolverCamera& camera, const SolverCamera& sd, const Calibrate::Frame& frame);

}  // namespace calib3
