// Amiga IFF: FORM ILBM (bit planes, optionally ByteRun1-packed, with extra-half-brite and
// hold-and-modify modes) and FORM PBM (chunky 8-bit).

#include "platform/imagelib/ImageLibInternal.h"

#include <cstring>

namespace imagelib::detail {

namespace {

// Big-endian reads, so they do not depend on the host's byte order. The bytes are widened to
// unsigned before shifting, as a high byte shifted by 24 would not fit an int.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

constexpr uint32_t kCamgEhb = 0x80;
constexpr uint32_t kCamgHam = 0x800;

// What the chunks say about the picture. The body pointer refers into the file's byte vector,
// which must outlive this object and stay unmodified.
struct Ilbm {
  bool chunky = false;  // PBM
  int width = 0, height = 0, planes = 0, masking = 0, compression = 0;
  uint32_t camg = 0;
  std::vector<RgbQuad> colours;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
  bool ham() const { return !chunky && (camg & kCamgHam) && (planes == 6 || planes == 8); }
  bool ehb() const { return !chunky && (camg & kCamgEhb) && planes == 6; }
  // Rounds the plane count up to a depth the bitmap has: 3 planes give 4 bits, 5 give 8.
  // Hold-and-modify pictures need 24, since their pixels can take colours outside the palette.
  int bits() const {
    if (planes == 24 || ham()) return 24;
    if (planes == 1) return 1;
    if (planes <= 4) return 4;
    return 8;
  }
};

// Parses the chunks; false when the file is not a usable ILBM.
bool Parse(const std::vector<uint8_t>& file, Ilbm& out, bool needBody) {
  if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0) return false;
  if (std::memcmp(file.data() + 8, "ILBM", 4) == 0)
    out.chunky = false;
  else if (std::memcmp(file.data() + 8, "PBM ", 4) == 0)
    out.chunky = true;
  else
    return false;
  // The FORM length excludes its own 8-byte header. Taking the smaller value keeps the loop inside
  // the file when the stated length is too large.
  size_t end = std::min<size_t>(file.size(), size_t(Big32(file.data() + 4)) + 8);
  bool header = false;
  for (size_t at = 12; at + 8 <= end;) {
    const uint8_t* chunk = file.data() + at;
    size_t length = Big32(chunk + 4);
    if (length > end - at - 8) length = end - at - 8;  // a short last chunk is taken as it is
    const uint8_t* data = chunk + 8;
    if (std::memcmp(chunk, "BMHD", 4) == 0 && length >= 20) {
      out.width = Big16(data);
      out.height = Big16(data + 2);
      out.planes = data[8];
      out.masking = data[9];
      out.compression = data[10];
      header = true;
    } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
      out.colours.clear();
      // Stored as red, green, blue and put into RgbQuad blue first. An incomplete last triple is
      // dropped.
      for (size_t i = 0; i + 3 <= length && out.colours.size() < 256; i += 3)
        out.colours.push_back(RgbQuad{data[i + 2], data[i + 1], data[i], 0});
    } else if (std::memcmp(chunk, "CAMG", 4) == 0 && length >= 4) {
      out.camg = Big32(data);
    } else if (std::memcmp(chunk, "BODY", 4) == 0) {
      out.body = data;
      out.bodySize = length;
    }
    // Chunks start at even offsets, so an odd length is followed by a pad byte that it does not
    // count: length 5 advances by 14.
    at += 8 + length + (length & 1);
  }
  if (!header || out.width <= 0 || out.height <= 0 || out.compression > 1) return false;
  if (out.chunky ? out.planes != 8 : !(out.planes >= 1 && (out.planes <= 8 || out.planes == 24))) return false;
  return !needBody || out.body;
}

// Reads one stored row of `size` bytes, unpacking ByteRun1 when asked; false at the end of data.
bool ReadRow(const Ilbm& ilbm, size_t& at, uint8_t* row, size_t size) {
  if (ilbm.compression == 0) {
    // Compares what is left instead of adding to the offset; at does not pass bodySize, so the
    // subtraction cannot wrap.
    if (ilbm.bodySize - at < size) return false;
    std::memcpy(row, ilbm.body + at, size);
    at += size;
    return true;
  }
  size_t filled = 0;
  while (filled < size) {
    if (at >= ilbm.bodySize) return false;
    // The signed control byte chooses the action: 2 copies the next 3 bytes, -3 repeats the next
    // byte 4 times, and -128 does nothing. A run that would pass the end of the row is refused,
    // not carried into the next one.
    int8_t n = int8_t(ilbm.body[at++]);
    if (n >= 0) {
      size_t count = size_t(n) + 1;
      if (ilbm.bodySize - at < count || size - filled < count) return false;
      std::memcpy(row + filled, ilbm.body + at, count);
      at += count;
      filled += count;
    } else if (n != -128) {
      size_t count = size_t(1 - n);
      if (at >= ilbm.bodySize || size - filled < count) return false;
      std::memset(row + filled, ilbm.body[at++], count);
      filled += count;
    }
  }
  return true;
}

}  // namespace

int IlbmHeader(const std::string& path, HeaderInfo* info) {
  std::vector<uint8_t> file;
  Ilbm ilbm;
  // The body is not required here, so a picture's size can be reported even when its pixel data is
  // absent.
  if (!ReadFileBytes(path, file) || !Parse(file, ilbm, false)) return kErrorNoHeader;
  info->width = ilbm.width;
  info->height = ilbm.height;
  info->bitCount = ilbm.bits();
  return 0;
}

int DecodeIlbm(const std::string& path, LoadContext& context, Dib& out) {
  std::vector<uint8_t> file;
  Ilbm ilbm;
  if (!ReadFileBytes(path, file)) return kErrorInvalid;
  if (!Parse(file, ilbm, true)) return kErrorInvalid;
  if (int r = CheckPixels(ilbm.width, ilbm.height); r != 0) return r;
  // Plane rows are padded to 16-bit words: a width of 17 takes 4 bytes.
  size_t planeBytes = size_t((ilbm.width + 15) / 16) * 2;
  // Masking 1 stores one more plane after the colour planes. It has to be read to stay in step,
  // but the pixel loop leaves it out.
  int storedPlanes = ilbm.chunky ? 1 : ilbm.planes + (ilbm.masking == 1 ? 1 : 0);
  size_t rowBytes = ilbm.chunky ? size_t(ilbm.width + (ilbm.width & 1)) : planeBytes * size_t(storedPlanes);
  // The body must hold the rows the header announces before they are allocated: packed,
  // each stored row takes at least two bytes for every 128 bytes it unpacks to.
  auto packed = [](size_t bytes) { return 2 * ((bytes + 127) / 128); };
  size_t perRow = ilbm.compression == 0 ? rowBytes
                  : ilbm.chunky         ? packed(rowBytes)
                                        : packed(planeBytes) * size_t(storedPlanes);
  // Dividing avoids an overflow in rows times bytes. A packed picture 320 wide with 5 planes has
  // 40 bytes per plane row, so at least 2 x 5 = 10 bytes a row, and 200 rows need 2000.
  if (ilbm.bodySize / perRow < size_t(ilbm.height)) return kErrorInvalid;
  Dib dib;
  int r = dib.Make(ilbm.width, ilbm.height, ilbm.bits());
  if (r != 0) return r;

  // Palette: the CMAP (a grey ramp without one), doubled at half brightness for EHB.
  std::vector<RgbQuad> colours = ilbm.colours;
  if (colours.empty()) {
    int n = ilbm.planes >= 8 ? 256 : 1 << std::min(ilbm.planes, 8);
    for (int i = 0; i < n; ++i) {
      // Spreads the entries over 0..255; with 16 entries, number 5 becomes 5 * 255 / 15 = 85.
      uint8_t v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
      colours.push_back(RgbQuad{v, v, v, 0});
    }
  }
  if (ilbm.ehb()) {
    // Exactly 32 base colours are needed so that the halves land at 32..63; pixel value 33 is then
    // colour 1 at half brightness.
    colours.resize(32);
    for (int i = 0; i < 32; ++i)
      colours.push_back(RgbQuad{uint8_t(colours[i].blue / 2), uint8_t(colours[i].green / 2),
                                uint8_t(colours[i].red / 2), 0});
  }
  if (dib.Bits() != 24) {
    for (int i = 0; i < dib.PaletteSize() && i < int(colours.size()); ++i) dib.Palette()[i] = colours[size_t(i)];
  }
  // Padded after the palette was copied, so that hold-and-modify lookups stay in range when the
  // colour map is short.
  colours.resize(256);

  std::vector<uint8_t> row(rowBytes);
  std::vector<uint32_t> values(size_t(ilbm.width));
  size_t at = 0;
  for (int y = 0; y < ilbm.height; ++y) {
    // Clears the padding at the end of the row too, which the pixel writes do not reach.
    std::memset(dib.Row(y), 0, dib.Stride());
    bool ok = true;
    if (ilbm.chunky || ilbm.compression == 0) {
      ok = ReadRow(ilbm, at, row.data(), rowBytes);
    } else {
      // In packed planar files a run may not cross from one plane to the next, so the planes are
      // unpacked one by one.
      for (int p = 0; p < storedPlanes && ok; ++p) ok = ReadRow(ilbm, at, row.data() + planeBytes * size_t(p), planeBytes);
    }
    if (!ok) return kErrorInvalid;
    for (int x = 0; x < ilbm.width; ++x) {
      uint32_t v = 0;
      if (ilbm.chunky) {
        v = row[size_t(x)];
      } else {
        // Gathers one bit from each plane, plane 0 giving the lowest. The leftmost pixel is the
        // top bit of its byte, so x = 9 tests 0x40 in byte 1.
        for (int p = 0; p < ilbm.planes; ++p)
          if (row[planeBytes * size_t(p) + size_t(x >> 3)] & (0x80 >> (x & 7))) v |= 1u << p;
      }
      values[size_t(x)] = v;
    }
    uint8_t* dst = dib.Row(y);
    if (ilbm.planes == 24) {
      for (int x = 0; x < ilbm.width; ++x) {
        uint32_t v = values[size_t(x)];
        // Planes 0 to 7 hold red, 8 to 15 green and 16 to 23 blue, while the bitmap stores blue
        // first.
        dst[3 * x] = uint8_t(v >> 16);
        dst[3 * x + 1] = uint8_t(v >> 8);
        dst[3 * x + 2] = uint8_t(v);
      }
    } else if (ilbm.ham()) {
      // Hold and modify: the two top bits choose palette, blue, red or green.
      int shift = ilbm.planes - 2;
      uint32_t mask = (1u << shift) - 1;
      // The held colour starts again from entry 0 on each row, so rows do not depend on one
      // another.
      RgbQuad c = colours[0];
      for (int x = 0; x < ilbm.width; ++x) {
        uint32_t v = values[size_t(x)];
        uint32_t data = v & mask;
        // Widens 4 or 6 bits to 8 so that the maximum reaches 255: 15 * 17 = 255, and 63 gives 252
        // | 3 = 255.
        uint8_t level = uint8_t(shift == 4 ? data * 17 : data << 2 | data >> 4);
        switch (v >> shift) {
          case 0: c = colours[data]; break;
          case 1: c.blue = level; break;
          case 2: c.red = level; break;
          default: c.green = level; break;
        }
        dst[3 * x] = c.blue;
        dst[3 * x + 1] = c.green;
        dst[3 * x + 2] = c.red;
      }
    } else {
      for (int x = 0; x < ilbm.width; ++x) dib.SetIndex(x, y, int(values[size_t(x)]));
    }
    if (!context.Row(y)) return kErrorAborted;
  }
  // Handed over after the last row, so a failed or aborted decode leaves the caller's bitmap as it
  // was.
  out = std::move(dib);
  return 0;
}

}  // namespace imagelib::detail
