// AffineStation on the model's camera station.
#include "Tarquil/numerics/AffineStation.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/CameraStation.h"

namespace {

TEST(AffineStationTest, CameraStationKeepsItsAim) {
  // Scale 2, a quarter turn about z and a shift.
  BasicAffine t;
  t.SetScale(2.0);
  t.SetTranslations(Point3DDouble(1, 0, 0), Point3DDouble(0, 0, 1));
  // Indices count from 1; this turn takes (x, y, z) to (-y, x, z).
  MatrixDouble r(3, 3);
  r.element(2, 1) = 1;
  r.element(1, 2) = -1;
  r.element(3, 3) = 1;
  t.SetMatrix(&r);
  t.SetMode(2);

  CameraStation station(Point3DRandom(RandomVariable(1, 0.01), RandomVariable(-4, 0.04), RandomVariable(2, 0)),
                        Point3DDouble(0, 0, 0), Point3DDouble(0, 0, 0), nullptr, nullptr);
  AffineStation carrier(t);
  CameraStation* moved = nullptr;
  ASSERT_EQ(carrier.TransformStation(station, moved), 1);
  // The new station belongs to the caller; owning it here frees it even when a later ASSERT leaves
  // the test.
  std::unique_ptr<CameraStation> owned(moved);
  ASSERT_NE(moved, &station);

  // The expected points go through the same transform, so only the station's handling is tested.
  Point3DDouble position(1, -4, 2), target(0, 0, 0);
  ASSERT_EQ(t.TransformPoint(position), 1);
  ASSERT_EQ(t.TransformPoint(target), 1);
  Point3DRandom p = moved->GetPosition();
  EXPECT_NEAR(p.x().Value(), position.x(), 1e-12);
  EXPECT_NEAR(p.y().Value(), position.y(), 1e-12);
  EXPECT_NEAR(p.z().Value(), position.z(), 1e-12);
  EXPECT_NEAR(p.x().standardDeviation(), 0.4, 1e-12);  // from y through the turn
  // From x alone: the variance 0.01 is a deviation of 0.1, doubled by the scale. Likewise 0.04
  // gives 0.2 and then 0.4 above.
  EXPECT_NEAR(p.y().standardDeviation(), 0.2, 1e-12);
  Point3DDouble aim = target - position;
  aim.normalize();
  // The dot product reaches 1 only when the unit vectors coincide.
  Point3DDouble view = moved->GetViewDirection();
  EXPECT_NEAR(view.dot(aim), 1.0, 1e-9);
}

}  // namespace
