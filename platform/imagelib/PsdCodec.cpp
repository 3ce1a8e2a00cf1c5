// Photoshop files: the merged image at the end of the file, 8 bits per channel (or
// bitmap mode), grey, indexed or RGB, raw or PackBits-packed.

#include "platform/imagelib/ImageLibInternal.h"

#include <cstring>

namespace imagelib::detail {

namespace {

// Bytes are joined most significant first, independent of the host's byte order. Each is widened
// to uint32_t before its shift, since a byte of 128 or more shifted by 24 would not fit a signed
// int.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3 };

struct Psd {
  int channels = 0, width = 0, height = 0, depth = 0, mode = 0;
  // Points into the vector handed to Parse, so that vector must outlive every use of the palette;
  // null in the other modes.
  const uint8_t* palette = nullptr;  // 768 bytes for indexed mode
  size_t dataAt = 0;                 // the merged image section
  // Bits per pixel of the Dib to build, not the file's depth per channel: RGB has depth 8 but
  // gives 24.
  int bits() const { return mode == kBitmap ? 1 : mode == kRgb ? 24 : 8; }
};

bool Parse(const std::vector<uint8_t>& f, Psd& out) {
  if (f.size() < 26 || std::memcmp(f.data(), "8BPS", 4) != 0 || Big16(f.data() + 4) != 1) return false;
  out.channels = Big16(f.data() + 12);
  uint32_t height = Big32(f.data() + 14), width = Big32(f.data() + 18);
  out.depth = Big16(f.data() + 22);
  out.mode = Big16(f.data() + 24);
  if (width == 0 || height == 0 || width > 300000 || height > 300000) return false;
  out.width = int(width);
  out.height = int(height);
  bool ok = (out.mode == kBitmap && out.depth == 1 && out.channels >= 1) ||
            (out.mode == kGrey && out.depth == 8 && out.channels >= 1) ||
            (out.mode == kIndexed && out.depth == 8 && out.channels >= 1) ||
            (out.mode == kRgb && out.depth == 8 && out.channels >= 3);
  if (!ok) return false;
  size_t at = 26;
  // Each length is checked against the bytes left before at moves, so at never passes f.size() and
  // the unsigned subtractions cannot wrap.
  for (int section = 0; section < 3; ++section) {  // colour data, resources, layers
    if (f.size() - at < 4) return false;
    size_t length = Big32(f.data() + at);
    at += 4;
    if (f.size() - at < length) return false;
    if (section == 0 && out.mode == kIndexed) {
      if (length < 768) return false;
      out.palette = f.data() + at;
    }
    at += length;
  }
  // Leaves room for the compression word, which DecodePsd reads without a check of its own.
  if (f.size() - at < 2) return false;
  out.dataAt = at;
  return true;
}

}  // namespace

int PsdHeader(const std::string& path, HeaderInfo* info) {
  std::vector<uint8_t> file;
  Psd psd;
  if (!ReadFileBytes(path, file) || !Parse(file, psd)) return kErrorNoHeader;
  info->width = psd.width;
  info->height = psd.height;
  info->bitCount = psd.bits();
  return 0;
}

int DecodePsd(const std::string& path, LoadContext& context, Dib& out) {
  std::vector<uint8_t> f;
  Psd psd;
  if (!ReadFileBytes(path, f) || !Parse(f, psd)) return kErrorInvalid;
  if (int r = CheckPixels(psd.width, psd.height); r != 0) return r;
  int planes = psd.mode == kRgb ? 3 : 1;
  // A bitmap row is rounded up to whole bytes: width 10 gives (10 + 7) / 8 = 2.
  size_t rowBytes = psd.depth == 1 ? size_t(psd.width + 7) / 8 : size_t(psd.width);
  int compression = Big16(f.data() + psd.dataAt);
  size_t at = psd.dataAt + 2;
  std::vector<size_t> counts;
  // The file must hold the rows the header announces before they are allocated: raw, every
  // row; packed, a count for each and at least two bytes for every 128 bytes of a row.
  size_t rows = size_t(psd.height) * size_t(planes);
  if (compression == 1) {
    // Counts are stored for every channel, including those not decoded, and all must be skipped to
    // reach the data. RGB with 4 channels and height 100 has 400 counts, of which the first 300 go
    // into total.
    size_t stored = size_t(psd.height) * size_t(psd.channels);
    if ((f.size() - at) / 2 < stored) return kErrorInvalid;
    size_t total = 0;
    for (size_t i = 0; i < stored; ++i) {
      counts.push_back(Big16(f.data() + at + 2 * i));
      if (i < rows) total += counts.back();
    }
    at += 2 * stored;
    // A row of 300 bytes needs (300 + 127) / 128 = 3 runs, so at least 6 packed bytes.
    if (total > f.size() - at || total / 2 < rows * ((rowBytes + 127) / 128)) return kErrorInvalid;
  } else if (compression != 0) {
    return kErrorInvalid;
  } else if ((f.size() - at) / rowBytes < rows) {
    return kErrorInvalid;
  }
  Dib dib;
  int r = dib.Make(psd.width, psd.height, psd.bits());
  if (r != 0) return r;
  if (psd.mode == kBitmap) {
    dib.Palette()[0] = RgbQuad{255, 255, 255, 0};
    dib.Palette()[1] = RgbQuad{0, 0, 0, 0};
  } else if (psd.mode == kGrey) {
    dib.SetGreyRamp();
  } else if (psd.mode == kIndexed) {
    // The file's table holds 256 reds, then the greens, then the blues, while RgbQuad starts with
    // blue.
    for (int i = 0; i < 256; ++i) dib.Palette()[i] = RgbQuad{psd.palette[512 + i], psd.palette[256 + i], psd.palette[i], 0};
  }
  std::vector<uint8_t> row(rowBytes);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < psd.height; ++y) {
      if (compression == 0) {
        if (f.size() - at < rowBytes) return kErrorInvalid;
        std::memcpy(row.data(), f.data() + at, rowBytes);
        at += rowBytes;
      } else {
        size_t count = counts[size_t(plane) * size_t(psd.height) + size_t(y)];
        if (f.size() - at < count) return kErrorInvalid;
        size_t in = at, filled = 0;
        // Moving at to the next row first makes it the end bound for this row's input, and skips
        // packed bytes left over once the row is full.
        at += count;
        while (filled < rowBytes && in < at) {
          // A control byte of 2 copies the next 3 bytes; -3 repeats the next byte 1 + 3 = 4 times;
          // -128 does nothing.
          int8_t n = int8_t(f[in++]);
          if (n >= 0) {
            size_t k = size_t(n) + 1;
            if (at - in < k || rowBytes - filled < k) return kErrorInvalid;
            std::memcpy(row.data() + filled, f.data() + in, k);
            in += k;
            filled += k;
          } else if (n != -128) {
            size_t k = size_t(1 - n);
            if (in >= at || rowBytes - filled < k) return kErrorInvalid;
            std::memset(row.data() + filled, f[in++], k);
            filled += k;
          }
        }
        if (filled < rowBytes) return kErrorInvalid;
      }
      uint8_t* dst = dib.Row(y);
      if (psd.mode == kRgb) {
        // Cleared on the first plane only, because the later planes fill their bytes of the same
        // pixels.
        if (plane == 0) std::memset(dst, 0, dib.Stride());
        for (int x = 0; x < psd.width; ++x) dst[3 * x + (2 - plane)] = row[size_t(x)];
      } else {
        std::memset(dst, 0, dib.Stride());
        std::memcpy(dst, row.data(), rowBytes);
      }
      // A row is complete only with the last plane, so it is reported then. Aborting leaves out
      // untouched, as dib is moved into it only at the end.
      if (plane == planes - 1 && !context.Row(y)) return kErrorAborted;
    }
  }
  out = std::move(dib);
  return 0;
}

}  // namespace imagelib::detail
