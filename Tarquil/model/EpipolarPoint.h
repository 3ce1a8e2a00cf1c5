#pragma once

#include "Tarquil/model/ObjectPoint.h"

// The object point behind epipolar marks: an ordinary point that never becomes a
// control point.
class EpipolarPoint : public ObjectPoint {
  VCLASS_DECLARE(EpipolarPoint);

 public:
  EpipolarPoint() = default;
  EpipolarPoint(ChangableCollection* owner, long id, ChangeAgent* agent) : ObjectPoint(owner, id, agent) {}

  // Ignored: an epipolar point is never a control point.
  void SetControl(int, GeomPoint*) {}

  GeomPoint* GetControlPoint() const override { return nullptr; }
  int GetUserTag() const override { return 0; }
  void SetUserTag(int) override { userTag = 0; }
  void RecordControlChange() override {}
  int IsControl() const override { return 0; }
};
VCLASS_EXTERN(EpipolarPoint);
