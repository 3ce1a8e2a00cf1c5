#pragma once

#include <array>

#include "Calib/detect/LineSegment.h"
#include "Calib/detect/PixelBox.h"
#include "Calib/detect/SubPixelTarget.h"

// The printed calibration grid and the prediction of its targets in a photograph.
//
// Grid positions are (row, column), rows -2..10 and columns -2..14; targets stand where
// row + column is even. Control points 1..4 are at (0, 0), (0, 12), (8, 0) and (8, 12).
// In object space (metres) the grid lies in the XZ plane, centred on the origin, with
// column spacing dx = d / sqrt(12^2 + (8 * 0.9208)^2) and row spacing dz = 0.9208 dx, d
// being the distance between control points 1 and 4; rows grow towards -Z, columns
// towards +X.

constexpr int kNumVp = 8;    // grid intervals between control rows
constexpr int kVOffset = 2;  // rows predicted beyond each control row
constexpr int kNumHp = 12;   // grid intervals between control columns
constexpr int kHOffset = 2;  // columns predicted beyond each control column
constexpr int kGridRows = kNumVp + 2 * kVOffset + 1;  // 13
constexpr int kGridCols = kNumHp + 2 * kHOffset + 1;  // 17

int IsControlPosition(int row, int col);
// The position of control point 1..4; any other number leaves row and col unchanged.
void ControlPosition(int controlNum, int& row, int& col);

struct GridGeometry {
  double offsetX = 0, offsetY = 0, offsetZ = 0;  // (-h, 0, r h): control point 1
  double dx = 0, dz = 0;
};
GridGeometry ComputeGridGeometry(double scaleDistance);
// Object coordinates of a grid position and their standard deviation: d/500 at control
// points 1 and 4, d/50 elsewhere.
void GridObjectPosition(const GridGeometry& g, int row, int col, double& x, double& y, double& z);
double GridPointDeviation(double scaleDistance, int row, int col);

// A table over every grid position, indexed by row and column directly.
template <typename T>
class GridTable {
 public:
  T& at(int row, int col) { return cells[row + kVOffset][col + kHOffset]; }
  const T& at(int row, int col) const { return cells[row + kVOffset][col + kHOffset]; }
  static bool Inside(int row, int col) {
    return row >= -kVOffset && row <= kNumVp + kVOffset && col >= -kHOffset && col <= kNumHp + kHOffset;
  }

 private:
  std::array<std::array<T, kGridCols>, kGridRows> cells{};
};

// Predictions farther than this from the image origin (pixels) are never made: every
// pixel position stays well inside int.
constexpr double kLargestPrediction = 1e7;

// Positions along one grid row or column from a segment S -> E spanning `intervals` grid
// intervals, `extension` more beyond each end; out[i + extension] is index i. With a
// vanishing point the spacing follows perspective, without it it is even. Each position
// keeps the variances of the end it is measured from. False when the perspective does
// not fit (a K + j of 0 or below, or a position that is not finite) or a position lies
// beyond `limit` pixels in x or y (a nearly degenerate quadrilateral): the four control
// marks cannot be images of the grid.
bool PredictLine(const ScoredPoint& start, const ScoredPoint& end, int intervals, int extension,
                 const PixelPoint* vanishingPoint, ScoredPoint* out, double limit = kLargestPrediction);

// Every grid position from the control marks c[0..3] (control points 1 to 4), as the
// prediction of the auto-marker does it; limit as for PredictLine (at most
// kLargestPrediction). False as for PredictLine.
bool PredictGrid(const ScoredPoint control[4], GridTable<ScoredPoint>& table, double limit = kLargestPrediction);

// Whether c1, c2, c4, c3 (control points 1, 2, 4, 3 in turn round the grid) form a
// convex quadrilateral with the grid's own turning sense (clockwise on the image).
bool ControlQuadrilateralIsConvex(const ScoredPoint control[4]);

// Side of the search box of a target from its centre and the positions of its diagonal
// neighbours inside rows -1..9 and columns -1..13 (null where there is none). 0 without
// a neighbour or with a distance that is not finite; never above kLargestPrediction.
int SearchBoxSide(const PixelPoint& centre, const PixelPoint* neighbours[4]);
