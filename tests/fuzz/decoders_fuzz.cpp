// libFuzzer target: the image decoders of our own on arbitrary bytes, by the file's own
// signature: the reduced JPEG decoder (compared with libjpeg's scaled decode), the rows
// decoded apart from the library's handles (compared with a load), ILBM/IFF,
// PSD, BMP and headerless DIB, and the reduced-image cache file of a photograph. None may
// crash, leak, read astray or allocate more than the file can fill.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/ChipCache.h"
#include "Tarquil/images/Image.h"
#include "platform/imagelib/ImageLib.h"
#include "platform/imagelib/ImageLibInternal.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using imagelib::detail::Dib;

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void Quiet(j_common_ptr) {}

// libjpeg's decode at 1/8 as blue, green, red (or grey) rows top down, without chroma
// interpolation. With `dcOnly`, every block's AC coefficients are dropped first (through
// libjpeg's own coefficient read and write): what the reduced decoder takes of 4:2:0
// chroma. Empty when libjpeg refuses the file or warns about its data.
// Whether every DC difference, in the order the blocks are written again (one interleaved
// scan, no restarts), fits the 11 bits the standard DC tables code.
bool DcDifferencesFitElevenBits(jpeg_decompress_struct& in, jvirt_barray_ptr* coefficients) {
  auto at = [&](int c, JDIMENSION row, JDIMENSION column) {
    JBLOCKARRAY blocks =
        in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), coefficients[c], row, 1, FALSE);
    return int(blocks[0][column][0]);
  };
  int last[MAX_COMPONENTS] = {};
  auto fits = [&](int c, int dc) {
    const int difference = dc - last[c];
    last[c] = dc;
    return difference >= -2047 && difference <= 2047;
  };
  if (in.num_components == 1) {
    const jpeg_component_info& comp = in.comp_info[0];
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row)
      for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b)
        if (!fits(0, at(0, row, b))) return false;
    return true;
  }
  const JDIMENSION mcuWidth = JDIMENSION(8 * in.max_h_samp_factor), mcuHeight = JDIMENSION(8 * in.max_v_samp_factor);
  const JDIMENSION mcusPerRow = (in.image_width + mcuWidth - 1) / mcuWidth;
  const JDIMENSION mcuRows = (in.image_height + mcuHeight - 1) / mcuHeight;
  for (JDIMENSION my = 0; my < mcuRows; ++my)
    for (JDIMENSION mx = 0; mx < mcusPerRow; ++mx)
      for (int c = 0; c < in.num_components; ++c) {
        const jpeg_component_info& comp = in.comp_info[c];
        for (int dy = 0; dy < comp.v_samp_factor; ++dy)
          for (int dx = 0; dx < comp.h_samp_factor; ++dx)
            if (!fits(c, at(c, my * JDIMENSION(comp.v_samp_factor) + JDIMENSION(dy),
                            mx * JDIMENSION(comp.h_samp_factor) + JDIMENSION(dx))))
              return false;
      }
  return true;
}

std::vector<uint8_t> LibjpegEighth(const std::vector<uint8_t>& file, bool dcOnly, int& components, bool& chromaScaled) {
  std::vector<uint8_t> source = file;
  if (dcOnly) {
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    JpegError error;
    in.err = jpeg_std_error(&error.pub);
    out.err = in.err;
    error.pub.error_exit = JumpOut;
    error.pub.output_message = Quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    if (setjmp(error.jump)) {
      jpeg_destroy_compress(&out);
      jpeg_destroy_decompress(&in);
      std::free(buffer);
      return {};
    }
    jpeg_mem_src(&in, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    if (error.pub.num_warnings) std::longjmp(error.jump, 1);
    for (int c = 0; c < in.num_components; ++c) {
      jpeg_component_info* comp = in.comp_info + c;
      for (JDIMENSION row = 0; row < comp->height_in_blocks; ++row) {
        JBLOCKARRAY blocks = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), coefficients[c], row, 1, TRUE);
        for (JDIMENSION b = 0; b < comp->width_in_blocks; ++b)
          for (int k = 1; k < DCTSIZE2; ++k) blocks[0][b][k] = 0;
      }
    }
    // The file is written again with the standard tables, whose DC codes reach 11 bits of
    // difference: a file whose differences need more cannot be compared this way.
    if (!DcDifferencesFitElevenBits(in, coefficients)) std::longjmp(error.jump, 1);
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    source.assign(buffer, buffer + size);
    std::free(buffer);
  }
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JumpOut;
  error.pub.output_message = Quiet;
  jpeg_create_decompress(&info);
  std::vector<uint8_t> pixels;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_mem_src(&info, source.data(), static_cast<unsigned long>(source.size()));
  jpeg_read_header(&info, TRUE);
  components = info.num_components;
  info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = 1;
  info.scale_denom = 8;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  chromaScaled = false;
  for (int c = 0; c < info.num_components; ++c)
    if (info.comp_info[c].DCT_scaled_size != 1) chromaScaled = true;
  size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
  pixels.resize(rowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW p = pixels.data() + size_t(info.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&info, &p, 1) != 1) break;
  }
  jpeg_finish_decompress(&info);
  bool warned = error.pub.num_warnings != 0;
  jpeg_destroy_decompress(&info);
  if (warned) return {};
  return pixels;
}

std::vector<uint8_t> Rows(const Dib& dib) {
  size_t bytes = size_t(dib.Width()) * size_t(dib.Bits() / 8);
  std::vector<uint8_t> rows;
  for (int y = 0; y < dib.Height(); ++y) rows.insert(rows.end(), dib.Row(y), dib.Row(y) + bytes);
  return rows;
}

// The reduced decoder at 1/8 must give libjpeg's own pixels wherever both take the file:
// exactly where libjpeg also decodes each block from its DC alone; for subsampled chroma
// that libjpeg scales up from more coefficients (4:2:0), exactly against the same file
// with the AC coefficients dropped. Cutting the data into pieces changes nothing.
void CompareEighthScale(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JumpOut;
  error.pub.output_message = Quiet;
  jpeg_create_decompress(&info);
  int width = 0, height = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  width = int(info.image_width);
  height = int(info.image_height);
  jpeg_destroy_decompress(&info);
  int wantW = (width + 7) / 8, wantH = (height + 7) / 8;
  Dib one;
  if (imagelib::detail::DecodeJpegDc(file, wantW, wantH, 1, 1, one) != 0) return;
  std::vector<uint8_t> ours = Rows(one);
  // libjpeg only on what the reduced decoder took: it decodes a file whose size its data
  // cannot fill, slowly.
  int components = 0;
  bool chromaScaled = false;
  std::vector<uint8_t> reference = LibjpegEighth(file, false, components, chromaScaled);
  if (reference.empty()) return;
  Dib many;
  if (imagelib::detail::DecodeJpegDc(file, wantW, wantH, 3, 13, many) != 0 || Rows(many) != ours) {
    std::fprintf(stderr, "the reduced decoder depends on its pieces\n");
    std::abort();
  }
  if (chromaScaled) reference = LibjpegEighth(file, true, components, chromaScaled);
  if (reference.empty()) return;
  if (reference != ours) {
    std::fprintf(stderr, "reduced decode differs from libjpeg's (%d x %d, %d components)\n", width, height, components);
    std::abort();
  }
}

// Loads through the library at the stored size and reduced, and frees what it made.
void LoadThroughLibrary(const std::string& path) {
  imagelib::HeaderInfo header;
  imagelib::ReadHeader(path, 0, &header);
  imagelib::ImageCount(path);
  for (int want : {0, 8, 3}) {
    if (want && header.width > 0 && header.height > 0)
      imagelib::SetLoadSize(std::max(1, header.width / want), std::max(1, header.height / want));
    else
      imagelib::SetLoadSize(0, 0);
    int handle = imagelib::Load(path, 0);
    imagelib::SetLoadSize(0, 0);
    if (handle < 0) continue;
    int w = 0, h = 0, bits = 0;
    imagelib::GetDib(handle, &w, &h, &bits);
    imagelib::Free(handle);
  }
}

// The rows decoded apart from the library's handles are what Load gives for `channel`
// (0, or the grey), and fail where it fails.
void DecodeRowsAsLoaded(const std::string& path, int channel) {
  std::vector<uint8_t> rows;
  int rw = 0, rh = 0;
  const int r = imagelib::DecodeRows(path, channel, [&](int w, int h) -> uint8_t* {
    rw = w;
    rh = h;
    rows.resize(static_cast<size_t>(w) * h);
    return rows.data();
  });
  imagelib::SetLoadSize(0, 0);
  const int handle = imagelib::Load(path, 0);
  if (handle < 0) {
    if (r == 0) {
      std::fprintf(stderr, "DecodeRows read a file that Load refuses\n");
      std::abort();
    }
    return;
  }
  int w = 0, h = 0, bits = 0;
  const uint8_t* dib = imagelib::GetDib(handle, &w, &h, &bits);
  if (r == 0) {
    const uint8_t* pixels = dib + sizeof(imagelib::BitmapInfoHeader) + imagelib::PaletteBytes(bits);
    bool same = rw == w && rh == h && (bits == 8 || bits == 24);
    std::vector<uint8_t> grey(same ? size_t(w) : 0);
    for (int y = 0; same && y < h; ++y) {
      const uint8_t* src = pixels + imagelib::RowStride(w, bits) * size_t(h - 1 - y);
      if (bits == 24 && channel == imagelib::kChannelGrey) imagelib::GreyFromBgr(src, w, grey.data());
      for (int x = 0; same && x < w; ++x)
        same = rows[size_t(y) * w + x] == (bits == 8 ? src[x] : channel == imagelib::kChannelGrey ? grey[x] : src[3 * x]);
    }
    if (!same) {
      std::fprintf(stderr, "DecodeRows differs from Load\n");
      std::abort();
    }
  }
  imagelib::Free(handle);
}

// A small photograph with a fixed time, so that cache pages written for it stay its own.
std::string Photograph() {
  static std::vector<uint8_t> bmp = [] {
    imagelib::BitmapInfoHeader header;
    header.width = 64;
    header.height = 48;
    header.bitCount = 24;
    size_t stride = imagelib::RowStride(64, 24);
    std::vector<uint8_t> b(14 + 40 + stride * 48, 0);
    uint32_t total = uint32_t(b.size()), offset = 54;
    b[0] = 'B';
    b[1] = 'M';
    std::memcpy(b.data() + 2, &total, 4);
    std::memcpy(b.data() + 10, &offset, 4);
    std::memcpy(b.data() + 14, &header, 40);
    for (size_t i = 54; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
  }();
  std::string path = calib3::fuzz::WriteScratchFile("photo.bmp", bmp.data(), bmp.size());
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path;
}

// The photograph's cache file is the input: the thumbnail level is asked for twice (found,
// or made and written over the input, then found), and a level of the same size.
void ReadCache(const std::uint8_t* data, std::size_t size) {
  std::string photo = Photograph();
  if (size) calib3::fuzz::WriteScratchFile("photo.cch", data, size);
  ChipCache cache;
  cache.setFileName(VPathString(photo.c_str()));
  for (int level : {1, 1, 4}) {
    try {
      std::unique_ptr<Image> chip(cache.getChip(level));
      if (!chip) continue;
      int w = 0, h = 0;
      chip->GetSize(w, h);
      std::vector<std::uint8_t> row(size_t(std::max(w, 1)) * 3);
      chip->GetRow(0, 0, row.data());
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  std::string path = calib3::fuzz::WriteScratchFile("input", data, size);
  int live = imagelib::LiveImageCount();
  switch (imagelib::FileFormat(path)) {
    case imagelib::kFormatJpeg:
      CompareEighthScale(std::vector<uint8_t>(data, data + size));
      LoadThroughLibrary(path);
      DecodeRowsAsLoaded(path, 0);
      DecodeRowsAsLoaded(path, imagelib::kChannelGrey);
      break;
    case imagelib::kFormatIlbm:
    case imagelib::kFormatPsd:
    case imagelib::kFormatBmp:
    case imagelib::kFormatDib:
      LoadThroughLibrary(path);
      break;
    case imagelib::kFormatTiff:
      ReadCache(data, size);
      break;
    default:
      if (size == 0) ReadCache(data, size);
      break;
  }
  if (imagelib::LiveImageCount() != live) {
    std::fprintf(stderr, "an image handle leaked\n");
    std::abort();
  }
  return 0;
}
