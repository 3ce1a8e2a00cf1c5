/*
 * Ties a photo point to the cylinder mark that uses it, so that a change of position can reach the
 * mark. The link is a bare pointer set after construction, and suspending and resuming updates
 * goes through a flag kept in the point itself.
 */
#pragma once

#include <cstdint>

#include "Tarquil/model/PhotoPoint.h"

class CylinderMark;
class Project;
class VOrdCollect;

// One of the four outline points of a cylinder mark; moving it refits the cylinder
// unless updates are suspended (during a drag).
class CylinderPoint : public PhotoPoint {
  VCLASS_DECLARE(CylinderPoint);

 public:
  static constexpr std::uint32_t kClassCode = 0x5CB45D49;

  CylinderPoint() = default;
  CylinderPoint(const Point2DRandom& position, ChangeAgent* agent) : PhotoPoint(position, agent) {}
  CylinderPoint(const CylinderPoint& other);

  CylinderMark* GetCylinderMark() const { return cylinderMark; }
  void SetCylinderMark(CylinderMark* m) { cylinderMark = m; }
  void SetPosition(const Point2DRandom& p) override;
  void SuspendMarkUpdate() { updateSuspended = 1; }
  void ResumeMarkUpdate();

  int CheckConsistency(Project* project, VOrdCollect* messages, int repair, int* deleteMe);
  std::uint32_t GetClassCode() const { return classCode; }
  void SetClassCode(std::uint32_t c) { classCode = c; }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  std::uint32_t classCode = kClassCode;
  // Null until SetCylinderMark is called. The mark owns the point, so nothing is freed through
  // this pointer.
  CylinderMark* cylinderMark = nullptr;
  int updateSuspended = 0;
};
VCLASS_EXTERN(CylinderPoint);
