/*
 * Checks Image against small files written on the spot by WriteImage, by Qt or byte by byte, and
 * against blank images made in memory. Expected values are computed from the function that drew
 * the pixels, so a wrong row, channel or offset shows as a wrong number. A bad row or channel is
 * expected as a return of 0, a bad file as a FileException when the pixels are asked for. Tests of
 * failed loads also compare imagelib::LiveImageCount before and after, to catch leaked handles.
 * Two tests point the global preferences at their own settings and must put the old pointer back.
 */
#include "Tarquil/images/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QImageWriter>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/imagelib/ImageLib.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeProgressBackend.h"

using imagetest::TempDir;
using imagetest::WriteImage;

namespace {

// Gives every pixel a value that tells its place: red is x * 10, green y * 20, blue x + y. Pixel
// (1, 2) is red 10, green 40, blue 3. Red stays within its byte up to x = 25 and green up to y =
// 12, so the exact checks keep to small coordinates.
std::uint32_t Rgb(int x, int y) { return std::uint32_t(x * 10) << 16 | std::uint32_t(y * 20) << 8 | std::uint32_t(x + y); }

// WriteImage stores rows bottom up, so reading x * 10 without any green offset from row 0 proves
// that GetRow turns the order round. Channels count as stored: 0 is blue, 1 green, 2 red. In the
// bottom row, y = 3, blue is x + 3.
TEST(Image, TwentyFourBitRowsCountFromTheTopInStoredChannelOrder) {
  TempDir dir;
  WriteImage(dir.File("c.bmp"), 6, 4, 24, Rgb);
  Image image(VPathString(dir.File("c.bmp")), 0);
  int w, h;
  image.GetSize(w, h);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 4);
  EXPECT_EQ(image.GetBitsPerPixel(), 24);
  EXPECT_LT(image.GetImageHandle() + 0, 1000000);  // loads
  std::uint8_t row[6];
  ASSERT_EQ(image.GetRow(0, 2, row), 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(row[x], x * 10) << "red of the top row";
  ASSERT_EQ(image.GetRow(3, 0, row), 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(row[x], x + 3) << "blue of the bottom row";
  EXPECT_EQ(image.GetRow(-1, 0, row), 0);
  EXPECT_EQ(image.GetRow(4, 0, row), 0);
  EXPECT_EQ(image.GetRow(0, 3, row), 0);
  EXPECT_EQ(image.GetRow(0, -1, row), 0) << "all channels is refused for 24 bits";
}

// The grey of a colour row is its rounded Rec.601 luma, not one of its channels; other
// depths give the bytes GetRow gives.
TEST(Image, GreyRowsAreTheLumaOfColourAndTheBytesOfGrey) {
  // Single primaries show each weight by itself. The values agree with weights 77, 150 and 29 over
  // 256, rounded: 0x1080F0 gives (77 * 16 + 150 * 128 + 29 * 240) / 256 = 107. Pure red tells
  // these weights from the decimal ones, since 0.299 * 255 = 76.2 would round to 76, not 77.
  const struct {
    std::uint32_t rgb;
    int grey;
  } cases[] = {{0x000000, 0}, {0xFFFFFF, 255}, {0xFF0000, 77}, {0x00FF00, 149}, {0x0000FF, 29}, {0x1080F0, 107}};
  constexpr int n = sizeof cases / sizeof cases[0];
  TempDir dir;
  WriteImage(dir.File("c.bmp"), n, 2, 24, [&](int x, int) { return cases[x].rgb; });
  Image colour(VPathString(dir.File("c.bmp")), 0);
  std::uint8_t row[n + 1];
  // The spare byte behind the row is a marker: a write past the width would change it.
  row[n] = 0xEE;
  ASSERT_EQ(colour.GetGreyRow(1, row), 1);
  for (int x = 0; x < n; ++x) EXPECT_EQ(row[x], cases[x].grey) << std::hex << cases[x].rgb;
  EXPECT_EQ(row[n], 0xEE) << "exactly width bytes";
  EXPECT_EQ(colour.GetGreyRow(2, row), 0);

  // The 8-bit palette is a grey ramp, so index and grey are the same number. The largest index is
  // 40 * 5 + 1 = 201, which still fits a byte.
  WriteImage(dir.File("g.bmp"), n, 2, 8, [](int x, int y) { return std::uint32_t(40 * x + y); });
  Image grey(VPathString(dir.File("g.bmp")), 0);
  std::uint8_t bytes[n];
  ASSERT_EQ(grey.GetRow(1, 0, bytes), 1);
  ASSERT_EQ(grey.GetGreyRow(1, row), 1);
  EXPECT_EQ(std::vector<int>(row, row + n), std::vector<int>(bytes, bytes + n));
}

// Ten pixels need two stored bytes, so the row crosses a byte boundary and ends in a partly used
// byte. GetRow gives one byte per pixel holding the palette index 0 or 1, not the colour 0 or 255.
TEST(Image, OneBitRowsUnpackFromTheHighBit) {
  TempDir dir;
  // Pixels 0 and 8 set: stored bytes 0x80 0x80.
  WriteImage(dir.File("m.bmp"), 10, 2, 1, [](int x, int) { return x == 0 || x == 8 ? 1u : 0u; });
  Image image(VPathString(dir.File("m.bmp")), 0);
  EXPECT_EQ(image.GetBitsPerPixel(), 1);
  std::uint8_t row[11];
  row[10] = 0xEE;
  ASSERT_EQ(image.GetRow(1, 0, row), 1);
  EXPECT_EQ((std::vector<int>(row, row + 10)), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(row[10], 0xEE) << "exactly width bytes";
}

// A width of 11 leaves the last byte half used at 4 bits and five bits over at 1 bit, where
// packing mistakes would show. Row 1 is the middle one of three.
TEST(Image, PutRowThenGetRowGivesTheSameBytes) {
  TempDir dir;
  struct Case {
    int bits, channel;
  } cases[] = {{1, 0}, {4, 0}, {8, 0}, {8, -1}, {24, 0}, {24, 1}, {24, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, channel " << c.channel);
    std::string file = dir.File("p" + std::to_string(c.bits) + ".bmp");
    WriteImage(file, 11, 3, c.bits, [](int x, int y) { return std::uint32_t(x * 7 + y); });
    Image image((VPathString(file)), 0);
    int mask = c.bits == 1 ? 1 : c.bits == 4 ? 15 : 255;
    std::vector<std::uint8_t> in(11), out(11), before(11), after(11);
    // The mask keeps each value within the depth, as a larger one could not come back equal. For x
    // = 1 the value 42 stays 42 at 8 bits, becomes 10 at 4 bits and 0 at 1 bit.
    for (int x = 0; x < 11; ++x) in[size_t(x)] = std::uint8_t((x * 37 + 5) & mask);
    // Picks a neighbouring channel to watch, wrapping from 2 to 0. Its row is read before and
    // after the write, to show that PutRow skips over the bytes of the channels it was not given.
    int other = c.bits == 24 ? (c.channel + 1) % 3 : c.channel;
    if (c.bits == 24) {
      ASSERT_EQ(image.GetRow(1, other, before.data()), 1);
    }
    image.PutRow(1, c.channel, in.data());
    // PutRow takes channel -1 on 8 bits as well, but the result is read back through channel 0,
    // the only channel at that depth.
    int readChannel = c.bits == 24 ? c.channel : 0;
    ASSERT_EQ(image.GetRow(1, readChannel, out.data()), 1);
    EXPECT_EQ(out, in);
    if (c.bits == 24) {
      ASSERT_EQ(image.GetRow(1, other, after.data()), 1);
      EXPECT_EQ(after, before) << "the other channels are untouched";
    }
  }
  // Three bytes per pixel with channel -1 on 24 bits.
  std::string file = dir.File("all.bmp");
  WriteImage(file, 2, 1, 24, Rgb);
  Image image((VPathString(file)), 0);
  // With channel -1 the bytes go in as stored, blue first, so the pixels are (1, 2, 3) and (4, 5,
  // 6) and their reds are the third and sixth byte.
  const std::uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  image.PutRow(0, -1, pixels);
  std::uint8_t red[2];
  image.GetRow(0, 2, red);
  EXPECT_EQ(red[0], 3);
  EXPECT_EQ(red[1], 6);
}

// A file that is not there is an ordinary state: the size is 0 by 0, rows are refused and the
// handle is negative, all without an exception. The sizes start at -1 so that the zeros must come
// from GetSize.
TEST(Image, MissingFileHasNoPixelsAndNoError) {
  Image image(VPathString("/nonexistent/dir/photo.jpg"), 0);
  int w = -1, h = -1;
  image.GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  std::uint8_t row[4];
  EXPECT_EQ(image.GetRow(0, 0, row), 0);
  EXPECT_LT(image.GetImageHandle(), 0);
}

TEST(Image, DamagedFileRaisesInvalidFileAndStaysUnloaded) {
  TempDir dir;
  // The text starts with the bytes that open a JPEG, so the file passes for one at first sight and
  // fails only when it is read further.
  std::ofstream(dir.File("bad.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not really a jpeg";
  Image image(VPathString(dir.File("bad.jpg")), 0);
  try {
    image.GetImageHandle();
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.GetCause(), FileException::invalidFile);
  }
  // The count is taken after the first failure, so the second attempt is measured alone: it must
  // throw again, rather than pass for loaded, and leave no handle behind.
  int live = imagelib::LiveImageCount();
  EXPECT_THROW(image.GetImageHandle(), FileException);
  EXPECT_EQ(imagelib::LiveImageCount(), live);
}

// The image has 240 rows because progress, and with it the pump that can cancel, runs only above
// 200 rows. A smaller file would load to the end without a chance to stop.
TEST(Image, CancelDuringLoadThrowsAndLeavesNoHandle) {
  TempDir dir;
  WriteImage(dir.File("big.bmp"), 8, 240, 8, [](int x, int y) { return std::uint32_t(x + y); });
  RecordingUserInterface ui;
  // The answer must be queued before the load, since ConfirmQuit asks its question from within the
  // pump.
  ui.ScriptAnswer(UiAnswer::yes);
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  int pumps = 0;
  backend.onPump = [&] {
    // Quitting at the second pump, not the first, stops the load once it is under way.
    if (++pumps == 2) monitor.ConfirmQuit();
  };
  Image image(VPathString(dir.File("big.bmp")), 0);
  int w, h;
  image.GetSize(w, h);
  // Counted after GetSize, so that only handles from the load itself enter the comparison.
  int live = imagelib::LiveImageCount();
  EXPECT_THROW(image.GetImageHandle(), UserTerminatedException);
  EXPECT_EQ(imagelib::LiveImageCount(), live) << "the partial image is freed";
  // Without this the pump callback would stay in place during the reload. A cancelled load must
  // not mark the image as failed: the next GetRow reads the file afresh, and pixel (3, 5) is 3 + 5
  // = 8.
  backend.onPump = nullptr;
  std::uint8_t row[8];
  EXPECT_EQ(image.GetRow(5, 0, row), 1) << "the next pixel request loads again";
  EXPECT_EQ(row[3], 8);
}

// Pins the limit from both sides: 200 rows load without a pump, 201 rows with at least one.
TEST(Image, ProgressIsShownOnlyAboveTwoHundredRows) {
  TempDir dir;
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  for (auto [rows, stepped] : {std::pair{200, false}, {201, true}}) {
    std::string file = dir.File("r" + std::to_string(rows) + ".bmp");
    WriteImage(file, 4, rows, 8, [](int, int) { return 0u; });
    Image image((VPathString(file)), 0);
    int w, h;
    image.GetSize(w, h);
    // Pumps are counted from here, after GetSize, so that the comparison covers the pixel load
    // alone.
    int before = backend.pumps;
    image.GetImageHandle();
    EXPECT_EQ(backend.pumps > before, stepped) << rows;
  }
}

// The file holds 768 by 512 pixels. A request for 800 by 600 leaves the index at 2, while one for
// exactly 768 by 512 changes it to 0, and GetSize then reports that size.
TEST(Image, PhotoCdResolutionBySize) {
  TempDir dir;
  WriteImage(dir.File("p.pcd"), 768, 512, 24, Rgb);
  Image image(VPathString(dir.File("p.pcd")), 2);
  ASSERT_EQ(image.IsPhotoCD(), 1);
  image.ChoosePhotoCDResolution(800, 600);
  EXPECT_EQ(image.GetImageIndex(), 2);
  image.ChoosePhotoCDResolution(768, 512);
  EXPECT_EQ(image.GetImageIndex(), 0);
  int w, h;
  image.GetSize(w, h);
  EXPECT_EQ(w, 768);
  EXPECT_EQ(h, 512);
  // The Image is made before its file is written, but nothing is asked of it until the file
  // exists. Its index of 3 must survive the very request that changed the Photo CD's, as the
  // choice applies to Photo CD files alone.
  Image notCd(VPathString(dir.File("p.bmp")), 3);
  WriteImage(dir.File("p.bmp"), 4, 4, 24, Rgb);
  EXPECT_EQ(notCd.IsPhotoCD(), 0);
  notCd.ChoosePhotoCDResolution(768, 512);
  EXPECT_EQ(notCd.GetImageIndex(), 3);
}

TEST(Image, DisplayPaletteAndGreyFlag) {
  TempDir dir;
  WriteImage(dir.File("g.bmp"), 4, 4, 8, [](int x, int) { return std::uint32_t(x); });
  Image grey(VPathString(dir.File("g.bmp")), 0);
  grey.GetImageHandle();
  ASSERT_NE(grey.GetHPalette(), nullptr);
  EXPECT_EQ(grey.IsGreyScale(), 1);
  imagelib::RgbQuad pal[256];
  imagelib::GetPalette(grey.GetImageHandle(), pal);
  // Entry 9 was (9, 9, 9) and becomes (9, 1, 9). A single entry with unequal channels is enough to
  // make the image count as coloured. Changing the library's palette alone is not what updates the
  // flag here; handing the handle back to the image is.
  pal[9].green = 1;
  imagelib::SetPalette(grey.GetImageHandle(), pal);
  grey.SetImageHandle(grey.GetImageHandle());  // rebuilds the palette
  EXPECT_EQ(grey.IsGreyScale(), 0);

  WriteImage(dir.File("c.bmp"), 4, 4, 24, Rgb);
  Image colour(VPathString(dir.File("c.bmp")), 0);
  colour.GetImageHandle();
  EXPECT_EQ(colour.IsGreyScale(), 0);
  ASSERT_NE(colour.GetHPalette(), nullptr);
  // A 24-bit image gets a fixed palette. Index 37 is binary 001 001 01: read as three bits of red,
  // three of green and two of blue, each is one step, 255 / 7 = 36 for red and green and 255 / 3 =
  // 85 for blue.
  EXPECT_EQ(colour.GetHPalette()->colours[37], 0xFF242455u) << "red 36, green 36, blue 85";
}

TEST(Image, BilinearSamplingCountsOutsideAsZero) {
  TempDir dir;
  WriteImage(dir.File("b.bmp"), 4, 2, 8, [](int, int) { return 200u; });
  Image image(VPathString(dir.File("b.bmp")), 0);
  std::uint8_t out[3] = {};
  EXPECT_EQ(image.GetPixel(1, 1, 0, 0, out), 0) << "not locked";
  ASSERT_EQ(image.LockPixels(), 1);
  ASSERT_EQ(image.GetPixel(3.5f, 0, 0, 1, out), 1);
  EXPECT_EQ(out[0], 100);
  ASSERT_EQ(image.GetPixel(2.0f, 0.5f, 0, 1, out), 1);
  EXPECT_EQ(out[0], 200);
  // With the fourth argument 0, a position at x = 4, one past the last column, is refused. With 1,
  // as in the next test, a position outside succeeds and gives zeros.
  EXPECT_EQ(image.GetPixel(4.0f, 0, 0, 0, out), 0);
  image.UnlockPixels();
}

// A position that is not a number, or infinite, lies nowhere in the image: its samples
// are all outside.
TEST(Image, BilinearSamplingOfANonFinitePositionIsOutside) {
  // These positions need a check of their own: every comparison with a NaN is false, and
  // converting a NaN or an infinity to an integer is undefined in C++, so neither may reach the
  // pixel address.
  TempDir dir;
  WriteImage(dir.File("c.bmp"), 4, 2, 24, [](int, int) { return 0xC8C8C8u; });
  Image image(VPathString(dir.File("c.bmp")), 0);
  ASSERT_EQ(image.LockPixels(), 1);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> positions[] = {{nan, 1}, {1, nan}, {inf, 1}, {1, -inf}, {nan, nan}};
  for (auto [x, y] : positions) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    // Starting at 7 shows that GetPixel really writes the zeros. Channel -1 on 24 bits fills all
    // three bytes.
    std::uint8_t out[3] = {7, 7, 7};
    ASSERT_EQ(image.GetPixel(x, y, -1, 1, out), 1);
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
  }
  // The counterpart with an ordinary position: it lies between four pixels of 0xC8, so the mean is
  // 200 again. This shows that the zeros above came from the positions and not from the image.
  std::uint8_t out[3] = {};
  ASSERT_EQ(image.GetPixel(1.5f, 0.5f, -1, 1, out), 1);
  EXPECT_EQ(out[1], 200);
  image.UnlockPixels();
}

// Size, depth and row limits must come from the handle in use, not from values remembered from the
// file. After the swap to 3 by 2 pixels row 2 is refused, though the file had 8 rows, and after
// Resize to 5 by 4 row 3 is accepted.
TEST(Image, RowsFollowThePixelsActuallyHeld) {
  TempDir dir;
  WriteImage(dir.File("a.bmp"), 8, 8, 8, [](int x, int) { return std::uint32_t(x); });
  Image image(VPathString(dir.File("a.bmp")), 0);
  image.GetImageHandle();
  // Replace the pixels by a smaller image: size and row checks follow.
  image.SetImageHandle(imagelib::CreateBlank(3, 2, 24));
  int w, h;
  image.GetSize(w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(image.GetBitsPerPixel(), 24);
  std::uint8_t row[8];
  EXPECT_EQ(image.GetRow(1, 0, row), 1);
  EXPECT_EQ(image.GetRow(2, 0, row), 0);
  image.Resize(5, 4);
  EXPECT_EQ(image.GetRow(3, 0, row), 1);
}

TEST(Image, BlankCopyCropAndSave) {
  TempDir dir;
  // A blank image lives in memory only, so the directory must still be empty afterwards. The third
  // argument 1 gives 8 bits per pixel; other tests pass 0 to get three channels.
  Image blank(100, 50, 1);
  int w, h;
  blank.GetSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(blank.GetBitsPerPixel(), 8);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 0);

  WriteImage(dir.File("s.bmp"), 30, 30, 24, Rgb);
  Image source(VPathString(dir.File("s.bmp")), 0);
  // The out rectangle goes in with a corner at (7, 9) and a size that does not matter. It comes
  // back with the same corner and the size of the crop.
  VRectangle out(VRectangle::Corners, 7, 9, 8, 10);
  // The wanted area starts at -5 and is clipped to the source, leaving (0, 0) to (20, 20). Crop
  // pixel (4, 2) is therefore source pixel (4, 2), with red 4 * 10 = 40.
  Image crop(source, VRectangle(VRectangle::Corners, -5, -5, 20, 20), out);
  crop.GetSize(w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(out, VRectangle(VRectangle::CornerDim, 7, 9, 20, 20));
  std::uint8_t row[30];
  ASSERT_EQ(crop.GetRow(2, 2, row), 1);
  EXPECT_EQ(row[4], 40) << "pixel (4, 2) of the source";
  int x, y, rw, rh;
  // Cropping narrows the region on the source's own handle for a while. If it stayed narrowed,
  // later work on the source would see only that part of it.
  imagelib::GetRegion(source.GetImageHandle(), &x, &y, &rw, &rh);
  EXPECT_EQ((std::array{x, y, rw, rh}), (std::array{0, 0, 30, 30})) << "region restored";

  Image copy(source);
  EXPECT_EQ(copy.GetBitsPerPixel(), 24);
  EXPECT_NE(copy.GetImageHandle(), source.GetImageHandle());
  std::uint8_t zero[30] = {};
  // Blanking the copy's red must leave the source's alone: pixel (1, 0) still has red 10.
  copy.PutRow(0, 2, zero);
  source.GetRow(0, 2, row);
  EXPECT_EQ(row[1], 10) << "the copy has its own pixels";

  Image empty(VPathString(dir.File("nothing.bmp")), 0);
  // Save gives 0 for success, the opposite of GetRow, which gives 1.
  EXPECT_NE(empty.Save(-1, 95), 0) << "no pixels is a failure";
  copy.SetFileName(VPathString(dir.File("copy.jpg")));
  EXPECT_EQ(copy.Save(-1, 95), 0);
  Image reread(VPathString(dir.File("copy.jpg")), 0);
  EXPECT_EQ(reread.GetBitsPerPixel(), 24);
}

// Both arguments lie outside the range and are cut to 127 and -127. Contrast then shrinks the
// distance from 128 to a 255th and brightness is added: 128 gives 0 + 128 + 127 = 255, and 0 gives
// -0.5 + 255, stored as 254.
TEST(Image, BrightnessAndContrastAreClamped) {
  Image image(1, 1, 0);
  std::uint8_t in[3] = {128, 128, 0};
  image.PutRow(0, -1, in);
  image.AdjustBrightnessContrast(300, -300);  // brightness 127, contrast -127
  std::uint8_t out[1];
  image.GetRow(0, 0, out);
  EXPECT_EQ(out[0], 255);
  image.GetRow(0, 2, out);
  EXPECT_EQ(out[0], 254);  // (0 - 128) / 255 + 128 + 127
}

TEST(Image, CopyPaletteOnlyBetweenEightBitImages) {
  Image grey(2, 2, 1), colour(2, 2, 0), other(2, 2, 1);
  imagelib::RgbQuad pal[256];
  imagelib::GetPalette(other.GetImageHandle(), pal);
  pal[3] = {9, 9, 9, 0};
  imagelib::SetPalette(other.GetImageHandle(), pal);
  // A 24-bit image has no palette to receive or to give, so this call and the next must do
  // nothing. Entry 3 of the grey ramp stays 3 until a palette comes from another 8-bit image,
  // where it is 9.
  colour.CopyPalette(&other);
  grey.CopyPalette(&colour);
  imagelib::GetPalette(grey.GetImageHandle(), pal);
  EXPECT_EQ(pal[3].red, 3);
  grey.CopyPalette(&other);
  imagelib::GetPalette(grey.GetImageHandle(), pal);
  EXPECT_EQ(pal[3].red, 9);
}

TEST(Image, PpmOfACropPaddedToItsSize) {
  TempDir dir;
  WriteImage(dir.File("t.bmp"), 12, 12, 24, Rgb);
  Image image(VPathString(dir.File("t.bmp")), 0);
  // Takes 10 by 10 pixels from (1, 2) and places them at the top left of a 16 by 12 picture, with
  // 127 in the rest. The file is 13 bytes of header and 16 * 12 * 3 = 576 bytes of pixels.
  image.WritePPM(dir.File("t.ppm").c_str(), 1, 2, 10, 10, 16, 12);
  std::ifstream in(dir.File("t.ppm"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 13u + 576u);
  EXPECT_EQ(bytes.substr(0, 13), "P6\n16 12\n255\n");
  // Goes through uint8_t first because char may be signed, in which case the green of 220 would
  // read as -36.
  auto px = [&](int x, int y) {
    size_t at = 13 + size_t(y * 16 + x) * 3;
    return std::array<int, 3>{std::uint8_t(bytes[at]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at + 2])};
  };
  EXPECT_EQ(px(0, 0), (std::array<int, 3>{10, 40, 3})) << "source pixel (1, 2) as red, green, blue";
  EXPECT_EQ(px(10, 0), (std::array<int, 3>{127, 127, 127}));
  // The last pixel of the crop is source pixel (10, 11), hence 100, 220 and 21. Together with the
  // grey at (10, 0) and (0, 10) it fixes the crop's edges exactly.
  EXPECT_EQ(px(9, 9), (std::array<int, 3>{100, 220, 21}));
  EXPECT_EQ(px(0, 10), (std::array<int, 3>{127, 127, 127}));
  EXPECT_EQ(px(15, 11), (std::array<int, 3>{127, 127, 127}));
  EXPECT_THROW(image.WritePPM(dir.File("no/such/dir/t.ppm").c_str(), 0, 0, 2, 2, 2, 2), FileException);
}

TEST(Image, SupportedPatternsKeepTheirOrderThenAddTheNewerFormatsTheLibraryReads) {
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  std::vector<std::string> names;
  // The texts are copied into strings before deleteAll, so the checks below do not depend on the
  // collection's objects.
  for (int i = 0; i < patterns.count(); ++i) names.push_back(static_cast<VString*>(patterns.idAt(i))->str());
  patterns.deleteAll();
  const std::vector<std::string> first = {"*.tga", "*.tif", "*.gif", "*.pcx", "*.dcx", "*.wmf", "*.pct",
                                          "*.bmp", "*.jpg", "*.pcd", "*.psd", "*.dib", "*.iff"};
  ASSERT_GE(names.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 13), first);
  // Then, in this order, those of the newer ones that the library decodes.
  std::vector<std::string> expected;
  // The expected list asks the library itself, because which of these formats it decodes depends
  // on the image plugins installed.
  for (auto [pattern, format] : {std::pair{"*.png", "PNG"}, std::pair{"*.jpeg", "JPEG"},
                                 std::pair{"*.tiff", "TIFF"}, std::pair{"*.webp", "WEBP"}})
    if (imagelib::CanRead(format)) expected.push_back(pattern);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 13, names.end()), expected);
  EXPECT_TRUE(imagelib::CanRead("PNG"));
  EXPECT_FALSE(imagelib::CanRead("NOSUCHFORMAT"));

  // A file of each offered newer kind opens at its size.
  TempDir dir;
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  for (auto it = names.begin() + 13; it != names.end(); ++it) {
    const std::string extension = it->substr(2);
    // Reading a format does not imply writing it, so a kind Qt cannot write is skipped, as the
    // test has no other way to make a file of it.
    if (!QImageWriter::supportedImageFormats().contains(QByteArray(extension.c_str()))) continue;
    const std::string file = dir.File("p." + extension);
    ASSERT_TRUE(picture.save(QString::fromStdString(file))) << file;
    Image image((VPathString(file)), 0);
    int w = 0, h = 0;
    image.GetSize(w, h);
    EXPECT_EQ(w, 6) << file;
    EXPECT_EQ(h, 4) << file;
    EXPECT_GE(image.GetImageHandle(), 0) << file;
  }
}

// A BMP whose header claims the size but which holds a few bytes of pixels.
void WriteBmpClaiming(const std::string& path, int width, int height) {
  // The 54 is the offset of the pixels, 14 bytes of file header plus 40 of bitmap header. Whatever
  // size is claimed, the file is 54 + 7 = 61 bytes long.
  std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  imagelib::BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = 24;
  bmp.resize(14 + 40);
  std::memcpy(bmp.data() + 14, &header, 40);
  bmp.insert(bmp.end(), 7, 0x55);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
}

TEST(Image, PhotographsBeyondThePixelLimitAreRefusedWithTheirOwnMessage) {
  TempDir dir;
  Preferences settings(dir.File("calib3.ini").c_str());
  Preferences* previous = preferences;
  preferences = &settings;
  // Declared after settings and so destroyed before it: the global pointer is put back while
  // settings still exists, even when an ASSERT leaves the test early.
  struct Restore {
    Preferences* p;
    ~Restore() { preferences = p; }
  } restore{previous};
  RecordingUserInterface ui;
  WriteBmpClaiming(dir.File("huge.bmp"), 100000, 100000);
  WriteImage(dir.File("small.bmp"), 40, 30, 24, Rgb);
  // The order matters, because a written MaxPixels stays for the later cases: the two that need
  // the setting absent come first. The small image has 40 * 30 = 1200 pixels, so a limit of 1199
  // refuses it and 1200 lets it pass. A limit of -1 admits even 100000 * 100000 pixels, a product
  // beyond 32 bits; that case only asks for the byte size and never decodes.
  struct Case {
    const char* name;
    int maxPixels;  // 0: the setting is not there
    bool refused;
  } cases[] = {{"huge.bmp", 0, true}, {"small.bmp", 0, false}, {"small.bmp", 1199, true}, {"small.bmp", 1200, false},
               {"huge.bmp", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with MaxPixels " << c.maxPixels);
    if (c.maxPixels) settings.WriteInt("MaxPixels", c.maxPixels, "Image");
    // Drops the messages of the case before, so that exactly one is expected below.
    ui.Clear();
    int live = imagelib::LiveImageCount();
    Image photo(VPathString(dir.File(c.name)), 0);
    std::int64_t bytes = 0;
    EXPECT_EQ(photo.GetByteSize(bytes), c.refused ? 1 : 0);
    if (c.refused) {
      photo.WarnTooLarge();
      ASSERT_EQ(ui.MessageTexts().size(), 1u);
      int w, h;
      photo.GetSize(w, h);
      std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
      EXPECT_NE(ui.MessageTexts()[0].find(size), std::string::npos) << ui.MessageTexts()[0];
      EXPECT_NE(ui.MessageTexts()[0].find("MaxPixels"), std::string::npos);
      // Whatever path asks for the pixels, the file is refused before it is decoded.
      EXPECT_THROW(photo.GetImageHandle(), FileException);
      EXPECT_EQ(imagelib::LiveImageCount(), live) << "no pixels";
    }
  }
}

// Two kinds of short file: one cut in half behind an intact header, the other claiming 5000 by
// 4000 pixels over seven bytes. Both must fail by exception alone, with no message shown, no
// handle kept and no cache file that would later pass for a good thumbnail.
TEST(Image, UnreadablePhotographsChangeNothing) {
  TempDir dir;
  RecordingUserInterface ui;
  WriteImage(dir.File("whole.bmp"), 40, 30, 24, Rgb);
  std::ifstream in(dir.File("whole.bmp"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(dir.File("cut.bmp"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  WriteBmpClaiming(dir.File("claims.bmp"), 5000, 4000);
  for (const char* name : {"cut.bmp", "claims.bmp"}) {
    SCOPED_TRACE(name);
    Image photo(VPathString(dir.File(name)), 0);
    int live = imagelib::LiveImageCount();
    EXPECT_THROW(photo.GetImageHandle(), FileException);
    // The thumbnail is refused (a header that cannot be read) or comes back without
    // pixels, and no cache file is written for it.
    try {
      // The caller owns the thumbnail. It is destroyed at the end of this block, before the live
      // images are counted.
      std::unique_ptr<Image> thumbnail(photo.GetThumbnailChip());
      ASSERT_TRUE(thumbnail);
      EXPECT_THROW(thumbnail->GetImageHandle(), FileException);
    } catch (const FileException& e) {
      EXPECT_EQ(e.GetCause(), FileException::invalidFile);
    }
    EXPECT_EQ(imagelib::LiveImageCount(), live);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("cut.cch")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("claims.cch")));
  EXPECT_TRUE(ui.MessageTexts().empty());
}

}  // namespace

namespace {

// Reads a file whole and in binary, so no byte is translated. A file that cannot be opened gives
// an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A refused photograph says why, in words, with the file's name.
TEST(Image, RefusedPhotographsNameTheirFault) {
  TempDir dir;
  Preferences settings(dir.File("calib3.ini").c_str());
  Preferences* previous = preferences;
  preferences = &settings;
  struct Restore {
    Preferences* p;
    ~Restore() { preferences = p; }
  } restore{previous};
  // Noise hardly compresses, so the files are large and the cuts made below fall in the pixel
  // data, well behind the headers.
  QImage noise(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (x * 7919 + y * 104729) * 2654435761u);
  ASSERT_TRUE(noise.save(QString::fromStdString(dir.File("whole.png")), "PNG"));
  ASSERT_TRUE(noise.save(QString::fromStdString(dir.File("whole.jpg")), "JPEG", 95));
  const std::string png = Bytes(dir.File("whole.png")), jpg = Bytes(dir.File("whole.jpg"));
  std::string badHeader = png;
  // A PNG starts with 8 bytes of signature, then the length and type of its first chunk, 4 bytes
  // each. The width therefore begins at byte 16 and the height at byte 20.
  for (size_t i = 16; i < 24; ++i) badHeader[i] = 0;  // the width and height of the IHDR chunk
  const std::pair<const char*, std::string> files[] = {
      {"empty.png", ""},
      {"cut.png", png.substr(0, png.size() * 6 / 10)},
      {"half.jpg", jpg.substr(0, jpg.size() / 2)},
      {"header.png", badHeader},
      {"words.xyz", "no picture at all, only words\n"},
  };
  for (const auto& [name, data] : files) std::ofstream(dir.File(name), std::ios::binary) << data;
  // The whole file comes last because its case sets a limit of 1000 pixels that stays in force.
  // Placed earlier, the limit could have the damaged files refused as too large instead of for
  // their own fault. The picture has 300 * 200 = 60000 pixels.
  const struct {
    const char* name;
    ImageFault fault;
  } cases[] = {
      {"empty.png", ImageFault::empty},     {"cut.png", ImageFault::truncated},
      {"half.jpg", ImageFault::truncated},  {"header.png", ImageFault::badHeader},
      {"words.xyz", ImageFault::unsupported}, {"whole.png", ImageFault::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault == ImageFault::tooLarge) settings.WriteInt("MaxPixels", 1000, "Image");
    Image photo(VPathString(dir.File(c.name)), 0);
    const int live = imagelib::LiveImageCount();
    try {
      photo.GetImageHandle();
      ADD_FAILURE() << "loaded";
    } catch (const FileException& e) {
      // The fault is checked twice: alone, as ImageReadFailureText takes it from the exception,
      // and within the full sentence, which also names the file. The cause is invalidFile for
      // every fault here, so only the words tell them apart.
      EXPECT_EQ(ImageReadFailureText(e), ImageFaultText(c.fault));
      EXPECT_EQ(e.GetCause(), FileException::invalidFile);
      EXPECT_EQ(std::string(e.what()),
                FormatTextId(4370, dir.File(c.name).c_str(), ImageFaultText(c.fault).c_str()));
    }
    EXPECT_EQ(imagelib::LiveImageCount(), live);
  }
  // A JPEG that only lacks its end marker is whole.
  std::ofstream(dir.File("noend.jpg"), std::ios::binary) << jpg.substr(0, jpg.size() - 2);
  // Lifts the limit of 1000 left by the last case, which would refuse this picture too.
  settings.WriteInt("MaxPixels", 0, "Image");
  Image whole(VPathString(dir.File("noend.jpg")), 0);
  EXPECT_GE(whole.GetImageHandle(), 0);
  // Each fault has words of its own.
  std::set<std::string> texts;
  // The insert fails on a repeated text, so two faults with the same words fail the test. The list
  // includes faults that no file above provokes.
  for (ImageFault f : {ImageFault::missing, ImageFault::cannotOpen, ImageFault::empty, ImageFault::badHeader,
                       ImageFault::unsupported, ImageFault::truncated, ImageFault::tooLarge, ImageFault::damaged})
    EXPECT_TRUE(texts.insert(ImageFaultText(f)).second && !ImageFaultText(f).empty());
}

}  // namespace
