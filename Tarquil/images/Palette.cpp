/*
 * Chooses a set of colours to suit a display and derives two things from it when first asked: a
 * display palette and a table of nearest colours. Build fills the entries and drops both derived
 * objects, so GetHPalette and nearestMap make them anew. Without entries those two give null and
 * FindNearest gives -1.
 */
#include "Tarquil/images/Palette.h"

#include <cmath>

#include "Tarquil/framework/Assertions.h"

VCLASS_DEFINE(Palette, VObject)

namespace {

const std::uint8_t kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                  {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

std::vector<Colour> VgaColours() {
  std::vector<Colour> colours;
  for (const auto& c : kVga) colours.emplace_back(c[0], c[1], c[2]);
  return colours;
}

// Six levels per channel give 6 * 6 * 6 = 216 colours, with blue changing fastest. Index 37 is 1 *
// 36 + 0 * 6 + 1, so (51, 0, 51).
std::vector<Colour> CubeColours() {
  static const std::uint8_t levels[6] = {0, 51, 102, 153, 204, 255};
  std::vector<Colour> colours;
  for (int i = 0; i < 216; ++i) colours.emplace_back(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
  return colours;
}

}  // namespace

Palette::Palette() = default;
Palette::~Palette() = default;

// Leaves hPalette and mapTable as they are; Build resets them after calling this.
void Palette::SetEntries(std::vector<Colour> colours) {
  entries.clear();
  for (const Colour& c : colours) entries.push_back(std::make_unique<Colour>(c));
  numEntries = int(entries.size());
}

int Palette::Build(int grey) { return Build(grey, DisplayCaps{}); }

// Gives 1 when entries are in place. On 0 the mode stays unchanged, so the next call looks at the
// display again.
int Palette::Build(int grey, const DisplayCaps& display) {
  int wanted = grey ? kGrey : kColour;
  if (mode == wanted) return 1;
  if (display.bitsPerPixel == 8 && display.planes == 1) {
    std::vector<Colour> colours;
    if (grey) {
      for (int i = 0; i < 256; ++i) {
        // Scales the ramp to 0 to 235: 255 * 236 / 256 = 235. Some neighbours share a grey, as 0
        // and 1 both give 0.
        std::uint8_t g = std::uint8_t(i * 236 / 256);
        colours.emplace_back(g, g, g);
      }
    } else {
      colours = CubeColours();
    }
    SetEntries(colours);
  } else if (display.bitsPerPixel == 1 && display.planes == 4) {
    SetEntries(VgaColours());
  } else if (display.hasPalette || !(display.bitsPerPixel == 4 && display.planes == 1)) {
    if (!display.hasPalette) return 0;  // a true-colour display needs no palette
    SetEntries(display.systemPalette);
  } else {
    SetEntries(VgaColours());
  }
  hPalette.reset();
  mapTable.reset();
  mode = wanted;
  return 1;
}

// The caller owns the three arrays and must free them with delete[]. Without entries all three are
// null.
int Palette::GetRGBArrays(std::uint8_t*& red, std::uint8_t*& green, std::uint8_t*& blue) const {
  red = green = blue = nullptr;
  if (numEntries <= 0) return numEntries;
  red = new std::uint8_t[size_t(numEntries)];
  green = new std::uint8_t[size_t(numEntries)];
  blue = new std::uint8_t[size_t(numEntries)];
  for (int i = 0; i < numEntries; ++i) {
    red[i] = entries[size_t(i)]->Red();
    green[i] = entries[size_t(i)]->Green();
    blue[i] = entries[size_t(i)]->Blue();
  }
  return numEntries;
}

// The palette keeps ownership, and the pointer is good only until Build replaces the entries.
const DisplayPalette* Palette::GetHPalette(int) {
  if (!hPalette && numEntries > 0) {
    auto palette = std::make_unique<DisplayPalette>();
    for (const auto& c : entries) {
      CALIB3_ASSERT(c);
      palette->colours.push_back(0xFF000000u | std::uint32_t(c->Red()) << 16 | std::uint32_t(c->Green()) << 8 |
                                 c->Blue());
    }
    hPalette = std::move(palette);
  }
  return hPalette.get();
}

const DisplayPalette* Palette::Select(int& realized, QPaintDevice* display) {
  CALIB3_ASSERT_IN(display, "pd");
  realized = 0;
  return nullptr;
}

void Palette::Restore(QPaintDevice* display, const DisplayPalette*) { CALIB3_ASSERT_IN(display, "pd"); }

int Palette::FindNearest(int red, int green, int blue) const {
  // Starts above the largest distance between two byte colours, sqrt(3 * 255 * 255) = 441.7, so
  // the first entry always wins at first. On a tie the lower index stays.
  double best = std::sqrt(196608.0) + 1;
  int index = -1;
  for (int i = 0; i < numEntries; ++i) {
    const Colour* c = entries[size_t(i)].get();
    CALIB3_ASSERT(c);
    double dr = red - c->Red(), dg = green - c->Green(), db = blue - c->Blue();
    double d = std::sqrt(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

const std::uint8_t* Palette::nearestMap() {
  if (numEntries <= 0) return nullptr;
  if (!mapTable) {
    mapTable = std::make_unique<std::uint8_t[]>(4096);
    for (int r = 0; r < 256; r += 16)
      for (int g = 0; g < 256; g += 16)
        for (int b = 0; b < 256; b += 16) {
          // Each cell stands for 16 levels per channel, judged by its lowest corner. Colour (40,
          // 20, 250) falls in cell 2 * 256 + 1 * 16 + 15 = 543, worked out for (32, 16, 240).
          int index = FindNearest(r, g, b);
          CALIB3_ASSERT(index >= 0);
          mapTable[size_t((r / 16) * 256 + (g / 16) * 16 + b / 16)] = std::uint8_t(index);
        }
  }
  return mapTable.get();
}

void Palette::ColourDifference(Colour& out, const Colour& colour, int index) const {
  const Colour* c = Entry(index);
  if (!c) {
    out = colour;
    return;
  }
  // Differences wrap within a byte: 10 - 20 is stored as 246, and adding 20 in a byte gives 10
  // again.
  out = Colour(std::uint8_t(colour.Red() - c->Red()), std::uint8_t(colour.Green() - c->Green()),
               std::uint8_t(colour.Blue() - c->Blue()));
}
