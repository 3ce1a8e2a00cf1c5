#pragma once

// The screen palette with which photographs and bitmaps are drawn on displays of 256
// colours or fewer: colours chosen for the display in a grey or a colour mode, the
// display palette made from them, and a 16 x 16 x 16 table from any colour to the
// nearest entry. The screens here are true colour: Build answers 0 and leaves the
// palette empty, and selecting it into a display does nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tarquil/framework/Colour.h"
#include "Tarquil/images/Image.h"
#include "platform/classlib/VObject.h"

class QPaintDevice;

// What Build needs to know of a display.
struct DisplayCaps {
  int bitsPerPixel = 24;
  int planes = 1;
  bool hasPalette = false;        // a hardware palette
  std::vector<Colour> systemPalette;  // its entries, when it has one
};

class Palette : public VObject {
  VCLASS_DECLARE(Palette);

 public:
  enum Mode { kNotBuilt = 0, kGrey = 1, kColour = 2 };

  Palette();
  ~Palette() override;
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;
  static Palette* Create() { return new Palette; }

  // Builds for the screen; 0 when the display needs no palette (always here).
  int Build(int grey);
  // Builds for the given display.
  int Build(int grey, const DisplayCaps& display);
  int GetCount() const { return numEntries; }
  // Three new arrays of the entries' components (the caller deletes them with delete[]);
  // all null when there are no entries. Answers the count.
  int GetRGBArrays(std::uint8_t*& red, std::uint8_t*& green, std::uint8_t*& blue) const;
  // The display palette, made on first use; null without entries.
  const DisplayPalette* GetHPalette(int flag = 0);
  // Selecting into a display and restoring: nothing to do on a true-colour display.
  const DisplayPalette* Select(int& realized, QPaintDevice* display);
  void Restore(QPaintDevice* display, const DisplayPalette* previous);
  // The 4096-byte nearest-entry table, made on first use; null without entries.
  const std::uint8_t* nearestMap();
  // Index of the nearest entry (lowest index on a tie), -1 without entries.
  int FindNearest(int red, int green, int blue) const;
  // out = colour minus entry index, per component (8-bit wrap-around); colour itself for
  // an index outside the entries.
  void ColourDifference(Colour& out, const Colour& colour, int index) const;
  int GetMode() const { return mode; }
  const Colour* Entry(int i) const { return i >= 0 && i < numEntries ? entries[size_t(i)].get() : nullptr; }

 private:
  void SetEntries(std::vector<Colour> colours);

  int mode = kNotBuilt;
  std::unique_ptr<DisplayPalette> hPalette;
  std::unique_ptr<std::uint8_t[]> mapTable;
  std::vector<std::unique_ptr<Colour>> entries;
  int numEntries = 0;
};

VCLASS_EXTERN(Palette);
