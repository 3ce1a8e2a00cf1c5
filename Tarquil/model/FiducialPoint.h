#pragma once

#include <memory>
#include <vector>

#include "Tarquil/model/PhotoPoint.h"

class Fiducial;
class Project;
class VOrdCollect;

// A mark of a film fiducial on a photograph; the photograph's fiducial
// transform rests on these. The fiducial's list of marks holds the mark while
// it refers to the fiducial.
class FiducialPoint : public PhotoPoint {
  VCLASS_DECLARE(FiducialPoint);

 public:
  FiducialPoint();
  // Joins the fiducial's list of marks when a fiducial is given.
  FiducialPoint(const Point2DRandom& position, Fiducial* fiducial, ChangeAgent* changeAgent);
  // Position and photograph of a plain photo point; no fiducial.
  explicit FiducialPoint(const PhotoPoint& point);
  ~FiducialPoint() override;

  Fiducial* GetFiducial() const { return fiducial; }
  // Stores the pointer only (callers keep the fiducials' lists); the
  // photograph's fiducial transform becomes stale.
  void SetFiducial(Fiducial* f);
  // Forgets a fiducial that is going away, without touching its list.
  void DetachFiducial();
  void InvalidatePhotographTransform();
  void SetPosition(const Point2DRandom& p) override;

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetMembers();
  static bool IsLive(const FiducialPoint* mark);
  static const std::vector<FiducialPoint*>& LiveMarks();

  int CheckConsistency(Project* project, VOrdCollect* messages, int repair, int* deleteMe);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  Fiducial* fiducial = nullptr;
};
VCLASS_EXTERN(FiducialPoint);
