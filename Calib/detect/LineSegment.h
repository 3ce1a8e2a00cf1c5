#pragma once

// A point in image pixels (x right, y down).
struct PixelPoint {
  double x = 0;
  double y = 0;
};

// A 2-D segment in image pixels: an extracted edge (with its contrast, steepness and
// width), a side of the control quadrilateral, a grid row, or one of the segments whose
// crossings give a target centre. The slope form is kept as well: `vertical` when
// |dx| < 1e-10, else slope = dy / dx and intercept = y at x = 0 (x itself when vertical).
class LineSegment {
 public:
  LineSegment() = default;
  LineSegment(const PixelPoint& start, const PixelPoint& end) { Set(start, end); }

  void Set(const PixelPoint& start, const PixelPoint& end);
  PixelPoint GetStart() const { return start; }
  PixelPoint GetEnd() const { return end; }
  double Dx() const { return end.x - start.x; }
  double Dy() const { return end.y - start.y; }
  int IsVertical() const { return vertical; }
  double Slope() const { return slope; }
  double Intercept() const { return intercept; }

  // Direction in degrees in [0, 360); 0 for a segment of no length.
  double Angle() const;
  double Length() const;
  // Crossing of the two whole lines: 1 and the point, or 0 when the lines are parallel
  // within 0.01 of the sine of the angle between them (or a segment has no length).
  int Intersect(const LineSegment& other, PixelPoint& at) const;
  // Distance from a point to the segment.
  double DistanceTo(const PixelPoint& point) const;

  void SetContrast(double v) { contrast = v; }
  void SetSteepness(double v) { steepness = v; }
  void SetWidth(double v) { width = v; }
  double GetContrast() const { return contrast; }
  double GetSteepness() const { return steepness; }
  double GetWidth() const { return width; }

 private:
  double steepness = 0;
  double contrast = 0;
  double width = 0;
  PixelPoint end;
  PixelPoint start;
  int vertical = 0;
  double intercept = 0;
  double slope = 0;
};
