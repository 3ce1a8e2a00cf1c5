#pragma once

// The arithmetic of a photo view's scroll bars and pan steps.
//
// A bar is active when its maximum is at least 2; its positions run from 1 to the
// maximum. For a whole image `imageExtent` window pixels long in a client `client`
// pixels long:
//   ScrollRange r = ScrollGeometry::RangeFor(1000.0, 600);   // max 66, page 50

struct ScrollRange {
  int maximum = 0;
  int minimum = 0;
  int lineStep = 5;
  int pageStep = 5;
  bool operator==(const ScrollRange&) const = default;
};

class ScrollGeometry {
 public:
  // (max F x 40 / c, min 1, line 5, page 40 x 0.5 x F / (F - c)) when the client is
  // shorter than the image, else (0, 0, 5, 5).
  static ScrollRange RangeFor(double imageExtent, int client);
  // The bar position of a source edge: edge / (image - source) x maximum, truncated;
  // 0 when the source covers the image.
  static int PositionFor(int sourceEdge, double imageSize, double sourceSize, int maximum);
  // Whole pixels of a displacement: truncation, corrected by 1 away from 0 when the
  // fraction exceeds one half.
  static int RoundDisplacement(double value);
};
