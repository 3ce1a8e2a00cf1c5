/*
 * Checks that a bucket orders its bounds, that a list sharing a code is refused, and that both
 * ends of each bucket get its label.
 */
#include <gtest/gtest.h>

#include "Calib/detect/Bucketize.h"
#include "Calib/detect/GreyImage.h"

namespace {

TEST(Bucket, BoundsAreOrdered) {
  Bucket b(26, 1, 23);
  EXPECT_EQ(b.GetLow(), 1);
  EXPECT_EQ(b.GetHigh(), 26);
  EXPECT_EQ(b.GetValue(), 23);
}

TEST(Bucketize, OverlappingBucketsAreRefused) {
  std::vector<std::unique_ptr<Bucket>> buckets;
  buckets.push_back(std::make_unique<Bucket>(1, 26, 23));
  // Code 26 is in both buckets, so Run returns before it makes an image and TakeResult gives null.
  buckets.push_back(std::make_unique<Bucket>(26, 51, 46));
  GreyImage im(2, 2);
  Bucketize b(&im, buckets, 0);
  EXPECT_EQ(b.Run(), 0);
  EXPECT_EQ(b.TakeResult(), nullptr);
}

TEST(Bucketize, PixelsTakeTheLabelOfTheirBucket) {
  std::vector<std::unique_ptr<Bucket>> buckets;
  buckets.push_back(std::make_unique<Bucket>(1, 26, 23));
  buckets.push_back(std::make_unique<Bucket>(27, 51, 46));
  // Six pixels are fewer than eight, so these rows pass only through Map's single-pixel loop.
  const unsigned char in[] = {0, 1, 26, 27, 51, 52};
  const unsigned char want[] = {0, 23, 23, 46, 46, 0};
  GreyImage im(6, 2);
  im.PutRow(0, 0, in);
  im.PutRow(1, 0, in);
  Bucketize b(&im, buckets, 0);
  ASSERT_EQ(b.Run(), 1);
  auto out = b.TakeResult();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out->At(x, y), want[x]) << x;
}

}  // namespace
