#pragma once

// The image-file library: reads and writes image files and holds decoded images in its
// own memory, named by an integer handle (negative: none).
//
// Images cross the interface as packed DIBs: a BitmapInfoHeader, 2, 16 or 256 RgbQuad
// palette entries for 1, 4 or 8 bits per pixel (none for 24), then the rows bottom-up,
// each padded to a multiple of 4 bytes, 24-bit pixels stored blue, green, red.
//
// Decoding goes through GraphicsMagick, except JPEG (libjpeg-turbo, straight into the
// DIB, with DCT scaling for reduced loads), Amiga IFF/ILBM and headerless DIB files,
// which have decoders of their own. All pixel work (resizing, regions, filtering,
// brightness and contrast, palettes) is done here on the DIB.
//
// Not thread-safe: every call comes from the one GUI thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imagelib {

#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0: uncompressed RGB
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40 && sizeof(RgbQuad) == 4);

// Load results (negative handles).
constexpr int kNoImage = -1;
constexpr int kErrorMemory = -1;     // out of memory
constexpr int kErrorInvalid = -2;    // unreadable or unsupported file
constexpr int kErrorAborted = -3;    // the row callback asked to stop
constexpr int kErrorTooLarge = -4;   // more pixels than the pixel limit
constexpr int kErrorTruncated = -5;  // the file ends before its pixels do
constexpr int kErrorUnsupported = -6;  // no reader for the file's format
constexpr int kErrorNoHeader = -7;   // ReadHeader: no header found

// Format codes answered by FileFormat and taken by Save.
enum Format : int {
  kFormatFromName = -1,  // Save: the format follows the file name's extension
  kFormatCache = 0,      // Save: a page of a multi-page reduced-image cache file (TIFF)
  kFormatUnknown = 1,
  kFormatBmp = 2,
  kFormatTiff = 3,
  kFormatGif = 4,
  kFormatPcx = 5,
  kFormatDcx = 6,
  kFormatTga = 7,
  kFormatPict = 8,
  kFormatJpeg = 9,
  kFormatDib = 10,
  kFormatIlbm = 11,
  kFormatWmf = 12,
  kFormatPsd = 13,
  kFormatPhotoCD = 39,
};

// Bytes of palette for a depth: 8, 64, 1024 for 1, 4, 8 bits, else 0.
int PaletteBytes(int bitCount);
// The grey of `width` pixels of blue, green, red bytes: integer Rec.601 luma,
// (77 R + 150 G + 29 B + 128) / 256, so every reader rounds it the same.
void GreyFromBgr(const uint8_t* bgr, int width, uint8_t* grey);
// Bytes of one stored row: the row's bytes rounded up to a multiple of 4. 0 on overflow.
size_t RowStride(int width, int bitCount);

// Per-row load callback: called with the user data and the number of the row just
// decoded; answering -1 aborts the load (Load answers kErrorAborted).
using RowCallback = int (*)(void* userData, int row);
// Installs the callback (install = true) or removes it (install = false).
void SetRowCallback(void* userData, RowCallback callback, bool install);

// Images whose stored size has more pixels than this are refused (kErrorTooLarge) before
// anything is allocated for them. 0: no limit.
constexpr int64_t kDefaultPixelLimit = 250000000;
void SetPixelLimit(int64_t pixels);
int64_t PixelLimit();

// Size of the next load; (0, 0): the stored size. A load at a set size decodes as small
// as the format allows (JPEG: DCT scaling) and resizes to exactly that size.
void SetLoadSize(int width, int height);

// Loads image `imageIndex` of a file. For a Photo CD file the index is the resolution:
// 0 768x512, 1 384x256, 2 192x128, 3 1536x1024, 4 3072x2048. Answers a handle or a
// negative error (kErrorMemory, kErrorInvalid, kErrorAborted, kErrorTooLarge, kErrorTruncated,
// kErrorUnsupported). A file that cannot hold the pixels its header announces is refused
// before they are allocated.
int Load(const std::string& path, int imageIndex);
// Load(path, 0) at the stored size.
int LoadFile(const std::string& path);
// Decodes a JPEG file at its stored size without the library's handles, row callback or
// load size, so it may run on several threads at once, and hands back the bytes that
// Image::GetRow answers for `channel` (0 to 2), or with kChannelGrey those of
// Image::GetGreyRow: allocate(width, height) gives room for the rows top-down, width bytes
// each. 0, or a negative error; kErrorUnsupported for other formats and pixel layouts (the
// caller then loads the file as usual).
constexpr int kChannelGrey = 3;
int DecodeRows(const std::string& path, int channel, const std::function<uint8_t*(int, int)>& allocate);

struct HeaderInfo {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // 1, 4, 8 or 24: the depth at which Load delivers the image
};
// Reads only the header of image `imageIndex`: 0, or kErrorNoHeader.
int ReadHeader(const std::string& path, int imageIndex, HeaderInfo* info);

// Number of images in a file (0 when it cannot be read).
int ImageCount(const std::string& path);
// The file's format by its contents (by name where the format has no signature).
int FileFormat(const std::string& path);

// Whether the installed GraphicsMagick decodes the format of that name ("PNG", "WEBP").
bool CanRead(const std::string& magickFormat);

// Frees an image; unknown handles are ignored.
void Free(int handle);
// Number of live images (for leak checks in tests).
int LiveImageCount();
// Number of pixel decodes of image files so far (for tests of the cache).
long DecodeCount();
// Bytes of the largest pixel buffer asked for since the last call (for tests of files that
// announce more than they hold).
size_t LargestPixelBuffer();

// The image's own packed DIB (nullptr for an unknown handle); stays valid until the
// image is changed or freed. Width, height and depth are stored through the pointers.
uint8_t* GetDib(int handle, int* width, int* height, int* bitCount);
size_t GetDibSize(int handle);
// A new image holding a copy of a packed DIB; kErrorInvalid for a bad header,
// kErrorMemory when there is no memory.
int FromDib(const uint8_t* packedDib, size_t size);
// A new image of the size and depth (8 or 24): black pixels, a grey ramp for 8 bits.
int CreateBlank(int width, int height, int bitCount);
// A new image holding the current region of an image (negative on failure).
int CopyRegion(int handle);

// Quality (1..100) of the next JPEG save.
void SetSaveQuality(int quality);
// Writes the image's current region. kFormatFromName picks the format by extension.
// kFormatCache writes a page of a cache file: the page replaces any page of the same
// size whose note has the same first line, other pages are kept; the file is replaced
// only after the new one is written completely. Answers 0 on success.
int Save(int handle, const std::string& path, int formatCode);

// A text note kept with the image and written with a cache page.
void SetNote(int handle, const std::string& note);
struct PageInfo {
  int width = 0;
  int height = 0;
  std::string note;
};
// Every page of a cache file with its note, from the file's page directory alone (empty
// when the file cannot be read). With a limit, reading stops after limit + 1 pages.
std::vector<PageInfo> ReadPages(const std::string& path, size_t limit = SIZE_MAX);

// Resizes in place (box average for true colour and grey ramps, nearest sample for
// other palettes). Non-zero on failure (the image is unchanged).
int Resize(int handle, int width, int height);
// Converts to 24 bits in place. Non-zero on failure.
int PromoteTo24(int handle);
// The current region (initially the whole image); non-zero for an unknown handle.
int GetRegion(int handle, int* x, int* y, int* width, int* height);
// Sets the region; non-zero when it is empty or does not lie in the image.
int SetRegion(int handle, int x, int y, int width, int height);
// 3x3 convolution in place of 8- and 24-bit images (each byte, each channel): the
// weighted sum of the neighbourhood, edges repeated, divided by the sum of the weights
// (1 when that is 0 or less) with rounding, clamped to 0..255. Non-zero for other depths.
int Convolve3x3(int handle, const int8_t kernel[9]);
// Contrast and brightness, each -127..127 (clamped): every level v becomes
// (v - 128) * (128 + contrast) / (128 - contrast) + 128 + brightness, rounded and clamped.
// Changes the palette of a 1-, 4- or 8-bit image and the bytes of a 24-bit image.
int AdjustContrastBrightness(int handle, int contrast, int brightness);
// The header and 256 palette entries (zeros past the image's own); 0 on success.
int GetInfoAndPalette(int handle, BitmapInfoHeader* header, RgbQuad palette[256]);
// Gets or sets the 256-entry palette (an image with a smaller palette uses the first
// entries); 0 on success, non-zero for a 24-bit image or unknown handle.
int GetPalette(int handle, RgbQuad palette[256]);
int SetPalette(int handle, const RgbQuad palette[256]);

}  // namespace imagelib
