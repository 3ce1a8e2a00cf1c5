#pragma once

// The open photograph windows, as the point manager reaches them (the photo-view
// manager implements it).

class Feature;
class MarkingWindow;

class MarkingWindows {
 public:
  virtual ~MarkingWindows() = default;

  virtual int CountWindows() = 0;
  virtual MarkingWindow* GetWindow(int index) = 0;
  // Every window redraws the feature's display.
  virtual void RedrawFeature(Feature* feature) = 0;
};
