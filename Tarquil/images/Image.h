#pragma once

// One image: a photograph file, a reduced copy of one, or an image made in memory.
//
// The size and depth come from the file's header; the pixels are loaded through the
// image-file library (platform/imagelib) only when they are first asked for, with
// progress and cancel. Pixels are read and written a row at a time:
//
//   Image photo(VPathString("/photos/grid01.jpg"), 0);
//   int width, height;
//   photo.GetSize(width, height);                  // header only
//   std::vector<uint8_t> row(width);
//   for (int y = 0; y < height; ++y)
//     if (photo.GetRow(y, 1, row.data())) ...      // 24 bits: green bytes of row y
//
// Rows count from the top. A channel selects one byte of a 24-bit pixel in stored
// order: 0 blue, 1 green, 2 red; -1 all three (PutRow, GetPixel). Rows of 1-, 4- and
// 8-bit images are delivered one byte per pixel (palette indexes).
//
// Loading can throw: ImageFileException, a FileException (cause 2 file not found when the
// file cannot be opened, 6 invalid file when the library refuses it) that says why in its
// fault, std::bad_alloc when memory runs out, UserTerminatedException when the user
// cancels. A missing file is not an error: the image simply has no pixels (GetRow
// answers 0).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VPathString.h"
#include "platform/classlib/VRectangle.h"

class VOrdCollect;

// Why an image file gives no pixels.
enum class ImageFault { missing, cannotOpen, empty, badHeader, unsupported, truncated, tooLarge, damaged };

// The fault in words, as a message names it ("the file is truncated").
std::string ImageFaultText(ImageFault fault);

// An image file that cannot be read, with the reason; what() names the file and the reason.
class ImageFileException : public FileException {
 public:
  ImageFileException(ImageFault fault, const std::string& fileName);
  ImageFault GetFault() const { return fault; }
  const char* what() const noexcept override { return text.c_str(); }

 private:
  ImageFault fault;
  std::string text;
};

// Why reading the image failed, in words: the fault of an ImageFileException, else what
// the file exception's cause says.
std::string ImageReadFailureText(const FileException& e);

// A display palette: the colours as 0xffRRGGBB (QRgb), at most 256 of them.
struct DisplayPalette {
  std::vector<std::uint32_t> colours;
};

class Image : public VObject {
  VCLASS_DECLARE(Image);

 public:
  // Construction (nothing is read unless said).
  Image();
  Image(const VPathString& fileName, int imageIndex);
  // Reads the header at once when the file exists; a Photo CD file takes the requested
  // size as its size.
  Image(const VPathString& fileName, int imageIndex, int width, int height);
  // A blank memory image: 8-bit grey when grey is non-zero (grey-ramp palette), else
  // 24-bit; pixels black.
  Image(int width, int height, int grey);
  // The part of source inside cropRect (corners; clipped to the source), at the clipped
  // size. outRect keeps its left and top and takes the crop's width and height.
  Image(Image& source, const VRectangle& cropRect, VRectangle& outRect);
  // File name, size, depth, index, flags and requested size; the pixels are duplicated
  // when the source has loaded pixels.
  Image(const Image& other);
  // An image from a bitmap resource of the program (PNG ":/bitmaps/<name>.png").
  explicit Image(const char* bitmapName);
  Image& operator=(const Image&) = delete;
  ~Image() override;

  static Image* Create() { return new Image; }
  void Reset();

  // Size and file.
  void GetSize(int& width, int& height);
  int GetBitsPerPixel();
  // Stores the pixel bytes (width x height, x 3 for 24 bits); answers 1 when the image has
  // more pixels than a photograph may have (PixelLimit), else 0.
  int GetByteSize(std::int64_t& bytes);
  // Most pixels a photograph may have: setting "MaxPixels" of section "Image" (default
  // 250 million; 0 or less: no limit). Larger files are refused before they are decoded.
  static std::int64_t PixelLimit();
  // Tells the user that this image is larger than the limit and is not loaded.
  void WarnTooLarge();
  VPathString GetFileName() const { return fileName; }
  void SetFileName(const VPathString& path) { fileName = path; }
  int GetImageIndex() const { return imageIndex; }
  void SetImageIndex(int index);
  void SetRequestedSize(int width, int height);
  int GetImageCount();
  int IsPhotoCD();
  // For a Photo CD file: picks the resolution of the size (192x128, 384x256, 768x512,
  // 1536x1024, 3072x2048); any other size changes nothing.
  void ChoosePhotoCDResolution(int width, int height);
  // Appends the 13 file patterns the file dialogs offer ("*.tga" ... "*.iff"), each a
  // new VString the collection owns.
  void SupportedImagePatterns(VOrdCollect& patterns) const;
  // 1 when rect (corners) lies in the image; else 0, and with clamp set the rectangle is
  // moved inside: left 0..width-1, top 0..height-1, right 1..width, bottom 1..height.
  int ClipRect(VRectangle& rect, int clamp);

  // Pixels.
  // The library handle, loading the file first when there are no pixels and no load is
  // running; negative when there are still none.
  int GetImageHandle();
  // Takes a library handle as this image's pixels (the image owns it); a negative one
  // leaves the image without pixels.
  void SetImageHandle(int handle);
  // Frees the pixels and the palette; file name and size stay.
  void Unload();
  // Loads again: from the reduced-image cache when the requested size is a level's
  // size, else from the file at the requested size.
  void Reload();
  // Row `row` from the top, one byte per pixel, exactly width bytes; 1, or 0 for a bad
  // row or channel (channel -1 is refused for 24 bits) or when there are no pixels.
  int GetRow(int row, int channel, std::uint8_t* buffer);
  // The same as one grey byte per pixel: 24 bits give their luma
  // (imagelib::GreyFromBgr), other depths channel 0.
  int GetGreyRow(int row, std::uint8_t* buffer);
  // The inverse of GetRow; channel -1 on 24 bits takes three bytes per pixel (blue,
  // green, red). Bad rows and channels are ignored.
  void PutRow(int row, int channel, const std::uint8_t* buffer);
  // Direct access for GetPixel, 8 and 24 bits only; 0 when not possible.
  int LockPixels();
  void UnlockPixels();
  // The pixel at column floor(x) of row floor(y), or bilinear when interpolate is set
  // (outside samples count as 0, and all four of a non-finite position are outside).
  // 8 bits: out[0]; 24 bits: out[0..2] (blue, green, red) for channel -1, else out[0]
  // the channel's byte. 0 unless locked or outside.
  int GetPixel(float x, float y, int channel, int interpolate, std::uint8_t* out);
  int SampleBilinear(float x, float y, int channel, std::uint8_t* out);

  // Palettes.
  // The display palette built at load: the image's colours for 8 bits, a 3-3-2 colour
  // cube for 24 bits; null when none.
  const DisplayPalette* GetHPalette() const { return hPalette.get(); }
  int IsGreyScale() const { return greyScale; }
  // Takes the 256-entry palette of another 8-bit image (both must be 8-bit and have
  // pixels, else nothing). The display palette is not rebuilt.
  void CopyPalette(const Image* source);

  // Derived pixels.
  // Replaces nothing: the caller frees any previous pixels first.
  void CopyPixelsFrom(Image& source);
  // 3x3 box filter (the argument is not used).
  void Smooth(int unused = 0);
  // Brightness a and contrast b, each clamped to -127..127.
  void AdjustBrightnessContrast(int a, int b);
  // Resizes the pixels; the image must have pixels, width and height at least 1.
  // Throws std::bad_alloc when the library has no memory.
  void Resize(int width, int height);
  // Sets the library's region (what Save writes); 0 on success, std::bad_alloc on failure.
  int SetRegion(int x, int y, int width, int height);
  // Bytes of a DIB of this image's depth at the given size, plus 20480; 0 without pixels.
  std::int64_t GetDIBSize(int width, int height);

  // Reduced copies through the reduced-image cache; the caller owns the images.
  int GetChipCount();
  Image* GetChip(int level);
  void GetChipSize(int level, int& width, int& height);
  Image* GetThumbnailChip();

  // Saving. Writes the pixels to the image's own file name with the format code (-1:
  // by the name's extension; 0: a page of a reduced-image cache file) and quality.
  // 0 on success; non-zero when it fails or there are no pixels.
  int Save(int formatCode, int quality);
  // Binary PPM (P6) of the crop, padded with (127, 127, 127) to ppmWidth x ppmHeight.
  // Throws FileException (5 access denied, 3 bad path, 13 disk full); a partial file is
  // removed.
  void WritePPM(const char* fileName, int cropX, int cropY, int cropWidth, int cropHeight, int ppmWidth,
                int ppmHeight);

 private:
  friend class ChipCache;  // hands out cache pages as the photograph's reduced copies

  // GetRow, with imagelib::kChannelGrey for GetGreyRow.
  int ReadRow(int row, int channel, std::uint8_t* buffer);
  void LoadImageFile();
  void ReadImageHeader();
  void BuildPalette();
  void MakeBlank(int width, int height, int grey);
  // Takes width, height and depth from the pixels now held.
  void TakeSizeFromPixels();

  int sizeKnown = 0;
  int height = 0;
  int width = 0;
  VPathString fileName;
  int loaded = 0;
  int loading = 0;
  int lockedStride = 0;
  std::uint8_t* lockedDIB = nullptr;
  std::uint8_t* lockedPixels = nullptr;
  int locked = 0;
  int bitsPerPixel = 8;
  int greyScale = 1;
  std::unique_ptr<DisplayPalette> hPalette;
  int requestedHeight = 0;
  int requestedWidth = 0;
  int imgHandle = -1;
  int imageIndex = 0;
  // Locked geometry (the DIB's own).
  int lockedWidth = 0;
  int lockedHeight = 0;
};

VCLASS_EXTERN(Image);
