/*
 * Loads, holds, edits and saves one picture whose pixels live behind a library handle as a
 * bottom-up DIB, with imgHandle at -1 while there are none. Size and depth are read from the
 * header on first use, and GetImageHandle starts the full decode when pixels are first needed; the
 * decoded size then replaces the header's. Code that replaces or frees the handle must first drop
 * the lock, since the locked pointers lead into the DIB. Loading goes through settings held by the
 * library (row callback, load size, pixel limit), which are set just before the decode. WritePPM
 * exports a crop through a temporary file.
 */
#include "Tarquil/images/Image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/images/ChipCache.h"
#include "Tarquil/images/ImageSettings.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "platform/imagelib/ImageLib.h"

// After the class library: its collections have a member named like a Qt keyword macro.
#include <QImage>

VCLASS_DEFINE(Image, VObject)

namespace {

constexpr int kStringReadFile = 1;
constexpr int kStringTextures = 39;
constexpr int kStringTooManyPixels = 4120;
constexpr int kStringCannotRead = 4370;
// The faults' texts, in the order of ImageFault.
constexpr int kStringFirstFault = 4361;
// Loads of at most this many rows run without a progress display, and so without a way to cancel
// them.
constexpr int kProgressMinRows = 200;

// Closes a file opened only to check that it can be read.
struct OpenCheck {
  explicit OpenCheck(const char* path) : f(std::fopen(path, "rb")) {}
  ~OpenCheck() {
    if (f) std::fclose(f);
  }
  OpenCheck(const OpenCheck&) = delete;
  OpenCheck& operator=(const OpenCheck&) = delete;
  std::FILE* f;
};

// Carries the outcome of the row callback past the decoders: LoadImageFile reads cancelled and
// failure once the library has returned, and throws from there.
struct RowContext {
  Progress* progress = nullptr;
  int rows = 0;
  int cancelled = 0;
  std::exception_ptr failure;
};

// Counts the decoded rows and steps the progress every 8th row; a confirmed cancel stops
// the load. Nothing may be thrown through the decoders.
int LoadRowCallback(void* data, int) {
  auto* context = static_cast<RowContext*>(data);
  ++context->rows;
  // Stepping every 8th row keeps the display cheap: 1000 rows give 125 steps.
  if (context->progress && context->rows % 8 == 0) {
    try {
      context->progress->SetValue(context->rows);
    } catch (const UserTerminatedException&) {
      context->cancelled = 1;
      return -1;
    } catch (...) {
      // Kept whole, so that LoadImageFile can rethrow the same exception with its type intact.
      context->failure = std::current_exception();
      return -1;
    }
  }
  return 0;
}

// Ties the callback to one decode. The destructor detaches it on every way out, because the
// library would otherwise keep a pointer to a RowContext that has left the stack, and clears the
// load size so that it does not carry over to the next load.
struct CallbackScope {
  explicit CallbackScope(RowContext* context) { imagelib::SetRowCallback(context, LoadRowCallback, true); }
  ~CallbackScope() {
    imagelib::SetRowCallback(nullptr, nullptr, false);
    imagelib::SetLoadSize(0, 0);
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

// Holds the flag at 1 during a load and clears it even when the load throws; a flag left set would
// stop GetImageHandle from loading again.
struct LoadingScope {
  explicit LoadingScope(int& flag) : flag(flag) { flag = 1; }
  ~LoadingScope() { flag = 0; }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;
  int& flag;
};

// First pixel byte of a packed DIB.
std::uint8_t* PixelsOf(std::uint8_t* dib, int bits) {
  std::uint32_t headerSize;
  // The header gives its own length in its first four bytes. They are copied out because the DIB
  // is only a byte pointer.
  std::memcpy(&headerSize, dib, 4);
  return dib + headerSize + imagelib::PaletteBytes(bits);
}

// The fault of a load the library refused with `error`.
ImageFault FaultOf(int error, const std::string& path) {
  // Codes that name a reason are taken as they are. For the rest the file itself is examined, from
  // the simplest cause on: no bytes, then no readable header, then damage further in.
  switch (error) {
    case imagelib::kErrorTooLarge:
      return ImageFault::tooLarge;
    case imagelib::kErrorTruncated:
      return ImageFault::truncated;
    case imagelib::kErrorUnsupported:
      return ImageFault::unsupported;
    default:
      break;
  }
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 && !ec) return ImageFault::empty;
  imagelib::HeaderInfo info;
  if (imagelib::ReadHeader(path, 0, &info) != 0) return ImageFault::badHeader;
  return ImageFault::damaged;
}

}  // namespace

// The text numbers run in step with the enum: missing is 0 and gives 4361, damaged is 7 and gives
// 4368. Inserting or reordering an ImageFault shifts the texts, so both must change together.
std::string ImageFaultText(ImageFault fault) { return LoadText(kStringFirstFault + static_cast<int>(fault)); }

// The message is put together here rather than in what(), which is noexcept and only hands out a
// pointer into the stored text.
ImageFileException::ImageFileException(ImageFault fault, const std::string& fileName)
    : FileException(fault == ImageFault::missing || fault == ImageFault::cannotOpen ? fileNotFound : invalidFile,
                    fileName),
      fault(fault),
      text(FormatTextId(kStringCannotRead, fileName.c_str(), ImageFaultText(fault).c_str())) {}

std::string ImageReadFailureText(const FileException& e) {
  // The precise fault is preferred; the broader causes below serve file exceptions that were
  // raised without one.
  if (const auto* image = dynamic_cast<const ImageFileException*>(&e)) return ImageFaultText(image->GetFault());
  switch (e.GetCause()) {
    case FileException::fileNotFound:
      return ImageFaultText(ImageFault::missing);
    case FileException::badPath:
    case FileException::accessDenied:
      return ImageFaultText(ImageFault::cannotOpen);
    default:
      return ImageFaultText(ImageFault::damaged);
  }
}

Image::Image() = default;

Image::Image(const VPathString& file, int index) {
  fileName = file;
  imageIndex = index;
}

Image::Image(const VPathString& file, int index, int w, int h) {
  fileName = file;
  imageIndex = index;
  SetRequestedSize(w, h);
  if (classlib::FileExists(fileName.gets())) {
    // This can throw ImageFileException when the file exists but cannot be opened, so construction
    // itself may fail.
    ReadImageHeader();
    if (IsPhotoCD()) {
      width = w;
      height = h;
    }
  }
}

Image::Image(int w, int h, int grey) {
  MakeBlank(w, h, grey);
  sizeKnown = 1;
  loaded = 1;
}

Image::Image(Image& source, const VRectangle& cropRect, VRectangle& outRect) {
  VRectangle crop = cropRect;
  // Clamping comes first, so the size taken from crop below is the clipped one and not the one the
  // caller asked for.
  source.ClipRect(crop, 1);
  fileName = source.GetFileName();
  bitsPerPixel = source.GetBitsPerPixel();
  width = crop.width();
  height = crop.height();
  outRect.set(VRectangle::CornerDim, outRect.left(), outRect.top(), width, height);
  sizeKnown = 1;
  int handle = source.GetImageHandle();
  // Without source pixels the new image still has its size and depth, but no handle.
  if (handle < 0) return;
  // The crop is cut in memory through the source's region, which is restored after.
  int x, y, w, h;
  imagelib::GetRegion(handle, &x, &y, &w, &h);
  if (imagelib::SetRegion(handle, crop.left(), crop.top(), width, height) != 0) return;
  int copy = imagelib::CopyRegion(handle);
  // The region is put back before the result is examined, so that the bad_alloc below cannot leave
  // the source cut to the crop.
  imagelib::SetRegion(handle, x, y, w, h);
  if (copy == imagelib::kErrorMemory) throw std::bad_alloc();
  if (copy < 0) return;
  imgHandle = copy;
  TakeSizeFromPixels();
  loaded = 1;
}

Image::Image(const Image& other) : VObject(other) {
  fileName = other.fileName;
  sizeKnown = other.sizeKnown;
  loaded = other.loaded;
  width = other.width;
  height = other.height;
  bitsPerPixel = other.bitsPerPixel;
  imageIndex = other.imageIndex;
  requestedWidth = other.requestedWidth;
  requestedHeight = other.requestedHeight;
  // The loaded test keeps copying from starting a load of the source. The cast is needed because
  // GetImageHandle is not const; with a handle present it merely returns it.
  if (other.loaded && other.imgHandle >= 0) CopyPixelsFrom(const_cast<Image&>(other));
}

Image::Image(const char* bitmapName) {
  if (!bitmapName) return;
  QImage bitmap(QString(":/bitmaps/%1.png").arg(bitmapName));
  if (bitmap.isNull()) return;
  // Whatever the depth of the PNG, each pixel is now three bytes in the order red, green, blue,
  // which the loop below relies on.
  bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
  int w = bitmap.width(), h = bitmap.height();
  size_t stride = imagelib::RowStride(w, 24);
  // Zero filling also sets the padding bytes at the end of each row, which the loop does not
  // write.
  std::vector<std::uint8_t> dib(40 + stride * size_t(h), 0);
  imagelib::BitmapInfoHeader header;
  header.width = w;
  header.height = h;
  header.bitCount = 24;
  std::memcpy(dib.data(), &header, sizeof header);
  for (int y = 0; y < h; ++y) {
    const uchar* src = bitmap.constScanLine(y);
    // DIB rows run from the bottom up: with h = 3, row 0 of the bitmap goes to stored row 2.
    std::uint8_t* dst = dib.data() + 40 + stride * size_t(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // Red and blue change places, since the DIB stores blue first.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  int handle = imagelib::FromDib(dib.data(), dib.size());
  if (handle < 0) return;
  imgHandle = handle;
  TakeSizeFromPixels();
  loaded = 1;
}

Image::~Image() { Unload(); }

void Image::Reset() {
  Unload();
  sizeKnown = loaded = loading = locked = 0;
  lockedStride = 0;
  lockedDIB = lockedPixels = nullptr;
  fileName = "";
  width = height = requestedWidth = requestedHeight = imageIndex = 0;
  greyScale = 1;
  bitsPerPixel = 8;
}

void Image::GetSize(int& w, int& h) {
  // When the file is missing, sizeKnown stays 0: the fields are answered as they stand, 0 by 0 for
  // a new image, and the next call tries the header again.
  if (!sizeKnown) ReadImageHeader();
  w = width;
  h = height;
}

int Image::GetBitsPerPixel() {
  if (!sizeKnown) ReadImageHeader();
  return bitsPerPixel;
}

int Image::GetByteSize(std::int64_t& bytes) {
  int w, h;
  GetSize(w, h);
  // Widening before the product matters: two sides of 2^31 give 2^62, which fits in 64 bits, while
  // three times that would not.
  const std::int64_t pixels = std::int64_t(w) * h;
  // A header may claim sides of up to 2^31 each: the bytes saturate rather than overflow.
  const int perPixel = bitsPerPixel == 24 ? 3 : 1;
  bytes = pixels > std::numeric_limits<std::int64_t>::max() / perPixel ? std::numeric_limits<std::int64_t>::max()
                                                                        : pixels * perPixel;
  std::int64_t limit = PixelLimit();
  // An image with exactly the limit's number of pixels is still accepted, and a limit of 0 or less
  // accepts any size.
  return limit > 0 && pixels > limit ? 1 : 0;
}

std::int64_t Image::PixelLimit() {
  return ImageSettingInt("MaxPixels", int(imagelib::kDefaultPixelLimit));
}

void Image::WarnTooLarge() {
  int w, h;
  GetSize(w, h);
  std::string name = fileName.fileName().gets();
  WarnUser(kStringTooManyPixels, name.c_str(), w, h, int(PixelLimit()));
}

void Image::SetImageIndex(int index) {
  Unload();
  // Another index may have another size, so the header is read again on the next query. Until then
  // width and height keep the old values.
  sizeKnown = 0;
  imageIndex = index;
}

// Pixels already held do not change; the size takes effect at the next load, for which Reload can
// be called.
void Image::SetRequestedSize(int w, int h) {
  requestedWidth = w;
  requestedHeight = h;
}

int Image::GetImageCount() { return imagelib::ImageCount(fileName.gets()); }

int Image::IsPhotoCD() {
  // The format is asked for only once the file has proved readable; a missing or locked file
  // counts as not being a Photo CD.
  OpenCheck file(fileName.gets());
  if (!file.f) return 0;
  return imagelib::FileFormat(fileName.gets()) == imagelib::kFormatPhotoCD ? 1 : 0;
}

void Image::ChoosePhotoCDResolution(int w, int h) {
  if (!IsPhotoCD()) return;
  static const struct {
    // The indexes do not follow the sizes: the middle size, 768 by 512, is index 0, and 1536 by
    // 1024 selects index 3.
    int width, height, index;
  } sizes[] = {{192, 128, 2}, {384, 256, 1}, {768, 512, 0}, {1536, 1024, 3}, {3072, 2048, 4}};
  for (const auto& s : sizes) {
    if (s.width == w && s.height == h) {
      // This also frees the current pixels, so the chosen resolution is decoded on the next
      // access.
      SetImageIndex(s.index);
      return;
    }
  }
}

void Image::SupportedImagePatterns(VOrdCollect& patterns) const {
  for (const char* p : {"*.tga", "*.tif", "*.gif", "*.pcx", "*.dcx", "*.wmf", "*.pct", "*.bmp", "*.jpg", "*.pcd",
                        "*.psd", "*.dib", "*.iff"})
    patterns.add(new VString(p));
  // Formats that cameras and tools write today, where the image-file library reads them.
  static const std::vector<const char*> later = [] {
    // Runs on the first call only; the static list then serves all images, so the library is asked
    // once for each format.
    std::vector<const char*> readable;
    for (auto [pattern, format] : {std::pair{"*.png", "PNG"}, std::pair{"*.jpeg", "JPEG"},
                                   std::pair{"*.tiff", "TIFF"}, std::pair{"*.webp", "WEBP"}})
      if (imagelib::CanRead(format)) readable.push_back(pattern);
    return readable;
  }();
  for (const char* p : later) patterns.add(new VString(p));
}

int Image::ClipRect(VRectangle& rect, int clamp) {
  if (!sizeKnown) ReadImageHeader();
  int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  // Right and bottom are exclusive edges: they may equal width and height, while left and top must
  // stay below them.
  if (l >= 0 && l < width && t >= 0 && t < height && r > 0 && r <= width && b > 0 && b <= height) return 1;
  if (clamp) {
    // The inner max keeps the upper bound from falling below the lower one when the image is 0
    // wide, which std::clamp does not allow. With width 100, left -5 and right 130 become 0 and
    // 100.
    l = std::clamp(l, 0, std::max(0, width - 1));
    t = std::clamp(t, 0, std::max(0, height - 1));
    r = std::clamp(r, 1, std::max(1, width));
    b = std::clamp(b, 1, std::max(1, height));
    rect.set(VRectangle::Corners, l, t, r, b);
  }
  return 0;
}

int Image::GetImageHandle() {
  // A call made from within a running load, for example through the progress display, gets -1
  // instead of starting a second load. After a failed load the next call tries again.
  if (imgHandle < 0 && !loading) LoadImageFile();
  return imgHandle;
}

void Image::SetImageHandle(int handle) {
  UnlockPixels();
  // Passing the handle already held must not free it, hence the comparison.
  if (imgHandle >= 0 && imgHandle != handle) imagelib::Free(imgHandle);
  // Library error codes are negative too; they are all stored as -1, so later code has one value
  // for no pixels.
  imgHandle = handle < 0 ? -1 : handle;
  if (imgHandle < 0) {
    loaded = 0;
    return;
  }
  loaded = 1;
  TakeSizeFromPixels();
  BuildPalette();
}

void Image::Unload() {
  // This comes before Free, because the locked pointers lead into the memory that Free releases.
  UnlockPixels();
  if (imgHandle >= 0) imagelib::Free(imgHandle);
  imgHandle = -1;
  loaded = 0;
  hPalette.reset();
}

void Image::Reload() {
  // With no requested size there is no level to look for, and the file is decoded at its own size.
  if (requestedWidth == 0 || requestedHeight == 0) {
    LoadImageFile();
    return;
  }
  int levels = GetChipCount();
  for (int level = 1; level <= levels; ++level) {
    int w, h;
    GetChipSize(level, w, h);
    // One matching side is enough: a request for 512 by 300 accepts a level of 512 by 384, and the
    // image then takes the level's size.
    if (w != requestedWidth && h != requestedHeight) continue;
    std::unique_ptr<Image> chip(GetChip(level));
    if (!chip) break;
    // The chip is in hand before the old pixels go, and they must go here because CopyPixelsFrom
    // overwrites the handle without freeing it.
    Unload();
    CopyPixelsFrom(*chip);
    if (imgHandle >= 0) {
      loaded = 1;
      BuildPalette();
    }
    return;
  }
  LoadImageFile();
}

// Brings the fields in line with the decoded pixels, which can differ from the header, for
// instance after a load at a requested size. When the library gives no DIB the fields stay
// unchanged.
void Image::TakeSizeFromPixels() {
  int w, h, bits;
  if (!imagelib::GetDib(imgHandle, &w, &h, &bits)) return;
  width = w;
  height = h;
  bitsPerPixel = bits;
  sizeKnown = 1;
}

void Image::LoadImageFile() {
  LoadingScope busy(loading);
  Unload();
  if (!classlib::FileExists(fileName.gets())) return;
  std::unique_ptr<Progress> progress;
  // A height already known sets the length of the progress; otherwise the requested height stands
  // in for it.
  int rows = height > 0 ? height : requestedHeight;
  if (requestedHeight > kProgressMinRows || height > kProgressMinRows)
    progress = std::make_unique<Progress>(kStringReadFile, 1, rows);
  // Opening the file first tells a file that cannot be opened from one that the decoder refuses.
  OpenCheck file(fileName.gets());
  if (!file.f) throw ImageFileException(ImageFault::cannotOpen, fileName.gets());
  RowContext context;
  context.progress = progress.get();
  int handle;
  {
    // The inner block ends before the progress is destroyed, so the callback is detached while its
    // Progress pointer is still valid.
    CallbackScope callback(&context);
    if (requestedWidth != 0 && requestedHeight != 0)
      imagelib::SetLoadSize(requestedWidth, requestedHeight);
    else
      imagelib::SetLoadSize(0, 0);
    imagelib::SetPixelLimit(PixelLimit());
    handle = imagelib::Load(fileName.gets(), imageIndex);
  }
  progress.reset();
  // Tested before the handle's sign, since a stopped decode may end in an error code that would
  // otherwise be reported as a bad file. If it did yield a handle, that is freed here.
  if (context.cancelled || context.failure) {
    if (handle >= 0) imagelib::Free(handle);
    Unload();
    if (context.failure) std::rethrow_exception(context.failure);
    throw UserTerminatedException();
  }
  if (handle < 0) {
    Unload();
    // Lack of memory says nothing about the file, so it is kept apart from the image faults.
    if (handle == imagelib::kErrorMemory) throw std::bad_alloc();
    throw ImageFileException(FaultOf(handle, fileName.gets()), fileName.gets());
  }
  imgHandle = handle;
  loaded = 1;
  TakeSizeFromPixels();
  BuildPalette();
}

void Image::ReadImageHeader() {
  if (!classlib::FileExists(fileName.gets())) return;  // a missing file has no size yet
  OpenCheck file(fileName.gets());
  if (!file.f) throw ImageFileException(ImageFault::cannotOpen, fileName.gets());
  imagelib::HeaderInfo info;
  // The size stays unknown, and the next query reads the header again.
  if (imagelib::ReadHeader(fileName.gets(), imageIndex, &info) == imagelib::kErrorNoHeader) return;
  width = info.width;
  height = info.height;
  bitsPerPixel = info.bitCount;
  sizeKnown = 1;
}

int Image::GetRow(int row, int channel, std::uint8_t* buffer) {
  // A channel above 2 would make the offset 3 * x + channel reach into the next pixel. The grey
  // channel is therefore open only to GetGreyRow.
  return channel > 2 ? 0 : ReadRow(row, channel, buffer);
}

int Image::GetGreyRow(int row, std::uint8_t* buffer) { return ReadRow(row, imagelib::kChannelGrey, buffer); }

int Image::ReadRow(int row, int channel, std::uint8_t* buffer) {
  if (!buffer) return 0;
  int w, h;
  GetSize(w, h);
  // A row outside the known size is refused before GetImageHandle, so it does not cost a decode.
  if (row < 0 || row >= h) return 0;
  if (GetImageHandle() < 0) return 0;
  int bits;
  // From here on w and h are those of the loaded pixels, and the buffer must have room for that
  // width.
  std::uint8_t* dib = imagelib::GetDib(imgHandle, &w, &h, &bits);
  // The pixels' own size and depth, which may differ from a stale header.
  if (!dib || row >= h || (bits == 24 && channel < 0)) return 0;
  // Row 0 is the top of the picture but the last row stored: with h = 100 it is stored row 99.
  const std::uint8_t* src = PixelsOf(dib, bits) + imagelib::RowStride(w, bits) * size_t(h - row - 1);
  switch (bits) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      for (int x = 0; x < w; ++x) buffer[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      // Even columns sit in the upper half of a byte: x = 4 and x = 5 share byte 2, upper half
      // first.
      for (int x = 0; x < w; ++x) buffer[x] = (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4;
      break;
    case 8:
      std::memcpy(buffer, src, size_t(w));
      break;
    case 24:
      if (channel == imagelib::kChannelGrey)
        imagelib::GreyFromBgr(src, w, buffer);
      else
        for (int x = 0; x < w; ++x) buffer[x] = src[3 * x + channel];
      break;
    default:
      return 0;
  }
  return 1;
}

// Changes the DIB in memory only; the file stays as it is until Save. Below 24 bits the channel is
// checked but otherwise plays no part.
void Image::PutRow(int row, int channel, const std::uint8_t* buffer) {
  if (!buffer || channel < -1 || channel > 2) return;
  int w, h;
  GetSize(w, h);
  if (row < 0 || row >= h) return;
  if (GetImageHandle() < 0) return;
  int bits;
  std::uint8_t* dib = imagelib::GetDib(imgHandle, &w, &h, &bits);
  if (!dib || row >= h) return;
  std::uint8_t* dst = PixelsOf(dib, bits) + imagelib::RowStride(w, bits) * size_t(h - row - 1);
  switch (bits) {
    case 1:
      for (int x = 0; x < w; ++x) {
        std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        // Only the one bit is replaced, so the seven neighbours in the byte survive. For x = 10
        // the mask is 0x20 in byte 1.
        dst[x >> 3] = std::uint8_t((buffer[x] & 1) ? dst[x >> 3] | mask : dst[x >> 3] & ~mask);
      }
      break;
    case 4:
      for (int x = 0; x < w; ++x) {
        std::uint8_t v = buffer[x] & 15;
        // The other half of the byte is kept: with x = 4 and v = 9, a byte 0x37 becomes 0x97.
        dst[x >> 1] = std::uint8_t((x & 1) ? (dst[x >> 1] & 0xF0) | v : (dst[x >> 1] & 0x0F) | v << 4);
      }
      break;
    case 8:
      std::memcpy(dst, buffer, size_t(w));
      break;
    case 24:
      if (channel < 0)
        std::memcpy(dst, buffer, size_t(w) * 3);
      else
        for (int x = 0; x < w; ++x) dst[3 * x + channel] = buffer[x];
      break;
    default:
      break;
  }
}

int Image::LockPixels() {
  int bits = GetBitsPerPixel();
  // Judged by the known depth, so that an unsuitable image is refused without being decoded. The
  // test is repeated below with the depth of the actual pixels.
  if (bits != 8 && bits != 24) return 0;
  try {
    if (GetImageHandle() < 0) return 0;
  } catch (const Exception&) {
    UnlockPixels();
    return 0;
  }
  int w, h;
  std::uint8_t* dib = imagelib::GetDib(imgHandle, &w, &h, &bits);
  if (!dib || (bits != 8 && bits != 24)) return 0;
  lockedDIB = dib;
  lockedPixels = PixelsOf(dib, bits);
  lockedStride = int(imagelib::RowStride(w, bits));
  lockedWidth = w;
  lockedHeight = h;
  // GetPixel picks its pixel layout by this field, so it has to agree with the locked DIB.
  bitsPerPixel = bits;
  locked = 1;
  return 1;
}

// Locks are not counted: one call ends the lock however often LockPixels was called.
void Image::UnlockPixels() {
  if (!locked) return;
  locked = 0;
  lockedDIB = lockedPixels = nullptr;
}

int Image::GetPixel(float x, float y, int channel, int interpolate, std::uint8_t* out) {
  if (!locked || !out) return 0;
  if (interpolate) return SampleBilinear(x, y, channel, out);
  if (channel < -1 || channel > 2) return 0;
  // Written as a negated range test so that a NaN, for which every comparison is false, is refused
  // as well.
  if (!(x >= 0 && x < float(lockedWidth) && y >= 0 && y < float(lockedHeight))) return 0;
  int col = int(std::floor(x)), row = int(std::floor(y));
  const std::uint8_t* p = lockedPixels + size_t(lockedStride) * size_t(lockedHeight - 1 - row);
  if (bitsPerPixel == 8) {
    out[0] = p[col];
  } else if (channel < 0) {
    out[0] = p[3 * col];
    out[1] = p[3 * col + 1];
    out[2] = p[3 * col + 2];
  } else {
    out[0] = p[3 * col + channel];
  }
  return 1;
}

int Image::SampleBilinear(float x, float y, int channel, std::uint8_t* out) {
  if (!locked || !out) return 0;
  // Three bytes are written for all channels of a 24-bit image, otherwise one.
  int n = bitsPerPixel == 24 && channel < 0 ? 3 : 1;
  // A position that is no number lies outside: every sample counts as 0.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    std::fill(out, out + n, std::uint8_t(0));
    return 1;
  }
  float i = std::floor(x), j = std::floor(y);
  float fx = x - i, fy = y - j;
  // The zeros matter: GetPixel writes nothing for a position outside, so such a neighbour counts
  // as black. At x = 99.5 in an image 100 wide, a last pixel of 200 gives 200 - 200 * 0.5 = 100 on
  // a whole row position.
  std::uint8_t a[3] = {}, b[3] = {}, c[3] = {}, d[3] = {};
  GetPixel(i, j, channel, 0, a);
  GetPixel(i + 1, j, channel, 0, b);
  GetPixel(i, j + 1, channel, 0, c);
  GetPixel(i + 1, j + 1, channel, 0, d);
  for (int k = 0; k < n; ++k) {
    float v = float(a[k]) + float(b[k] - a[k]) * fx + float(c[k] - a[k]) * fy +
              fx * fy * float(a[k] + d[k] - c[k] - b[k]);
    // The fraction is cut off, not rounded, and the clamp guards the conversion to a byte.
    out[k] = std::uint8_t(std::clamp(int(v), 0, 255));
  }
  return 1;
}

// Sets the display palette and greyScale from the pixels held. Depths other than 8 and 24 leave
// both as they were.
void Image::BuildPalette() {
  imagelib::BitmapInfoHeader header;
  imagelib::RgbQuad entries[256];
  if (imagelib::GetInfoAndPalette(imgHandle, &header, entries) != 0) return;
  if (header.bitCount == 8) {
    auto palette = std::make_unique<DisplayPalette>();
    int grey = 1;
    for (const imagelib::RgbQuad& q : entries) {
      palette->colours.push_back(0xFF000000u | std::uint32_t(q.red) << 16 | std::uint32_t(q.green) << 8 | q.blue);
      // A single entry with unequal parts makes the image count as coloured, whether or not a
      // pixel uses it.
      if (q.red != q.green || q.green != q.blue) grey = 0;
    }
    greyScale = grey;
    hPalette = std::move(palette);
  } else if (header.bitCount == 24) {
    auto palette = std::make_unique<DisplayPalette>();
    for (int i = 0; i < 256; ++i) {
      // The index splits into three bits of red, three of green and two of blue. Entry 157 has the
      // parts 4, 7 and 1, which scale to 145, 255 and 85.
      std::uint32_t r = std::uint32_t(i / 32) * 255 / 7, g = std::uint32_t((i / 4) % 8) * 255 / 7,
                    b = std::uint32_t(i % 4) * 85;
      palette->colours.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    greyScale = 0;
    hPalette = std::move(palette);
  }
}

void Image::CopyPalette(const Image* source) {
  CALIB3_ASSERT(source);
  // Asking for depth or handle may read the source's header or load its file, hence the cast.
  Image* src = const_cast<Image*>(source);
  if (GetBitsPerPixel() != 8 || src->GetBitsPerPixel() != 8) return;
  if (GetImageHandle() < 0 || src->GetImageHandle() < 0) return;
  imagelib::RgbQuad entries[256];
  if (imagelib::GetPalette(src->imgHandle, entries) == 0) imagelib::SetPalette(imgHandle, entries);
}

void Image::MakeBlank(int w, int h, int grey) {
  Unload();
  // Sides below 1 are raised to 1, so a request for 0 by 0 gives a single pixel.
  int handle = imagelib::CreateBlank(std::max(1, w), std::max(1, h), grey ? 8 : 24);
  if (handle < 0) throw std::bad_alloc();
  imgHandle = handle;
  TakeSizeFromPixels();
}

void Image::CopyPixelsFrom(Image& source) {
  int handle = source.GetImageHandle();
  if (handle < 0) return;
  // The library builds a second set of pixels from the DIB, so both images own and free their own
  // handle. The loaded flag is left to the callers.
  int copy = imagelib::FromDib(imagelib::GetDib(handle, nullptr, nullptr, nullptr), imagelib::GetDibSize(handle));
  if (copy == imagelib::kErrorMemory) throw std::bad_alloc();
  if (copy < 0) return;
  imgHandle = copy;
  TakeSizeFromPixels();
}

void Image::Smooth(int) {
  // Unlike the row methods, this does not load: an image whose pixels have not been asked for
  // stays untouched.
  if (imgHandle < 0) return;
  static const std::int8_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  imagelib::Convolve3x3(imgHandle, ones);
  BuildPalette();
}

void Image::AdjustBrightnessContrast(int a, int b) {
  if (imgHandle < 0) return;
  a = std::clamp(a, -127, 127);
  b = std::clamp(b, -127, 127);
  // The library takes contrast first, so the two arguments change places here.
  imagelib::AdjustContrastBrightness(imgHandle, b, a);
  BuildPalette();
}

void Image::Resize(int w, int h) {
  CALIB3_ASSERT(imgHandle >= 0);
  CALIB3_ASSERT(w > 0);
  CALIB3_ASSERT(h > 0);
  // The locked pointers and geometry describe the pixels before the resize.
  UnlockPixels();
  if (imagelib::Resize(imgHandle, w, h) != 0) throw std::bad_alloc();
  width = w;
  height = h;
}

int Image::SetRegion(int x, int y, int w, int h) {
  CALIB3_ASSERT(imgHandle >= 0);
  if (imagelib::SetRegion(imgHandle, x, y, w, h) != 0) throw std::bad_alloc();
  return 0;
}

std::int64_t Image::GetDIBSize(int w, int h) {
  if (GetImageHandle() < 0) return 0;
  int bits = bitsPerPixel;
  imagelib::GetDib(imgHandle, nullptr, nullptr, &bits);
  // At 100 by 50 and 24 bits this is 40 + 0 + 50 * 300 + 20480 = 35520.
  return std::int64_t(sizeof(imagelib::BitmapInfoHeader)) + imagelib::PaletteBytes(bits) +
         std::int64_t(h) * std::int64_t(imagelib::RowStride(w, bits)) + 20480;
}

int Image::GetChipCount() {
  // A cache object is made for each call and bound to the current file name, so a later
  // SetFileName needs no further step here.
  ChipCache cache;
  cache.setFileName(fileName);
  return cache.levelCount();
}

Image* Image::GetChip(int level) {
  ChipCache cache;
  cache.setFileName(fileName);
  return cache.getChip(level);
}

void Image::GetChipSize(int level, int& w, int& h) {
  ChipCache cache;
  cache.setFileName(fileName);
  cache.chipSize(level, w, h);
}

Image* Image::GetThumbnailChip() { return GetChip(1); }

int Image::Save(int formatCode, int quality) {
  if (imgHandle < 0) return -1;  // nothing to write is a failure, not a success
  imagelib::SetSaveQuality(quality);
  return imagelib::Save(imgHandle, fileName.gets(), formatCode);
}

namespace {

// The PPM file: written under a temporary name beside the target and renamed over it
// only when complete, so that no partial file survives.
class PpmFile {
 public:
  explicit PpmFile(const std::string& target) : target(target) {
    // For "/a/b.ppm" the directory is "/a/" and the temporary name starts with ".b.ppm.". Without
    // a slash, npos + 1 wraps to 0, dir is empty and "." is used. Staying in the target's
    // directory keeps the rename within one file system.
    std::string dir = target.substr(0, target.find_last_of('/') + 1);
    std::string base = target.substr(dir.size());
    temp = classlib::MakeTempFile(dir.empty() ? "." : dir, "." + base + ".");
    if (temp.empty()) Fail(errno == EACCES ? FileException::accessDenied : FileException::badPath);
    f = std::fopen(temp.c_str(), "wb");
    if (!f) {
      // Saved at once, because std::remove may overwrite errno.
      int error = errno;
      // A constructor that throws gets no destructor call, so the temporary file has to be removed
      // here.
      std::remove(temp.c_str());
      temp.clear();
      Fail(error == EACCES ? FileException::accessDenied : FileException::badPath);
    }
  }
  // After a successful Commit both members are empty and nothing happens; on any other way out the
  // temporary file is closed and deleted.
  ~PpmFile() {
    if (f) std::fclose(f);
    if (!temp.empty()) std::remove(temp.c_str());
  }
  PpmFile(const PpmFile&) = delete;
  PpmFile& operator=(const PpmFile&) = delete;

  void Write(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, f) != size) Fail(FileException::diskFull);
  }
  void Commit() {
    // Closing flushes buffered bytes, so a full disk may show only here. f is cleared whatever the
    // result, since a stream must not be closed twice.
    int closed = std::fclose(f);
    f = nullptr;
    if (closed != 0 || std::rename(temp.c_str(), target.c_str()) != 0) Fail(FileException::diskFull);
    // The temporary name no longer exists after the rename; clearing it tells the destructor that
    // there is nothing to remove.
    temp.clear();
    CALIB3_ASSERT(classlib::FileExists(target));
  }

 private:
  [[noreturn]] void Fail(int cause) { throw FileException(cause, target); }
  std::string target;
  std::string temp;
  std::FILE* f = nullptr;
};

}  // namespace

void Image::WritePPM(const char* file, int cropX, int cropY, int cropWidth, int cropHeight, int ppmWidth,
                     int ppmHeight) {
  CALIB3_ASSERT(file && *file);
  CALIB3_ASSERT(cropX >= 0);
  CALIB3_ASSERT(cropY >= 0);
  CALIB3_ASSERT(cropWidth > 0);
  CALIB3_ASSERT(cropHeight > 0);
  CALIB3_ASSERT(ppmWidth > 0);
  CALIB3_ASSERT(ppmHeight > 0);
  CALIB3_ASSERT(cropWidth <= ppmWidth);
  CALIB3_ASSERT(cropHeight <= ppmHeight);
  // Called for its effect: it loads the pixels that the next check requires.
  GetImageHandle();
  CALIB3_ASSERT(imgHandle >= 0);
  int w, h, bits;
  imagelib::GetDib(imgHandle, &w, &h, &bits);
  if (bits != 24) {
    UnlockPixels();
    // The image itself is converted and stays at 24 bits after the export, so its depth and
    // display palette are brought up to date as well.
    if (imagelib::PromoteTo24(imgHandle) != 0) throw std::bad_alloc();
    bitsPerPixel = 24;
    hPalette.reset();
    BuildPalette();
  }
  // Fetched again because the promotion changes the DIB, and the crop is checked against the size
  // found here.
  std::uint8_t* dib = imagelib::GetDib(imgHandle, &w, &h, &bits);
  CALIB3_ASSERT(bits == 24);
  CALIB3_ASSERT(cropX + cropWidth <= w);
  CALIB3_ASSERT(cropY + cropHeight <= h);
  Progress progress(kStringTextures, 1, cropHeight);
  PpmFile out(file);
  char head[64];
  int n = std::snprintf(head, sizeof head, "P6\n%d %d\n%d\n", ppmWidth, ppmHeight, 255);
  out.Write(head, size_t(n));
  const std::uint8_t grey[3] = {127, 127, 127};
  std::vector<std::uint8_t> line(size_t(ppmWidth) * 3);
  size_t stride = imagelib::RowStride(w, 24);
  const std::uint8_t* pixels = PixelsOf(dib, 24);
  int written = 0;
  for (int y = 0; y < cropHeight; ++y) {
    // With h = 100 and cropY = 10, the first crop row is stored row 89.
    const std::uint8_t* src = pixels + stride * size_t(h - 1 - (cropY + y)) + size_t(cropX) * 3;
    for (int x = 0; x < ppmWidth; ++x) {
      // Columns beyond the crop take the grey, so src is not read past the crop's right edge.
      const std::uint8_t* p = x < cropWidth ? nullptr : grey;
      // PPM wants red first, while the DIB holds blue first.
      line[size_t(x) * 3] = p ? p[0] : src[3 * x + 2];
      line[size_t(x) * 3 + 1] = p ? p[1] : src[3 * x + 1];
      line[size_t(x) * 3 + 2] = p ? p[2] : src[3 * x];
    }
    out.Write(line.data(), line.size());
    progress.SetValue(++written);
  }
  // The rows below the crop are all the same, so one grey line is prepared and written repeatedly.
  for (size_t i = 0; i < line.size(); ++i) line[i] = 127;
  for (int y = cropHeight; y < ppmHeight; ++y) {
    out.Write(line.data(), line.size());
    progress.SetValue(++written);
  }
  // The target is replaced only here; an exception before this point, such as a failed write,
  // leaves an existing file as it was.
  out.Commit();
}
