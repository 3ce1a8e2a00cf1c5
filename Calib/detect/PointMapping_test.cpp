/*
 * Checks that fitting edges through a point mapping finds a crossing whose edges are curved in the
 * image. RenderCrossing draws two straight edges in the mapped plane and samples them through
 * Forward, which bends them in the picture; Measure then looks for the crossing with or without
 * the mapping. A second test runs two otherwise equal jobs through MeasureTargets to show that an
 * identity mapping leaves the result unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/PointMapping.h"
#include "Calib/detect/SubPixelTarget.h"
#include "Calib/detect/TargetSearch.h"

namespace {

// Barrel-like radial stretch about a centre off the image: straight lines of the mapped
// plane are curves in the image.
class RadialMapping : public PointMapping {
 public:
  RadialMapping(PixelPoint centre, double k) : c(centre), k(k) {}
  // The stretch grows with the squared distance: at (61.3, 58.6) from the centre (-90, -70) it is
  // 1 + 2.5e-6 * 39430, about 1.099.
  PixelPoint Forward(const PixelPoint& p) const override {
    const double dx = p.x - c.x, dy = p.y - c.y, s = 1 + k * (dx * dx + dy * dy);
    return {c.x + dx * s, c.y + dy * s};
  }
  // Solves r + k * r^3 = big for the unstretched radius by Newton steps from r = big, then scales
  // the offset by r / big. The point must not be the centre itself, where big is 0.
  PixelPoint Inverse(const PixelPoint& q) const override {
    const double dx = q.x - c.x, dy = q.y - c.y, big = std::hypot(dx, dy);
    double r = big;
    for (int i = 0; i < 50; ++i) r -= (r + k * r * r * r - big) / (1 + 3 * k * r * r);
    return {c.x + dx * r / big, c.y + dy * r / big};
  }

 private:
  PixelPoint c;
  double k;
};

class Identity : public PointMapping {
 public:
  PixelPoint Forward(const PixelPoint& p) const override { return p; }
  PixelPoint Inverse(const PixelPoint& p) const override { return p; }
};

// A crossing of two straight edges at `crossing` of the mapped plane (the edges at
// `degrees` and 90 degrees more), seen in the image: each pixel's samples take the shade
// of their mapped positions.
GreyImage RenderCrossing(const PointMapping& mapping, PixelPoint crossing, double degrees, int size) {
  GreyImage image(size, size);
  const double a = degrees * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
  constexpr int kSamples = 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double sum = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          const PixelPoint s = mapping.Forward({x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples});
          // u and v are the sample's coordinates along the two edge directions. Their product is
          // positive in two opposite quadrants, which are dark; a pixel with 8 of its 16 samples
          // there gets (30 + 220) / 2 = 125.
          const double u = (s.x - crossing.x) * ca + (s.y - crossing.y) * sa;
          const double v = -(s.x - crossing.x) * sa + (s.y - crossing.y) * ca;
          sum += u * v > 0 ? 30 : 220;
        }
      image.RowPointer(y)[x] = static_cast<unsigned char>(std::lround(sum / (kSamples * kSamples)));
    }
  return image;
}

struct Found {
  bool ok = false;
  double x = 0, y = 0;
};

Found Measure(const GreyImage& image, const PointMapping* mapping, PixelPoint expected) {
  SubPixelTarget target(&image, PixelBox::Centred(static_cast<int>(expected.x), static_cast<int>(expected.y), 64, 64),
                        ScoredPoint{expected.x, expected.y}, 0.75, 20);
  target.SetStepReporter([](int) {});
  target.SetPointMapping(mapping);
  Found f;
  f.ok = target.FindTargetCenter() == 1;
  f.x = target.Result().x;
  f.y = target.Result().y;
  return f;
}

TEST(PointMapping, FitsInTheMappedPlaneFindTheCrossingOfCurvedEdges) {
  const RadialMapping lens({-90, -70}, 2.5e-6);
  for (double degrees : {0.0, 25.0, 60.0}) {
    SCOPED_TRACE(degrees);
    const PixelPoint truth{61.3, 58.6};
    // The renderer takes the crossing in the mapped plane, so truth, given in image pixels, goes
    // through Forward first.
    const GreyImage image = RenderCrossing(lens, lens.Forward(truth), degrees, 120);
    // Starts about 1.9 px off, so that a search merely returning its starting point would fail.
    const PixelPoint expected{truth.x + 1.5, truth.y - 1.2};
    const Found plain = Measure(image, nullptr, expected);
    const Found mapped = Measure(image, &lens, expected);
    ASSERT_TRUE(plain.ok && mapped.ok);
    const double plainError = std::hypot(plain.x - truth.x, plain.y - truth.y);
    const double mappedError = std::hypot(mapped.x - truth.x, mapped.y - truth.y);
    EXPECT_LT(mappedError, 0.03);
    // Without this comparison the test could pass on edges too straight for the mapping to matter.
    EXPECT_LT(mappedError, plainError / 3);
  }
}

TEST(PointMapping, IdentityMappingChangesNothing) {
  const RadialMapping lens({-90, -70}, 2.5e-6);
  const Identity identity;
  for (double degrees : {10.0, 45.0}) {
    const GreyImage image = RenderCrossing(lens, {60.2, 57.9}, degrees, 120);
    std::vector<TargetJob> jobs(2);
    jobs[0].box = jobs[1].box = PixelBox::Centred(60, 58, 64, 64);
    jobs[0].position = jobs[1].position = ScoredPoint{60.5, 58.5};
    jobs[1].mapping = &identity;
    const std::vector<TargetOutcome> out = MeasureTargets(image, jobs, 1);
    ASSERT_EQ(out[0].found, 1);
    ASSERT_EQ(out[1].found, 1);
    // Compared exactly: the identity returns its argument unchanged, so even the last bit of the
    // fits must agree.
    EXPECT_EQ(out[0].centre.x, out[1].centre.x) << degrees;
    EXPECT_EQ(out[0].centre.y, out[1].centre.y) << degrees;
    EXPECT_EQ(out[0].centre.varX, out[1].centre.varX) << degrees;
  }
}

}  // namespace
