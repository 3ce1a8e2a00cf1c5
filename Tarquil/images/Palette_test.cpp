/*
 * Exercises Palette through its public calls: the true-colour screen, for which nothing is built,
 * then palettes made for displays described by hand in DisplayCaps. Each test calls Build first,
 * since the entries, the display palette and the nearest-entry table read afterwards depend on its
 * outcome.
 */
#include "Tarquil/images/Palette.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The hardware palette stays off and its entries empty; the hardware case fills them in itself.
DisplayCaps Display(int bits, int planes) {
  DisplayCaps caps;
  caps.bitsPerPixel = bits;
  caps.planes = planes;
  return caps;
}

TEST(Palette, TrueColourScreenNeedsNoPalette) {
  Palette palette;
  EXPECT_EQ(palette.Build(1), 0);
  EXPECT_EQ(palette.GetCount(), 0);
  EXPECT_EQ(palette.GetHPalette(), nullptr);
  EXPECT_EQ(palette.nearestMap(), nullptr);
  EXPECT_EQ(palette.FindNearest(1, 2, 3), -1);
  std::uint8_t *r, *g, *b;
  EXPECT_EQ(palette.GetRGBArrays(r, g, b), 0);
  EXPECT_EQ(r, nullptr);
  Colour out;
  // Index 0 is already outside an empty palette, so the colour must come back unchanged.
  palette.ColourDifference(out, Colour(5, 6, 7), 0);
  EXPECT_TRUE(out == Colour(5, 6, 7));
}

TEST(Palette, EightBitDisplayGreyAndColourModes) {
  Palette palette;
  ASSERT_EQ(palette.Build(1, Display(8, 1)), 1);
  ASSERT_EQ(palette.GetCount(), 256);
  EXPECT_TRUE(*palette.Entry(255) == Colour(235, 235, 235));
  // Both greys fit one ramp that ends at 235: 128 x 235 / 255 = 117.96, rounded to 118.
  EXPECT_TRUE(*palette.Entry(128) == Colour(118, 118, 118));
  const Colour* first = palette.Entry(0);
  EXPECT_EQ(palette.Build(1, Display(8, 1)), 1);
  EXPECT_EQ(palette.Entry(0), first) << "building the same mode again touches nothing";
  const std::uint8_t* greyTable = palette.nearestMap();
  ASSERT_NE(greyTable, nullptr);
  EXPECT_EQ(greyTable[0], 0);
  ASSERT_EQ(palette.Build(0, Display(8, 1)), 1);
  ASSERT_EQ(palette.GetCount(), 216);
  // 45 = 1 x 36 + 1 x 6 + 3, and the cube's steps are 51 apart, which gives (51, 51, 153).
  EXPECT_TRUE(*palette.Entry(45) == Colour(51, 51, 153));
  const std::uint8_t* cube = palette.nearestMap();
  ASSERT_NE(cube, nullptr);
  // Bin (240, 0, 96): nearest cube entry (255, 0, 102) = 5 * 36 + 0 + 2.
  EXPECT_EQ(cube[15 * 256 + 0 * 16 + 6], 182);
  ASSERT_NE(palette.GetHPalette(), nullptr);
  EXPECT_EQ(palette.GetHPalette()->colours[45], 0xFF333399u);
  std::uint8_t *r, *g, *b;
  ASSERT_EQ(palette.GetRGBArrays(r, g, b), 216);
  EXPECT_EQ(b[45], 153);
  delete[] r;
  delete[] g;
  delete[] b;
}

TEST(Palette, VgaColoursAndNearestEntry) {
  Palette palette;
  ASSERT_EQ(palette.Build(1, Display(1, 4)), 1);
  EXPECT_EQ(palette.GetCount(), 16);
  EXPECT_EQ(palette.FindNearest(100, 100, 100), 7);
  EXPECT_EQ(palette.FindNearest(0, 0, 0), 0);
  Colour out;
  // Entry 7 is grey 128, so each component is 100 - 128 = -28, stored as 256 - 28 = 228.
  palette.ColourDifference(out, Colour(100, 100, 100), 7);
  EXPECT_TRUE(out == Colour(228, 228, 228)) << "8-bit wrap-around";
  Palette four;
  EXPECT_EQ(four.Build(0, Display(4, 1)), 1);
  EXPECT_EQ(four.GetCount(), 16);
  DisplayCaps hardware = Display(8, 2);
  hardware.hasPalette = true;
  hardware.systemPalette = {Colour(1, 2, 3), Colour(4, 5, 6)};
  Palette system;
  EXPECT_EQ(system.Build(0, hardware), 1);
  EXPECT_EQ(system.GetCount(), 2);
}

}  // namespace
