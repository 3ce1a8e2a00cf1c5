/*
 * Declares a triangle feature that also keeps a list of the surface points drawn on it. The link
 * runs both ways: a SurfacePoint holds a pointer to its element, and
 * SurfacePoint::SetSurfaceElement calls RemoveSurfacePoint on the old element and AddSurfacePoint
 * on the new one, so list and pointer change together.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "Tarquil/model/Feature.h"

class CameraStation;
class Photograph;
class SurfacePoint;

// A triangle of three object points, wound so that its front faces the photograph
// it was made on; keeps the surface points that lie on it.
class SurfaceElement : public Feature {
  VCLASS_DECLARE(SurfaceElement);

 public:
  static constexpr std::uint32_t kClassCode = 0x5CB45D60;

  SurfaceElement();
  explicit SurfaceElement(ChangeAgent* agent);
  SurfaceElement(VOrdCollect* points, Photograph* p);
  ~SurfaceElement() override;

  int ShowsFrontIn(Photograph* p);
  int FacesPhotograph(Photograph* p, int* notMarked);
  int IsMarkedIn(Photograph* p) const;
  void Flip();
  int FacesStation(CameraStation* s);

  void AddSurfacePoint(SurfacePoint* p);
  void RemoveSurfacePoint(SurfacePoint* p);
  VOrdCollect* GetSurfacePoints() const { return surfacePoints.get(); }
  int GetSurfacePointCount() const { return surfacePoints ? surfacePoints->count() : 0; }
  int AllCornersSolvable() const;
  void TakeSurfacePointsFrom(SurfaceElement* other);

  Colour GetColour(Project* project) override;
  void PointChanged() override;
  int CheckConsistency(Project* project, VOrdCollect* messages, int pass) override;

  std::uint32_t GetClassCode() const { return classCode; }
  void SetClassCode(std::uint32_t c) { classCode = c; }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  std::uint32_t classCode = kClassCode;
  // May be null, which GetSurfacePointCount reports as 0, while GetSurfacePoints hands the null on
  // to its caller.
  std::unique_ptr<VOrdCollect> surfacePoints;
};
VCLASS_EXTERN(SurfaceElement);
