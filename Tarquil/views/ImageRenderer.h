#pragma once

// Draws a rectangle of an image scaled into a picture of a given size, straight from
// the image-file library's packed DIB (1, 4, 8 or 24 bits, rows bottom-up). Each
// output pixel takes the image pixel under its centre, so window pixel i shows image
// column left + floor((i + 0.5) x width / outWidth): the same mapping the view's
// coordinate conversions use. Parts of the rectangle outside the image are black.
// The cost follows the output size, not the rectangle's.

#include <cstdint>

#include <QImage>

#include "platform/classlib/VRectangle.h"

class ImageRenderer {
 public:
  // A null picture for a bad DIB or an empty output size.
  static QImage Render(const std::uint8_t* packedDib, const VRectangle& source, int outWidth,
                       int outHeight);
  // The same for the image behind a library handle (a null picture for a bad handle).
  static QImage RenderHandle(int handle, const VRectangle& source, int outWidth, int outHeight);
};
