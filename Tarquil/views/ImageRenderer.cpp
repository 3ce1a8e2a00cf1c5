/*
 * Scales a rectangle of a packed DIB into a QImage by picking one source pixel for each output
 * pixel, without blending. Render reads header, palette and rows from one contiguous block, works
 * out the source columns once, then finds the row for each output line and unpacks its pixels by
 * bit depth. RenderHandle only fetches the block for a library handle and passes it on.
 */
#include "Tarquil/views/ImageRenderer.h"

#include <cstring>
#include <vector>

#include "platform/imagelib/ImageLib.h"

QImage ImageRenderer::Render(const std::uint8_t* packedDib, const VRectangle& source, int outWidth,
                             int outHeight) {
  if (!packedDib || outWidth <= 0 || outHeight <= 0) return QImage();
  imagelib::BitmapInfoHeader header;
  // Copied because the byte block need not be aligned for the header type.
  std::memcpy(&header, packedDib, sizeof header);
  int width = header.width;
  // A negative height marks rows stored top-down; its magnitude is the row count.
  int height = header.height < 0 ? -header.height : header.height;
  int bits = header.bitCount;
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return QImage();
  const std::uint8_t* paletteBytes = packedDib + header.size;
  // A full palette is read, 256 entries at 8 bits, so the block must hold that many.
  int colours = bits == 24 ? 0 : 1 << bits;
  QRgb palette[256] = {};
  for (int i = 0; i < colours; ++i) {
    const std::uint8_t* q = paletteBytes + 4 * i;
    // Colours are stored blue, green, red, in four-byte palette entries and three-byte pixels
    // alike.
    palette[i] = qRgb(q[2], q[1], q[0]);
  }
  const std::uint8_t* pixels = paletteBytes + imagelib::PaletteBytes(bits);
  size_t stride = imagelib::RowStride(width, bits);
  bool bottomUp = header.height > 0;

  QImage out(outWidth, outHeight, QImage::Format_RGB32);
  // The source columns of the output columns, once.
  std::vector<int> columns(outWidth);
  // The pixel centre in whole numbers, with 64-bit products against overflow. For width 50 shown
  // in 100 pixels, i = 3 gives 7 x 50 / 200 = 1.
  for (int i = 0; i < outWidth; ++i)
    columns[i] = source.left() + int((2LL * i + 1) * source.width() / (2LL * outWidth));
  for (int j = 0; j < outHeight; ++j) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(j));
    int y = source.top() + int((2LL * j + 1) * source.height() / (2LL * outHeight));
    if (y < 0 || y >= height) {
      std::fill(line, line + outWidth, qRgb(0, 0, 0));
      continue;
    }
    // In a bottom-up image of 80 rows, y 0 is stored row 79.
    const std::uint8_t* row = pixels + stride * size_t(bottomUp ? height - 1 - y : y);
    for (int i = 0; i < outWidth; ++i) {
      int x = columns[i];
      if (x < 0 || x >= width) {
        line[i] = qRgb(0, 0, 0);
        continue;
      }
      switch (bits) {
        case 24: {
          const std::uint8_t* p = row + 3 * x;
          line[i] = qRgb(p[2], p[1], p[0]);
          break;
        }
        case 8:
          line[i] = palette[row[x]];
          break;
        case 4:
          // The left pixel of a pair is in the high four bits: x 5 is the low half of byte 2.
          line[i] = palette[(x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4];
          break;
        default:
          // The leftmost pixel is the highest bit: x 10 is byte 1 shifted right by 5.
          line[i] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
          break;
      }
    }
  }
  return out;
}

QImage ImageRenderer::RenderHandle(int handle, const VRectangle& source, int outWidth, int outHeight) {
  int width = 0, height = 0, bits = 0;
  const std::uint8_t* dib = imagelib::GetDib(handle, &width, &height, &bits);
  return Render(dib, source, outWidth, outHeight);
}
