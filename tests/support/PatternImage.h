#pragma once

// Memory images with a known colour at every pixel, for tests of the views.
//
//   std::unique_ptr<Image> image = MakePatternImage(64, 48);
//   QRgb c = PatternColour(10, 20);     // what pixel (10, 20) holds

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>

#include "Tarquil/images/Image.h"

// Red = x mod 256, green = y mod 256, blue = (x / 256 + 16 * (y / 256)) mod 256.
inline QRgb PatternColour(int x, int y) { return qRgb(x & 255, y & 255, (x / 256 + 16 * (y / 256)) & 255); }

// A 24-bit memory image of the pattern (its pixels loaded).
inline std::unique_ptr<Image> MakePatternImage(int width, int height) {
  auto image = std::make_unique<Image>(width, height, 0);
  std::vector<std::uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      QRgb c = PatternColour(x, y);
      row[3 * x] = std::uint8_t(qBlue(c));
      row[3 * x + 1] = std::uint8_t(qGreen(c));
      row[3 * x + 2] = std::uint8_t(qRed(c));
    }
    image->PutRow(y, -1, row.data());
  }
  return image;
}
