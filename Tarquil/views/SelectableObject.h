#pragma once

// Display objects: what a photograph window draws over its photograph and can select.
// All their positions, extents and tolerances are window pixels of the photograph
// window; the display list gives every point display the image-to-window conversion.

#include <functional>

#include <QColor>

#include "platform/classlib/VObject.h"

class Point2DDouble;
struct IntSetting;

// State bits shared by every display object.
enum DisplayStateBits {
  kDisplayConstructed = 1,  // set at construction, read by nothing
  kDisplaySelected = 2,     // drawn in the selection colour, kept in a selection list
  kDisplayScalePoint = 4,   // marks of the scale points, drawn in the scale colour
  kDisplayReference = 8,    // the point or cylinder being referenced, reference colour
};

// Converts a point in full-resolution image pixels in place to window pixels.
using PositionCallback = std::function<void(Point2DDouble&)>;

// Base of everything drawn over a photograph that can be selected.
class SelectableObject : public VObject {
  VCLASS_DECLARE(SelectableObject);

 public:
  SelectableObject() = default;
  ~SelectableObject() override;

  // 1 when selected; 0 in this class.
  virtual int IsSelected() const;
};
VCLASS_EXTERN(SelectableObject);

// The pixel of a window coordinate: truncated toward zero, plus 1 when the rest is
// above 0.5 (2.5 gives 2, 2.51 gives 3, -1.7 gives -1).
int RoundToPixel(double value);

// The display colour of a [Colors] colour-number setting (see ColorFromIndex); the
// default when the program has no settings object.
QColor DisplayColourSetting(const IntSetting& setting);
