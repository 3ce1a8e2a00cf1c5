#pragma once

#include <cstdint>
#include <memory>

#include "Tarquil/model/Feature.h"
#include "Tarquil/numerics/Point3DDouble.h"

class BasicAffine;
class CylinderMark;
class OwningOrdCollect;
class Photograph;

// A cylinder measured from its outlines on photographs: its axis and radius are
// fitted to the viewing rays of its marks whenever they change.
class Cylinder : public Feature {
  VCLASS_DECLARE(Cylinder);

 public:
  static constexpr std::uint32_t kClassCode = 0x5CB45D47;

  Cylinder();
  Cylinder(Project* project, ChangeAgent* agent);
  ~Cylinder() override;
  // Copies the axis, the fit, the radius and the number, and lists the other's marks
  // (which stay linked to the other cylinder).
  Cylinder& operator=(const Cylinder& other);

  VOrdCollect* GetMarks() const { return marks.get(); }
  double* GetRadius() { return &radius; }
  void SetRadius(double r) { radius = r; }
  int GetNumber() const { return number; }
  int IsFitted() const { return fitted; }
  int IsDestroying() const { return destroying; }
  void GetAxisEndPoints(Point3DDouble pair[2]) const;
  void SetAxisEndPoints(const Point3DDouble pair[2]);

  void AddMark(CylinderMark* m);
  void RemoveMark(CylinderMark* m);
  void MarkChanged(CylinderMark* m);
  void Refit();
  void SuspendRefit() { refitSuspended = 1; }
  int IsRefitSuspended() const { return refitSuspended; }
  void ResumeRefit();
  CylinderMark* FindMarkOn(const Photograph* p) const;
  // Marks on oriented photographs whose four points take part.
  static int IsUsableMark(const CylinderMark* m);

  void ComputeFitResiduals(int* maxIndex, double* maxError, double* rms, int* markCount);
  double GetRmsResidual();
  double GetMaxViewAngle();
  // The tube of the fitted axis as Line::BuildWireframe builds it; the radius is the
  // given one with useGivenRadius, else the cylinder's, scaled by the transform's scale.
  // 0 when the cylinder is not fitted.
  int BuildWireframe(int sides, OwningOrdCollect** starts, OwningOrdCollect** ends, Point3DDouble endPoints[2],
                     double radius, BasicAffine* transform, double scale, int flipZ, int useGivenRadius);

  ObjectName* GetObjectName(int qualified) override;
  void SetObjectName(ObjectName* name) override;
  void SetMaterial(Material* m) override;
  int CheckConsistency(Project* project, VOrdCollect* messages, int pass) override;

  std::uint32_t GetClassCode() const { return classCode; }
  void SetClassCode(std::uint32_t c) { classCode = c; }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  void RefitAndNotify();

  int destroying = 0;
  std::unique_ptr<ObjectName> derivedName;
  std::uint32_t classCode = kClassCode;
  int refitSuspended = 0;
  std::unique_ptr<VOrdCollect> marks;
  double radius = 0.0;
  int number = 0;
  int fitted = 0;
  Point3DDouble axisEnd[2];
};
VCLASS_EXTERN(Cylinder);
