// JPEG through libjpeg-turbo: rows decoded straight into the DIB as blue, green, red,
// and reduced loads decoded at the smallest DCT scale that still covers the wanted size.

#include "platform/imagelib/ImageLibInternal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace imagelib::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // The data ended, and the decoder ran out of it (a file that only lacks its end marker
  // ends without running out).
  bool ended = false;
  bool ranOut = false;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Warnings are not shown; those that the data ended early are kept.
void NoteWarning(j_common_ptr info, int level) {
  auto* error = reinterpret_cast<ErrorManager*>(info->err);
  if (level >= 0) return;
  if (error->pub.msg_code == JWRN_JPEG_EOF) error->ended = true;
  if (error->pub.msg_code == JWRN_HIT_MARKER) error->ranOut = true;
}

class File {
 public:
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* f;
};

// Errors jump back to the decoding function's setjmp; messages are kept quiet.
void UseErrorManager(jpeg_decompress_struct& info, ErrorManager& error) {
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = Silent;
  error.pub.emit_message = NoteWarning;
}

// Objects with destructors live outside the function that calls setjmp.
int DecodeOpen(std::FILE* file, LoadContext& context, Dib& out) {
  jpeg_decompress_struct info;
  ErrorManager error;
  UseErrorManager(info, error);
  volatile int result = 0;
  if (setjmp(error.jump)) {
    result = error.pub.msg_code == JERR_OUT_OF_MEMORY ? kErrorMemory : kErrorInvalid;
    jpeg_destroy_decompress(&info);
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  bool grey = info.num_components == 1;
  if (!grey && info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return kFallBack;  // CMYK and others
  }
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = unsigned(ScaleNumerator(info.image_width, info.image_height, context.wantWidth,
                                           context.wantHeight));
  info.scale_denom = 8;
  // Reduced loads replicate chroma instead of interpolating it, so that a load split into
  // stripes gives the same pixels.
  if (info.scale_num < 8) info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  if (info.output_width > 0x7FFFFFFFu || info.output_height > 0x7FFFFFFFu) {
    jpeg_destroy_decompress(&info);
    return kErrorInvalid;
  }
  int height = int(info.output_height);
  result = out.Make(int(info.output_width), height, grey ? 8 : 24);
  if (result != 0) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  if (grey) out.SetGreyRamp();
  size_t stride = out.Stride();
  uint8_t* bottom = out.Pixels();
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    int first = int(info.output_scanline);
    int count = std::min(16, height - first);
    for (int k = 0; k < count; ++k) rows[k] = bottom + stride * size_t(height - 1 - (first + k));
    int got = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
    for (int k = 0; k < got; ++k) {
      if (!context.Row(first + k)) {
        jpeg_destroy_decompress(&info);
        return kErrorAborted;
      }
    }
    if (got == 0) break;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return error.ended && error.ranOut ? kErrorTruncated : 0;
}

// The rows of an open file at its stored size, `width` x `height` by its header, each
// handed to `row` as it is decoded (8 or 24 bits), through `scratch` (16 rows of 24 bits).
int ScanOpen(std::FILE* file, int width, int height, uint8_t* scratch, const JpegRowSink& row) {
  jpeg_decompress_struct info;
  ErrorManager error;
  UseErrorManager(info, error);
  volatile int result = 0;
  if (setjmp(error.jump)) {
    result = error.pub.msg_code == JERR_OUT_OF_MEMORY ? kErrorMemory : kErrorInvalid;
    jpeg_destroy_decompress(&info);
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  const bool grey = info.num_components == 1;
  if (!grey && info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return kFallBack;
  }
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  if (info.output_width != unsigned(width) || info.output_height != unsigned(height)) {
    jpeg_destroy_decompress(&info);
    return kErrorInvalid;
  }
  const size_t stride = size_t(width) * 3;
  JSAMPROW rows[16];
  for (int k = 0; k < 16; ++k) rows[k] = scratch + stride * size_t(k);
  while (info.output_scanline < info.output_height) {
    const int first = int(info.output_scanline);
    const int count = std::min(16, height - first);
    const int got = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
    for (int k = 0; k < got; ++k) row(first + k, rows[k], grey ? 8 : 24);
    if (got == 0) break;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return error.ended && error.ranOut ? kErrorTruncated : 0;
}

// One stripe of a file split at its restart markers, decoded at numerator / 8 into the rows
// of `out` from firstRow on. Runs on a worker thread: no callbacks.
int DecodeStripe(const std::vector<uint8_t>& data, int numerator, bool grey, Dib& out, int firstRow, int rows) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = Silent;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return kErrorInvalid;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = unsigned(numerator);
  info.scale_denom = 8;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  if (int(info.output_height) != rows || int(info.output_width) != out.Width()) {
    jpeg_destroy_decompress(&info);
    return kErrorInvalid;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.Row(firstRow + int(info.output_scanline));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

int HeaderOpen(std::FILE* file, HeaderInfo* header) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = Silent;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return kErrorNoHeader;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  int components = info.num_components;
  if (info.image_width > 0x7FFFFFFFu || info.image_height > 0x7FFFFFFFu) {
    jpeg_destroy_decompress(&info);
    return kErrorNoHeader;
  }
  header->width = int(info.image_width);
  header->height = int(info.image_height);
  header->bitCount = components == 1 ? 8 : 24;
  jpeg_destroy_decompress(&info);
  return 0;
}

}  // namespace

int ScaleNumerator(unsigned width, unsigned height, int wantWidth, int wantHeight) {
  if (wantWidth <= 0 || wantHeight <= 0) return 8;
  for (int n = 1; n < 8; ++n) {
    unsigned w = (width * unsigned(n) + 7) / 8, h = (height * unsigned(n) + 7) / 8;
    if (w >= unsigned(wantWidth) && h >= unsigned(wantHeight)) return n;
  }
  return 8;
}

// Where a sequential JPEG with restart markers at MCU-row boundaries can be cut.
struct Layout {
  int width = 0, height = 0, components = 0;
  int mcuWidth = 8, mcuHeight = 8;
  size_t heightAt = 0;              // the frame header's height field
  size_t scanAt = 0;                // first byte of the entropy-coded data
  int rowsPerSegment = 0;           // MCU rows between restart markers
  std::vector<std::pair<size_t, size_t>> segments;  // [begin, end) of each interval
};

bool ParseLayout(const std::vector<uint8_t>& f, Layout& layout) {
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return false;
  size_t at = 2;
  int interval = 0;
  bool frame = false;
  while (at + 4 <= f.size()) {
    if (f[at] != 0xFF) return false;
    uint8_t marker = f[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    if (length < 2 || f.size() - at - 2 < length) return false;
    const uint8_t* data = f.data() + at + 4;
    if (marker == 0xC0 || marker == 0xC1) {
      if (length < 8) return false;
      layout.heightAt = at + 5;
      layout.height = data[1] << 8 | data[2];
      layout.width = data[3] << 8 | data[4];
      layout.components = data[5];
      if ((layout.components != 1 && layout.components != 3) || length < 8 + 3 * size_t(layout.components))
        return false;
      int maxH = 1, maxV = 1;
      for (int c = 0; c < layout.components && layout.components > 1; ++c) {
        maxH = std::max(maxH, data[7 + 3 * c] >> 4);
        maxV = std::max(maxV, data[7 + 3 * c] & 15);
      }
      layout.mcuWidth = 8 * maxH;
      layout.mcuHeight = 8 * maxV;
      frame = true;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)) {
      return false;  // progressive, lossless or arithmetic coding
    } else if (marker == 0xDD && length >= 4) {
      interval = data[0] << 8 | data[1];
    } else if (marker == 0xDA) {
      if (!frame || data[0] != layout.components || interval <= 0 || layout.width <= 0 || layout.height <= 0)
        return false;
      layout.scanAt = at + 2 + length;
      break;
    }
    at += 2 + length;
  }
  if (layout.scanAt == 0) return false;
  int mcusPerRow = (layout.width + layout.mcuWidth - 1) / layout.mcuWidth;
  if (interval % mcusPerRow != 0) return false;
  layout.rowsPerSegment = interval / mcusPerRow;
  size_t begin = layout.scanAt;
  for (size_t i = begin; i + 1 < f.size(); ++i) {
    if (f[i] != 0xFF) continue;
    uint8_t next = f[i + 1];
    if (next == 0x00 || next == 0xFF) continue;
    layout.segments.emplace_back(begin, i);
    if (next < 0xD0 || next > 0xD7) break;  // the end of the scan
    begin = i + 2;
    ++i;
  }
  int mcuRows = (layout.height + layout.mcuHeight - 1) / layout.mcuHeight;
  return int(layout.segments.size()) == (mcuRows + layout.rowsPerSegment - 1) / layout.rowsPerSegment;
}

// A reduced load of a file with restart markers, in stripes on several threads. kFallBack
// when the file cannot be split so.
int DecodeStriped(const std::vector<uint8_t>& f, LoadContext& context, Dib& out) {
  int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  if (threads < 2) return kFallBack;
  Layout layout;
  if (!ParseLayout(f, layout) || layout.segments.size() < 2) return kFallBack;
  int numerator = ScaleNumerator(unsigned(layout.width), unsigned(layout.height), context.wantWidth,
                                 context.wantHeight);
  if (numerator == 8) return kFallBack;
  auto scaled = [numerator](int v) { return int((int64_t(v) * numerator + 7) / 8); };
  bool grey = layout.components == 1;
  Dib dib;
  int r = dib.Make(scaled(layout.width), scaled(layout.height), grey ? 8 : 24);
  if (r != 0) return r;
  if (grey) dib.SetGreyRamp();
  int segments = int(layout.segments.size());
  threads = std::min(threads, segments);
  std::vector<int> results(size_t(threads), 0);
  std::vector<std::thread> workers;
  try {
    for (int t = 0; t < threads; ++t) {
      int first = segments * t / threads, last = segments * (t + 1) / threads;
      int top = first * layout.rowsPerSegment * layout.mcuHeight;
      int bottom = std::min(layout.height, last * layout.rowsPerSegment * layout.mcuHeight);
      // The stripe as a file of its own: the headers with the stripe's height, its
      // intervals with their markers numbered from 0, the end marker.
      std::vector<uint8_t> stripe(f.begin(), f.begin() + long(layout.scanAt));
      stripe[layout.heightAt] = uint8_t((bottom - top) >> 8);
      stripe[layout.heightAt + 1] = uint8_t(bottom - top);
      for (int s = first; s < last; ++s) {
        if (s > first) {
          stripe.push_back(0xFF);
          stripe.push_back(uint8_t(0xD0 + (s - first - 1) % 8));
        }
        auto [begin, end] = layout.segments[size_t(s)];
        stripe.insert(stripe.end(), f.begin() + long(begin), f.begin() + long(end));
      }
      stripe.push_back(0xFF);
      stripe.push_back(0xD9);
      int firstRow = top * numerator / 8;
      int rows = scaled(bottom) - firstRow;
      workers.emplace_back([&results, t, stripe = std::move(stripe), numerator, grey, &dib, firstRow, rows] {
        results[size_t(t)] = DecodeStripe(stripe, numerator, grey, dib, firstRow, rows);
      });
    }
  } catch (const std::exception&) {
    for (auto& w : workers) w.join();
    return kFallBack;
  }
  for (auto& w : workers) w.join();
  for (int result : results)
    if (result != 0) return kFallBack;
  for (int y = 0; y < dib.Height(); ++y)
    if (!context.Row(y)) return kErrorAborted;
  out = std::move(dib);
  return 0;
}

int DecodeJpeg(const std::string& path, LoadContext& context, Dib& out) {
  // The header's size is checked against the limit and the data before any decoder
  // allocates for it: every block of the first component takes at least one bit, also
  // in a progressive file's first scan.
  HeaderInfo header;
  if (JpegHeader(path, &header) != 0) return kErrorInvalid;
  if (int r = CheckPixels(header.width, header.height); r != 0) return r;
  int64_t blocks = (int64_t(header.width) + 7) / 8 * ((int64_t(header.height) + 7) / 8);
  if (FileSize(path) < blocks / 8) return kErrorInvalid;
  if (context.wantWidth > 0) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes)) {
      int threads = bytes.size() < (1 << 16) ? 1 : DecodeThreads();
      Dib dib;
      // Pieces beyond the threads even out the threads' speeds.
      int r = DecodeJpegDc(bytes, context.wantWidth, context.wantHeight, threads, 4 * threads, dib);
      if (r == 0) {
        for (int y = 0; y < dib.Height(); ++y)
          if (!context.Row(y)) return kErrorAborted;
        out = std::move(dib);
        return 0;
      }
      if (r != kFallBack) return r;
      r = DecodeStriped(bytes, context, out);
      if (r != kFallBack) return r;
    }
  }
  File file(path);
  if (!file.f) return kErrorInvalid;
  Dib dib;
  int r = DecodeOpen(file.f, context, dib);
  if (r == 0) out = std::move(dib);
  return r;
}

int ScanJpeg(const std::string& path, const std::function<bool(int, int)>& begin, const JpegRowSink& row) {
  HeaderInfo header;
  if (JpegHeader(path, &header) != 0) return kErrorInvalid;
  if (int r = CheckPixels(header.width, header.height); r != 0) return r;
  const int64_t blocks = (int64_t(header.width) + 7) / 8 * ((int64_t(header.height) + 7) / 8);
  if (FileSize(path) < blocks / 8) return kErrorInvalid;
  if (!begin(header.width, header.height)) return kErrorMemory;
  std::vector<uint8_t> scratch(size_t(header.width) * 3 * 16);
  File file(path);
  if (!file.f) return kErrorInvalid;
  return ScanOpen(file.f, header.width, header.height, scratch.data(), row);
}

int JpegHeader(const std::string& path, HeaderInfo* info) {
  File file(path);
  if (!file.f) return kErrorNoHeader;
  return HeaderOpen(file.f, info);
}

}  // namespace imagelib::detail
