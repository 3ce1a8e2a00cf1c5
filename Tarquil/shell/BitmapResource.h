#pragma once

// Bitmaps by resource name ("UB_OneOut", "UB_OneIn", ...). A name is looked up as the
// PNG ":/bitmaps/<name>.png" of the program's Qt resources, then offered to the makers
// that draw bitmaps in code, in the order they were added. A name that nobody knows
// gives an empty image, as a missing resource does.
//
//   // Calib/app/ToolBarBitmaps.cpp
//   static QImage Draw(const char* name);       // empty for names it does not draw
//   static const BitmapMakerRegistration reg(&Draw);

#include <QImage>

using BitmapMaker = QImage (*)(const char* name);

// The bitmap of that name; empty when there is none (or the name is null).
QImage LoadBitmapResource(const char* name);

// Adds a maker (once; a second add of the same maker does nothing).
void AddBitmapMaker(BitmapMaker maker);

// Adds a maker from a static initialiser.
struct BitmapMakerRegistration {
  explicit BitmapMakerRegistration(BitmapMaker maker) { AddBitmapMaker(maker); }
};
