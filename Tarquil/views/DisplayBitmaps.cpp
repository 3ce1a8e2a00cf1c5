/*
 * Turns symbol pictures written as text into 8 x 8 images and keeps, for each symbol, a mask and a
 * table of coloured copies. LoadSymbols drives the work: it looks up each picture by name, stores
 * the mask as it is and has BuildColourVariants recolour the symbol once per standard colour. The
 * display classes draw from the shared displayBitmaps object, whose members stay null until
 * LoadSymbols has run. A set pointMask stands for the whole set being loaded, both when loading
 * and when destroying.
 */
#include "Tarquil/views/DisplayBitmaps.h"

#include <strings.h>

#include "Tarquil/framework/Assertions.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(DisplayBitmaps, VObject)

DisplayBitmaps displayBitmaps;

namespace {

// The program's symbol pictures, rows top to bottom, '#' white, '.' black. A symbol is
// black where nothing is drawn; a mask is white where the photograph shows through
// (our own three masks are their symbol filled and widened by a pixel).
// The epipolar symbol is centred on pixel (3, 3), the others on (4, 4).
struct SymbolPicture {
  const char* name;
  const char* rows[8];
};

// Pictures are found by name, so their order is free. Each needs eight rows of at least eight
// characters, because LoadSymbolBitmap reads all 64 positions without checking lengths.
constexpr SymbolPicture kPictures[] = {
    {"UB_SymPnt", {"........", ".#######", "..#...#.", "...#.#..", "....#...", "...#.#..", "..#...#.", ".#######"}},
    {"UB_SymPntMsk", {"........", "........", "#.......", "##.....#", "###...##", "##.....#", "#.......", "........"}},
    {"UB_SymCtl", {"........", "....#...", "...#.#..", "...#.#..", "..#...#.", "..#.#.#.", ".#.....#", ".#######"}},
    {"UB_SymCtlMsk", {"###...##", "##.....#", "##.....#", "#.......", "#.......", "........", "........", "........"}},
    {"UB_SymFid", {"........", "....#...", "....#...", "....#...", ".###.###", "....#...", "....#...", "....#..."}},
    {"UB_SymFidMsk", {"###...##", "###...##", "###...##", "........", "........", "........", "###...##", "###...##"}},
    // A diamond around (3, 3).
    {"UB_SymEpi", {"...#....", "..#.#...", ".#...#..", "#.....#.", ".#...#..", "..#.#...", "...#....", "........"}},
    {"UB_SymEpiMsk", {"#.....##", ".......#", "........", "........", "........", ".......#", "#.....##", "##...###"}},
    // A square around (4, 4).
    {"UB_SymCyl", {"........", "........", "..#####.", "..#...#.", "..#...#.", "..#...#.", "..#####.", "........"}},
    {"UB_SymCylMsk", {"########", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
    // A diagonal cross around (4, 4), its centre left open.
    {"UB_SymSur", {"........", ".#.....#", "..#...#.", "...#.#..", "........", "...#.#..", "..#...#.", ".#.....#"}},
    {"UB_SymSurMsk", {"...###..", "....#...", "........", "#.......", "##.....#", "#.......", "........", "....#..."}},
};

}  // namespace

QColor StandardColour(int index) {
  // The table is built on the first call and then shared. Its seventeen values all differ, so each
  // colour gets a key of its own in the variant tables.
  static const QColor kTable[kStandardColourCount] = {
      QColor(0, 0, 0),       QColor(128, 0, 0),     QColor(0, 128, 0),     QColor(128, 128, 0),
      QColor(0, 0, 128),     QColor(128, 0, 128),   QColor(0, 128, 128),   QColor(192, 192, 192),
      QColor(127, 127, 127), QColor(110, 110, 110), QColor(255, 0, 0),     QColor(0, 255, 0),
      QColor(255, 255, 0),   QColor(0, 0, 255),     QColor(255, 0, 255),   QColor(0, 255, 255),
      QColor(255, 255, 255)};
  if (index < 0 || index >= kStandardColourCount) return QColor(0, 0, 0);
  return kTable[index];
}

QImage LoadSymbolBitmap(const char* name) {
  for (const SymbolPicture& picture : kPictures) {
    if (strcasecmp(picture.name, name) != 0) continue;
    QImage image(8, 8, QImage::Format_RGB32);
    // The row index is y and the character index is x: the row "..#...#." sets pixels 2 and 6 to
    // white and the other six to black, all of them opaque.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) image.setPixel(x, y, picture.rows[y][x] == '#' ? 0xFFFFFFFFu : 0xFF000000u);
    return image;
  }
  return QImage();
}

DisplayBitmaps::DisplayBitmaps() = default;

DisplayBitmaps::~DisplayBitmaps() {
  // When LoadSymbols has never run the tables are null as well, and DestroyColourVariants would
  // raise its assertion on the first one.
  if (!pointMask) return;
  pointMask.reset();
  controlMask.reset();
  fiducialMask.reset();
  epipolarMask.reset();
  cylinderMask.reset();
  surfaceMask.reset();
  DestroyColourVariants(pointSymbols);
  DestroyColourVariants(controlSymbols);
  DestroyColourVariants(fiducialSymbols);
  DestroyColourVariants(epipolarSymbols);
  DestroyColourVariants(cylinderSymbols);
  DestroyColourVariants(surfaceSymbols);
}

void DisplayBitmaps::LoadSymbols() {
  // pointMask is the first member filled below, so testing it alone is enough to make a later call
  // return at once.
  if (pointMask) return;
  WaitCursor busy;
  const auto loadMask = [](std::unique_ptr<QImage>& member, const char* name) {
    // The pointer is set even when the name is unknown and the image is null, so a non-null mask
    // pointer does not prove that a picture was found.
    member = std::make_unique<QImage>(LoadSymbolBitmap(name));
  };
  loadMask(pointMask, "UB_SymPntMsk");
  BuildColourVariants(pointSymbols, "UB_SymPnt");
  loadMask(controlMask, "UB_SymCtlMsk");
  BuildColourVariants(controlSymbols, "UB_SymCtl");
  loadMask(fiducialMask, "UB_SymFidMsk");
  BuildColourVariants(fiducialSymbols, "UB_SymFid");
  loadMask(epipolarMask, "UB_SymEpiMsk");
  BuildColourVariants(epipolarSymbols, "UB_SymEpi");
  loadMask(cylinderMask, "UB_SymCylMsk");
  BuildColourVariants(cylinderSymbols, "UB_SymCyl");
  loadMask(surfaceMask, "UB_SymSurMsk");
  BuildColourVariants(surfaceSymbols, "UB_SymSur");
}

void DisplayBitmaps::BuildColourVariants(std::unique_ptr<ColourVariants>& member, const char* name) {
  // Assigning the new table destroys any table the member held before, together with its images.
  member = std::make_unique<ColourVariants>(36);
  const QImage picture = LoadSymbolBitmap(name);
  for (int i = 0; i < kStandardColourCount; ++i) {
    // Each copy is stored under the full RGB value of its colour, so a lookup must use exactly the
    // same value. Entry 9, which is (110, 110, 110), goes under 0xFF6E6E6E.
    const QColor colour = StandardColour(i);
    QImage variant(8, 8, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so all are made black before the set ones are coloured.
    // If the name is unknown, the copies simply stay black.
    variant.fill(Qt::black);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (!picture.isNull() && (picture.pixel(x, y) & 0xFFFFFFu) != 0) variant.setPixel(x, y, colour.rgb());
    (*member)[colour.rgb()] = variant;
  }
}

void DisplayBitmaps::DestroyColourVariants(std::unique_ptr<ColourVariants>& table) {
  if (!table) ReportAssertion("symDic", "displaybitmaps", __LINE__);
  // The pointer is null from here on, so destroying the same table again runs into the assertion
  // above.
  table.reset();
}
