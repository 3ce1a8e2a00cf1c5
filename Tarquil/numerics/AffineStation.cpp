/*
 * Applies a similarity transform to a whole station: its position and target point are transformed
 * as points, and its rotation matrix is multiplied by that of the transform. The work is done on
 * an owned copy, which TransformStation hands to the caller on success. A station must be set
 * before Apply runs.
 */
#include "Tarquil/numerics/AffineStation.h"

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(AffineStation, BasicAffine)

AffineStation::AffineStation() = default;

AffineStation::AffineStation(const BasicAffine& other) : BasicAffine(other) {}

AffineStation::AffineStation(const AffineStation& other)
    : BasicAffine(other), station(other.station ? other.station->CopyPlacement() : nullptr) {}

AffineStation::~AffineStation() = default;

void AffineStation::SetStation(const StationPlacement& s) {
  station.reset(s.CopyPlacement());
  NUMERICS_ASSERT(station, "stationp");
}

int AffineStation::TransformStation(const StationPlacement& in, StationPlacement*& out) {
  SetStation(in);
  if (!Apply()) {
    return 0;
  }
  out = station.release();  // GetResult() still names it
  return 1;
}

int AffineStation::Apply() {
  NUMERICS_ASSERT(station, "stationp");
  FloatingPointWatch watch;
  // A plain base copy runs BasicAffine::Apply on points, whereas TransformPoint on this object
  // would lead back into this override.
  BasicAffine points(*this);
  Point3DRandom position = station->GetPosition();
  if (!points.TransformPoint(position)) {
    return 0;
  }
  Point3DDouble target = station->GetTargetPoint();
  if (!points.TransformPoint(target)) {
    return 0;
  }
  MatrixDouble* r = nullptr;
  MatrixDouble* m = station->GetRotationMatrix();
  if (!GetMatrix(r) || !m) {
    return 0;
  }
  MatrixDouble turned(3, 3);
  turned.multiply(*m, *r);
  watch.Check();
  // The station is changed after all steps have succeeded, so a failure above leaves it as it was.
  station->SetPosition(position, 0);
  station->SetTargetPoint(target);
  station->SetRotationMatrix(turned);
  result = dynamic_cast<VObject*>(station.get());
  return 1;
}
