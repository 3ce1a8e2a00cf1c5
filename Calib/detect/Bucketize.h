#pragma once

#include <memory>
#include <vector>

#include "Calib/detect/Bucket.h"
#include "Tarquil/numerics/Transform.h"

class GreyImage;

// Maps an 8-bit image through an ascending list of buckets: each pixel gets the label of
// the first bucket that holds it, or the outside value. The result is the label image,
// which TakeResult hands to the caller.
class Bucketize : public Transform {
  VCLASS_DECLARE(Bucketize);

 public:
  Bucketize();
  // `buckets` is not owned and must outlive the object.
  Bucketize(GreyImage* input, const std::vector<std::unique_ptr<Bucket>>& buckets,
            unsigned char outsideValue);
  ~Bucketize() override;
  Bucketize(const Bucketize&) = delete;
  Bucketize& operator=(const Bucketize&) = delete;

  // 0 when the buckets are out of order or there is no input (nothing is made); else 1
  // with the label image made.
  int Run();
  std::unique_ptr<GreyImage> TakeResult() { return std::move(outImage); }

  // Each bucket's high bound lies below the next one's low bound.
  int IsSorted() const;

 private:
  void Map();

  unsigned char outsideValue = 0;
  const std::vector<std::unique_ptr<Bucket>>* buckets = nullptr;
  std::unique_ptr<GreyImage> outImage;
  int height = 0;
  int width = 0;
  GreyImage* inputImage = nullptr;
};

VCLASS_EXTERN(Bucketize);
