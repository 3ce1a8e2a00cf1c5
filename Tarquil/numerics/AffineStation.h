#pragma once

// Carries a camera station through a similarity transform: its position (with
// variances), its target point and its orientation (new matrix = station matrix x R).
//
//   AffineStation carrier(project->GetActiveTransform());
//   CameraStation* moved = nullptr;
//   if (carrier.TransformStation(*station, moved)) { ...; delete moved; }

#include <memory>

#include "Tarquil/numerics/BasicAffine.h"
#include "Tarquil/numerics/StationPlacement.h"

class AffineStation : public BasicAffine {
  VCLASS_DECLARE(AffineStation);

 public:
  AffineStation();
  // The parameters of the given transform; no station.
  explicit AffineStation(const BasicAffine& other);
  // The parameters and a copy of the other's station.
  AffineStation(const AffineStation& other);
  ~AffineStation() override;

  // Holds a new copy of the station.
  void SetStation(const StationPlacement& station);
  // Copies the station and transforms the copy: 1 with `out` the copy, which the caller
  // then owns; 0 (out untouched) when the position, the target or the orientation cannot
  // be transformed, the last always without a rotation matrix.
  int TransformStation(const StationPlacement& in, StationPlacement*& out);
  template <class Station>
  int TransformStation(const Station& in, Station*& out) {
    StationPlacement* moved = nullptr;
    if (!TransformStation(static_cast<const StationPlacement&>(in), moved)) return 0;
    out = static_cast<Station*>(moved);
    return 1;
  }

  // Transforms the held station; asserts that there is one.
  int Apply() override;

 private:
  std::unique_ptr<StationPlacement> station;
};

VCLASS_EXTERN(AffineStation);
