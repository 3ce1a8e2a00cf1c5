#pragma once

// The results window's pictures of a calibration, drawn over the frame fitted into a
// target rectangle (the frame's aspect kept, centred). Each draws on any QPainter, so the
// same pictures go to the screen and to image files.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include "Calib/solve/CalibrationResults.h"

namespace calib3 {

enum class ResultsPicture { allResiduals, photoResiduals, coverage, lensField, uncertainty };

// The frame's place in target: its aspect kept, centred; empty without a frame.
QRectF FrameRect(const CalibrationResults& results, const QRectF& target);
// How many times residual vectors are drawn longer: the largest kept residual becomes about
// a twentieth of the frame's diagonal (at least 1).
int ResidualMagnification(const CalibrationResults& results);
// How many times the lens correction is drawn longer (at least 1; 1 when it is already
// large enough to see).
int LensMagnification(const CalibrationResults& results);
// The contour spacing of the uncertainty map (pixels): about eight levels up to its largest.
double UncertaintyContourStep(const ProjectionUncertainty& uncertainty);

// photo: the place among the project's photographs for photoResiduals; background: its
// image (may be null or empty: a grey frame).
void DrawResultsPicture(QPainter& painter, const QRectF& target, const CalibrationResults& results,
                        ResultsPicture picture, int photo = -1, const QImage* background = nullptr);
// The projection uncertainty of a widthPx wide image as a colour map with contour lines
// over its frame.
void DrawUncertaintyMap(QPainter& painter, const QRectF& frame, int widthPx, const ProjectionUncertainty& uncertainty);

}  // namespace calib3
