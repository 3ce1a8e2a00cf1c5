/*
 * Exercises the chip cache end to end on real files in a temporary directory per test. Photographs
 * are mostly one solid colour, so the green byte at a chip's centre tells which version of which
 * photograph the pixels came from. Page counts of the cch file and the library's decode counter
 * then show whether a chip was served from the cache or made again. Further tests cover a cache
 * file that is a pipe, unwritable or overlong, photographs with false headers, sizes from the
 * settings, and Photo CD images.
 */
#include "Tarquil/images/ChipCache.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FifoWatch.h"

using imagetest::TempDir;
using imagetest::WriteImage;
namespace fs = std::filesystem;

namespace {

// Each call uses a new ChipCache, so whatever a later call reuses must have come from the cache
// file on disk and not from the object.
std::unique_ptr<Image> Chip(const std::string& photo, int level) {
  ChipCache cache;
  cache.setFileName(VPathString(photo));
  return std::unique_ptr<Image>(cache.getChip(level));
}

std::pair<int, int> SizeOf(Image& image) {
  int w, h;
  image.GetSize(w, h);
  return {w, h};
}

// Green byte of the chip's centre pixel.
int CentreGreen(Image& image) {
  auto [w, h] = SizeOf(image);
  std::vector<std::uint8_t> row(size_t(w) * 3);
  EXPECT_EQ(image.GetRow(h / 2, 1, row.data()), 1);
  // The index has no factor of three: the row is read as one byte per column, although the buffer
  // has room for three.
  return row[size_t(w / 2)];
}

// The colour is written 0xRRGGBB, so 0x00C800 is read back by CentreGreen as 200.
void Solid(const std::string& path, int w, int h, std::uint32_t rgb) {
  WriteImage(path, w, h, 24, [rgb](int, int) { return rgb; });
}

// Settings in a file of the test's own, current for the test's lifetime.
struct TestSettings {
  explicit TestSettings(const TempDir& dir) : prefs(dir.File("calib3.ini").c_str()) {
    previous = preferences;
    preferences = &prefs;
  }
  // The destructor body runs before prefs is destroyed, so the global pointer never refers to a
  // dead object. Because the previous pointer is put back, nested instances must end in reverse
  // order.
  ~TestSettings() { preferences = previous; }
  Preferences prefs;
  Preferences* previous;
};

TEST(ChipCache, LevelOneIsFittedToTheAspect) {
  TempDir dir;
  // 1200 x 1600 is narrower than 80 x 60, so the height stays 60 and the width becomes 1200 * 60 /
  // 1600 = 45. For 3000 x 10 the height would be 10 * 80 / 3000, which truncates to 0 and is
  // raised to 1.
  struct Case {
    int w, h, chipW, chipH;
  } cases[] = {{1600, 1200, 80, 60}, {1200, 1600, 45, 60}, {3000, 10, 80, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    std::string photo = dir.File("p" + std::to_string(c.w) + ".bmp");
    WriteImage(photo, c.w, c.h, 8, [](int x, int) { return std::uint32_t(x & 255); });
    auto chip = Chip(photo, 1);
    ASSERT_TRUE(chip);
    EXPECT_EQ(SizeOf(*chip), std::make_pair(c.chipW, c.chipH));
    EXPECT_EQ(chip->GetFileName(), photo.c_str());
    EXPECT_EQ(chip->GetBitsPerPixel(), 8);
  }
  EXPECT_THROW(Chip(dir.File("missing.bmp"), 1), FileException);
}

TEST(ChipCache, SecondRequestIsServedFromTheCacheUntilThePhotographChanges) {
  TempDir dir;
  std::string photo = dir.File("grid.bmp");
  Solid(photo, 160, 120, 0x00C800);
  EXPECT_EQ(CentreGreen(*Chip(photo, 1)), 200);
  ASSERT_TRUE(fs::exists(dir.File("grid.cch")));
  // New pixels, same size and time: the cached copy is still taken.
  auto stamp = fs::last_write_time(photo);
  Solid(photo, 160, 120, 0x003200);
  // Writing the file changed its modification time. Putting the old time back makes name, size and
  // time all match the record in the cached page, so the cache cannot notice the new pixels.
  fs::last_write_time(photo, stamp);
  long decodes = imagelib::DecodeCount();
  auto cached = Chip(photo, 1);
  EXPECT_EQ(CentreGreen(*cached), 200);
  EXPECT_EQ(imagelib::DecodeCount() - decodes, 1) << "only the cache page was decoded";
  // An edited photograph (new time) gets a new copy, which replaces the stale page.
  fs::last_write_time(photo, stamp + std::chrono::seconds(5));
  // The new time makes the page's record differ, so findChip skips the page and the chip is made
  // from the present pixels, 0x32 = 50.
  EXPECT_EQ(CentreGreen(*Chip(photo, 1)), 50);
  // One page, not two: the save replaced the stale copy instead of adding a page beside it.
  EXPECT_EQ(imagelib::ReadPages(dir.File("grid.cch")).size(), 1u);
  EXPECT_EQ(CentreGreen(*Chip(photo, 1)), 50);
}

// A named pipe where the cache file would be is left alone: the chip comes from the
// photograph, and the pipe is neither opened nor replaced.
TEST(ChipCache, ANamedPipeInTheCacheFilesPlaceIsNeverOpened) {
  TempDir dir;
  std::string photo = dir.File("piped.bmp");
  Solid(photo, 160, 120, 0x00C800);
  FifoWatch pipe(dir.File("piped.cch"));
  ASSERT_TRUE(pipe.Made());
  // The second round shows that the first one left the pipe in place and that a repeated request
  // still falls back to the photograph.
  for (int i = 0; i < 2; ++i) {
    auto chip = Chip(photo, 1);
    ASSERT_TRUE(chip);
    EXPECT_EQ(CentreGreen(*chip), 200);
  }
  EXPECT_FALSE(pipe.Opened());
  EXPECT_TRUE(fs::is_fifo(dir.File("piped.cch")));
}

TEST(ChipCache, TwoPhotographsWithOneStemKeepTheirOwnCopies) {
  TempDir dir;
  // Both photographs map to shot.cch and both chips are 80 x 60, so only the file name in the
  // page's record can tell the pages apart.
  Solid(dir.File("shot.bmp"), 80, 60, 0x000A00);
  Solid(dir.File("shot.tif"), 80, 60, 0x00F000);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CentreGreen(*Chip(dir.File("shot.bmp"), 1)), 10);
    auto tif = Chip(dir.File("shot.tif"), 1);
    EXPECT_EQ(CentreGreen(*tif), 240);
    // The second photograph's copy is page 1 of the cache file; that index must not
    // reach later loads of the photograph itself.
    EXPECT_EQ(tif->GetImageIndex(), 0);
    // Unloading drops the pixels, so the next read has to load them again under the photograph's
    // own name, where a leftover page index of 1 would matter.
    tif->Unload();
    EXPECT_EQ(CentreGreen(*tif), 240);
  }
  // Two pages after four requests: the second round was served from the file and added nothing.
  EXPECT_EQ(imagelib::ReadPages(dir.File("shot.cch")).size(), 2u);
}

// Drops the capabilities that let root ignore file permissions, for the scope.
class NoPermissionOverride {
 public:
  NoPermissionOverride() {
    header.version = _LINUX_CAPABILITY_VERSION_3;
    // Version 3 of the capability interface passes its sets as two 32-bit halves, hence the arrays
    // of two. The three capabilities cleared below are all in the first half.
    ok = syscall(SYS_capget, &header, saved) == 0;
    if (!ok) return;
    __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
    // Only the effective set is reduced. The permitted set keeps the capabilities, which is what
    // allows the destructor to raise them again.
    reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
    ok = syscall(SYS_capset, &header, reduced) == 0;
  }
  ~NoPermissionOverride() {
    // When either system call in the constructor failed, nothing was changed and there is nothing
    // to restore.
    if (ok) syscall(SYS_capset, &header, saved);
  }
  bool ok = false;

 private:
  __user_cap_header_struct header{};
  __user_cap_data_struct saved[2]{};
};

TEST(ChipCache, ReadOnlyDirectoryWarnsAndStillGivesTheChip) {
  TempDir dir;
  std::string photo = dir.File("ro.bmp");
  Solid(photo, 160, 120, 0x006400);
  RecordingUserInterface ui;
  std::unique_ptr<Image> chip;
  {
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    NoPermissionOverride guard;
    // Tries the directory directly, since the guard may have failed or the file system may ignore
    // permissions; the warning could not be provoked then.
    if (std::ofstream(dir.File("probe")).is_open()) GTEST_SKIP() << "the directory stays writable here";
    chip = Chip(photo, 1);
    // Write permission has to return before the test ends, so that the directory's contents can be
    // removed.
    fs::permissions(dir.path, fs::perms::owner_all);
  }
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->GetFileName(), photo.c_str());
  EXPECT_EQ(CentreGreen(*chip), 100);
  EXPECT_FALSE(fs::exists(dir.File("ro.cch")));
  // The failed write probe warns once, and the chip is still returned with its pixels and the
  // photograph's name.
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("Unable to write a small version"), std::string::npos);
}

// A TIFF of `pages` one-pixel grey pages, as a damaged or hostile cache file may be.
void WriteOnePixelPages(const std::string& path, int pages) {
  std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) { f.push_back(std::uint8_t(v)); f.push_back(std::uint8_t(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(v >> (8 * i))); };
  const std::uint16_t tags[][2] = {{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 1}, {279, 1}};
  for (int p = 0; p < pages; ++p) {
    std::uint32_t at = std::uint32_t(f.size());
    // A directory takes 2 bytes of count, 9 entries of 12 bytes and a 4-byte link, 114 in all, and
    // the pixel follows it. The first page starts at 8, so its pixel is at 122 and the next
    // directory at 124.
    std::uint32_t pixel = at + 2 + 9 * 12 + 4;
    u16(9);
    for (const auto& t : tags) {
      u16(t[0]);
      // Tag 273, the strip offset, is a 32-bit value (type 4); the others are 16-bit (type 3). In
      // little-endian order a short written as four bytes still has its value in the first two,
      // where a reader expects it.
      u16(t[0] == 273 ? 4 : 3);
      u32(1);
      u32(t[0] == 273 ? pixel : t[1]);
    }
    // A link of 0 ends the chain of pages.
    u32(p + 1 < pages ? pixel + 2 : 0);
    f.push_back(std::uint8_t(p));
    // The padding byte keeps each directory on an even offset, as TIFF requires.
    f.push_back(0);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

TEST(ChipCache, ACacheFileWithMorePagesThanItCanHoldIsWrittenAfresh) {
  TempDir dir;
  std::string photo = dir.File("many.bmp");
  Solid(photo, 160, 120, 0x007800);
  WriteOnePixelPages(dir.File("many.cch"), 20000);
  // The directory is read only as far as asked.
  EXPECT_EQ(imagelib::ReadPages(dir.File("many.cch"), 40).size(), 41u);
  auto chip = Chip(photo, 1);
  ASSERT_TRUE(chip);
  EXPECT_EQ(CentreGreen(*chip), 120);
  std::vector<imagelib::PageInfo> pages = imagelib::ReadPages(dir.File("many.cch"));
  ASSERT_EQ(pages.size(), 1u) << "the old pages are gone";
  EXPECT_EQ(pages[0].width, 80);
  EXPECT_EQ(pages[0].height, 60);
  // A cache within bounds keeps its pages: a second level joins the first.
  Chip(photo, 2);
  // Level 2 asks for 320 x 240 but is held to the photograph's 160 x 120. That differs from the 80
  // x 60 page, so it gets a page of its own.
  EXPECT_EQ(imagelib::ReadPages(dir.File("many.cch")).size(), 2u);
}

TEST(ChipCache, LevelsAndSizesFromTheSettings) {
  TempDir dir;
  TestSettings settings(dir);
  std::string photo = dir.File("p.bmp");
  Solid(photo, 640, 480, 0x010203);
  ChipCache cache;
  cache.setFileName(VPathString(photo));
  int w, h;
  cache.chipSize(2, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 240));
  settings.prefs.WriteInt("ImageWRes2", 400, "Image");
  cache.chipSize(2, w, h);
  // The missing height reads as -1, and chipSize then drops both configured values and takes the
  // built-in pair.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 240)) << "a width alone is not a size";
  settings.prefs.WriteInt("ImageHRes2", 300, "Image");
  cache.chipSize(2, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(400, 300));
  settings.prefs.WriteInt("ImageResolutions", 2, "Image");
  EXPECT_EQ(cache.levelCount(), 2);
  // With two levels configured, level 3 is refused before the photograph is looked at.
  EXPECT_EQ(std::unique_ptr<Image>(cache.getChip(3)), nullptr);
  std::unique_ptr<Image> two(cache.getChip(2));
  ASSERT_TRUE(two);
  EXPECT_EQ(SizeOf(*two), std::make_pair(400, 300));

  // An image asked for at a level's size reloads from that level's cached copy.
  Image photoAtLevel(VPathString(photo), 0);
  photoAtLevel.SetRequestedSize(400, 300);
  long decodes = imagelib::DecodeCount();
  photoAtLevel.Reload();
  EXPECT_EQ(SizeOf(photoAtLevel), std::make_pair(400, 300));
  // The single decode is the page that getChip(2) stored above.
  EXPECT_EQ(imagelib::DecodeCount() - decodes, 1);
}

std::vector<std::uint8_t> SeedPhotograph(const std::string& name) {
  const char* sources = std::getenv("CALIB3_SOURCE_DIR");
#ifdef QT_TESTCASE_SOURCEDIR
  if (!sources) sources = QT_TESTCASE_SOURCEDIR;  // the discovered tests do not get the variable
#endif
  // An unknown source directory and an unreadable seed both give an empty vector, so the caller
  // has to check for that before patching bytes.
  if (!sources) return {};
  std::ifstream in(std::string(sources) + "/tests/fuzz/photo_fuzz_seeds/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores the low bytes of v, lowest first: 8000 = 0x1F40 in two bytes becomes 40 1F, where PutBig
// gives 1F 40. Neither checks the range, so the field must lie inside f.
void PutLittle(std::vector<std::uint8_t>& f, size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}
void PutBig(std::vector<std::uint8_t>& f, size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
}
std::uint32_t Little(const std::vector<std::uint8_t>& f, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
  return v;
}

// The photograph with its header's size fields changed to claim w x h.
std::vector<std::uint8_t> Claiming(std::vector<std::uint8_t> f, const std::string& ext, std::uint32_t w,
                                   std::uint32_t h) {
  // Each branch patches fixed offsets or walks just far enough to find the size fields, relying on
  // the layout of the seed files. An unknown extension returns the bytes unchanged, which the
  // caller detects by comparing.
  if (ext == "bmp") {
    PutLittle(f, 18, w, 4);
    PutLittle(f, 22, h, 4);
  } else if (ext == "gif") {
    PutLittle(f, 6, w, 2);
    PutLittle(f, 8, h, 2);
    // The header is 13 bytes, followed by a colour table if bit 0x80 is set. Low bits of 7 mean 3
    // << 8 = 768 table bytes, so the blocks start at 781.
    size_t at = 13 + (f[10] & 0x80 ? 3u << ((f[10] & 7) + 1) : 0);
    while (f[at] == 0x21) {  // extensions before the image
      // Passes the introducer and the label; the sub-blocks follow, each led by its length, up to
      // a zero length.
      at += 2;
      while (f[at]) at += f[at] + 1u;
      ++at;
    }
    // The image descriptor has a size of its own besides the screen size above, so both are
    // changed to agree.
    PutLittle(f, at + 5, w, 2);
    PutLittle(f, at + 7, h, 2);
  } else if (ext == "iff") {
    PutBig(f, 20, w, 2);
    PutBig(f, 22, h, 2);
  } else if (ext == "jpg") {
    // Starts after the two-byte start marker. A segment's length counts its own two bytes but not
    // the marker, hence the extra 2 in each step.
    for (size_t at = 2; at + 9 < f.size(); at += 2 + (size_t(f[at + 2]) << 8 | f[at + 3])) {
      if (f[at + 1] == 0xC0 || f[at + 1] == 0xC1 || f[at + 1] == 0xC2) {
        PutBig(f, at + 5, h, 2);
        PutBig(f, at + 7, w, 2);
        break;
      }
    }
  } else if (ext == "pcx") {
    // PCX stores inclusive corners rather than a size: with a left edge of 0, a width of 8000 is
    // written as 7999.
    PutLittle(f, 8, Little(f, 4, 2) + w - 1, 2);
    PutLittle(f, 10, Little(f, 6, 2) + h - 1, 2);
  } else if (ext == "png") {
    PutBig(f, 16, w, 4);
    PutBig(f, 20, h, 4);
    // The checksum of the header chunk covers its type and data, bytes 12 to 28. It is computed
    // anew so that the file is not rejected for a wrong checksum before its missing pixels matter.
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
      c ^= f[i];
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    PutBig(f, 29, ~c, 4);
  } else if (ext == "psd") {
    PutBig(f, 14, h, 4);
    PutBig(f, 18, w, 4);
  } else if (ext == "tga") {
    PutLittle(f, 12, w, 2);
    PutLittle(f, 14, h, 2);
  } else if (ext == "tif") {
    size_t ifd = Little(f, 4, 4);
    for (size_t i = 0, n = Little(f, ifd, 2); i < n; ++i) {
      size_t entry = ifd + 2 + 12 * i;
      std::uint32_t tag = Little(f, entry, 2), type = Little(f, entry + 2, 2);
      // The value's width follows the entry's type: 2 bytes for a short, otherwise 4.
      if (tag == 256 || tag == 257) PutLittle(f, entry + 8, tag == 256 ? w : h, type == 3 ? 2 : 4);
    }
  }
  return f;
}

// A photograph whose header claims far more pixels than its bytes hold cannot be reduced:
// it has no chip, rather than one that reports the claimed size without pixels.
TEST(ChipCache, APhotographThatClaimsMoreThanItsDataHoldsHasNoChip) {
  TempDir dir;
  // Baseline for the leak check in the loop: a failed load must release every image it created.
  int live = imagelib::LiveImageCount();
  for (const char* seed : {"photo24.bmp", "photo8.gif", "photo.iff", "photo24.jpg", "photo24.pcx", "photo24.png",
                           "photo.psd", "photo24.tga", "photo24.tif"}) {
    SCOPED_TRACE(seed);
    std::vector<std::uint8_t> bytes = SeedPhotograph(seed);
    ASSERT_FALSE(bytes.empty()) << "CALIB3_SOURCE_DIR names the sources";
    std::string ext = fs::path(seed).extension().string().substr(1);
    std::vector<std::uint8_t> claiming = Claiming(bytes, ext, 8000, 6000);
    // Guards against a patch that had no effect, which would make the test prove nothing about
    // false sizes.
    ASSERT_NE(claiming, bytes);
    std::string photo = dir.File(std::string("claims.") + ext);
    std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(claiming.data()),
                                                 std::streamsize(claiming.size()));
    // The size in the header is plausible, so fitting to 80 x 60 succeeds and the failure comes
    // only when the pixels are loaded.
    EXPECT_THROW(Chip(photo, 1), FileException);
    EXPECT_FALSE(fs::exists(dir.File("claims.cch")));
    EXPECT_EQ(imagelib::LiveImageCount(), live);
    // The same photograph as it was gives its chip.
    std::ofstream(photo, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto chip = Chip(photo, 1);
    ASSERT_TRUE(chip);
    EXPECT_GE(chip->GetImageHandle(), 0);
    // All seeds share the stem "claims" and so one cache file; removing it lets the next round's
    // check that none exists hold.
    fs::remove(dir.File("claims.cch"));
  }
}

// A level's size from the settings is never larger than the photograph.
TEST(ChipCache, ALevelLargerThanThePhotographIsThePhotographsSize) {
  TempDir dir;
  TestSettings settings(dir);
  std::string photo = dir.File("small.bmp");
  Solid(photo, 160, 120, 0x004000);
  settings.prefs.WriteInt("ImageWRes1", 1600, "Image");
  settings.prefs.WriteInt("ImageHRes1", 1200, "Image");
  auto chip = Chip(photo, 1);
  ASSERT_TRUE(chip);
  EXPECT_EQ(SizeOf(*chip), std::make_pair(160, 120));
  EXPECT_EQ(CentreGreen(*chip), 64);
  // The huge width does not matter here: the height of 60 is the tighter limit, giving 160 * 60 /
  // 120 = 80 columns, which is within the photograph.
  settings.prefs.WriteInt("ImageWRes1", 100000, "Image");
  settings.prefs.WriteInt("ImageHRes1", 60, "Image");
  chip = Chip(photo, 1);
  ASSERT_TRUE(chip);
  EXPECT_EQ(SizeOf(*chip), std::make_pair(80, 60));
}

// One cache file serves every photograph of one stem, one of each kind the choosers offer.
TEST(ChipCache, ACacheFileKeepsThePagesOfEveryKindOfPhotographOfOneStem) {
  TempDir dir;
  std::string photo = dir.File("stem.bmp");
  Solid(photo, 160, 120, 0x005000);
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  const int kinds = patterns.count();
  patterns.deleteAll();
  ASSERT_GT(kinds, 13);
  // Three built-in levels of every other kind.
  const int others = 3 * (kinds - 1);
  // With 14 kinds these are 39 pages against a limit of 3 * 14 = 42, so the file is accepted. None
  // of them matches the photograph, and its own chip is added as one more page.
  WriteOnePixelPages(dir.File("stem.cch"), others);
  auto chip = Chip(photo, 1);
  ASSERT_TRUE(chip);
  EXPECT_EQ(imagelib::ReadPages(dir.File("stem.cch")).size(), size_t(others) + 1) << "the other pages are kept";
}

TEST(ChipCache, PhotoCdIsReadAtAResolutionInsteadOfCached) {
  TempDir dir;
  std::string photo = dir.File("cd.pcd");
  Solid(photo, 768, 512, 0x808080);
  auto chip = Chip(photo, 3);
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->GetImageIndex(), 0);
  // Level 3 is 640 x 480 and the photograph is wider in proportion, so the height is 512 * 640 /
  // 768 = 426.67, cut to 426. A width of 640 selects index 0.
  EXPECT_EQ(SizeOf(*chip), std::make_pair(640, 426));
  EXPECT_FALSE(fs::exists(dir.File("cd.cch")));
  EXPECT_EQ(ChipCache::photoCDIndex(2000), 4);
  // The limits are inclusive: 192 still gives 2, while 385 is the first width past the 384 step.
  EXPECT_EQ(ChipCache::photoCDIndex(192), 2);
  EXPECT_EQ(ChipCache::photoCDIndex(385), 0);
}

}  // namespace
