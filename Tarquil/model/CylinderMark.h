#pragma once

#include <cstdint>
#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class ChangeAgent;
class ChangeRecord;
class Cylinder;
class CylinderPoint;
class Photograph;
class Project;

// The outline of one cylinder on one photograph: slots 0 and 1 hold one side line,
// 2 and 3 the other. Owns its points and deletes them with itself.
class CylinderMark : public VObject {
  VCLASS_DECLARE(CylinderMark);

 public:
  static constexpr std::uint32_t kClassCode = 0x5CB45D48;

  CylinderMark();
  CylinderMark(Photograph* photograph, CylinderPoint* points[4]);
  CylinderMark(const CylinderMark&) = delete;
  CylinderMark& operator=(const CylinderMark&) = delete;
  ~CylinderMark() override;

  Cylinder* GetCylinder() const { return cylinder; }
  // Moves the mark to c (recorded for undo when it leaves a cylinder).
  void SetCylinder(Cylinder* c);
  Photograph* GetPhotograph() const { return photograph; }
  void SetPhotograph(Photograph* p) { photograph = p; }
  CylinderPoint** GetPoints() { return points; }
  // Deletes the slot's previous point, unless it is p itself.
  void SetPoint(int where, CylinderPoint* p);
  int GetPointCount() const;
  void PointMoved();
  void SetChangeAgent(ChangeAgent* agent);
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  int UndoCylinderChange(ChangeRecord* record);

  int CheckConsistency(Project* project, VOrdCollect* messages, int pass, int* deleteMe);
  std::uint32_t GetClassCode() const { return classCode; }
  void SetClassCode(std::uint32_t c) { classCode = c; }

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetMembers();
  static bool IsLive(const CylinderMark* m);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  // Drops the link to the cylinder, then leaves the cylinder's list.
  void LeaveCylinder();

  std::uint32_t classCode = kClassCode;
  ChangeAgent* changeAgent = nullptr;
  Photograph* photograph = nullptr;
  CylinderPoint* points[4] = {nullptr, nullptr, nullptr, nullptr};
  Cylinder* cylinder = nullptr;
};
VCLASS_EXTERN(CylinderMark);
