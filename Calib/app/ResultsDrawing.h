#pragma once

// The results window's pictures of a calibration, drawn over the frame fitted into a
// target rectangle (the frame's aspect kept, centred) by the report's picture functions.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include "Calib/solve/CalibrationResults.h"

namespace calib3 {

enum class ResultsPicture { allResiduals, photoResiduals, coverage, lensField, uncertainty };

// The frame's place in target: its aspect kept, centred; empty without a frame.
QRectF FrameRect(const CalibrationResults& results, const QRectF& target);
// How many times the residual vectors are drawn longer.
double ResidualMagnification(const CalibrationResults& results);

// photo: the place among the project's photographs for photoResiduals; background: its
// image (may be null or empty: none). The lens and uncertainty pictures keep a strip at the
// bottom for their legends.
void DrawResultsPicture(QPainter& painter, const QRectF& target, const CalibrationResults& results,
                        ResultsPicture picture, int photo = -1, const QImage* background = nullptr);

}  // namespace calib3
