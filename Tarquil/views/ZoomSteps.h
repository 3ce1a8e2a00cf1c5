#pragma once

// The zoom sequence of a photo view, as plain arithmetic. A zoom is num / den image
// pixels per window pixel; one of the two is usually 2. Without a zoom table the
// sequence is ..., 4/2, 3/2, 2/2, 2/3, 2/4, ... The optional table lives in the
// settings section "Image": "ImageZoom0", "ImageZoom1", ... are magnification factors
// (1.5 means 2/3, 3 means 2/6); the table exists only when "ImageZoom0" is above 0 and
// a negative entry ends it; entries above 15000 count as 15000. The step counts the steps from one to one in the current
// direction and indexes the table. Beyond the table's end the zoom moves one unit per
// step.

struct ZoomState {
  int num = 2;
  int den = 2;
  int step = 0;
  bool operator==(const ZoomState&) const = default;
};

class ZoomSteps {
 public:
  // The zoom integer of a table step: twice the entry (truncated), -1 without a table
  // or beyond its end; 0 for an entry of 0. Steps below 0 have no entry.
  static int ZoomFactor(int step);
  // The first step whose entry, doubled, is at least value; past the table's end the
  // number of entries; 0 without a table.
  static int StepForZoom(int value);
  // The step of a zoom: from the numerator at den 2, else from the denominator.
  static int StepFor(int num, int den) { return StepForZoom(den == 2 ? num : den); }

  // One step towards a larger magnification, and towards a smaller one.
  static ZoomState ZoomIn(ZoomState zoom);
  static ZoomState ZoomOut(ZoomState zoom);

  // The zoom at which an image of imageWidth x imageHeight fits an available area of
  // width x height: a larger image is reduced until its whole size (truncated) lies
  // within the area; a smaller one is magnified to the largest step of the sequence at
  // which it is strictly smaller than the area in both directions. An image that fits
  // at 2/2 but fills the width or height exactly stays at 2/2.
  static ZoomState FitZoom(int imageWidth, int imageHeight, int width, int height);

  // The zoom that shows an area of areaWidth x areaHeight image pixels in a view of
  // viewWidth x viewHeight window pixels: s = the smaller ratio of view to area; at
  // s >= 1.5 2 / (2 s) with s at most 15000, else (2 / s) / 2, each rounded as the
  // view rounds pixels. The area's size may be 0 (treated as the largest zoom).
  static ZoomState AreaZoom(double areaWidth, double areaHeight, int viewWidth, int viewHeight);
};
