#include "Tarquil/model/FiducialFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "resources/StringTable.h"

namespace {

// A 35 mm frame's corner fiducials, scanned at 100 px/mm with a half-degree turn, an
// offset, and the scan's y axis down.
const Point2DDouble kFilm[4] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
const char* const kNames[4] = {"UL", "UR", "LR", "LL"};

// A film camera with the fiducials kNames at kFilm.
void GiveFourFiducials(Camera& camera) {
  camera.SetCameraType(1);
  camera.SetHasFiducials(1);
  for (int i = 0; i < 4; ++i) {
    auto* fiducial = new Fiducial;
    fiducial->GetName() = VString(kNames[i]);
    fiducial->SetPosition(kFilm[i]);
    camera.AddFiducial(fiducial);
  }
}

Point2DDouble Scan(const Point2DDouble& film) {
  const double turn = 0.5 * M_PI / 180, c = std::cos(turn) * 100, s = std::sin(turn) * 100;
  return Point2DDouble(1800 + c * film.x() - s * film.y(), 1200 - (s * film.x() + c * film.y()));
}

std::vector<FiducialPair> Pairs(int count, int moved = -1, Point2DDouble by = {}) {
  std::vector<FiducialPair> pairs;
  for (int i = 0; i < count; ++i) {
    Point2DDouble image = Scan(kFilm[i]);
    if (i == moved) image = Point2DDouble(image.x() + by.x(), image.y() + by.y());
    pairs.push_back({image, kFilm[i]});
  }
  return pairs;
}

TEST(FiducialFit, ResidualsInFilmMillimetresAndScanPixelsAndTheirCheck) {
  struct Case {
    const char* what;
    int count, moved;
    Point2DDouble by;
    FiducialFit::Kind kind;
    bool checked;
    double rmsImage;  // expected, scan pixels
    int outlier;
  } cases[] = {
      {"four exact marks", 4, -1, {}, FiducialFit::affine, true, 0, -1},
      // A rectangle's four-mark affine leaves a quarter of a lone error at every mark.
      {"one mark 2 px off", 4, 1, {2, 0}, FiducialFit::affine, true, 0.5, -1},
      {"one mark 30 px off", 4, 2, {0, -30}, FiducialFit::affine, true, 7.5, 2},
      {"three marks fit exactly", 3, 1, {2, 0}, FiducialFit::affine, false, 0, -1},
      {"two marks: a similarity", 2, 1, {2, 0}, FiducialFit::similarity, false, 0, -1},
      {"two marks: no affine", 2, -1, {}, FiducialFit::affine, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FiducialFit fit = FitFiducialPairs(Pairs(c.count, c.moved, c.by), c.kind);
    const bool fitted = !(c.kind == FiducialFit::affine && c.count < 3);
    EXPECT_EQ(fit.kind, fitted ? c.kind : FiducialFit::none);
    EXPECT_EQ(fit.checked, c.checked);
    EXPECT_EQ(fit.residuals.size(), fitted ? size_t(c.count) : 0u);
    // The fitted scale takes up a little of an error: pixels and mm agree to 1 %.
    EXPECT_NEAR(fit.rmsImage, c.rmsImage, 1e-3 + c.rmsImage / 100);
    EXPECT_NEAR(fit.rmsFilm * 100, c.rmsImage, 1e-3 + c.rmsImage / 100);
    EXPECT_EQ(fit.outlier, c.outlier);
    if (c.outlier >= 0) {
      EXPECT_NEAR(fit.outlierOffset, std::hypot(c.by.x(), c.by.y()), 1e-6);
    }
  }
  // The moved mark's residual (the mark as measured, less where the fit puts it) points
  // along the move, in both units.
  const FiducialFit fit = FitFiducialPairs(Pairs(4, 1, {2, 0}), FiducialFit::affine);
  EXPECT_NEAR(fit.residuals[1].image.x(), 0.5, 1e-3);
  EXPECT_NEAR(fit.residuals[1].image.y(), 0, 1e-3);
  EXPECT_NEAR(fit.residuals[1].FilmLength(), 0.005, 1e-4);
}

// Two marks under each other's names: the fit is poor, but no single mark explains it.
TEST(FiducialFit, SwappedNamesSpoilTheFitWithoutASingleCulprit) {
  std::vector<FiducialPair> pairs = Pairs(4);
  std::swap(pairs[0].image, pairs[1].image);
  const FiducialFit fit = FitFiducialPairs(pairs, FiducialFit::affine);
  EXPECT_GT(fit.rmsImage, 100);
  EXPECT_EQ(fit.outlier, -1);
}

TEST(FiducialFit, APhotographsMarksFitTheTransformItUses) {
  Camera camera;
  GiveFourFiducials(camera);
  Photograph photo;
  photo.SetImageSize(3600, 2400);
  photo.SetCamera(&camera, 0);
  EXPECT_EQ(FitFiducialMarks(photo).kind, FiducialFit::none);
  EXPECT_EQ(FitFiducialMarks(photo).needed, 3);
  for (int i = 0; i < 3; ++i) {
    Point2DDouble at = Scan(kFilm[i]);
    if (i == 2) at = Point2DDouble(at.x(), at.y() + 40);
    photo.AddFiducialMark(at, static_cast<Fiducial*>(camera.GetFiducials()->idAt(i)));
  }
  FiducialFit fit = FitFiducialMarks(photo);
  EXPECT_EQ(fit.kind, FiducialFit::affine);
  EXPECT_FALSE(fit.checked);
  photo.AddFiducialMark(Scan(kFilm[3]), static_cast<Fiducial*>(camera.GetFiducials()->idAt(3)));
  fit = FitFiducialMarks(photo);
  ASSERT_TRUE(fit.checked);
  ASSERT_EQ(fit.outlier, 2);
  EXPECT_EQ(fit.residuals[2].name, "LR");
  EXPECT_NEAR(fit.residuals[2].ImageLength(), 10, 0.1);
  EXPECT_NEAR(fit.outlierOffset, 40, 1e-6);
}

// Marks enough in number that give no fit say why: they lie on a line or together.
TEST(FiducialFit, MarksThatGiveNoFitSayWhy) {
  calib3::StringTableSetLanguage("en");
  struct Case {
    const char* what;
    std::vector<Point2DDouble> at;  // scan places of the fiducials UL, UR, LR, LL in turn
    const char* says;
  } cases[] = {
      {"on the diagonal", {{100, 100}, {1800, 1250}, {3500, 2400}}, "No fit: the 3 fiducial marks lie on a line."},
      {"along the top", {{100, 100}, {1800, 110}, {3500, 120}, {2500, 105}}, "No fit: the 4 fiducial marks lie on a line."},
      {"at one place", {{900, 700}, {900, 700}, {900, 700}}, "No fit: the 3 fiducial marks lie too close together."},
      {"in a small patch", {{900, 700}, {960, 700}, {960, 760}}, "No fit: the 3 fiducial marks lie too close together."},
      {"too few", {{100, 100}, {3500, 2400}}, "No fit: 2 fiducials marked, 3 needed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Camera camera;
    GiveFourFiducials(camera);
    Photograph photo;
    photo.SetImageSize(3600, 2400);
    photo.SetCamera(&camera, 0);
    for (size_t i = 0; i < c.at.size(); ++i)
      photo.AddFiducialMark(c.at[i], static_cast<Fiducial*>(camera.GetFiducials()->idAt(int(i))));
    const FiducialFit fit = FitFiducialMarks(photo);
    EXPECT_EQ(fit.kind, FiducialFit::none);
    EXPECT_EQ(DescribeFiducialFit(fit, true).rfind(c.says, 0), 0u) << DescribeFiducialFit(fit, true);
  }
  // The pairs alone, without a scan's size to judge by.
  std::vector<FiducialPair> line = Pairs(3);
  line[2].image = Point2DDouble(2 * line[1].image.x() - line[0].image.x(), 2 * line[1].image.y() - line[0].image.y());
  EXPECT_EQ(FitFiducialPairs(line, FiducialFit::affine).layout, FiducialFit::onALine);
  std::vector<FiducialPair> together = Pairs(3);
  for (FiducialPair& p : together) p.image = together[0].image;
  EXPECT_EQ(FitFiducialPairs(together, FiducialFit::affine).layout, FiducialFit::tooClose);
  calib3::StringTableSetLanguage("");
}

}  // namespace
