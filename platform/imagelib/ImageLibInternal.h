#pragma once

// Shared inside the image-file library: the DIB buffer and the codecs.

#include "platform/imagelib/ImageLib.h"

#include <memory>
#include <span>
#include <functional>
#include <string>
#include <vector>

namespace imagelib::detail {

// One packed DIB: header, palette, rows bottom-up.
class Dib {
 public:
  // Allocates a DIB of the size and depth with a zero palette and unset pixels.
  // Answers 0, kErrorMemory or kErrorInvalid (bad size or depth).
  int Make(int width, int height, int bitCount);
  // Adopts a copy of a packed DIB; answers 0 or a negative error.
  int CopyFrom(const uint8_t* packed, size_t size);

  bool Empty() const { return !data; }
  uint8_t* Data() { return data.get(); }
  const uint8_t* Data() const { return data.get(); }
  size_t Size() const { return size; }
  BitmapInfoHeader* Header() { return reinterpret_cast<BitmapInfoHeader*>(data.get()); }
  const BitmapInfoHeader* Header() const { return reinterpret_cast<const BitmapInfoHeader*>(data.get()); }
  int Width() const { return Header()->width; }
  int Height() const { return Header()->height; }
  int Bits() const { return Header()->bitCount; }
  size_t Stride() const { return RowStride(Width(), Bits()); }
  int PaletteSize() const { return PaletteBytes(Bits()) / 4; }
  RgbQuad* Palette() { return reinterpret_cast<RgbQuad*>(data.get() + sizeof(BitmapInfoHeader)); }
  const RgbQuad* Palette() const {
    return reinterpret_cast<const RgbQuad*>(data.get() + sizeof(BitmapInfoHeader));
  }
  uint8_t* Pixels() { return data.get() + sizeof(BitmapInfoHeader) + PaletteBytes(Bits()); }
  const uint8_t* Pixels() const { return data.get() + sizeof(BitmapInfoHeader) + PaletteBytes(Bits()); }
  // Row counted from the top.
  uint8_t* Row(int top) { return Pixels() + Stride() * size_t(Height() - 1 - top); }
  const uint8_t* Row(int top) const { return Pixels() + Stride() * size_t(Height() - 1 - top); }

  // Palette index (or 8-bit value) of a pixel of a 1-, 4- or 8-bit image.
  int Index(int x, int top) const;
  void SetIndex(int x, int top, int value);
  void SetGreyRamp();
  // The 8-bit palette is the identity grey ramp.
  bool IsGreyRamp() const;

 private:
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Where a decoder reports rows and finds the wanted size.
struct LoadContext {
  void* userData = nullptr;
  RowCallback callback = nullptr;
  int wantWidth = 0;  // 0: stored size
  int wantHeight = 0;
  bool aborted = false;
  // Reports a decoded row; false when the load must stop.
  bool Row(int row) {
    if (aborted) return false;
    if (callback && callback(userData, row) == -1) aborted = true;
    return !aborted;
  }
};

// Checks a decoder's stored size before it allocates: 0, kErrorInvalid for an empty size,
// kErrorTooLarge for more pixels than the pixel limit.
int CheckPixels(int64_t width, int64_t height);
// Size of a file in bytes; -1 when it cannot be read.
int64_t FileSize(const std::string& path);

// Decoders answer 0 and fill `out`, or a negative error. kFallBack: let GraphicsMagick try.
constexpr int kFallBack = -100;
int DecodeJpeg(const std::string& path, LoadContext& context, Dib& out);
// Receives decoded rows: the row's index, its pixels, their bits (8 grey or 24 blue,
// green, red). Called from inside the decoder: it must not throw.
using JpegRowSink = std::function<void(int, const uint8_t*, int)>;
// Decodes a JPEG file at its stored size row by row without the library's handles: begin(width,
// height) first (false: kErrorMemory), then each row in turn to `row`. The checks of
// DecodeJpeg come first; kFallBack for layouts other than grey and three components.
int ScanJpeg(const std::string& path, const std::function<bool(int, int)>& begin, const JpegRowSink& row);
// Smallest scale n/8 (n in 1..8) whose output still covers the wanted size.
int ScaleNumerator(unsigned width, unsigned height, int wantWidth, int wantHeight);
// A load at 1/8 scale of a baseline JPEG held in memory from the DC coefficients alone, in
// `threads` parts at a time; without restart markers the entropy-coded data is decoded in
// `pieces` pieces. kFallBack when the wanted size needs a larger scale or the file is not
// one this decoder takes (the caller decodes it another way).
int DecodeJpegDc(std::span<const uint8_t> file, int wantWidth, int wantHeight, int threads, int pieces, Dib& out);
// The threads that DecodeJpegDc can run on at once.
int DecodeThreads();
int JpegHeader(const std::string& path, HeaderInfo* info);
int DecodeIlbm(const std::string& path, LoadContext& context, Dib& out);
int IlbmHeader(const std::string& path, HeaderInfo* info);
int DecodePsd(const std::string& path, LoadContext& context, Dib& out);
int PsdHeader(const std::string& path, HeaderInfo* info);
int DecodeMagick(const std::string& path, int format, int imageIndex, LoadContext& context, Dib& out);
int MagickHeader(const std::string& path, int format, int imageIndex, HeaderInfo* info);
int MagickImageCount(const std::string& path, int format);
// The pages of a TIFF file from its image directories (width, height, description).
std::vector<PageInfo> TiffPages(const std::vector<uint8_t>& file, size_t limit);
// Writes a DIB (already cut to the region). `magick` is a GraphicsMagick format name.
int MagickSave(const Dib& dib, const std::string& path, const std::string& magick, int quality);
int MagickSaveCachePage(const Dib& dib, const std::string& note, const std::string& path);

// Resizes `in` into `out` (see Resize in ImageLib.h).
int ResizeDib(const Dib& in, int width, int height, Dib& out);

// Renames a written temporary file over the target; false (and the temporary removed)
// when that fails.
bool ReplaceFile(const std::string& from, const std::string& to);

// Whether the path names a regular file (after links). Anything else, a named pipe or a
// device, is never opened for reading: it could block for ever or never end.
bool IsRegularFile(const std::string& path);

// Reads a whole small file; false when it cannot be read or is no regular file.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace imagelib::detail
