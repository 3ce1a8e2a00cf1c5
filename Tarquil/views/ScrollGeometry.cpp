/*
 * Computes scroll bar ranges, bar positions and whole-pixel steps from plain numbers, without
 * state.
 */
#include "Tarquil/views/ScrollGeometry.h"

#include <cmath>

ScrollRange ScrollGeometry::RangeFor(double imageExtent, int client) {
  ScrollRange range;
  if (client > 0 && client < imageExtent) {
    range.maximum = int(imageExtent * 40.0 / client);
    range.minimum = 1;
    range.lineStep = 5;
    // For 1000 in 600 this is 20000 / 400 = 50; the condition above keeps the divisor positive.
    range.pageStep = int(40.0 * 0.5 * imageExtent / (imageExtent - client));
  }
  return range;
}

int ScrollGeometry::PositionFor(int sourceEdge, double imageSize, double sourceSize, int maximum) {
  double free = imageSize - sourceSize;
  // The negated form also sends a NaN to 0.
  if (!(free > 0)) return 0;
  return int(sourceEdge / free * maximum);
}

int ScrollGeometry::RoundDisplacement(double value) {
  double whole;
  double fraction = std::modf(value, &whole);
  int result = int(whole);
  if (fraction > 0.5) ++result;
  else if (fraction < -0.5) --result;
  return result;
}
