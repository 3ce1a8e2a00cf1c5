#include "Calib/detect/Bucketize.h"

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/SlidingRows.h"

VCLASS_DEFINE(Bucketize, Transform)

Bucketize::Bucketize() = default;

Bucketize::Bucketize(GreyImage* input, const std::vector<std::unique_ptr<Bucket>>& buckets,
                     unsigned char outsideValue)
    : outsideValue(outsideValue), buckets(&buckets), inputImage(input) {}

Bucketize::~Bucketize() = default;

int Bucketize::IsSorted() const {
  if (!buckets) return 1;
  for (size_t i = 1; i < buckets->size(); ++i)
    if (!((*buckets)[i - 1]->GetHigh() < (*buckets)[i]->GetLow())) return 0;
  return 1;
}

int Bucketize::Run() {
  if (!IsSorted() || !inputImage || !buckets) return 0;
  inputImage->GetSize(width, height);
  outImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  CALIB3_ASSERT(outImage);
  result = outImage.get();
  Map();
  return 1;
}

void Bucketize::Map() {
  SlidingRows in(inputImage, 0, 1, 0, height - 1);
  SlidingRows out(outImage.get(), 0, 1, 0, height - 1);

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

  for (int y = 0; y < height; ++y) {
    const unsigned char* src = in.Row(0);
    unsigned char* dst = out.Row(0);
    CALIB3_ASSERT(src && dst);
    for (int x = 0; x < width; ++x) dst[x] = table[src[x]];
    out.Write(dst, 0);
    in.Advance();
    out.Advance();
  }
}
