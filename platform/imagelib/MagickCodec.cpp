// Every format the library reads and writes through GraphicsMagick, and the multi-page
// TIFF of the reduced-image cache.

#include "platform/imagelib/ImageLibInternal.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include <Magick++.h>

namespace imagelib::detail {

namespace {

using MagickLib::ExceptionInfo;
using MagickLib::ImageInfo;
using MagickImage = MagickLib::Image;
using MagickLib::Quantum;

void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] { MagickLib::InitializeMagick(nullptr); });
}

// Owners of the C structures.
struct Exception {
  Exception() { MagickLib::GetExceptionInfo(&info); }
  ~Exception() { MagickLib::DestroyExceptionInfo(&info); }
  ExceptionInfo info;
};
struct Info {
  Info() : info(MagickLib::CloneImageInfo(nullptr)) {}
  ~Info() { MagickLib::DestroyImageInfo(info); }
  void Name(const std::string& name) {
    std::snprintf(info->filename, sizeof info->filename, "%s", name.c_str());
  }
  ImageInfo* info;
};
struct List {
  explicit List(MagickImage* image = nullptr) : image(image) {}
  ~List() {
    if (image) MagickLib::DestroyImageList(image);
  }
  MagickImage* image;
};

// GraphicsMagick's own name for a format that has no signature.
std::string Prefix(int format) {
  switch (format) {
    case kFormatTga: return "TGA:";
    case kFormatPict: return "PICT:";
    case kFormatPcx: return "PCX:";
    case kFormatDcx: return "DCX:";
    case kFormatWmf: return "WMF:";
    case kFormatPhotoCD: return "PCD:";
    default: return "";
  }
}

// Photo CD resolution index to GraphicsMagick's scene of the image pack.
unsigned PhotoCDScene(int index) {
  static const unsigned scenes[] = {3, 2, 1, 4, 5};
  return index >= 0 && index < 5 ? scenes[index] : 3;
}

void Select(Info& info, const std::string& path, int format, int imageIndex) {
  info.Name(Prefix(format) + path);
  info.info->subimage = format == kFormatPhotoCD ? PhotoCDScene(imageIndex) : unsigned(imageIndex);
  info.info->subrange = 1;
}

bool IsIndexed(const MagickImage* image) {
  return image->storage_class == MagickLib::PseudoClass && image->colors > 0 && image->colors <= 256;
}

// A ping sets the grey flag even for colour files: only decoded pixels may trust it.
bool IsGrey(const MagickImage* image, bool decoded) {
  return image->colorspace == MagickLib::GRAYColorspace || (decoded && image->is_grayscale);
}

int BitsOf(const MagickImage* image, bool decoded) {
  if (IsIndexed(image)) return image->colors <= 2 ? 1 : image->colors <= 16 ? 4 : 8;
  return IsGrey(image, decoded) ? 8 : 24;
}

uint8_t Byte(MagickLib::Quantum q) { return ScaleQuantumToChar(q); }

int ToDib(MagickImage* image, Dib& out) {
  if (image->columns == 0 || image->rows == 0 || image->columns > 0x7FFFFFFF || image->rows > 0x7FFFFFFF)
    return kErrorInvalid;
  int width = int(image->columns), height = int(image->rows);
  int bits = BitsOf(image, true);
  Dib dib;
  int r = dib.Make(width, height, bits);
  if (r != 0) return r;
  bool indexed = IsIndexed(image);
  if (indexed) {
    for (unsigned i = 0; i < image->colors; ++i) {
      const MagickLib::PixelPacket& c = image->colormap[i];
      dib.Palette()[i] = RgbQuad{Byte(c.blue), Byte(c.green), Byte(c.red), 0};
    }
  } else if (bits == 8) {
    dib.SetGreyRamp();
  }
  Exception exception;
  for (int y = 0; y < height; ++y) {
    const MagickLib::PixelPacket* p = MagickLib::AcquireImagePixels(image, 0, y, image->columns, 1, &exception.info);
    if (!p) return kErrorInvalid;
    uint8_t* row = dib.Row(y);
    std::memset(row, 0, dib.Stride());
    if (indexed) {
      const MagickLib::IndexPacket* index = MagickLib::AccessImmutableIndexes(image);
      if (!index) return kErrorInvalid;
      for (int x = 0; x < width; ++x) dib.SetIndex(x, y, std::min<int>(index[x], int(image->colors) - 1));
    } else if (bits == 8) {
      for (int x = 0; x < width; ++x) row[x] = Byte(p[x].red);
    } else {
      for (int x = 0; x < width; ++x) {
        row[3 * x] = Byte(p[x].blue);
        row[3 * x + 1] = Byte(p[x].green);
        row[3 * x + 2] = Byte(p[x].red);
      }
    }
  }
  out = std::move(dib);
  return 0;
}

// Builds a GraphicsMagick image from a DIB: indexed depths keep their palette.
MagickImage* FromDib(const Dib& dib, ExceptionInfo* exception) {
  Info info;
  MagickImage* image = MagickLib::AllocateImage(info.info);
  if (!image) return nullptr;
  image->columns = unsigned(dib.Width());
  image->rows = unsigned(dib.Height());
  image->depth = 8;
  bool indexed = dib.Bits() != 24;
  if (indexed && !MagickLib::AllocateImageColormap(image, unsigned(dib.PaletteSize()))) {
    MagickLib::DestroyImage(image);
    return nullptr;
  }
  if (indexed) {
    for (int i = 0; i < dib.PaletteSize(); ++i) {
      const RgbQuad& q = dib.Palette()[i];
      image->colormap[i].red = ScaleCharToQuantum(q.red);
      image->colormap[i].green = ScaleCharToQuantum(q.green);
      image->colormap[i].blue = ScaleCharToQuantum(q.blue);
      image->colormap[i].opacity = 0;
    }
  }
  for (int y = 0; y < dib.Height(); ++y) {
    MagickLib::PixelPacket* p = MagickLib::SetImagePixelsEx(image, 0, y, image->columns, 1, exception);
    if (!p) {
      MagickLib::DestroyImage(image);
      return nullptr;
    }
    const uint8_t* row = dib.Row(y);
    if (indexed) {
      MagickLib::IndexPacket* index = MagickLib::AccessMutableIndexes(image);
      for (int x = 0; x < dib.Width(); ++x) {
        int v = dib.Index(x, y);
        index[x] = MagickLib::IndexPacket(v);
        p[x] = image->colormap[v];
      }
    } else {
      for (int x = 0; x < dib.Width(); ++x) {
        p[x].blue = ScaleCharToQuantum(row[3 * x]);
        p[x].green = ScaleCharToQuantum(row[3 * x + 1]);
        p[x].red = ScaleCharToQuantum(row[3 * x + 2]);
        p[x].opacity = 0;
      }
    }
    if (!MagickLib::SyncImagePixelsEx(image, exception)) {
      MagickLib::DestroyImage(image);
      return nullptr;
    }
  }
  image->is_grayscale = dib.Bits() == 8 && dib.IsGreyRamp();
  return image;
}

// Row reports from GraphicsMagick's progress monitor; coders report the row they are on.
LoadContext* monitorContext = nullptr;
long monitorRows = 0;

unsigned Monitor(const char*, const MagickLib::magick_int64_t quantum, const MagickLib::magick_uint64_t,
                 ExceptionInfo*) {
  if (!monitorContext) return MagickPass;
  while (monitorRows <= long(quantum)) {
    if (!monitorContext->Row(int(monitorRows))) return MagickFail;
    ++monitorRows;
  }
  return MagickPass;
}

struct MonitorScope {
  explicit MonitorScope(LoadContext& context) {
    monitorContext = &context;
    monitorRows = 0;
    previous = MagickLib::SetMonitorHandler(Monitor);
  }
  ~MonitorScope() {
    MagickLib::SetMonitorHandler(previous);
    monitorContext = nullptr;
  }
  MagickLib::MonitorHandler previous;
};

// Whether a reader's complaint is that the file ended before the image did.
bool SaysTruncated(const ExceptionInfo& exception) {
  static const char* const kEnded[] = {"Premature end", "Insufficient image data", "Unable to read image data",
                                       "Read Exception", "Unexpected end", "end of file"};
  for (const char* text : {exception.reason, exception.description})
    for (const char* ended : kEnded)
      if (text && MagickLib::LocaleNCompare(text, ended, std::strlen(ended)) == 0) return true;
  return false;
}

// A reader stopped by the decode's pixel bounds answers `bounded`; one out of memory
// kErrorMemory; a file that ends too early kErrorTruncated, one of a format without a
// reader kErrorUnsupported; anything else refused the file.
int ErrorOf(const ExceptionInfo& exception, int bounded) {
  if (exception.severity == MagickLib::MissingDelegateError) return kErrorUnsupported;
  if (exception.severity != MagickLib::ResourceLimitError) return SaysTruncated(exception) ? kErrorTruncated : kErrorInvalid;
  return exception.reason && std::strstr(exception.reason, "limit") ? bounded : kErrorMemory;
}

// Files of at most this many pixels are decoded whatever their size; larger ones must have
// at least a byte for every kMostPixelsPerByte pixels (deflate packs at most 1032 bytes into
// one, and a byte holds 8 pixels of 1 bit).
constexpr int64_t kAlwaysPixels = 4 << 20;
constexpr int64_t kMostPixelsPerByte = 8 * 1032;
// Picture formats draw on a canvas of the size they declare, each drawing over all of it:
// a photograph in one holds its pixels packed at most 128 to 2 bytes, whatever its size.
constexpr int64_t kMostCanvasPixelsPerByte = 64;

// The most pixels a file of `bytes` bytes may fill in one image.
int64_t FillablePixels(int format, int64_t bytes) {
  bytes = std::max<int64_t>(bytes, 0);
  if (format == kFormatPict || format == kFormatWmf) return bytes * kMostCanvasPixelsPerByte;
  return std::max(kAlwaysPixels, bytes * kMostPixelsPerByte);
}

// GraphicsMagick's limits of pixels, width and height follow the library's pixel limit
// while an image is decoded; a header read is bounded only by what the file could fill,
// so that a size beyond the pixel limit can be named.
class LimitScope {
 public:
  explicit LimitScope(int64_t pixels) {
    for (size_t i = 0; i < kTypes.size(); ++i) {
      saved[i] = MagickLib::GetMagickResourceLimit(kTypes[i]);
      if (pixels > 0) MagickLib::SetMagickResourceLimit(kTypes[i], std::min<MagickLib::magick_int64_t>(pixels, saved[i]));
    }
  }
  ~LimitScope() {
    for (size_t i = 0; i < kTypes.size(); ++i) MagickLib::SetMagickResourceLimit(kTypes[i], saved[i]);
  }
  LimitScope(const LimitScope&) = delete;
  LimitScope& operator=(const LimitScope&) = delete;

 private:
  static constexpr std::array<MagickLib::ResourceType, 3> kTypes = {MagickLib::PixelsResource, MagickLib::WidthResource,
                                                                    MagickLib::HeightResource};
  std::array<MagickLib::magick_int64_t, 3> saved{};
};

// A headerless DIB file is given to the BMP reader behind a file header of its own.
bool DibAsBmp(const std::string& path, std::vector<uint8_t>& bmp) {
  std::vector<uint8_t> dib;
  if (!ReadFileBytes(path, dib) || dib.size() < 40) return false;
  BitmapInfoHeader header;
  std::memcpy(&header, dib.data(), sizeof header);
  size_t colours = header.clrUsed ? header.clrUsed : (header.bitCount <= 8 ? size_t(1) << header.bitCount : 0);
  if (header.compression == 3) colours = 3;  // bit-field masks
  size_t offset = 14 + size_t(header.size) + 4 * colours;
  if (header.size > dib.size() || colours > 256) return false;
  bmp.assign(14, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  uint32_t total = uint32_t(dib.size() + 14);
  std::memcpy(bmp.data() + 2, &total, 4);
  uint32_t at = uint32_t(offset);
  std::memcpy(bmp.data() + 10, &at, 4);
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  return true;
}

MagickImage* Read(const std::string& path, int format, int imageIndex, bool ping, ExceptionInfo* exception) {
  Initialise();
  Info info;
  if (format == kFormatDib) {
    std::vector<uint8_t> bmp;
    if (!DibAsBmp(path, bmp)) return nullptr;
    info.Name("BMP:");
    return ping ? MagickLib::PingBlob(info.info, bmp.data(), bmp.size(), exception)
                : MagickLib::BlobToImage(info.info, bmp.data(), bmp.size(), exception);
  }
  Select(info, path, format, imageIndex);
  return ping ? MagickLib::PingImage(info.info, exception) : MagickLib::ReadImage(info.info, exception);
}

}  // namespace

int DecodeMagick(const std::string& path, int format, int imageIndex, LoadContext& context, Dib& out) {
  // The stored size is checked before the readers allocate for it; GraphicsMagick's own
  // limits catch what a header read leaves out (a later page, a size the data changes).
  HeaderInfo header;
  if (int r = MagickHeader(path, format, imageIndex, &header); r != 0) return r == kErrorUnsupported ? r : kErrorInvalid;
  if (int r = CheckPixels(header.width, header.height); r != 0) return r;
  // Nor may a file claim more pixels than its bytes could fill at the best packing its
  // format reaches; that bound holds for every image the reader makes on the way too.
  int64_t fillable = FillablePixels(format, FileSize(path));
  if (int64_t(header.width) * header.height > fillable) return kErrorInvalid;
  int64_t limit = PixelLimit();
  Exception exception;
  List list;
  {
    LimitScope limits(limit > 0 ? std::min(limit, fillable) : fillable);
    MonitorScope monitor(context);
    list.image = Read(path, format, imageIndex, false, &exception.info);
  }
  if (context.aborted) return kErrorAborted;
  if (!list.image) return ErrorOf(exception.info, limit > 0 && limit < fillable ? kErrorTooLarge : kErrorInvalid);
  // Some readers fill the rows past the end of the data and only warn.
  if (exception.info.severity != MagickLib::UndefinedException && SaysTruncated(exception.info)) return kErrorTruncated;
  return ToDib(list.image, out);
}

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The size a PNG file's own header declares, read before the library sees the file: its
// header read allocates rows of the declared width. False for another file or a bad header.
bool DeclaredPngSize(const std::string& path, HeaderInfo* header) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t head[26] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got < sizeof head || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  uint32_t width = BigEndian32(head + 16), height = BigEndian32(head + 20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  int colourType = head[25];
  header->width = int(width);
  header->height = int(height);
  header->bitCount = colourType == 0 || colourType == 3 || colourType == 4 ? 8 : 24;
  return true;
}

}  // namespace

int MagickHeader(const std::string& path, int format, int imageIndex, HeaderInfo* header) {
  Initialise();
  int64_t fillable = FillablePixels(format, FileSize(path));
  // A size that the file's bytes cannot fill, or that the pixel limit refuses, is named
  // from the file's own header: the load refuses it without the library's header read.
  HeaderInfo declared;
  if (imageIndex == 0 && DeclaredPngSize(path, &declared)) {
    int64_t pixels = int64_t(declared.width) * declared.height;
    int64_t limit = PixelLimit();
    if (pixels > fillable || (limit > 0 && pixels > limit)) {
      *header = declared;
      return 0;
    }
  }
  Exception exception;
  List list;
  {
    // The library's header read may see any size the file could fill, and no larger.
    LimitScope limits(fillable);
    list.image = Read(path, format, imageIndex, true, &exception.info);
  }
  if (!list.image && exception.info.severity == MagickLib::MissingDelegateError) return kErrorUnsupported;
  if (!list.image || list.image->columns == 0 || list.image->rows == 0 || list.image->columns > 0x7FFFFFFF ||
      list.image->rows > 0x7FFFFFFF)
    return kErrorNoHeader;
  header->width = int(list.image->columns);
  header->height = int(list.image->rows);
  header->bitCount = BitsOf(list.image, false);
  return 0;
}

}  // namespace imagelib::detail

namespace imagelib {

bool CanRead(const std::string& magickFormat) {
  detail::Initialise();
  detail::Exception exception;
  const MagickLib::MagickInfo* info = MagickLib::GetMagickInfo(magickFormat.c_str(), &exception.info);
  return info && info->decoder && info->name && MagickLib::LocaleCompare(info->name, magickFormat.c_str()) == 0;
}

}  // namespace imagelib

namespace imagelib::detail {

int MagickImageCount(const std::string& path, int format) {
  Initialise();
  Exception exception;
  Info info;
  if (format == kFormatDib) {
    HeaderInfo header;
    return MagickHeader(path, format, 0, &header) == 0 ? 1 : 0;
  }
  info.Name(Prefix(format) + path);
  List list;
  {
    LimitScope limits(FillablePixels(format, FileSize(path)));
    list.image = MagickLib::PingImage(info.info, &exception.info);
  }
  return list.image ? int(MagickLib::GetImageListLength(list.image)) : 0;
}

namespace {

int Write(MagickImage* image, const std::string& path, const std::string& magick, int quality,
          MagickLib::CompressionType compression, MagickLib::ImageType type) {
  Info info;
  info.Name(magick + ":" + path);
  info.info->quality = unsigned(quality);
  info.info->adjoin = 1;
  info.info->compression = compression;
  if (type != MagickLib::UndefinedType) info.info->type = type;
  for (MagickImage* p = image; p; p = p->next) {
    std::snprintf(p->filename, sizeof p->filename, "%s", info.info->filename);
    p->compression = compression;
  }
  if (!MagickLib::WriteImage(info.info, image) || image->exception.severity >= MagickLib::ErrorException)
    return kErrorInvalid;
  return 0;
}

MagickLib::ImageType TypeOf(const Dib& dib) {
  return dib.Bits() == 24 ? MagickLib::TrueColorType : dib.Bits() == 1 ? MagickLib::BilevelType : MagickLib::PaletteType;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

int MagickSave(const Dib& dib, const std::string& path, const std::string& magick, int quality) {
  Initialise();
  Exception exception;
  List list(FromDib(dib, &exception.info));
  if (!list.image) return kErrorMemory;
  // The depth is kept: writers would otherwise reduce a true-colour image of few colours.
  return Write(list.image, path, magick, quality, MagickLib::UndefinedCompression, TypeOf(dib));
}

int MagickSaveCachePage(const Dib& dib, const std::string& note, const std::string& path) {
  // A pipe or a device in the cache file's place is neither read nor replaced.
  if (access(path.c_str(), F_OK) == 0 && !IsRegularFile(path)) return kErrorInvalid;
  Initialise();
  Exception exception;
  MagickImage* page = FromDib(dib, &exception.info);
  if (!page) return kErrorMemory;
  MagickLib::SetImageAttribute(page, "comment", note.c_str());
  // Keep every page of the old file except the one this page replaces.
  List kept;
  if (access(path.c_str(), F_OK) == 0) {
    Info info;
    info.Name("TIFF:" + path);
    List old(MagickLib::ReadImage(info.info, &exception.info));
    while (old.image) {
      MagickImage* p = MagickLib::RemoveFirstImageFromList(&old.image);
      const MagickLib::ImageAttribute* a = MagickLib::GetImageAttribute(p, "comment");
      std::string pageNote = a ? a->value : "";
      bool replaced = int(p->columns) == dib.Width() && int(p->rows) == dib.Height() &&
                      FirstLine(pageNote) == FirstLine(note);
      if (replaced)
        MagickLib::DestroyImage(p);
      else
        MagickLib::AppendImageToList(&kept.image, p);
    }
  }
  MagickLib::AppendImageToList(&kept.image, page);
  kept.image = MagickLib::GetFirstImageInList(kept.image);  // appending leaves it at the last
  std::string temp = path + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) return kErrorInvalid;
  close(fd);
  temp = pattern.data();
  // Each page keeps its own kind: palette, grey or true colour, losslessly packed.
  // Quality sets the deflate level (quality / 10): the fastest, the pages are small.
  int r = Write(kept.image, temp, "TIFF", 10, MagickLib::ZipCompression, MagickLib::UndefinedType);
  if (r != 0) {
    std::remove(temp.c_str());
    return r;
  }
  return ReplaceFile(temp, path) ? 0 : kErrorInvalid;
}

}  // namespace imagelib::detail
