/*
 * Converts, compares and archives a colour of three bytes. Writing and reading must keep the same
 * order, version first and then red, green and blue.
 */
#include "Tarquil/framework/Colour.h"

#include <algorithm>

#include "Tarquil/framework/ArchiveVersion.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE_FULL(Colour, VObject, "Colour", Colour::Create())

namespace {
constexpr double kVersion = 1.0;
}

Colour::~Colour() = default;

void Colour::ToHLS(double& hue, double& saturation, double& lightness) const {
  // Dividing by 256 keeps components below 1: 255 gives 0.99609375, so pure red has lightness
  // 0.498046875.
  const double r = red / 256.0, g = green / 256.0, b = blue / 256.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  lightness = (max + min) / 2.0;
  hue = 0.0;
  saturation = 0.0;
  if (lightness <= 0.0) return;
  const double delta = max - min;
  // Greys have no hue, and the divisions below need a delta above 0.
  if (delta <= 0.0) return;
  saturation = lightness > 0.5 ? delta / (2.0 - max - min) : delta / (max + min);
  const double rc = (max - r) / delta, gc = (max - g) / delta, bc = (max - b) / delta;
  if (r == max) {
    // Hue is counted in sixths of the circle. Pure red has g == min and bc = 1, so it gives 6 and
    // ends as 1.0, not 0; yellow takes the other branch with gc = 0 and gives 1/6.
    hue = g == min ? 5.0 + bc : 1.0 - gc;
  } else if (g == max) {
    hue = b == min ? 1.0 + rc : 3.0 - bc;
  } else {
    hue = r == min ? 3.0 + gc : 5.0 - rc;
  }
  hue /= 6.0;
}

bool Colour::copyFrom(const VObject* other) {
  if (!other || !other->isA(ColourCls)) return false;
  *this = *static_cast<const Colour*>(other);
  return true;
}

bool Colour::copyTo(VObject* other) const { return other && other->copyFrom(this); }

bool Colour::isEqual(const VObject* other) const {
  return other && other->isA(ColourCls) && *this == *static_cast<const Colour*>(other);
}

void Colour::putTo(VArchiver& archiver) const {
  archiver.putDouble(kVersion);
  archiver.putChar(static_cast<char>(red));
  archiver.putChar(static_cast<char>(green));
  archiver.putChar(static_cast<char>(blue));
}

void Colour::getFrom(VArchiver& archiver) {
  // Lowest and current version are the same, so 1.0 alone is accepted.
  ReadArchiveVersion(archiver, ColourCls, kVersion, kVersion);
  char r = 0, g = 0, b = 0;
  // The bytes go to locals first, so a failed read leaves the colour unchanged.
  if (archiver.getChar(r) && archiver.getChar(g) && archiver.getChar(b)) {
    red = static_cast<std::uint8_t>(r);
    green = static_cast<std::uint8_t>(g);
    blue = static_cast<std::uint8_t>(b);
  }
}
