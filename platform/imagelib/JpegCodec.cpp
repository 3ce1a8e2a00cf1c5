// JPEG through libjpeg-turbo: rows decoded straight into the DIB as blue, green, red,
// and reduced loads decoded at the smallest DCT scale that still covers the wanted size.

#include "platform/imagelib/ImageLibInternal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace imagelib::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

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

// Smallest scale n/8 (n in 1..8) whose output still covers the wanted size.
int ScaleNumerator(unsigned width, unsigned height, int wantWidth, int wantHeight) {
  if (wantWidth <= 0 || wantHeight <= 0) return 8;
  for (int n = 1; n < 8; ++n) {
    unsigned w = (width * unsigned(n) + 7) / 8, h = (height * unsigned(n) + 7) / 8;
    if (w >= unsigned(wantWidth) && h >= unsigned(wantHeight)) return n;
  }
  return 8;
}

// Objects with destructors live outside the function that calls setjmp.
int DecodeOpen(std::FILE* file, LoadContext& context, Dib& out) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = Silent;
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

int DecodeJpeg(const std::string& path, LoadContext& context, Dib& out) {
  File file(path);
  if (!file.f) return kErrorInvalid;
  Dib dib;
  int r = DecodeOpen(file.f, context, dib);
  if (r == 0) out = std::move(dib);
  return r;
}

int JpegHeader(const std::string& path, HeaderInfo* info) {
  File file(path);
  if (!file.f) return kErrorNoHeader;
  return HeaderOpen(file.f, info);
}

}  // namespace imagelib::detail
