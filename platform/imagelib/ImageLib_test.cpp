/*
 * Checks the image library through its handle calls, and its 1/8-scale JPEG decoder and file
 * reader directly. Tests build input in memory (packed DIBs, JPEG, ILBM, PSD and PNG bytes), write
 * it to a folder of their own, load it back and compare the pixels with the formula that made them
 * or with libjpeg run alone. Load size, row callback and pixel limit are settings of the whole
 * library, so a test that changes one puts it back for those that follow. Handle frees the images
 * before the fixture compares the number of live ones.
 */
#include "platform/imagelib/ImageLib.h"
#include "platform/imagelib/ImageLibInternal.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FifoWatch.h"

namespace fs = std::filesystem;
using namespace imagelib;

namespace {

// Gives a test an empty folder and checks that it frees its images. The process id and test name
// in the folder's name keep tests apart when several run at once.
class ImageLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("imagelib_test_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an earlier run is emptied before use.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The count is a baseline, not assumed to be zero: tests that share a process share the
    // library's images.
    live = LiveImageCount();
  }
  void TearDown() override {
    fs::remove_all(dir);
    // The test body's locals are destroyed before TearDown runs, so each Handle has already freed
    // its image here. A difference means that a call kept an image whose handle the test did not
    // own.
    EXPECT_EQ(LiveImageCount(), live) << "an image handle leaked";
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
  int live = 0;
};

// Owns a handle for the length of a test.
struct Handle {
  // Takes the result of a load as it comes, negative errors included, because Free ignores handles
  // it does not know. Keep one Handle for each image: the destructor frees whatever number it
  // holds.
  explicit Handle(int h) : h(h) {}
  ~Handle() { Free(h); }
  int h;
};

// A view into an image's own DIB, not a copy: writing through row() or palette() changes the
// image. The pointer holds until the image is changed or freed, so tests call Info again after a
// resize, promotion or filter.
struct DibInfo {
  uint8_t* dib = nullptr;
  int width = 0, height = 0, bits = 0;
  const BitmapInfoHeader& header() const { return *reinterpret_cast<BitmapInfoHeader*>(dib); }
  RgbQuad* palette() const { return reinterpret_cast<RgbQuad*>(dib + 40); }
  uint8_t* row(int top) const {
    // Rows are stored bottom-up, so the top row lies last: in an image 7 high, row(0) starts 6
    // strides into the pixels and row(6) starts at their beginning.
    return dib + 40 + PaletteBytes(bits) + RowStride(width, bits) * size_t(height - 1 - top);
  }
  // Unpacked palette index of a pixel.
  int index(int x, int y) const {
    const uint8_t* r = row(y);
    // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted down by 5.
    if (bits == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
    // Two pixels share a byte, the even column in the high four bits and the odd one in the low
    // four.
    if (bits == 4) return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
    return r[x];
  }
};

DibInfo Info(int handle) {
  DibInfo i;
  i.dib = GetDib(handle, &i.width, &i.height, &i.bits);
  return i;
}

// A packed DIB with a pattern: palette entry i = (3i, 255 - i, i), pixel index (x + 2y) mod
// colours; 24-bit pixels (blue, green, red) = (x * 20, y * 30, x + y).
std::vector<uint8_t> PatternDib(int width, int height, int bits) {
  // A 24-bit DIB has no palette, so its pixels follow the 40-byte header directly.
  int colours = bits == 24 ? 0 : 1 << bits;
  size_t stride = RowStride(width, bits);
  // The zero fill is needed: the 1- and 4-bit branches below OR pixels into shared bytes, and the
  // row padding stays defined.
  std::vector<uint8_t> dib(40 + size_t(colours) * 4 + stride * size_t(height), 0);
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = uint16_t(bits);
  std::memcpy(dib.data(), &h, 40);
  auto* pal = reinterpret_cast<RgbQuad*>(dib.data() + 40);
  // RgbQuad lists blue first, so 3i is the red level. At 8 bits it wraps at 256: entry 100 has red
  // 300 - 256 = 44.
  for (int i = 0; i < colours; ++i) pal[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(3 * i), 0};
  uint8_t* pixels = dib.data() + 40 + colours * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* r = pixels + stride * size_t(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        r[3 * x] = uint8_t(x * 20);
        r[3 * x + 1] = uint8_t(y * 30);
        r[3 * x + 2] = uint8_t(x + y);
      } else {
        // At 4 bits the pixel at x = 4, y = 2 gets index 8. The factor 2 on y makes adjacent rows
        // differ, so swapped or flipped rows show up in comparisons.
        int v = (x + 2 * y) % colours;
        if (bits == 1) r[x / 8] = uint8_t(r[x / 8] | v << (7 - x % 8));
        if (bits == 4) r[x / 2] = uint8_t(r[x / 2] | (x % 2 ? v : v << 4));
        if (bits == 8) r[x] = uint8_t(v);
      }
    }
  }
  return dib;
}

// Colour (red, green, blue) of a pixel, through the palette for indexed depths.
std::array<int, 3> Rgb(const DibInfo& d, int x, int y) {
  // Pixels are stored blue, green, red; reversing them here lets 24-bit and indexed images be
  // compared channel by channel.
  if (d.bits == 24) {
    const uint8_t* p = d.row(y) + 3 * x;
    return {p[2], p[1], p[0]};
  }
  const RgbQuad& q = d.palette()[d.index(x, y)];
  return {q.red, q.green, q.blue};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary and is closed at the end of this statement, so the whole file is on
  // disk when the caller loads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct FormatCase {
  const char* name;
  int bits;
  bool exact;  // lossless
};

// Saves and reloads one pattern in each format and depth, asking the header reader and the loader
// separately, since both must report the depth that Load delivers.
TEST_F(ImageLibTest, EveryWritableFormatRoundTripsSizeDepthAndPixels) {
  const FormatCase cases[] = {
      {"a.bmp", 1, true},  {"b.bmp", 4, true},  {"c.bmp", 8, true},  {"d.bmp", 24, true},
      {"e.tif", 8, true},  {"f.tif", 24, true}, {"g.gif", 8, true},  {"h.pcx", 8, true},
      {"i.pcx", 24, true}, {"j.dcx", 8, true},  {"k.tga", 8, true},  {"l.tga", 24, true},
      {"m.pct", 24, true}, {"n.dib", 24, true}, {"o.jpg", 24, false},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A width of 13 fills no row evenly: 2 bytes at 1 bit, 7 at 4 bits, 13 at 8 bits and 39 at 24
    // bits, each padded to a multiple of 4. A reader or writer that forgets the padding or a
    // half-used byte shows at once.
    std::vector<uint8_t> dib = PatternDib(13, 7, c.bits);
    Handle source(FromDib(dib.data(), dib.size()));
    ASSERT_GE(source.h, 0);
    ASSERT_EQ(Save(source.h, Path(c.name), kFormatFromName), 0);
    HeaderInfo header;
    ASSERT_EQ(ReadHeader(Path(c.name), 0, &header), 0);
    EXPECT_EQ(header.width, 13);
    EXPECT_EQ(header.height, 7);
    EXPECT_EQ(header.bitCount, c.bits);
    Handle loaded(LoadFile(Path(c.name)));
    ASSERT_GE(loaded.h, 0);
    DibInfo in = Info(source.h), out = Info(loaded.h);
    EXPECT_EQ(out.width, 13);
    EXPECT_EQ(out.height, 7);
    EXPECT_EQ(out.bits, c.bits);
    int worst = 0;
    // Colours are compared, not palette indexes, so a format may reorder its palette as long as
    // each pixel keeps its colour.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(Rgb(in, x, y)[k] - Rgb(out, x, y)[k]));
    // JPEG is lossy, so a channel may be off by up to 40 levels there; the other formats must
    // match exactly.
    EXPECT_LE(worst, c.exact ? 0 : 40);
  }
}

TEST_F(ImageLibTest, GreyJpegLoadsAsEightBitsWithGreyRamp) {
  std::vector<uint8_t> dib = PatternDib(16, 8, 8);
  auto* pal = reinterpret_cast<RgbQuad*>(dib.data() + 40);
  // The pattern's own palette is coloured. With the identity ramp the image is truly grey, which
  // the saved JPEG must keep as a single 8-bit channel.
  for (int i = 0; i < 256; ++i) pal[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  Handle source(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Save(source.h, Path("g.jpg"), kFormatFromName), 0);
  Handle loaded(LoadFile(Path("g.jpg")));
  DibInfo out = Info(loaded.h);
  // Must hold before the palette is read: a 24-bit image has none, and entry 200 would lie in or
  // past its pixels.
  ASSERT_EQ(out.bits, 8);
  EXPECT_EQ(out.palette()[200].red, 200);
  EXPECT_EQ(out.palette()[200].blue, 200);
}

TEST_F(ImageLibTest, JpegLoadAtSetSizeGivesExactlyThatSize) {
  std::vector<uint8_t> dib = PatternDib(64, 48, 24);
  Handle source(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Save(source.h, Path("p.jpg"), kFormatFromName), 0);
  // The sizes take different paths: 16 x 12 is exactly 2/8 of 64 x 48; 8 x 5 is covered by 1/8,
  // which gives 8 x 6 and still needs a resize; 64 x 48 is the stored size; 100 x 80 has to be
  // enlarged.
  for (auto [w, h] : {std::pair{16, 12}, {8, 5}, {64, 48}, {100, 80}}) {
    SetLoadSize(w, h);
    Handle loaded(Load(Path("p.jpg"), 0));
    // Back to the stored size at once, so that a failed check below cannot leave the setting to
    // later loads.
    SetLoadSize(0, 0);
    DibInfo out = Info(loaded.h);
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
  }
}

// A JPEG written by libjpeg itself, with restart markers every `rows` MCU rows or every
// `mcus` MCUs.
void WriteJpeg(const std::string& path, int width, int height, int rows, int mcus) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Comes after the input colour space, from which it picks the file's colour layout and 2 x 2
  // luma sampling, and before the restart settings, which it would reset to none.
  jpeg_set_defaults(&info);
  // When the row count is not 0, libjpeg works out the interval from it and ignores the MCU count
  // below.
  info.restart_in_rows = rows;
  info.restart_interval = unsigned(mcus);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The bytes wrap on purpose: red jumps from 255 to 2 between x = 85 and 86 in row 0, which
      // gives the file sharp edges as well as slopes.
      row[size_t(x) * 3] = uint8_t(x * 3 + y);
      row[size_t(x) * 3 + 1] = uint8_t((x * y) / 7);
      row[size_t(x) * 3 + 2] = uint8_t(255 - y * 2);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

// The same file decoded by libjpeg alone at numerator / 8, blue-green-red rows top down.
std::vector<uint8_t> DecodeAlone(const std::string& path, int numerator) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // These settings go between reading the header, which fills in defaults, and starting the
  // decoder, which fixes the output size from them. The blue-green-red order is an extension of
  // libjpeg-turbo and matches the DIB's bytes.
  info.out_color_space = JCS_EXT_BGR;
  info.scale_num = unsigned(numerator);
  info.scale_denom = 8;
  // Chroma is repeated for its neighbours instead of smoothed. The callers compare byte by byte,
  // so changing this choice changes what they expect of the library.
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> pixels(size_t(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW p = pixels.data() + size_t(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &p, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return pixels;
}

// Loads at 2/8 and 4/8 must equal what libjpeg alone gives at that scale, however the restart
// markers divide the file.
TEST_F(ImageLibTest, ReducedJpegLoadsGiveTheDecodersOwnScaledPixels) {
  // Restart markers on MCU rows (cut into stripes), on odd MCU counts, and none.
  struct Case {
    const char* name;
    // At 2 x 2 sampling an MCU is 16 pixels wide, so a row of 256 pixels has 16 of them. An
    // interval of 3 does not divide 16, and its restarts therefore fall in the middle of rows.
    int rows, mcus;
  } cases[] = {{"rows.jpg", 1, 0}, {"odd.jpg", 0, 3}, {"none.jpg", 0, 0}};
  for (const Case& c : cases) {
    for (int numerator : {2, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << numerator << "/8");
      WriteJpeg(Path(c.name), 256, 200, c.rows, c.mcus);
      // Both products divide by 8 without remainder (64 x 50 and 128 x 100), so the scaled decode
      // already has the wanted size and no resize blurs the comparison.
      int w = 256 * numerator / 8, h = 200 * numerator / 8;
      SetLoadSize(w, h);
      Handle loaded(Load(Path(c.name), 0));
      SetLoadSize(0, 0);
      ASSERT_GE(loaded.h, 0);
      DibInfo d = Info(loaded.h);
      ASSERT_EQ(d.width, w);
      ASSERT_EQ(d.height, h);
      std::vector<uint8_t> alone = DecodeAlone(Path(c.name), numerator);
      // Compared row by row because the DIB runs bottom-up and the reference top-down; the length
      // leaves out any row padding.
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(d.row(y), alone.data() + size_t(y) * size_t(w) * 3, size_t(w) * 3), 0) << "row " << y;
    }
  }
}

// A textured JPEG in memory: grey or colour with the first component sampled h x v, restart
// markers every `rows` MCU rows or `mcus` MCUs, optionally progressive.
struct JpegKind {
  const char* name;
  // The sampling factors h and v are those of the first component. The other components keep
  // libjpeg's default of 1 x 1, so 2 x 2 here means 4:2:0.
  int components, h, v, rows, mcus;
  bool progressive = false;
};

std::vector<uint8_t> TexturedJpeg(const JpegKind& kind, int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself and enlarges it as needed. It belongs
  // to the caller, who frees it once the bytes are copied.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = kind.components;
  info.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  // Set after jpeg_set_defaults, which writes sampling factors of its own.
  info.comp_info[0].h_samp_factor = kind.h;
  info.comp_info[0].v_samp_factor = kind.v;
  info.restart_in_rows = kind.rows;
  info.restart_interval = unsigned(kind.mcus);
  if (kind.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * size_t(kind.components));
  // A fixed start value gives the same pixels on each call, so files that differ only in their
  // restart markers hold the same image.
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Detail in brightness only (as in photographs), colour in smooth gradients.
      noise = noise * 1103515245u + 12345u;
      // The top five bits give noise of 0 to 31, and tiles of 9 x 7 pixels add 0 or 50. Tiles that
      // do not line up with the 8 x 8 blocks give neighbouring blocks different DC values.
      int detail = int(noise >> 27) + ((x / 9 + y / 7) % 2) * 50;
      for (int c = 0; c < kind.components; ++c) {
        int value = 40 + detail + (c == 0 ? x / 3 : c == 1 ? y / 2 : (x + y) / 5);
        // The clamp matters in wide images: at x = 639 the gradient alone adds 213, and with the
        // base of 40 and a bright tile the sum passes 255.
        row[size_t(x) * size_t(kind.components) + size_t(c)] = uint8_t(std::clamp(value, 0, 255));
      }
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// Top-down rows of a decoded DIB, without the row padding.
std::vector<uint8_t> Rows(const detail::Dib& dib) {
  // Meant for 8 and 24 bits; for 1 or 4 bits the division gives 0 and the rows would come out
  // empty. Padding is left out because Dib::Make leaves the pixel area unset, so those bytes could
  // differ between equal images.
  size_t bytes = size_t(dib.Width()) * size_t(dib.Bits() / 8);
  std::vector<uint8_t> rows;
  for (int y = 0; y < dib.Height(); ++y) rows.insert(rows.end(), dib.Row(y), dib.Row(y) + bytes);
  return rows;
}

TEST_F(ImageLibTest, EighthScaleFromDcAloneMatchesTheDecoderAndDoesNotDependOnPieces) {
  // Grey, 4:4:4 and 4:2:2 need no chroma detail at 1/8: libjpeg's own pixels exactly. For
  // 4:2:0 libjpeg keeps 2 x 2 chroma per chroma block, we one: close on smooth colour.
  const JpegKind kinds[] = {
      {"grey", 1, 1, 1, 0, 0},        {"444", 3, 1, 1, 0, 0},         {"422", 3, 2, 1, 0, 0},
      {"420", 3, 2, 2, 0, 0},         {"420 restart rows", 3, 2, 2, 1, 0}, {"444 restart 7", 3, 1, 1, 0, 7},
      {"grey restart 5", 1, 1, 1, 0, 5},
  };
  // At 1/8 the size rounds up: 333 / 8 gives 42 and 251 / 8 gives 32, so the last column and row
  // come from partly filled blocks.
  const int width = 333, height = 251;  // not whole MCUs
  for (const JpegKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<uint8_t> jpeg = TexturedJpeg(kind, width, height);
    std::string path = Path("k.jpg");
    WriteFile(path, jpeg);
    detail::Dib one;
    // One thread and one piece give the plain sequential result, the yardstick for the divided
    // runs. The wanted 41 x 31 is just below the 42 x 32 that comes out: this decoder covers the
    // wanted size and leaves an exact resize to its caller.
    ASSERT_EQ(detail::DecodeJpegDc(jpeg, 41, 31, 1, 1, one), 0);
    ASSERT_EQ(one.Width(), 42);
    ASSERT_EQ(one.Height(), 32);
    ASSERT_EQ(one.Bits(), kind.components == 1 ? 8 : 24);
    std::vector<uint8_t> ours = Rows(one);
    // Cut into many pieces, each decoded from a guessed start, on several threads.
    for (auto [threads, pieces] : {std::pair{4, 4}, {3, 37}, {8, 200}}) {
      detail::Dib many;
      ASSERT_EQ(detail::DecodeJpegDc(jpeg, 41, 31, threads, pieces, many), 0);
      ASSERT_EQ(Rows(many), ours) << threads << " threads, " << pieces << " pieces";
    }
    std::vector<uint8_t> alone;
    // DecodeAlone asks for three bytes per pixel, while a grey file yields one here, so it is
    // decoded separately in its own colour space.
    if (kind.components == 1) {
      jpeg_decompress_struct info;
      jpeg_error_mgr error;
      info.err = jpeg_std_error(&error);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
      jpeg_read_header(&info, TRUE);
      info.scale_num = 1;
      info.scale_denom = 8;
      jpeg_start_decompress(&info);
      alone.resize(size_t(info.output_width) * info.output_height);
      while (info.output_scanline < info.output_height) {
        JSAMPROW p = alone.data() + size_t(info.output_scanline) * info.output_width;
        jpeg_read_scanlines(&info, &p, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
    } else {
      alone = DecodeAlone(path, 1);
    }
    // Equal lengths are required first, since the loop below reads both arrays by one index.
    ASSERT_EQ(alone.size(), ours.size());
    if (kind.h == 2 && kind.v == 2) {
      double total = 0;
      int worst = 0;
      for (size_t i = 0; i < ours.size(); ++i) {
        int d = std::abs(int(ours[i]) - int(alone[i]));
        total += d;
        worst = std::max(worst, d);
      }
      // A limit on the mean catches a slight shift of the whole image that the limit on the single
      // worst sample would let through.
      EXPECT_LT(total / double(ours.size()), 1.5);
      EXPECT_LE(worst, 6);
    } else {
      EXPECT_EQ(ours, alone);
    }
  }
}

TEST_F(ImageLibTest, RestartMarkersDoNotChangeTheEighthScalePixels) {
  // The same coefficients, coded with and without restart intervals.
  std::vector<uint8_t> expected;
  // 200 x 120 pixels make 13 x 8 MCUs of 16 x 16. Restarts after 3 MCUs drift across the rows
  // because 3 does not divide 13, while the second kind restarts exactly at each row.
  for (const JpegKind& kind : {JpegKind{"none", 3, 2, 2, 0, 0}, JpegKind{"rows", 3, 2, 2, 1, 0},
                               JpegKind{"every 3", 3, 2, 2, 0, 3}}) {
    SCOPED_TRACE(kind.name);
    detail::Dib dib;
    ASSERT_EQ(detail::DecodeJpegDc(TexturedJpeg(kind, 200, 120), 25, 15, 4, 9, dib), 0);
    // The first kind, without markers, sets the pixels that the other two must repeat.
    if (expected.empty())
      expected = Rows(dib);
    else
      EXPECT_EQ(Rows(dib), expected);
  }
}

TEST_F(ImageLibTest, EighthScaleChromaOfEveryDcValueIsLibjpegsOwn) {
  // 4:2:0 with DC alone, the chroma DC swept over all 16 bits (only damaged files hold
  // most of these): libjpeg scales that chroma up through its 2 x 2 inverse DCT, whose
  // arithmetic wraps and saturates in its own way.
  std::vector<int> sweep;
  // A baseline file codes a DC value as its difference from the block before, in at most 11 bits
  // (up to 2047). So the sweep climbs in steps of 61, comes back down in steps of 2000 and then
  // goes below zero. A jump straight from the top to -1 could not be coded.
  for (int x = 0; x <= 32767; x += 61) sweep.push_back(x);
  for (int x = 32767 - 2000; x > 0; x -= 2000) sweep.push_back(x);
  for (int x = -1; x >= -32768; x -= 61) sweep.push_back(x);
  // The division rounds up: 1092 values at 40 per row need 28 rows. In 4:2:0 an MCU holds one
  // block of each chroma component, so an MCU takes one value of the sweep.
  const int mcusPerRow = 40, mcuRows = int(sweep.size() + mcusPerRow - 1) / mcusPerRow;
  const std::vector<uint8_t> base = TexturedJpeg(JpegKind{"420", 3, 2, 2, 0, 0}, 16 * mcusPerRow, 16 * mcuRows);
  jpeg_decompress_struct in;
  jpeg_error_mgr inError;
  in.err = jpeg_std_error(&inError);
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, base.data(), static_cast<unsigned long>(base.size()));
  jpeg_read_header(&in, TRUE);
  // The coefficient arrays belong to `in`, which therefore has to stay alive until the new file is
  // finished.
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  for (int c = 0; c < 3; ++c) {
    jpeg_component_info* comp = in.comp_info + c;
    for (JDIMENSION row = 0; row < comp->height_in_blocks; ++row) {
      // The last argument asks for write access, without which changes to the blocks need not be
      // kept.
      JBLOCKARRAY blocks = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), coefficients[c], row, 1, TRUE);
      for (JDIMENSION b = 0; b < comp->width_in_blocks; ++b) {
        std::memset(blocks[0][b], 0, sizeof(JBLOCK));
        const size_t at = size_t(row) * comp->width_in_blocks + b;
        // Luma stays 0, a flat mid grey, so differences come from chroma. The 28 blocks left over
        // after 1092 of 1120 repeat the last value.
        if (c > 0) blocks[0][b][0] = JCOEF(sweep[std::min(at, sweep.size() - 1)]);
      }
    }
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct out;
  jpeg_error_mgr outError;
  out.err = jpeg_std_error(&outError);
  jpeg_create_compress(&out);
  jpeg_mem_dest(&out, &buffer, &size);
  jpeg_copy_critical_parameters(&in, &out);
  // Huffman tables are computed from the actual values, because the default ones are made for
  // ordinary pictures.
  out.optimize_coding = TRUE;
  jpeg_write_coefficients(&out, coefficients);
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  const std::vector<uint8_t> jpeg(buffer, buffer + size);
  std::free(buffer);

  const std::string path = Path("sweep.jpg");
  WriteFile(path, jpeg);
  const std::vector<uint8_t> theirs = DecodeAlone(path, 1);

  detail::Dib dib;
  // Luma has 2 x 2 blocks per MCU and a block becomes one pixel at 1/8, so this asks for the full
  // 80 x 56 output.
  ASSERT_EQ(detail::DecodeJpegDc(jpeg, 2 * mcusPerRow, 2 * mcuRows, 2, 5, dib), 0);
  const std::vector<uint8_t> ours = Rows(dib);
  ASSERT_EQ(ours.size(), theirs.size());
  size_t differ = 0;
  // Differences are counted instead of stopping at the first, so a failure shows whether a few
  // values or a whole range went wrong.
  for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i];
  EXPECT_EQ(differ, 0u) << "of " << ours.size() << " samples";
}

TEST_F(ImageLibTest, EighthScaleDecoderLeavesOtherFilesAndDamageToTheFullDecoder) {
  JpegKind plain{"plain", 3, 2, 2, 0, 0};
  std::vector<uint8_t> jpeg = TexturedJpeg(plain, 160, 120);
  detail::Dib dib;
  // A larger wanted size needs more than the DC, progressive files are not baseline.
  EXPECT_EQ(detail::DecodeJpegDc(jpeg, 40, 30, 2, 8, dib), detail::kFallBack);
  JpegKind progressive{"progressive", 3, 2, 2, 0, 0, true};
  EXPECT_EQ(detail::DecodeJpegDc(TexturedJpeg(progressive, 160, 120), 20, 15, 2, 8, dib), detail::kFallBack);
  // Cut short: the blocks are not all there.
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
  EXPECT_EQ(detail::DecodeJpegDc(cut, 20, 15, 2, 8, dib), detail::kFallBack);
  // A frame that claims far more blocks than its data can hold.
  std::vector<uint8_t> huge = jpeg;
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // After the two marker bytes come a two-byte length and the precision, so offsets 5 to 8
      // hold height and width. All ones claim 65535 x 65535.
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      break;
    }
  EXPECT_EQ(detail::DecodeJpegDc(huge, 20, 15, 2, 8, dib), detail::kFallBack);
  // Damaged headers and data decode to something or fall back, never read astray.
  uint32_t seed = 99;
  for (const std::vector<uint8_t>& good : {jpeg, TexturedJpeg(JpegKind{"rst", 3, 2, 2, 0, 2}, 96, 64)}) {
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<uint8_t> bad = good;
      // Between one and four bytes change in a trial, at places drawn from a fixed sequence, so a
      // failing trial fails again on the next run.
      for (int k = 0; k < 1 + trial % 4; ++k) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly the data, sometimes the tables and frame.
        size_t from = trial % 3 ? good.size() / 3 : 2;
        bad[from + (seed >> 8) % (good.size() - from)] = uint8_t(seed >> 24);
      }
      int r = detail::DecodeJpegDc(bad, 12, 8, 3, 11, dib);
      // Success or a fall-back are the two answers allowed here: the caller sends kFallBack to
      // another decoder, while another negative value would end the load.
      EXPECT_TRUE(r == 0 || r == detail::kFallBack) << r;
    }
  }
  // Through the library a damaged file still loads at the wanted size or is refused.
  std::vector<uint8_t> bad = jpeg;
  for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) bad[i] = 0xA5;
  WriteFile(Path("bad.jpg"), bad);
  SetLoadSize(20, 15);
  Handle loaded(Load(Path("bad.jpg"), 0));
  SetLoadSize(0, 0);
  // Either outcome is allowed, but a load that succeeds must have the wanted size even if another
  // decoder produced it.
  if (loaded.h >= 0) {
    DibInfo d = Info(loaded.h);
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 15);
  }
}

// Writes an ILBM: BMHD, CMAP, optional CAMG, BODY (ByteRun1 when packed).
std::vector<uint8_t> MakeIlbm(int width, int height, int planes, bool packed, const std::vector<uint32_t>& pixels,
                              const std::vector<std::array<uint8_t, 3>>& cmap, uint32_t camg = 0) {
  auto be16 = [](std::vector<uint8_t>& v, int x) { v.push_back(uint8_t(x >> 8)); v.push_back(uint8_t(x)); };
  auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
  };
  // An IFF chunk is its four-letter name, a big-endian length and the data. A byte is added after
  // odd data so the next chunk starts at an even offset; the length does not count that byte.
  auto chunk = [&](std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    out.insert(out.end(), id, id + 4);
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
  };
  std::vector<uint8_t> bmhd;
  be16(bmhd, width);
  be16(bmhd, height);
  be16(bmhd, 0);
  be16(bmhd, 0);
  bmhd.push_back(uint8_t(planes));
  bmhd.push_back(0);
  bmhd.push_back(packed ? 1 : 0);
  bmhd.push_back(0);
  be16(bmhd, 0);
  bmhd.push_back(10);
  bmhd.push_back(11);
  be16(bmhd, width);
  be16(bmhd, height);
  std::vector<uint8_t> colours;
  for (auto& c : cmap) colours.insert(colours.end(), c.begin(), c.end());
  // A plane's row is padded to whole 16-bit words: 21 pixels take 2 words, 4 bytes.
  size_t planeBytes = size_t((width + 15) / 16) * 2;
  std::vector<uint8_t> body;
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < planes; ++p) {
      std::vector<uint8_t> plane(planeBytes, 0);
      // Bit p of a pixel's value goes into plane p, leftmost pixel in the top bit, and a row's
      // planes follow each other before the next row starts.
      for (int x = 0; x < width; ++x)
        if (pixels[size_t(y * width + x)] >> p & 1) plane[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      if (!packed) {
        body.insert(body.end(), plane.begin(), plane.end());
        continue;
      }
      // A run of the first byte, then the rest literally.
      size_t run = 1;
      while (run < plane.size() && plane[run] == plane[0]) ++run;
      if (run >= 2) {
        // In ByteRun1 a control byte of 1 - n repeats the next byte n times: a run of 4 is written
        // as -3. One control byte reaches 128 bytes, so plane rows must stay within that.
        body.push_back(uint8_t(int8_t(1 - int(run))));
        body.push_back(plane[0]);
      } else {
        run = 0;
      }
      if (run < plane.size()) {
        // A control byte of n - 1 announces n literal bytes.
        body.push_back(uint8_t(plane.size() - run - 1));
        body.insert(body.end(), plane.begin() + long(run), plane.end());
      }
    }
  }
  // The type name belongs to the FORM's content and counts in its length. With BMHD as the first
  // chunk, the width lies at file offsets 20 and 21 and the height at 22 and 23, where other tests
  // overwrite them.
  std::vector<uint8_t> form = {'I', 'L', 'B', 'M'};
  chunk(form, "BMHD", bmhd);
  if (!colours.empty()) chunk(form, "CMAP", colours);
  if (camg) {
    std::vector<uint8_t> c;
    be32(c, camg);
    chunk(form, "CAMG", c);
  }
  // BODY comes last, so cutting bytes off the end of the file removes pixels and leaves the header
  // whole.
  chunk(form, "BODY", body);
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
  be32(file, uint32_t(form.size()));
  file.insert(file.end(), form.begin(), form.end());
  return file;
}

TEST_F(ImageLibTest, IlbmFixturesDecode) {
  // 21 pixels end inside a byte and inside a word, so the decoder has to skip the padding at the
  // end of a plane's row.
  const int w = 21, h = 5;
  std::vector<uint32_t> indexed(w * h), rgb(w * h);
  std::vector<std::array<uint8_t, 3>> cmap;
  for (int i = 0; i < 16; ++i) cmap.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
  for (int i = 0; i < w * h; ++i) {
    indexed[size_t(i)] = uint32_t(i % 7 == 0 ? 0 : i % 16);
    rgb[size_t(i)] = uint32_t(i * 40503) & 0xFFFFFF;
  }
  struct Case {
    const char* name;
    int planes;
    bool packed;
    int bits;
  } cases[] = {{"p4.iff", 4, true, 4}, {"r4.iff", 4, false, 4}, {"p24.iff", 24, true, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.name), MakeIlbm(w, h, c.planes, c.packed, c.planes == 24 ? rgb : indexed, c.planes == 24 ? decltype(cmap){} : cmap));
    EXPECT_EQ(FileFormat(Path(c.name)), kFormatIlbm);
    HeaderInfo header;
    ASSERT_EQ(ReadHeader(Path(c.name), 0, &header), 0);
    EXPECT_EQ(header.bitCount, c.bits);
    Handle loaded(LoadFile(Path(c.name)));
    ASSERT_GE(loaded.h, 0);
    DibInfo out = Info(loaded.h);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    ASSERT_EQ(out.bits, c.bits);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = (c.planes == 24 ? rgb : indexed)[size_t(y * w + x)];
        auto got = Rgb(out, x, y);
        // With 24 planes the first eight hold red, the next green and the last blue, so red is the
        // low byte of the value, the reverse of a DIB pixel.
        std::array<int, 3> want = c.planes == 24 ? std::array<int, 3>{int(v & 255), int(v >> 8 & 255), int(v >> 16)}
                                                 : std::array<int, 3>{cmap[v][0], cmap[v][1], cmap[v][2]};
        ASSERT_EQ(got, want) << x << "," << y;
      }
  }
}

TEST_F(ImageLibTest, IlbmHalfBriteAndHoldAndModify) {
  std::vector<std::array<uint8_t, 3>> cmap(32, {0, 0, 0});
  cmap[3] = {200, 100, 50};
  // Extra half-brite: index 35 is entry 3 at half brightness.
  WriteFile(Path("ehb.iff"), MakeIlbm(2, 1, 6, true, {3, 35}, cmap, 0x80));
  Handle ehb(LoadFile(Path("ehb.iff")));
  ASSERT_GE(ehb.h, 0);
  EXPECT_EQ(Info(ehb.h).bits, 8);
  EXPECT_EQ(Rgb(Info(ehb.h), 1, 0), (std::array<int, 3>{100, 50, 25}));
  // HAM6: palette 3, then modify blue to 15 (255), red to 0, green to 8 (136).
  WriteFile(Path("ham.iff"), MakeIlbm(4, 1, 6, false, {3, 0x10 | 15, 0x20 | 0, 0x30 | 8}, cmap, 0x800));
  Handle ham(LoadFile(Path("ham.iff")));
  ASSERT_GE(ham.h, 0);
  DibInfo d = Info(ham.h);
  ASSERT_EQ(d.bits, 24);
  EXPECT_EQ(Rgb(d, 0, 0), (std::array<int, 3>{200, 100, 50}));
  EXPECT_EQ(Rgb(d, 1, 0), (std::array<int, 3>{200, 100, 255}));
  EXPECT_EQ(Rgb(d, 2, 0), (std::array<int, 3>{0, 100, 255}));
  EXPECT_EQ(Rgb(d, 3, 0), (std::array<int, 3>{0, 136, 255}));
}

TEST_F(ImageLibTest, DamagedFilesAreRefusedWithoutAHandle) {
  std::vector<uint8_t> dib = PatternDib(40, 30, 24);
  Handle source(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Save(source.h, Path("ok.jpg"), kFormatFromName), 0);
  std::vector<uint8_t> jpeg;
  {
    std::ifstream in(Path("ok.jpg"), std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Twenty bytes cannot hold the tables, frame and scan of a JPEG, so there is no size to decode
  // to.
  std::vector<uint8_t> shortJpeg(jpeg.begin(), jpeg.begin() + 20);
  std::vector<uint8_t> ilbm = MakeIlbm(8, 8, 4, true, std::vector<uint32_t>(64, 3), {{1, 2, 3}});
  // The last row takes 10 packed bytes; losing 6 leaves its second plane unfinished and the last
  // two absent.
  ilbm.resize(ilbm.size() - 6);
  std::vector<uint8_t> huge = MakeIlbm(8, 8, 4, false, std::vector<uint32_t>(64, 3), {{1, 2, 3}});
  huge[20] = huge[21] = 0xFF;  // width 65535, far more than the body holds
  WriteFile(Path("short.jpg"), shortJpeg);
  WriteFile(Path("cut.iff"), ilbm);
  WriteFile(Path("huge.iff"), huge);
  // The TIFF signature is whole, but the offset of the first directory ends after three of its
  // four bytes.
  WriteFile(Path("junk.tif"), {'I', 'I', '*', 0, 1, 2, 3});
  WriteFile(Path("empty.bmp"), {});
  for (const char* name : {"short.jpg", "cut.iff", "huge.iff", "junk.tif", "empty.bmp", "missing.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(LoadFile(Path(name)), 0);
  }
}

// A named pipe under a photograph's or a cache file's name is no image: every call
// refuses it at once, without opening it, and a cache page is not saved over it.
TEST_F(ImageLibTest, NamedPipesAreRefusedWithoutBeingOpened) {
  for (const char* name : {"photo.jpg", "photo.tif", "photo.bmp", "photo.cch"}) {
    SCOPED_TRACE(name);
    FifoWatch pipe(Path(name));
    ASSERT_TRUE(pipe.Made());
    // The name alone must not decide here: formats without a signature are known by extension, yet
    // a pipe stays unknown.
    EXPECT_EQ(FileFormat(Path(name)), kFormatUnknown);
    EXPECT_EQ(Load(Path(name), 0), kErrorInvalid);
    HeaderInfo info;
    EXPECT_EQ(ReadHeader(Path(name), 0, &info), kErrorNoHeader);
    EXPECT_EQ(ImageCount(Path(name)), 0);
    EXPECT_TRUE(ReadPages(Path(name)).empty());
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(detail::ReadFileBytes(Path(name), bytes));
    Handle blank(CreateBlank(5, 5, 8));
    EXPECT_EQ(Save(blank.h, Path(name), kFormatCache), kErrorInvalid);
    // Asked after all the calls above, so an open by any one of them is caught.
    EXPECT_FALSE(pipe.Opened());
    // A cache save finishes by renaming a new file over the target, which would have put an
    // ordinary file in the pipe's place.
    EXPECT_TRUE(fs::is_fifo(Path(name)));
  }
}

// Counts the calls and asks to stop once the count reaches 10, so the starting value decides
// whether a load runs through.
int CountRows(void* data, int) { return ++*static_cast<int*>(data) >= 10 ? -1 : 0; }

TEST_F(ImageLibTest, RowCallbackSeesEveryRowAndCanAbort) {
  std::vector<uint8_t> dib = PatternDib(30, 40, 24);
  Handle source(FromDib(dib.data(), dib.size()));
  for (const char* name : {"r.jpg", "r.bmp"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Save(source.h, Path(name), kFormatFromName), 0);
    // Starting at -1000, the 40 rows end at -960, below the stopping count; starting at 0 below,
    // the tenth row stops the load.
    int rows = -1000;
    SetRowCallback(&rows, CountRows, true);
    Handle all(LoadFile(Path(name)));
    EXPECT_GE(all.h, 0);
    EXPECT_EQ(rows, -1000 + 40);
    rows = 0;
    int aborted = LoadFile(Path(name));
    // Removed before the next load, which must succeed to show that the abort left nothing behind.
    // The callback also points at a local variable that ends with this pass.
    SetRowCallback(nullptr, nullptr, false);
    EXPECT_EQ(aborted, kErrorAborted);
    Handle again(LoadFile(Path(name)));
    EXPECT_GE(again.h, 0);
  }
}

TEST_F(ImageLibTest, ResizeAveragesTrueColourAndSamplesPalettes) {
  // 4x2 true colour to 2x1: each output pixel is the rounded mean of a 2x2 box.
  std::vector<uint8_t> dib = PatternDib(4, 2, 24);
  Handle h(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Resize(h.h, 2, 1), 0);
  DibInfo out = Info(h.h);
  ASSERT_EQ(out.width, 2);
  // Blue x*20: (0+20+0+20)/4 = 10, (40+60)/2 = 50; green y*30: 15; red x+y: (0+1+1+2)/4 = 1.
  EXPECT_EQ(out.row(0)[0], 10);
  EXPECT_EQ(out.row(0)[1], 15);
  EXPECT_EQ(out.row(0)[2], 1);
  EXPECT_EQ(out.row(0)[3], 50);
  // Palette image 4x1 to 2x1: the centre samples, columns 1 and 3.
  std::vector<uint8_t> pal = PatternDib(4, 1, 8);
  Handle p(FromDib(pal.data(), pal.size()));
  ASSERT_EQ(Resize(p.h, 2, 1), 0);
  // The two output pixels cover columns 0-1 and 2-3, whose centres fall on columns 1 and 3.
  // Indexes are picked, not averaged, since a mean of two indexes may be an unrelated colour.
  EXPECT_EQ(Info(p.h).index(0, 0), 1);
  EXPECT_EQ(Info(p.h).index(1, 0), 3);
  // An empty size must be refused, and the image stays as it was.
  EXPECT_NE(Resize(p.h, 0, 5), 0);
}

TEST_F(ImageLibTest, ConvolutionNormalisesByWeightAndRepeatsEdges) {
  // 3x1 grey row 0, 90, 255 with a kernel of ones: edges repeat, so the first pixel
  // averages 0,0,90 three times over: (3*0 + 3*0 + 3*90) / 9 = 30.
  Handle h(CreateBlank(3, 1, 8));
  DibInfo d = Info(h.h);
  d.row(0)[0] = 0;
  d.row(0)[1] = 90;
  d.row(0)[2] = 255;
  const int8_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(Convolve3x3(h.h, ones), 0);
  // The view is fetched again because the one taken above need not outlive a change to the image.
  d = Info(h.h);
  EXPECT_EQ(d.row(0)[0], 30);
  EXPECT_EQ(d.row(0)[1], 115);  // (0 + 90 + 255) / 3 = 115
  EXPECT_EQ(d.row(0)[2], 200);  // (90 + 255 + 255) / 3 = 200
  std::vector<uint8_t> one = PatternDib(8, 2, 1);
  Handle b(FromDib(one.data(), one.size()));
  // With 1 bit a byte holds eight palette indexes, so there are no levels to weigh and the call
  // must fail.
  EXPECT_NE(Convolve3x3(b.h, ones), 0);
}

TEST_F(ImageLibTest, ContrastAndBrightnessFormula) {
  struct Case {
    int contrast, brightness, in, out;
  } cases[] = {
      {0, 0, 77, 77},   {0, 20, 77, 97},     {0, -127, 77, 0}, {64, 0, 160, 224},  // (32 * 3) + 128
      {-64, 0, 160, 139},                                                           // 32 / 3 + 128 = 138.67
      {300, -300, 128, 1},                                                          // clamped to 127, -127
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contrast);
    Handle h(CreateBlank(1, 1, 24));
    // Green alone carries the level under test. At 1 x 1 there is no neighbour or padding that
    // could be mistaken for it.
    Info(h.h).row(0)[1] = uint8_t(c.in);
    ASSERT_EQ(AdjustContrastBrightness(h.h, c.contrast, c.brightness), 0);
    EXPECT_EQ(Info(h.h).row(0)[1], c.out);
  }
  // An indexed image changes its palette, not its indexes.
  Handle g(CreateBlank(2, 1, 8));
  Info(g.h).row(0)[0] = 50;
  AdjustContrastBrightness(g.h, 0, 10);
  EXPECT_EQ(Info(g.h).row(0)[0], 50);
  EXPECT_EQ(Info(g.h).palette()[50].green, 60);
}

TEST_F(ImageLibTest, RegionLimitsSaveAndCopy) {
  std::vector<uint8_t> dib = PatternDib(10, 8, 4);
  Handle h(FromDib(dib.data(), dib.size()));
  // Columns 5 to 10 would need a width of 11, one more than the image has.
  EXPECT_NE(SetRegion(h.h, 5, 0, 6, 8), 0);
  // Column 3 is the low half of its byte, so copying the region has to shift four-bit pixels
  // rather than move whole bytes.
  ASSERT_EQ(SetRegion(h.h, 3, 2, 5, 4), 0);
  Handle copy(CopyRegion(h.h));
  ASSERT_EQ(Save(h.h, Path("r.bmp"), kFormatFromName), 0);
  Handle saved(LoadFile(Path("r.bmp")));
  for (int handle : {copy.h, saved.h}) {
    DibInfo d = Info(handle);
    ASSERT_EQ(d.width, 5);
    ASSERT_EQ(d.height, 4);
    EXPECT_EQ(d.bits, 4);
    // The source is read at an offset of (3, 2): setting a region limits what is copied and saved
    // but leaves the image itself whole.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Rgb(d, x, y), Rgb(Info(h.h), x + 3, y + 2));
  }
  int x, y, w, hh;
  GetRegion(h.h, &x, &y, &w, &hh);
  EXPECT_EQ((std::array{x, y, w, hh}), (std::array{3, 2, 5, 4}));
}

TEST_F(ImageLibTest, CachePagesReplaceOnlyTheirOwnSizeAndSource) {
  std::string cache = Path("p.cch");
  auto page = [&](int w, int h, const std::string& note, int bits) {
    std::vector<uint8_t> dib = PatternDib(w, h, bits);
    Handle img(FromDib(dib.data(), dib.size()));
    // The note's first line and the image's size together identify a page. The second line is a
    // version that may change without making a new page.
    SetNote(img.h, note);
    return Save(img.h, cache, kFormatCache);
  };
  ASSERT_EQ(page(8, 6, "a.jpg\n1", 24), 0);
  ASSERT_EQ(page(8, 6, "a.tif\n1", 8), 0);
  ASSERT_EQ(page(4, 3, "a.jpg\n1", 24), 0);
  ASSERT_EQ(page(8, 6, "a.jpg\n2", 24), 0);  // replaces the first page
  {
    Handle grey(CreateBlank(5, 5, 8));
    SetNote(grey.h, "g.tif");
    ASSERT_EQ(Save(grey.h, cache, kFormatCache), 0);
  }
  std::vector<PageInfo> pages = ReadPages(cache);
  // Five saves leave four pages: a.tif has another first line and 4 x 3 another size, so both
  // stay. The replaced page is dropped and its successor goes to the end, which gives the order
  // checked below.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].note, "a.tif\n1");
  EXPECT_EQ(pages[1].width, 4);
  EXPECT_EQ(pages[2].note, "a.jpg\n2");
  EXPECT_EQ(ImageCount(cache), 4);
  Handle grey(Load(cache, 3));
  EXPECT_EQ(Info(grey.h).bits, 8) << "a grey page stays 8 bits";
  Handle first(Load(cache, 0));
  EXPECT_EQ(Info(first.h).bits, 8);
  Handle last(Load(cache, 2));
  std::vector<uint8_t> want = PatternDib(8, 6, 24);
  // Row 5 is the bottom row of the 6, stored first in a packed DIB, hence offset 40 in the
  // pattern. Its 8 pixels of 3 bytes fill 24 bytes without padding.
  EXPECT_EQ(std::memcmp(Info(last.h).row(5), want.data() + 40, 24), 0);
  EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
  // A save writes a temporary file and renames it over the cache, so the cache must be alone in
  // the folder afterwards.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(ImageLibTest, PhotoCdResolutionsByIndex) {
  std::vector<uint8_t> dib = PatternDib(768, 512, 24);
  Handle h(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Save(h.h, Path("p.pcd"), kFormatFromName), 0);
  EXPECT_EQ(FileFormat(Path("p.pcd")), kFormatPhotoCD);
  // The saved size is the one index 0 stands for; indexes 1 and 2 are its half and quarter, which
  // the file also holds.
  for (auto [index, w, hh] : {std::tuple{0, 768, 512}, {1, 384, 256}, {2, 192, 128}}) {
    HeaderInfo header;
    ASSERT_EQ(ReadHeader(Path("p.pcd"), index, &header), 0);
    EXPECT_EQ(header.width, w);
    EXPECT_EQ(header.height, hh);
    Handle loaded(Load(Path("p.pcd"), index));
    EXPECT_EQ(Info(loaded.h).width, w);
  }
}

// A Photoshop file: header, empty colour/resource/layer sections, merged image.
std::vector<uint8_t> MakePsd(int width, int height, int mode, int channels, bool packed,
                             const std::vector<std::vector<uint8_t>>& planes) {
  // Signature, version 1 and six reserved bytes make 12, then the channel count. Height is
  // therefore at offset 14 and width at 18, height first, where another test overwrites them.
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  auto be16 = [&](int v) { f.push_back(uint8_t(v >> 8)); f.push_back(uint8_t(v)); };
  auto be32 = [&](uint32_t v) { for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(v >> s)); };
  be16(channels);
  be32(uint32_t(height));
  be32(uint32_t(width));
  be16(8);
  be16(mode);
  // These three zero lengths are the empty colour, resource and layer sections; the merged image
  // follows them.
  be32(0);
  be32(0);
  be32(0);
  be16(packed ? 1 : 0);
  if (!packed) {
    // Channels are stored one after the other as whole planes, not as interleaved pixels.
    for (const auto& p : planes) f.insert(f.end(), p.begin(), p.end());
    return f;
  }
  // Each row as one literal run.
  for (size_t c = 0; c < planes.size(); ++c)
    for (int y = 0; y < height; ++y) be16(width + 1);
  for (const auto& p : planes)
    for (int y = 0; y < height; ++y) {
      // A literal run of n bytes starts with n - 1 and holds at most 128, so the width must not
      // exceed that. With this byte a row takes width + 1, the length entered in the table that
      // precedes the data.
      f.push_back(uint8_t(width - 1));
      f.insert(f.end(), p.begin() + y * width, p.begin() + (y + 1) * width);
    }
  return f;
}

TEST_F(ImageLibTest, PhotoshopMergedImageDecodes) {
  const int w = 5, h = 3;
  std::vector<uint8_t> r(w * h), g(w * h), b(w * h);
  for (int i = 0; i < w * h; ++i) {
    r[size_t(i)] = uint8_t(i * 10);
    g[size_t(i)] = uint8_t(200 - i);
    b[size_t(i)] = uint8_t(i);
  }
  WriteFile(Path("rgb.psd"), MakePsd(w, h, 3, 3, false, {r, g, b}));
  WriteFile(Path("grey.psd"), MakePsd(w, h, 1, 1, true, {g}));
  std::vector<uint8_t> cut = MakePsd(w, h, 1, 1, true, {g});
  // A packed row takes 6 bytes here, so the last one keeps its control byte and a single pixel.
  cut.resize(cut.size() - 4);
  WriteFile(Path("cut.psd"), cut);
  EXPECT_EQ(FileFormat(Path("rgb.psd")), kFormatPsd);
  Handle rgb(LoadFile(Path("rgb.psd")));
  ASSERT_GE(rgb.h, 0);
  DibInfo d = Info(rgb.h);
  ASSERT_EQ(d.bits, 24);
  // The last pixel is number 14: red 140, green 200 - 14 = 186, blue 14. Different formulas for
  // the channels expose swapped planes.
  EXPECT_EQ(Rgb(d, 4, 2), (std::array<int, 3>{140, 186, 14}));
  Handle grey(LoadFile(Path("grey.psd")));
  ASSERT_GE(grey.h, 0);
  EXPECT_EQ(Info(grey.h).bits, 8);
  // Column 3 of row 1 is pixel 8, so the level is 200 - 8 = 192.
  EXPECT_EQ(Info(grey.h).index(3, 1), 192);
  EXPECT_LT(LoadFile(Path("cut.psd")), 0);
}

TEST_F(ImageLibTest, PromotionAndPaletteCalls) {
  std::vector<uint8_t> dib = PatternDib(5, 3, 4);
  Handle h(FromDib(dib.data(), dib.size()));
  auto before = Rgb(Info(h.h), 4, 2);
  RgbQuad pal[256];
  ASSERT_EQ(GetPalette(h.h, pal), 0);
  EXPECT_EQ(pal[15].red, 45);
  // A 4-bit image fills 16 entries; the rest must be cleared, not left as they were in the
  // caller's array.
  EXPECT_EQ(pal[16].red, 0);
  // The pixel checked afterwards has index 4 + 2 * 2 = 8, so changing entry 0 must not affect it.
  pal[0].red = 99;
  ASSERT_EQ(SetPalette(h.h, pal), 0);
  ASSERT_EQ(PromoteTo24(h.h), 0);
  DibInfo d = Info(h.h);
  EXPECT_EQ(d.bits, 24);
  EXPECT_EQ(Rgb(d, 4, 2), before);
  EXPECT_NE(GetPalette(h.h, pal), 0);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty result, so callers for whom that matters check the
  // size.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The checksum of PNG chunks, computed bit by bit without a table: it starts from all ones, shifts
// towards the low bit and is inverted at the end.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// Overwrites four existing bytes, so the vector must already reach at + 4.
void PutBig32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
}

// A frame header's size replaced (height, width), as a damaged or hostile file has it.
std::vector<uint8_t> JpegClaiming(std::vector<uint8_t> jpeg, int width, int height) {
  // Stops at the first baseline (C0) or progressive (C2) frame marker. Its length and precision
  // come before the size, which puts height at offset 5 and width at 7.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      break;
    }
  return jpeg;
}

// A headerless DIB (or a BMP with its file header) of 24 bits whose header claims the size
// but which holds only a few bytes of pixels.
std::vector<uint8_t> DibClaiming(int width, int height, bool fileHeader) {
  // Seven bytes hold two pixels and a third of another, whatever size the header claims.
  std::vector<uint8_t> dib(40 + 7, 0x55);
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = 24;
  std::memcpy(dib.data(), &h, 40);
  if (!fileHeader) return dib;
  // The pixel offset 54 is the 14 bytes of the file header plus the 40 of the DIB's header. The
  // total at offset 2 is filled in below with the true length, so the claimed size is what
  // disagrees.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  uint32_t total = uint32_t(14 + dib.size());
  std::memcpy(bmp.data() + 2, &total, 4);
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  return bmp;
}

// The largest single allocation of the whole process (GraphicsMagick's and libjpeg's too)
// since the last call, where the sanitizers let us watch them; 0 otherwise.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
// Atomic because the hook runs on whichever thread allocates, decoder threads included.
std::atomic<size_t> largestMalloc{0};
size_t LargestMalloc() {
  // The weak symbol is null without a sanitizer, so the hooks are not installed and 0 is answered.
  // The static makes the installation happen once, at the first call.
  static bool watching = __sanitizer_install_malloc_and_free_hooks &&
                         __sanitizer_install_malloc_and_free_hooks(
                             [](const volatile void*, size_t size) {
                               size_t seen = largestMalloc.load();
                               // Raises the maximum without a lock: when another thread has stored
                               // a value in between, the exchange fails and reloads `seen`, and
                               // the loop ends once the stored value is large enough.
                               while (size > seen && !largestMalloc.compare_exchange_weak(seen, size)) {
                               }
                             },
                             [](const volatile void*) {});
  // Reading also resets, so a call made just before the code under test clears what came earlier.
  return watching ? largestMalloc.exchange(0) : 0;
}

TEST_F(ImageLibTest, FilesThatAnnounceMoreThanTheyHoldAreRefusedBeforeAllocating) {
  std::vector<uint8_t> smallJpeg = TexturedJpeg(JpegKind{"small", 3, 2, 2, 0, 0}, 16, 16);
  // The claims below rest on how little data this file holds, so its size is pinned first.
  ASSERT_LT(smallJpeg.size(), 1100u);
  std::vector<uint8_t> ilbm = MakeIlbm(8, 8, 24, true, std::vector<uint32_t>(64, 0x123456), {});
  ilbm[20] = uint8_t(10000 >> 8), ilbm[21] = uint8_t(10000 & 255);  // 10000 x 10000
  ilbm[22] = uint8_t(10000 >> 8), ilbm[23] = uint8_t(10000 & 255);
  std::vector<uint8_t> plane(64, 7);
  std::vector<uint8_t> psd = MakePsd(8, 8, 3, 3, false, {plane, plane, plane});
  PutBig32(psd, 14, 15000);
  PutBig32(psd, 18, 15000);
  std::vector<uint8_t> dib = PatternDib(24, 16, 24);
  Handle source(FromDib(dib.data(), dib.size()));
  ASSERT_EQ(Save(source.h, Path("small.png"), kFormatFromName), 0);
  std::vector<uint8_t> png = ReadBytes(Path("small.png"));
  PutBig32(png, 16, 30000);
  PutBig32(png, 20, 30000);
  // A PNG checksum covers the chunk's type and data: 4 + 13 = 17 bytes from offset 12, stored at
  // 29. Without a new one the reader could refuse the file for its checksum and not for its size.
  PutBig32(png, 29, Crc32(png.data() + 12, 17));
  // Uncompressed true colour, 4000 x 50000, and a few pixels.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4000 & 255, 4000 >> 8, 50000 & 255, 50000 >> 8, 24, 0};
  tga.insert(tga.end(), 30, 0x44);
  // A picture whose drawing makes a canvas far beyond what its bytes hold (found by the
  // photograph fuzz target).
  const char* sources = std::getenv("CALIB3_SOURCE_DIR");
#ifdef QT_TESTCASE_SOURCEDIR
  if (!sources) sources = QT_TESTCASE_SOURCEDIR;  // the discovered tests do not get the variable
#endif
  ASSERT_TRUE(sources);
  std::vector<uint8_t> canvas =
      ReadBytes(std::string(sources) + "/tests/fuzz/photo_fuzz_regressions/canvas_larger_than_its_data.pct");
  ASSERT_FALSE(canvas.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;  // at the default pixel limit
  } cases[] = {
      // Within the limit, but far more pixels than the data can fill.
      {"claims15000.jpg", JpegClaiming(smallJpeg, 15000, 15000), kErrorInvalid},
      {"claims10000.iff", ilbm, kErrorInvalid},
      {"claims15000.psd", psd, kErrorInvalid},
      {"claims10000.dib", DibClaiming(10000, 10000, false), kErrorInvalid},
      {"claims10000.bmp", DibClaiming(10000, 10000, true), kErrorInvalid},
      {"claims4000x50000.tga", tga, kErrorInvalid},
      {"canvas.pct", canvas, kErrorInvalid},
      // Beyond the limit.
      {"claims50000.jpg", JpegClaiming(smallJpeg, 50000, 50000), kErrorTooLarge},
      {"claims30000.png", png, kErrorTooLarge},
      {"claims100000.dib", DibClaiming(100000, 100000, false), kErrorTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.name), c.bytes);
    HeaderInfo header;
    // The headers may be refused or reported, but a reported size must be the claimed one; the
    // smallest claim is 10000 x 10000. The picture file is left out because its canvas need not be
    // that large.
    if (ReadHeader(Path(c.name), 0, &header) == 0 && c.bytes != canvas) {
      EXPECT_GE(int64_t(header.width) * header.height, 100000000);
    }
    // Once at the stored size and once reduced: a load that needs few pixels must refuse the file
    // just the same.
    for (auto [width, height] : {std::pair{0, 0}, {80, 60}}) {
      SetLoadSize(width, height);
      // Both calls are made for their side effect of resetting the maxima, so the checks after the
      // load see that load alone.
      LargestPixelBuffer();
      LargestMalloc();
      EXPECT_EQ(Load(Path(c.name), 0), c.result) << "load at " << width << " x " << height;
      EXPECT_LT(LargestPixelBuffer(), size_t(1) << 20);
      EXPECT_LT(LargestMalloc(), size_t(16) << 20);
    }
    SetLoadSize(0, 0);
  }
  // Without a limit the data still decides.
  SetPixelLimit(0);
  EXPECT_EQ(Load(Path("claims50000.jpg"), 0), kErrorInvalid);
  EXPECT_EQ(Load(Path("claims100000.dib"), 0), kErrorInvalid);
  EXPECT_LT(LargestPixelBuffer(), size_t(1) << 20);
  // A lower limit refuses what the default takes.
  SetPixelLimit(200);
  Handle small(LoadFile(Path("small.png")));
  EXPECT_EQ(small.h, kErrorTooLarge);
  SetPixelLimit(kDefaultPixelLimit);
  Handle again(LoadFile(Path("small.png")));
  EXPECT_GE(again.h, 0);
}

// A PNG of a signature, a header of width x height at 16 bits RGBA, an empty data chunk
// and the end: 68 bytes.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height, bool interlaced) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends length, type, data and checksum. The length counts the data alone, while the checksum
  // starts at the type, 4 bytes into the chunk.
  auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    size_t at = png.size();
    png.resize(at + 4);
    PutBig32(png, at, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    png.resize(png.size() + 4);
    PutBig32(png, png.size() - 4, Crc32(png.data() + at + 4, 4 + data.size()));
  };
  std::vector<uint8_t> header(13, 0);
  PutBig32(header, 0, width);
  PutBig32(header, 4, height);
  // 16 bits per channel and colour type 6 (RGBA) make 8 bytes per pixel, so a very wide row needs
  // a very large buffer.
  header[8] = 16;
  header[9] = 6;
  header[12] = interlaced ? 1 : 0;
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0, 0, 0, 0, 1, 0, 0, 0});
  chunk("IEND", {});
  return png;
}

TEST_F(ImageLibTest, HeadersClaimingRowsTheFileCannotFillAreNamedWithoutTheLibrarysRowBuffers) {
  struct Case {
    const char* name;
    uint32_t width, height;
    bool interlaced;
    int load;
  } cases[] = {
      {"row.png", 1u << 27, 1, false, kErrorInvalid},
      {"row_interlaced.png", 1u << 27, 1, true, kErrorInvalid},
      {"column.png", 1, 1u << 27, false, kErrorInvalid},
      {"beyond_the_limit.png", 1u << 20, 1u << 20, true, kErrorTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> png = PngClaiming(c.width, c.height, c.interlaced);
    ASSERT_EQ(png.size(), 68u);
    WriteFile(Path(c.name), png);
    LargestMalloc();
    HeaderInfo header;
    ASSERT_EQ(ReadHeader(Path(c.name), 0, &header), 0);
    EXPECT_EQ(header.width, int(c.width));
    EXPECT_EQ(header.height, int(c.height));
    // The count may be 0 or 1: the file can be called unreadable, but must not be credited with
    // several images.
    EXPECT_LE(ImageCount(Path(c.name)), 1);
    EXPECT_EQ(Load(Path(c.name), 0), c.load);
    // Covers the header read, the count and the load together, since the maximum was last reset
    // before them.
    EXPECT_LT(LargestMalloc(), size_t(16) << 20);
  }
}

// The fuzz targets' seeds: small files of every kind, made by our own writers (through
// GraphicsMagick and libjpeg) and by the fixtures above. Each must decode. With
// CALIB3_WRITE_FUZZ_SEEDS set to the source folder they are written into the targets'
// seed folders.
TEST_F(ImageLibTest, FuzzSeedsAreSmallFilesThatDecode) {
  std::map<std::string, std::vector<uint8_t>> decoders, photos;
  const JpegKind kinds[] = {{"grey", 1, 1, 1, 0, 0},  {"444", 3, 1, 1, 0, 0},     {"422", 3, 2, 1, 0, 0},
                            {"420", 3, 2, 2, 0, 0},   {"420_restart_rows", 3, 2, 2, 1, 0},
                            {"444_restart_7", 3, 1, 1, 0, 7}, {"grey_restart_5", 1, 1, 1, 0, 5},
                            {"420_progressive", 3, 2, 2, 0, 0, true}};
  // 41 x 27 pixels end inside an MCU for each sampling, and keep the files small.
  for (const JpegKind& kind : kinds) decoders[std::string(kind.name) + ".jpg"] = TexturedJpeg(kind, 41, 27);
  std::vector<uint32_t> indexed(12 * 5);
  for (size_t i = 0; i < indexed.size(); ++i) indexed[i] = uint32_t(i % 16);
  std::vector<std::array<uint8_t, 3>> cmap;
  for (int i = 0; i < 32; ++i) cmap.push_back({uint8_t(i * 8), uint8_t(255 - i), uint8_t(i * 3)});
  decoders["packed4.iff"] = MakeIlbm(12, 5, 4, true, indexed, cmap);
  decoders["raw4.iff"] = MakeIlbm(12, 5, 4, false, indexed, cmap);
  std::vector<uint32_t> rgb(indexed.size());
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint32_t(i * 40503) & 0xFFFFFF;
  decoders["deep24.iff"] = MakeIlbm(12, 5, 24, true, rgb, {});
  decoders["halfbrite.iff"] = MakeIlbm(12, 5, 6, true, indexed, cmap, 0x80);
  decoders["ham6.iff"] = MakeIlbm(12, 5, 6, false, indexed, cmap, 0x800);
  std::vector<uint8_t> plane(12 * 5);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i * 9);
  decoders["rgb.psd"] = MakePsd(12, 5, 3, 3, false, {plane, plane, plane});
  decoders["grey_packed.psd"] = MakePsd(12, 5, 1, 1, true, {plane});
  for (int bits : {1, 4, 8, 24}) {
    std::vector<uint8_t> dib = PatternDib(13, 6, bits);
    std::string name = "pattern" + std::to_string(bits);
    decoders[name + ".dib"] = dib;
    Handle h(FromDib(dib.data(), dib.size()));
    ASSERT_EQ(Save(h.h, Path(name + ".bmp"), kFormatFromName), 0);
    decoders[name + ".bmp"] = ReadBytes(Path(name + ".bmp"));
  }
  // Photographs as the program writes them, of every type it reads by name or signature.
  for (int bits : {8, 24}) {
    std::vector<uint8_t> dib = PatternDib(24, 16, bits);
    Handle h(FromDib(dib.data(), dib.size()));
    for (const char* ext : {"png", "tif", "gif", "pcx", "tga", "bmp", "jpg", "pct"}) {
      // GIF holds at most 256 colours, so a 24-bit image would not come back as it was.
      if (bits == 24 && std::string(ext) == "gif") continue;
      std::string name = "photo" + std::to_string(bits) + "." + ext;
      ASSERT_EQ(Save(h.h, Path(name), kFormatFromName), 0) << name;
      photos[name] = ReadBytes(Path(name));
      // The photograph target names a file without a signature by its last byte.
      if (std::string(ext) == "tga") photos[name].push_back(0);
      if (std::string(ext) == "pct") photos[name].push_back(1);
    }
  }
  photos["photo.psd"] = decoders["rgb.psd"];
  photos["photo.iff"] = decoders["packed4.iff"];
  photos["photo.dib"] = decoders["pattern24.dib"];
  photos["photo420.jpg"] = decoders["420.jpg"];
  for (auto* set : {&decoders, &photos}) {
    for (const auto& [name, bytes] : *set) {
      SCOPED_TRACE(name);
      EXPECT_LT(bytes.size(), 4096u);
      // The prefix keeps the saved originals intact, and the extension stays at the end because
      // formats without a signature are recognised by it.
      WriteFile(Path("check_" + name), bytes);
      Handle loaded(LoadFile(Path("check_" + name)));
      EXPECT_GE(loaded.h, 0);
    }
  }
  // Without the variable the test ends here and writes nothing outside its own folder.
  const char* root = std::getenv("CALIB3_WRITE_FUZZ_SEEDS");
  if (!root) return;
  for (auto [set, target] : {std::pair{&decoders, "decoders_fuzz"}, {&photos, "photo_fuzz"}}) {
    fs::path folder = fs::path(root) / "tests/fuzz" / (std::string(target) + "_seeds");
    fs::create_directories(folder);
    for (const auto& [name, bytes] : *set) WriteFile((folder / name).string(), bytes);
  }
}

}  // namespace
