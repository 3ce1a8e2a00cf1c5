#pragma once

// Something drawn over an image view with the exclusive-or raster operation, so that
// drawing it twice leaves the pixels as they were. Views paint their overlays last.

class QPainter;

class XorOverlay {
 public:
  virtual ~XorOverlay() = default;
  // One exclusive-or drawing.
  virtual void Draw(QPainter& painter) const = 0;
};
