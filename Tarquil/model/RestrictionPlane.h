#pragma once

#include "platform/classlib/VObject.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/Point3DDouble.h"

class CameraLayout;
class ChangeAgent;
class ChangeRecord;

// A plane (a point and a normal) bounding where camera stations may stand; the
// allowed side is the one the normal points into (n.x - n.o >= 0, normal used
// as stored).
class RestrictionPlane : public VObject {
  VCLASS_DECLARE(RestrictionPlane);

 public:
  RestrictionPlane();
  RestrictionPlane(const Point3DDouble& point, const Point3DDouble& normal, ChangeAgent* changeAgent,
                   CameraLayout* cameraLayout);
  ~RestrictionPlane() override;

  Point3DDouble GetPoint() const { return point; }
  Point3DDouble GetNormal() const { return normal; }
  // Moves the plane, kept from passing the plane that faces it (undoable).
  void SetPlanePosition(const Point3DDouble& p);
  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  void SetCameraLayout(CameraLayout* layout) { cameraLayout = layout; }
  Registration& GetRegistration() { return registration; }

  int UndoChange(ChangeRecord* record);
  int CommitChange(ChangeRecord*) { return 1; }
  int CoversChange(ChangeRecord* record, ChangeRecord* older);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  void RecordPositionChange();

  CameraLayout* cameraLayout = nullptr;
  Point3DDouble point;
  Point3DDouble normal;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
};
VCLASS_EXTERN(RestrictionPlane);
