/*
 * Keeps decoded images as packed bitmaps in a process-wide table and lets callers load, edit and
 * save them through integer handles. Loading identifies a file by its leading bytes, sends it to a
 * matching decoder or to the GraphicsMagick fallback, scales the result if a load size is set, and
 * puts it in the table. Editing calls look up the handle and change its bitmap in place or swap in
 * a new one, while saving and region copying first cut out the entry's current region. Only the
 * decode counter and the pixel limit are atomic, so calls that touch the table or the other
 * settings must not overlap. DecodeRows bypasses the table and writes into the caller's buffer.
 */
#include "platform/imagelib/ImageLib.h"

#include "platform/imagelib/ImageLibInternal.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace imagelib {

using detail::Dib;

namespace {

// One image in the table. The region is in pixels from the top left and must stay inside the
// bitmap, because CutRegion copies it without checking. Code that swaps in a bitmap of another
// size therefore has to call WholeRegion afterwards.
struct Entry {
  Dib dib;
  int regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
  std::string note;
  void WholeRegion() {
    regionX = regionY = 0;
    regionWidth = dib.Width();
    regionHeight = dib.Height();
  }
};

struct State {
  std::map<int, std::unique_ptr<Entry>> images;
  // Only ever counts up, so a freed handle is not given out again and a stale one finds nothing.
  // Handles start at 0, which is a valid handle.
  int nextHandle = 0;
  void* rowUserData = nullptr;
  RowCallback rowCallback = nullptr;
  int loadWidth = 0, loadHeight = 0;
  int quality = 75;
  std::atomic<long> decodes{0};
  // Largest block in bytes that Dib::Make has asked for since the value was last read, header and
  // palette included. It is noted before the allocation, so a request that failed counts too.
  size_t largestBuffer = 0;
  // Read by DecodeRows on other threads.
  std::atomic<int64_t> pixelLimit{kDefaultPixelLimit};
};

// A function-local static is built on first use, so it is ready even when called during another
// file's static initialisation.
State& Lib() {
  static State state;
  return state;
}

// The table keeps ownership. The entries sit behind unique_ptr, so the pointer survives other
// images being added or freed and dies only with its own handle.
Entry* Find(int handle) {
  auto it = Lib().images.find(handle);
  return it == Lib().images.end() ? nullptr : it->second.get();
}

// Moves the bitmap into a new entry whose region covers all of it, and returns the new handle.
int Adopt(Dib&& dib) {
  auto entry = std::unique_ptr<Entry>(new (std::nothrow) Entry);
  if (!entry) return kErrorMemory;
  entry->dib = std::move(dib);
  entry->WholeRegion();
  int handle = Lib().nextHandle++;
  Lib().images[handle] = std::move(entry);
  return handle;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A dot counts only after the last slash: "scans.old/page" gives an empty string, while
// "a/PAGE.TIF" gives "tif".
std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

int FormatByExtension(const std::string& ext) {
  static const std::map<std::string, int> table = {
      {"bmp", kFormatBmp},  {"tif", kFormatTiff},  {"tiff", kFormatTiff}, {"gif", kFormatGif},
      {"pcx", kFormatPcx},  {"dcx", kFormatDcx},   {"tga", kFormatTga},   {"pct", kFormatPict},
      {"pict", kFormatPict}, {"jpg", kFormatJpeg}, {"jpeg", kFormatJpeg}, {"jpe", kFormatJpeg},
      {"dib", kFormatDib},  {"iff", kFormatIlbm},  {"lbm", kFormatIlbm},  {"ilbm", kFormatIlbm},
      {"wmf", kFormatWmf},  {"psd", kFormatPsd},   {"pcd", kFormatPhotoCD}, {"cch", kFormatTiff},
  };
  auto it = table.find(ext);
  return it == table.end() ? kFormatUnknown : it->second;
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Rounds before limiting, so 254.6 becomes 255 and -3.2 becomes 0.
uint8_t ClampByte(double v) {
  long r = std::lround(v);
  return uint8_t(std::clamp(r, 0L, 255L));
}

}  // namespace

// The weights 29, 150 and 77 add up to 256, so the shift by 8 divides by their sum and the 128
// rounds to nearest. White stays white: 255 * 256 + 128 shifted right by 8 is 255.
void GreyFromBgr(const uint8_t* bgr, int width, uint8_t* grey) {
  for (int x = 0; x < width; ++x, bgr += 3)
    grey[x] = uint8_t((29u * bgr[0] + 150u * bgr[1] + 77u * bgr[2] + 128u) >> 8);
}

// Four bytes for each of 2, 16 or 256 colours. Other depths give 0, which Dib::CopyFrom uses to
// turn down depths other than 24 that have no palette.
int PaletteBytes(int bitCount) {
  switch (bitCount) {
    case 1: return 8;
    case 4: return 64;
    case 8: return 1024;
    default: return 0;
  }
}

// Rows are padded to a multiple of four bytes. A 24-bit row of 5 pixels has 15 bytes and takes 16;
// a 1-bit row of 33 pixels needs 5 bytes and takes 8. The product is formed in 64 bits so that a
// wide row cannot overflow an int.
size_t RowStride(int width, int bitCount) {
  if (width <= 0) return 0;
  uint64_t bits = uint64_t(width) * uint64_t(bitCount);
  uint64_t bytes = (bits + 7) / 8;
  return size_t((bytes + 3) & ~uint64_t(3));
}

namespace detail {

// Allocates header, palette and pixel rows as one block. Only the header and palette are cleared;
// the pixels, row padding included, hold garbage until the caller writes them. On failure the
// previous contents remain.
int Dib::Make(int width, int height, int bitCount) {
  if (width <= 0 || height <= 0) return kErrorInvalid;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return kErrorInvalid;
  size_t stride = RowStride(width, bitCount);
  size_t head = sizeof(BitmapInfoHeader) + size_t(PaletteBytes(bitCount));
  // Dividing instead of multiplying keeps the test itself from overflowing, and guarantees that
  // the total computed next fits in size_t.
  if (stride == 0 || size_t(height) > (SIZE_MAX - head) / stride) return kErrorMemory;
  size_t total = head + stride * size_t(height);
  Lib().largestBuffer = std::max(Lib().largestBuffer, total);
  uint8_t* block = new (std::nothrow) uint8_t[total];
  if (!block) return kErrorMemory;
  data.reset(block);
  size = total;
  std::memset(block, 0, head);
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = uint16_t(bitCount);
  // The header field has 32 bits, so larger images store the maximum here; the size member keeps
  // the real byte count.
  header.sizeImage = uint32_t(std::min<size_t>(stride * size_t(height), UINT32_MAX));
  std::memcpy(block, &header, sizeof header);
  return 0;
}

// Accepts only uncompressed, bottom-up bitmaps with a positive height. A longer header or a short
// palette is allowed in the input, but the result has the plain header and the full palette for
// its depth, with the missing colours left black.
int Dib::CopyFrom(const uint8_t* packed, size_t bytes) {
  if (!packed || bytes < sizeof(BitmapInfoHeader)) return kErrorInvalid;
  BitmapInfoHeader header;
  std::memcpy(&header, packed, sizeof header);
  if (header.size < sizeof(BitmapInfoHeader) || header.compression != 0 || header.planes != 1 ||
      header.height <= 0 || header.width <= 0)
    return kErrorInvalid;
  int bits = header.bitCount;
  if (PaletteBytes(bits) == 0 && bits != 24) return kErrorInvalid;
  // The block must hold what the header announces before anything is allocated for it.
  size_t colours = header.clrUsed ? header.clrUsed : size_t(PaletteBytes(bits) / 4);
  if (colours > size_t(PaletteBytes(bits) / 4)) return kErrorInvalid;
  size_t stride = RowStride(header.width, bits);
  size_t paletteAt = header.size;
  size_t pixelsAt = paletteAt + colours * 4;
  // The first test must come first, because bytes - pixelsAt would wrap around if the palette ran
  // past the end. For a 10 by 10 image of 8 bits with a 40-byte header and 16 colours, the pixels
  // start at 104 and need 10 rows of 12 bytes, so 224 bytes are the minimum.
  if (pixelsAt > bytes || size_t(header.height) > (bytes - pixelsAt) / stride) return kErrorInvalid;
  size_t pixelBytes = stride * size_t(header.height);
  // Built in a local bitmap and moved over at the end, so a failure leaves this object as it was.
  Dib copy;
  int made = copy.Make(header.width, header.height, bits);
  if (made != 0) return made;
  std::memcpy(copy.Palette(), packed + paletteAt, colours * 4);
  std::memcpy(copy.Pixels(), packed + pixelsAt, pixelBytes);
  *this = std::move(copy);
  return 0;
}

// Rows count from the top, and the leftmost pixel sits in the highest bits of its byte. At 1 bit,
// x = 10 is in byte 1 and is shifted down by 5. Neither coordinate is checked, and the result is a
// palette index only for depths up to 8.
int Dib::Index(int x, int top) const {
  const uint8_t* row = Row(top);
  switch (Bits()) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default: return row[x];
  }
}

// Changes only the bits of the one pixel and keeps its neighbours in the same byte, so the row
// must already hold defined values. Bits of the value beyond the depth are dropped.
void Dib::SetIndex(int x, int top, int value) {
  uint8_t* row = Row(top);
  switch (Bits()) {
    case 1: {
      uint8_t mask = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t((value & 1) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
      break;
    }
    case 4:
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (value & 15));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (value & 15) << 4);
      break;
    default: row[x] = uint8_t(value);
  }
}

// Spreads the entries evenly from black to white: 2 entries give 0 and 255, 16 go up in steps of
// 17, and 256 make each index equal to its grey value. A single entry would divide by zero, hence
// the test on n.
void Dib::SetGreyRamp() {
  int n = PaletteSize();
  for (int i = 0; i < n; ++i) {
    uint8_t v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
    Palette()[i] = RgbQuad{v, v, v, 0};
  }
}

// True only when every index equals its own grey value, so that arithmetic on indexes is
// arithmetic on brightness. ResizeDib depends on this.
bool Dib::IsGreyRamp() const {
  if (Bits() != 8) return false;
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& q = Palette()[i];
    if (q.red != i || q.green != i || q.blue != i) return false;
  }
  return true;
}

int CheckPixels(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return kErrorInvalid;
  // Read once, since another thread may change the limit between the comparisons. Zero switches
  // the check off. Dividing avoids overflow: with a limit of 100 and a width of 30, 100 / 30 is 3,
  // so a height of 3 passes and 4 is too large.
  int64_t limit = Lib().pixelLimit;
  if (limit > 0 && (width > limit || height > limit / width)) return kErrorTooLarge;
  return 0;
}

int64_t FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return int64_t(info.st_size);
}

// Follows symbolic links and turns away directories, pipes and devices, which have no usable
// length or could block a read.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads the whole file into memory. An empty file succeeds with an empty vector. After a false
// result the vector may already have been resized, so its contents must not be used.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  if (length < 0) return false;
  in.seekg(0);
  try {
    bytes.resize(size_t(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  return bool(in) || length == 0;
}

namespace {

// Exact (n + d / 2) / d by a multiply for the small divisors of a box.
class RoundedDivider {
 public:
  // Holds one multiplier per count, filled in on first use. From 65536 upwards the table stays
  // empty and every call divides normally, because the multiply is exact only for smaller counts.
  explicit RoundedDivider(uint32_t largest) : table(largest < 65536 ? largest + 1 : 0, 0) {}
  uint32_t operator()(uint32_t sum, uint32_t count) {
    // Adding half the count rounds to nearest: a sum of 10 over 4 pixels becomes 12 / 4 = 3.
    uint32_t n = sum + count / 2;
    if (count >= table.size()) return n / count;
    uint64_t& m = table[count];
    // Zero marks a slot not yet computed; a real multiplier is never zero. Byte sums stay within
    // the bound: 65535 pixels of 255 plus half the count make 16744192, just under 2^24.
    if (!m) m = (uint64_t(1) << 40) / count + 1;  // exact for n < 2^24 and count < 2^16
    return uint32_t((n * m) >> 40);
  }

 private:
  std::vector<uint64_t> table;
};

// The output must already have the requested size and the same depth. Shrinking 10 columns to 3
// averages columns 0-2, 3-5 and 6-9, without gaps or overlap. Enlarging 2 to 4 gives the starts 0,
// 0, 1, 1 with one pixel each, so pixels are repeated.
void BoxResize(const Dib& in, int width, int height, int channels, Dib& out) {
  int sw = in.Width(), sh = in.Height();
  // Each output pixel averages the source box [x0, x0 + n) by [y0, y0 + m), at least one pixel.
  std::vector<int> xFirst(static_cast<size_t>(width)), xCount(static_cast<size_t>(width));
  int widest = 1, tallest = 1;
  for (int x = 0; x < width; ++x) {
    int a = int(int64_t(x) * sw / width), b = std::max(int(int64_t(x + 1) * sw / width), a + 1);
    xFirst[size_t(x)] = a * channels;
    xCount[size_t(x)] = b - a;
    widest = std::max(widest, b - a);
  }
  for (int y = 0; y < height; ++y) {
    int a = int(int64_t(y) * sh / height), b = std::max(int(int64_t(y + 1) * sh / height), a + 1);
    tallest = std::max(tallest, b - a);
  }
  // The cap keeps the box area within 32 bits. A capped value is still above the divider's table
  // limit, so it simply selects plain division.
  RoundedDivider divide(uint32_t(std::min<int64_t>(int64_t(widest) * tallest, 1 << 20)));
  // One output row of running totals is enough, because the source rows of each box are added up
  // before the next output row begins.
  std::vector<uint32_t> sums(size_t(width) * size_t(channels));
  for (int y = 0; y < height; ++y) {
    int ya = int(int64_t(y) * sh / height), yb = std::max(int(int64_t(y + 1) * sh / height), ya + 1);
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = ya; sy < yb; ++sy) {
      const uint8_t* src = in.Row(sy);
      uint32_t* s = sums.data();
      for (int x = 0; x < width; ++x, s += channels) {
        const uint8_t* p = src + xFirst[size_t(x)];
        int n = xCount[size_t(x)];
        if (channels == 3) {
          uint32_t b = 0, g = 0, r = 0;
          for (int k = 0; k < n; ++k, p += 3) {
            b += p[0];
            g += p[1];
            r += p[2];
          }
          s[0] += b;
          s[1] += g;
          s[2] += r;
        } else {
          uint32_t v = 0;
          for (int k = 0; k < n; ++k) v += p[k];
          s[0] += v;
        }
      }
    }
    uint8_t* dst = out.Row(y);
    const uint32_t* s = sums.data();
    for (int x = 0; x < width; ++x) {
      uint32_t count = uint32_t(xCount[size_t(x)]) * uint32_t(yb - ya);
      for (int c = 0; c < channels; ++c) *dst++ = uint8_t(divide(*s++, count));
    }
  }
}

}  // namespace

// Averages true colour and exact grey ramps. Other palettes take the nearest source pixel, since
// the mean of two indexes could name an unrelated colour. The input is read completely before out
// is assigned, so both may be the same bitmap.
int ResizeDib(const Dib& in, int width, int height, Dib& out) {
  if (in.Empty() || width <= 0 || height <= 0) return kErrorInvalid;
  Dib result;
  int made = result.Make(width, height, in.Bits());
  if (made != 0) return made;
  std::memcpy(result.Palette(), in.Palette(), size_t(PaletteBytes(in.Bits())));
  if (in.Bits() == 24) {
    BoxResize(in, width, height, 3, result);
  } else if (in.IsGreyRamp()) {
    BoxResize(in, width, height, 1, result);
  } else {
    int sw = in.Width(), sh = in.Height();
    for (int y = 0; y < height; ++y) {
      // Samples at the centre of each output pixel: shrinking 10 rows to 3 picks rows 1, 5 and 8.
      int sy = int((int64_t(2 * y + 1) * sh) / (2 * int64_t(height)));
      for (int x = 0; x < width; ++x) {
        int sx = int((int64_t(2 * x + 1) * sw) / (2 * int64_t(width)));
        result.SetIndex(x, y, in.Index(sx, sy));
      }
    }
  }
  out = std::move(result);
  return 0;
}

}  // namespace detail

// Load copies both values when it starts, so a change applies to later loads. Passing false for
// install clears them, whatever the other arguments are.
void SetRowCallback(void* userData, RowCallback callback, bool install) {
  Lib().rowUserData = install ? userData : nullptr;
  Lib().rowCallback = install ? callback : nullptr;
}

// Negative values become 0, which CheckPixels takes as no limit.
void SetPixelLimit(int64_t pixels) { Lib().pixelLimit = std::max<int64_t>(0, pixels); }

int64_t PixelLimit() { return Lib().pixelLimit; }

// Stays in force for later Load calls until changed. Both sides must be positive; if either is 0,
// Load keeps the image's own size.
void SetLoadSize(int width, int height) {
  Lib().loadWidth = std::max(0, width);
  Lib().loadHeight = std::max(0, height);
}

// Judges by content first and falls back on the extension only when no signature matches, so a
// JPEG named "x.bmp" is still treated as a JPEG.
int FileFormat(const std::string& path) {
  if (!detail::IsRegularFile(path)) return kFormatUnknown;
  std::ifstream in(path, std::ios::binary);
  if (!in) return kFormatUnknown;
  // Large enough for the signature at offset 2048, which ends at byte 2055.
  uint8_t head[2056] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  size_t got = size_t(in.gcount());
  // Matches only if the whole signature was really read, so the zero fill after a short file is
  // never compared.
  auto starts = [&](const char* magic, size_t at = 0) {
    size_t n = std::strlen(magic);
    return got >= at + n && std::memcmp(head + at, magic, n) == 0;
  };
  if (starts("PCD_IPI", 2048)) return kFormatPhotoCD;
  if (starts("BM")) return kFormatBmp;
  // The two letters alone are weak evidence, so the version number 42 must follow in the matching
  // byte order. Otherwise the later tests still get their turn.
  if (starts("II*") || starts("MM")) {
    if (got >= 4 && (head[0] == 'I' ? head[3] == 0 : head[2] == 0 && head[3] == 42)) return kFormatTiff;
  }
  if (starts("GIF8")) return kFormatGif;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return kFormatJpeg;
  if (starts("FORM") && (starts("ILBM", 8) || starts("PBM ", 8))) return kFormatIlbm;
  if (starts("8BPS")) return kFormatPsd;
  if (got >= 4 && LittleEndian32(head) == 0x3ADE68B1u) return kFormatDcx;
  if (got >= 4 && LittleEndian32(head) == 0x9AC6CDD7u) return kFormatWmf;
  // Two bytes are easily matched by chance, so this test comes after the longer signatures.
  if (got >= 2 && head[0] == 0x0A && head[1] <= 5) return kFormatPcx;
  // A bare DIB has no signature; its leading header size is the only sign.
  if (got >= 40) {
    uint32_t size = LittleEndian32(head);
    if (size == 40 || size == 108 || size == 124) return kFormatDib;
  }
  return FormatByExtension(Extension(path));
}

namespace {

// Uncompressed BMP and DIB files are the library's own layout: read directly.
int DecodeBmp(const std::string& path, int format, detail::LoadContext& context, Dib& out) {
  std::vector<uint8_t> file;
  if (!detail::ReadFileBytes(path, file)) return kErrorInvalid;
  // A BMP file has a 14-byte file header in front of the bitmap header; a DIB file starts with the
  // bitmap header itself.
  size_t skip = format == kFormatBmp ? 14 : 0;
  if (file.size() < skip + sizeof(BitmapInfoHeader)) return detail::kFallBack;
  BitmapInfoHeader header;
  std::memcpy(&header, file.data() + skip, sizeof header);
  int bits = header.bitCount;
  size_t colours = header.clrUsed ? header.clrUsed : size_t(PaletteBytes(bits) / 4);
  // Compressed, top-down or otherwise unusual bitmaps are not errors here: they go back to Decode,
  // which hands them to the general reader.
  if (header.compression != 0 || header.height <= 0 || header.size != sizeof(BitmapInfoHeader) ||
      header.planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24) ||
      colours > size_t(PaletteBytes(bits) / 4))
    return detail::kFallBack;
  // CopyFrom expects the pixels directly after the palette, so a file with a gap takes the other
  // route. With 256 colours and a 40-byte header, the offset must be 14 + 40 + 1024 = 1078.
  if (format == kFormatBmp && LittleEndian32(file.data() + 10) != 14 + header.size + colours * 4)
    return detail::kFallBack;
  if (int r = detail::CheckPixels(header.width, header.height); r != 0) return r;
  Dib dib;
  int r = dib.CopyFrom(file.data() + skip, file.size() - skip);
  if (r != 0) return r;  // a file shorter than its rows is truncated, for any reader
  // The rows are reported after the copy is complete. If one is refused, the local bitmap is
  // dropped and out stays untouched.
  for (int y = 0; y < dib.Height(); ++y)
    if (!context.Row(y)) return kErrorAborted;
  out = std::move(dib);
  return 0;
}

// The direct readers handle image 0 only. For BMP, DIB and JPEG, a fallback answer or a higher
// index leads to GraphicsMagick; for ILBM and PSD the dedicated decoder's answer is final and a
// higher index is an error.
int Decode(const std::string& path, int format, int imageIndex, detail::LoadContext& context, Dib& out) {
  int result = detail::kFallBack;
  if ((format == kFormatBmp || format == kFormatDib) && imageIndex == 0) result = DecodeBmp(path, format, context, out);
  if (format == kFormatJpeg && imageIndex == 0) result = detail::DecodeJpeg(path, context, out);
  if (format == kFormatIlbm) return imageIndex == 0 ? detail::DecodeIlbm(path, context, out) : kErrorInvalid;
  if (format == kFormatPsd) return imageIndex == 0 ? detail::DecodePsd(path, context, out) : kErrorInvalid;
  if (result == detail::kFallBack) result = detail::DecodeMagick(path, format, imageIndex, context, out);
  return result;
}

}  // namespace

// Returns a new handle or an error code. The callback and load size are copied into the context
// first, so the whole decode works with one set of values.
int Load(const std::string& path, int imageIndex) {
  if (imageIndex < 0 || !detail::IsRegularFile(path)) return kErrorInvalid;
  detail::LoadContext context;
  context.userData = Lib().rowUserData;
  context.callback = Lib().rowCallback;
  context.wantWidth = Lib().loadWidth;
  context.wantHeight = Lib().loadHeight;
  if (context.wantWidth == 0 || context.wantHeight == 0) context.wantWidth = context.wantHeight = 0;
  ++Lib().decodes;
  Dib dib;
  int result = Decode(path, FileFormat(path), imageIndex, context, dib);
  // Checked before the result, so that a cancelled load is reported as such whatever the decoder
  // returned.
  if (context.aborted) return kErrorAborted;
  // A positive code would look like a handle to the caller, so it is turned into an error.
  if (result != 0) return result < 0 ? result : kErrorInvalid;
  // The decoder is told the wanted size but need not have met it, so the bitmap is scaled here if
  // it differs.
  if (context.wantWidth && (dib.Width() != context.wantWidth || dib.Height() != context.wantHeight)) {
    Dib resized;
    int r = detail::ResizeDib(dib, context.wantWidth, context.wantHeight, resized);
    if (r != 0) return r;
    dib = std::move(resized);
  }
  return Adopt(std::move(dib));
}

// Handles JPEG only. The allocate function receives width and height and must supply width *
// height bytes, as the rows are written without padding; returning null stops the scan. The load
// size and row callback play no part.
int DecodeRows(const std::string& path, int channel, const std::function<uint8_t*(int, int)>& allocate) {
  if (channel < 0 || channel > kChannelGrey || !detail::IsRegularFile(path) || FileFormat(path) != kFormatJpeg)
    return kErrorUnsupported;
  ++Lib().decodes;
  // Rows are converted as they come: no whole decode is held beside the answer.
  uint8_t* out = nullptr;
  int width = 0;
  const int result = detail::ScanJpeg(
      path,
      [&](int w, int h) {
        out = allocate(w, h);
        width = w;
        return out != nullptr;
      },
      [&](int y, const uint8_t* src, int bits) {
        uint8_t* row = out + size_t(y) * size_t(width);
        // A grey source has a single channel, so its bytes are the answer for whichever channel
        // was asked. In colour rows the channel number is the byte offset within each blue, green,
        // red triple.
        if (bits == 8) {
          std::memcpy(row, src, size_t(width));
        } else if (channel == kChannelGrey) {
          GreyFromBgr(src, width, row);
        } else {
          for (int x = 0; x < width; ++x) row[x] = src[3 * x + channel];
        }
      });
  if (result == detail::kFallBack) return kErrorUnsupported;
  return result < 0 ? result : result != 0 ? kErrorInvalid : 0;
}

// Loads the first image at its own size by clearing the load size for the duration of the call and
// then putting it back.
int LoadFile(const std::string& path) {
  int width = Lib().loadWidth, height = Lib().loadHeight;
  SetLoadSize(0, 0);
  int handle = Load(path, 0);
  SetLoadSize(width, height);
  return handle;
}

// Fills in info without creating a handle. Whatever goes wrong, the caller sees the one code
// kErrorNoHeader.
int ReadHeader(const std::string& path, int imageIndex, HeaderInfo* info) {
  if (!info || imageIndex < 0 || !detail::IsRegularFile(path)) return kErrorNoHeader;
  int format = FileFormat(path);
  int result = detail::kFallBack;
  if (format == kFormatJpeg && imageIndex == 0) result = detail::JpegHeader(path, info);
  if (format == kFormatIlbm) result = imageIndex == 0 ? detail::IlbmHeader(path, info) : kErrorNoHeader;
  if (format == kFormatPsd) result = imageIndex == 0 ? detail::PsdHeader(path, info) : kErrorNoHeader;
  if (result == detail::kFallBack) result = detail::MagickHeader(path, format, imageIndex, info);
  return result == 0 ? 0 : kErrorNoHeader;
}

int ImageCount(const std::string& path) {
  if (!detail::IsRegularFile(path)) return 0;
  int format = FileFormat(path);
  HeaderInfo info;
  // These formats count as one image, provided the header can be read; the others are counted by
  // GraphicsMagick.
  if (format == kFormatJpeg || format == kFormatIlbm || format == kFormatPsd || format == kFormatPhotoCD)
    return ReadHeader(path, 0, &info) == 0 ? 1 : 0;
  return detail::MagickImageCount(path, format);
}

// An unknown handle is ignored, so freeing twice does no harm. Pointers obtained from GetDib for
// this handle become invalid.
void Free(int handle) { Lib().images.erase(handle); }

int LiveImageCount() { return int(Lib().images.size()); }

long DecodeCount() { return Lib().decodes; }

// Reading also resets the value to zero, so each call covers the time since the previous one.
size_t LargestPixelBuffer() { return std::exchange(Lib().largestBuffer, 0); }

// The returned memory belongs to the table and must not be freed by the caller. It is valid until
// the handle is freed or Resize or PromoteTo24 replaces the bitmap. Null output pointers are
// skipped.
uint8_t* GetDib(int handle, int* width, int* height, int* bitCount) {
  Entry* e = Find(handle);
  if (!e) return nullptr;
  if (width) *width = e->dib.Width();
  if (height) *height = e->dib.Height();
  if (bitCount) *bitCount = e->dib.Bits();
  return e->dib.Data();
}

size_t GetDibSize(int handle) {
  Entry* e = Find(handle);
  return e ? e->dib.Size() : 0;
}

// Copies the data, so the caller may release its buffer afterwards.
int FromDib(const uint8_t* packedDib, size_t size) {
  Dib dib;
  int r = dib.CopyFrom(packedDib, size);
  return r != 0 ? r : Adopt(std::move(dib));
}

int CreateBlank(int width, int height, int bitCount) {
  if (bitCount != 8 && bitCount != 24) return kErrorInvalid;
  Dib dib;
  int r = dib.Make(width, height, bitCount);
  if (r != 0) return r;
  if (bitCount == 8) dib.SetGreyRamp();
  // Make leaves the pixels unset, so they are cleared here, padding included. Zero is black at
  // both depths, thanks to the grey ramp at 8 bits.
  std::memset(dib.Pixels(), 0, dib.Stride() * size_t(height));
  return Adopt(std::move(dib));
}

namespace {

// Copies the region into a bitmap of its own with the same depth and palette. It relies on the
// bounds that SetRegion and WholeRegion maintain.
int CutRegion(const Entry& e, Dib& out) {
  const Dib& in = e.dib;
  Dib cut;
  int r = cut.Make(e.regionWidth, e.regionHeight, in.Bits());
  if (r != 0) return r;
  std::memcpy(cut.Palette(), in.Palette(), size_t(PaletteBytes(in.Bits())));
  for (int y = 0; y < e.regionHeight; ++y) {
    if (in.Bits() == 24 || in.Bits() == 8) {
      size_t bpp = size_t(in.Bits() / 8);
      std::memcpy(cut.Row(y), in.Row(e.regionY + y) + size_t(e.regionX) * bpp, size_t(e.regionWidth) * bpp);
      // Make does not clear the padding, and without this stray memory contents would travel along
      // with the copy.
      std::memset(cut.Row(y) + size_t(e.regionWidth) * bpp, 0, cut.Stride() - size_t(e.regionWidth) * bpp);
    } else {
      // SetIndex keeps the other bits of a byte, so the row needs defined contents first.
      std::memset(cut.Row(y), 0, cut.Stride());
      for (int x = 0; x < e.regionWidth; ++x) cut.SetIndex(x, y, in.Index(e.regionX + x, e.regionY + y));
    }
  }
  out = std::move(cut);
  return 0;
}

}  // namespace

// Renames a finished temporary file over the target, with the target's permissions
// (or the usual ones for a new file: mkstemp makes files private).
bool detail::ReplaceFile(const std::string& from, const std::string& to) {
  struct stat old {};
  mode_t mode;
  if (stat(to.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is changed and restored at once. This affects
    // the whole process for a moment. A mask of 022 gives a new file mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  chmod(from.c_str(), mode);
  // The rename needs both names on the same file system. If it fails, the temporary file is
  // removed and the target remains as it was.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  std::remove(from.c_str());
  return false;
}

// The new image starts with a region covering all of itself, and the note is not carried over.
int CopyRegion(int handle) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  Dib cut;
  int r = CutRegion(*e, cut);
  return r != 0 ? r : Adopt(std::move(cut));
}

void SetSaveQuality(int quality) { Lib().quality = std::clamp(quality, 1, 100); }

// Writes only the current region, not the whole bitmap. The cache format takes its own path, is
// the only one to receive the note, and skips the temporary file used below.
int Save(int handle, const std::string& path, int formatCode) {
  Entry* e = Find(handle);
  if (!e || path.empty()) return kErrorInvalid;
  Dib cut;
  if (CutRegion(*e, cut) != 0) return kErrorMemory;
  if (formatCode == kFormatCache) return detail::MagickSaveCachePage(cut, e->note, path);
  // With kFormatFromName, "x.tif" maps to TIFF, while "x.png" is not in the table and passes "png"
  // on as the format name. "x.psd" is recognised but has no writer listed here, so it is refused.
  int format = formatCode == kFormatFromName ? FormatByExtension(Extension(path)) : formatCode;
  static const std::map<int, std::string> magick = {
      {kFormatBmp, "BMP3"}, {kFormatDib, "BMP3"}, {kFormatTiff, "TIFF"}, {kFormatGif, "GIF"},
      {kFormatPcx, "PCX"},  {kFormatDcx, "DCX"},  {kFormatTga, "TGA"},   {kFormatPict, "PICT"},
      {kFormatJpeg, "JPEG"}, {kFormatPhotoCD, "PCD"},
  };
  std::string name;
  auto it = magick.find(format);
  if (it != magick.end())
    name = it->second;
  else if (formatCode == kFormatFromName && !Extension(path).empty() && format == kFormatUnknown)
    name = Extension(path);  // any other format GraphicsMagick writes, by its usual extension
  else
    return kErrorInvalid;
  // Written beside the target and renamed over it, so a failed save keeps the old file.
  std::string temp = path + ".XXXXXX";
  // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated copy of
  // the name.
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) return kErrorInvalid;
  // The file now exists and its name is taken; the writer opens it by name. The random ending says
  // nothing about the format, which is why the format name is passed separately.
  close(fd);
  temp = pattern.data();
  int r = detail::MagickSave(cut, temp, name, Lib().quality);
  if (r != 0) {
    std::remove(temp.c_str());
    return r;
  }
  return detail::ReplaceFile(temp, path) ? 0 : kErrorInvalid;
}

void SetNote(int handle, const std::string& note) {
  if (Entry* e = Find(handle)) e->note = note;
}

// Returns an empty list for files that are not TIFF or cannot be read, so the caller cannot tell
// these from a file without pages.
std::vector<PageInfo> ReadPages(const std::string& path, size_t limit) {
  std::vector<uint8_t> file;
  if (FileFormat(path) != kFormatTiff || !detail::ReadFileBytes(path, file)) return {};
  return detail::TiffPages(file, limit);
}

// Scales the whole bitmap whatever the region is, then resets the region, as the old one might
// reach outside. On failure the image stays unchanged.
int Resize(int handle, int width, int height) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  Dib out;
  int r = detail::ResizeDib(e->dib, width, height, out);
  if (r != 0) return r;
  e->dib = std::move(out);
  e->WholeRegion();
  return 0;
}

// Replaces each index by its palette colour. The size stays the same, so the region remains valid
// and is kept. An image that already has 24 bits is left alone.
int PromoteTo24(int handle) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  if (e->dib.Bits() == 24) return 0;
  Dib out;
  int r = out.Make(e->dib.Width(), e->dib.Height(), 24);
  if (r != 0) return r;
  for (int y = 0; y < out.Height(); ++y) {
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      const RgbQuad& q = e->dib.Palette()[e->dib.Index(x, y)];
      dst[3 * x] = q.blue;
      dst[3 * x + 1] = q.green;
      dst[3 * x + 2] = q.red;
    }
  }
  e->dib = std::move(out);
  return 0;
}

int GetRegion(int handle, int* x, int* y, int* width, int* height) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  if (x) *x = e->regionX;
  if (y) *y = e->regionY;
  if (width) *width = e->regionWidth;
  if (height) *height = e->regionHeight;
  return 0;
}

int SetRegion(int handle, int x, int y, int width, int height) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  // Written as a subtraction because x + width could overflow. In an image 100 wide, x = 60 with
  // width 50 fails, since 60 is greater than 100 - 50.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > e->dib.Width() - width ||
      y > e->dib.Height() - height)
    return kErrorInvalid;
  e->regionX = x;
  e->regionY = y;
  e->regionWidth = width;
  e->regionHeight = height;
  return 0;
}

// Filters the whole image and ignores the region. At 8 bits it works on the stored bytes without
// consulting the palette.
int Convolve3x3(int handle, const int8_t kernel[9]) {
  Entry* e = Find(handle);
  if (!e || !kernel) return kErrorInvalid;
  Dib& dib = e->dib;
  if (dib.Bits() != 8 && dib.Bits() != 24) return kErrorInvalid;
  int channels = dib.Bits() / 8;
  int divisor = 0;
  for (int i = 0; i < 9; ++i) divisor += kernel[i];
  // Normalises by the kernel sum: nine ones divide by 9. Edge kernels that sum to zero or less
  // would divide by zero or flip the sign, so they use 1.
  if (divisor <= 0) divisor = 1;
  int w = dib.Width(), h = dib.Height();
  // Neighbours must be read as they were before filtering, while the results overwrite the bitmap
  // row by row.
  std::vector<uint8_t> source(dib.Stride() * size_t(h));
  std::memcpy(source.data(), dib.Pixels(), source.size());
  // Coordinates beyond an edge use the nearest edge pixel. Rows are stored bottom-up, so row y
  // from the top lies at h - 1 - y.
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return int(source[dib.Stride() * size_t(h - 1 - y) + size_t(x) * size_t(channels) + size_t(c)]);
  };
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = dib.Row(y);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (int ky = 0; ky < 3; ++ky)
          for (int kx = 0; kx < 3; ++kx) sum += kernel[ky * 3 + kx] * at(x + kx - 1, y + ky - 1, c);
        // Rounded to nearest, halves away from zero.
        int v = sum >= 0 ? (sum + divisor / 2) / divisor : -((-sum + divisor / 2) / divisor);
        dst[size_t(x) * size_t(channels) + size_t(c)] = uint8_t(std::clamp(v, 0, 255));
      }
    }
  }
  return 0;
}

int AdjustContrastBrightness(int handle, int contrast, int brightness) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  contrast = std::clamp(contrast, -127, 127);
  brightness = std::clamp(brightness, -127, 127);
  // The clamp to 127 keeps the divisor at 1 or more, so the factor runs from 1/255 to 255, and
  // contrast 0 gives 1. With contrast 64 the factor is 192 / 64 = 3; at brightness 10, the value
  // 150 becomes 22 * 3 + 128 + 10 = 204.
  double factor = double(128 + contrast) / double(128 - contrast);
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = ClampByte((v - 128) * factor + 128 + brightness);
  Dib& dib = e->dib;
  if (dib.Bits() == 24) {
    for (int y = 0; y < dib.Height(); ++y) {
      uint8_t* row = dib.Row(y);
      for (size_t i = 0; i < size_t(dib.Width()) * 3; ++i) row[i] = table[row[i]];
    }
  } else {
    // Palette images change their colours and keep their indexes. A grey ramp altered this way no
    // longer passes IsGreyRamp, so a later resize picks nearest pixels instead of averaging.
    for (int i = 0; i < dib.PaletteSize(); ++i) {
      RgbQuad& q = dib.Palette()[i];
      q.red = table[q.red];
      q.green = table[q.green];
      q.blue = table[q.blue];
    }
  }
  return 0;
}

int GetInfoAndPalette(int handle, BitmapInfoHeader* header, RgbQuad palette[256]) {
  Entry* e = Find(handle);
  if (!e) return kErrorInvalid;
  if (header) std::memcpy(header, e->dib.Header(), sizeof *header);
  if (palette) {
    // Clears all 256 entries first, since a 1-bit image fills only two of them and a 24-bit image
    // none.
    for (int i = 0; i < 256; ++i) palette[i] = RgbQuad{};
    std::memcpy(palette, e->dib.Palette(), size_t(PaletteBytes(e->dib.Bits())));
  }
  return 0;
}

// Unlike GetInfoAndPalette, this treats a 24-bit image as an error.
int GetPalette(int handle, RgbQuad palette[256]) {
  Entry* e = Find(handle);
  if (!e || e->dib.Bits() == 24 || !palette) return kErrorInvalid;
  return GetInfoAndPalette(handle, nullptr, palette);
}

// Takes only as many entries as the depth uses, 2, 16 or 256. The pixels keep their indexes and so
// change colour with the palette.
int SetPalette(int handle, const RgbQuad palette[256]) {
  Entry* e = Find(handle);
  if (!e || e->dib.Bits() == 24 || !palette) return kErrorInvalid;
  std::memcpy(e->dib.Palette(), palette, size_t(PaletteBytes(e->dib.Bits())));
  return 0;
}

}  // namespace imagelib
