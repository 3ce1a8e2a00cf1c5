/*
 * Turns a grey image into a label image by looking each pixel up in a table of 256 labels. Run
 * checks the bucket order and the input, allocates an output of the same size and has Map fill it.
 * That image starts uninitialised, so Map has to write each pixel of each row.
 */
#include "Calib/detect/Bucketize.h"

#include <cstdint>
#include <cstring>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"

VCLASS_DEFINE(Bucketize, Transform)

Bucketize::Bucketize() = default;

Bucketize::Bucketize(GreyImage* input, const std::vector<std::unique_ptr<Bucket>>& buckets,
                     unsigned char outsideValue)
    : outsideValue(outsideValue), buckets(&buckets), inputImage(input) {}

Bucketize::~Bucketize() = default;

int Bucketize::IsSorted() const {
  if (!buckets) return 1;
  // The comparison is strict because bounds are inclusive: 1..26 followed by 26..51 fails, since
  // both would hold 26. An empty list or a single bucket passes.
  for (size_t i = 1; i < buckets->size(); ++i)
    if (!((*buckets)[i - 1]->GetHigh() < (*buckets)[i]->GetLow())) return 0;
  return 1;
}

int Bucketize::Run() {
  if (!IsSorted() || !inputImage || !buckets) return 0;
  inputImage->GetSize(width, height);
  outImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  CALIB3_ASSERT(outImage);
  // Only a plain pointer; outImage keeps ownership until TakeResult moves it out.
  result = outImage.get();
  Map();
  return 1;
}

void Bucketize::Map() {
  // A code-to-label table gives the same answer as searching the list in order.
  unsigned char table[256];
  const std::vector<std::unique_ptr<Bucket>>& buckets = *this->buckets;
  const unsigned char first =
      buckets.empty() ? 0 : static_cast<unsigned char>(buckets.front()->GetLow());
  for (int v = 0; v < 256; ++v) {
    unsigned char label = outsideValue;
    if (!buckets.empty() && v >= first) {
      for (const auto& b : buckets) {
        const unsigned char lo = static_cast<unsigned char>(b->GetLow());
        const unsigned char hi = static_cast<unsigned char>(b->GetHigh());
        if (lo <= v && v <= hi) {
          label = static_cast<unsigned char>(b->GetValue());
          break;
        }
      }
    }
    table[v] = label;
  }

  // Rows are read and written in place.
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = inputImage->RowPointer(y);
    unsigned char* dst = outImage->RowPointer(y);
    // Most codes are 0 (no edge): eight of them at a time.
    int x = 0;
    while (x + 8 <= width) {
      std::uint64_t word;
      // The word is only compared with zero, so byte order does not matter, and memcpy puts no
      // alignment demand on src + x.
      std::memcpy(&word, src + x, 8);
      if (word) {
        for (int e = x + 8; x < e; ++x) dst[x] = table[src[x]];
      } else {
        // Code 0 can lie in a bucket, so its label comes from the table, not from outsideValue.
        std::memset(dst + x, table[0], 8);
        x += 8;
      }
    }
    for (; x < width; ++x) dst[x] = table[src[x]];
  }
}
