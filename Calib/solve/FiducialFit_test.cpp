#include "Calib/solve/FiducialFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"

namespace calib3 {
namespace {

// A scan at 100 px per film mm, the fiducials of a 36 x 24 mm frame offset by (150, 120) px.
struct FilmPhoto {
  Camera camera;
  Photograph photo;
  FilmPhoto() {
    camera.SetFormatSize(Point2DRandom(RandomVariable(37.5), RandomVariable(25.5)), 1);
    camera.SetFocalLength(RandomVariable(50.0), 1);
    camera.SetPrincipalPoint(Point2DRandom(RandomVariable(18.0), RandomVariable(12.0)), 1);
    camera.SetHasFiducials(1);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 24.0}, {36.0, 0.0}, {36.0, 24.0}}) {
      auto* f = new Fiducial;
      f->SetPosition(Point2DDouble(x, y));
      camera.AddFiducial(f);
    }
    photo.SetImageSize(3900, 2700);
    photo.SetCamera(&camera, 0);
  }
  void Mark(int k, double dx = 0, double dy = 0) {
    auto* f = static_cast<Fiducial*>(camera.GetFiducials()->idAt(k));
    photo.AddFiducialMark(Point2DDouble(150 + 100 * f->GetPosition().x() + dx, 120 + 100 * f->GetPosition().y() + dy), f);
  }
};

// A mark 2 px off among four on a rectangle: the affine takes up three quarters of it and
// leaves half a pixel at every mark (the rectangle's one check); three marks fit exactly
// with no check.
TEST(FiducialFit, ResidualsShowAMarkThatDoesNotFitTheOthers) {
  const struct {
    int marks;
    double offX;  // of the first mark
    int redundancy;
    double residualPx;  // along x, at every mark
  } cases[] = {{4, 0, 2, 0}, {4, 2, 2, 0.5}, {3, 2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marks * 10 + c.offX);
    FilmPhoto film;
    for (int k = 0; k < c.marks; ++k) film.Mark(k, k == 0 ? c.offX : 0);
    FiducialFit fit;
    ASSERT_TRUE(FitFiducials(&film.photo, fit));
    EXPECT_TRUE(fit.affine);
    EXPECT_EQ(fit.redundancy, c.redundancy);
    ASSERT_EQ(fit.residuals.size(), static_cast<size_t>(c.marks));
    for (const FiducialResidual& r : fit.residuals) {
      // The mark's error moves the fitted scale a little too (by 2 px in 3600).
      EXPECT_NEAR(std::fabs(r.image.x()), c.residualPx, 1e-3);
      EXPECT_NEAR(r.image.y(), 0, 1e-6);
      EXPECT_NEAR(r.film.x(), r.image.x() / 100, 1e-5);
    }
    EXPECT_NEAR(fit.sumSquaresPx, c.marks * c.residualPx * c.residualPx, 4e-3);
  }
}

// The transform's covariance from marks of 1 px: at the frame's centre the film point is
// known to 1 px / sqrt(4) in each axis (the mean of four marks), i.e. 0.005 mm.
TEST(FiducialFit, CovarianceFollowsTheMarksPrecision) {
  FilmPhoto film;
  for (int k = 0; k < 4; ++k) film.Mark(k);
  const std::vector<double> cov = FiducialTransformCovariance(&film.photo, [](FiducialPoint*) { return 1.0; });
  ASSERT_EQ(cov.size(), 36u);
  // film x at the centre pixel (u, v) = (1950, 1320): g' C g with g = (u, v, 1) over the first row.
  const double g[3] = {1950, 1320, 1};
  double varX = 0, varY = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      varX += g[i] * cov[6 * i + j] * g[j];
      varY += g[i] * cov[6 * (i + 3) + j + 3] * g[j];
    }
  EXPECT_NEAR(std::sqrt(varX), 0.005, 1e-6);
  EXPECT_NEAR(std::sqrt(varY), 0.005, 1e-6);
  // A photograph without a transform has none.
  FilmPhoto bare;
  EXPECT_TRUE(FiducialTransformCovariance(&bare.photo, [](FiducialPoint*) { return 1.0; }).empty());
}

// The solver's residuals, after the photograph's own transform, are the ones the
// dialogs show from their fit, mark by mark.
TEST(FiducialFit, ResidualsAreTheDialogsResiduals) {
  FilmPhoto film;
  for (int k = 0; k < 4; ++k) film.Mark(k, k == 2 ? 1.5 : 0, k == 1 ? -2.0 : 0);
  FiducialFit fit;
  ASSERT_TRUE(FitFiducials(&film.photo, fit));
  const ::FiducialFit shown = FitFiducialMarks(film.photo);
  ASSERT_EQ(shown.residuals.size(), fit.residuals.size());
  for (size_t k = 0; k < fit.residuals.size(); ++k) {
    const FiducialResidual &a = fit.residuals[k], &b = shown.residuals[k];
    EXPECT_EQ(a.mark, b.mark);
    EXPECT_EQ(a.name, b.name);
    EXPECT_NEAR(a.film.x(), b.film.x(), 1e-9);
    EXPECT_NEAR(a.film.y(), b.film.y(), 1e-9);
    EXPECT_NEAR(a.image.x(), b.image.x(), 1e-7);
    EXPECT_NEAR(a.image.y(), b.image.y(), 1e-7);
  }
  EXPECT_GT(shown.rmsImage, 0.1);
}

}  // namespace
}  // namespace calib3
