#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/StationPlacement.h"

class Camera;
class ChangeAgent;
class ChangeRecord;
class MarkedPoint;
class Photograph;

// Exterior orientation of one photograph: the projection centre (position),
// the rotation held either as angles omega, phi, kappa or as a view direction
// with a twist about it (each form with a valid flag; reading an invalid form
// computes it from the other), the camera and the photograph.
//
// The rotation matrix M = R3(kappa) R2(phi) R1(omega) maps object offsets into
// the camera frame; the camera looks along minus row 3 of M.
class CameraStation : public VObject, public StationPlacement {
  VCLASS_DECLARE(CameraStation);

 public:
  CameraStation();
  // Aimed at targetPoint; angle standard deviations from angleDeviations.
  CameraStation(const Point3DRandom& position, const Point3DDouble& targetPoint,
                const Point3DDouble& angleDeviations, Camera* camera, ChangeAgent* changeAgent);
  // Placement and camera; new empty label, no photograph, no undo list, not oriented.
  CameraStation(const CameraStation& other);
  CameraStation& operator=(const CameraStation&) = delete;
  ~CameraStation() override;
  void CopyFrom(const CameraStation& other);

  // A copy for AffineStation (the copy constructor).
  StationPlacement* CopyPlacement() const override { return new CameraStation(*this); }
  Point3DRandom GetPosition() const override { return position; }
  void SetPosition(const Point3DRandom& p, int reaim) override;
  void SetTargetPoint(const Point3DDouble& target) override;
  void SetPositionAndTarget(const Point3DRandom& p, const Point3DDouble& target);
  Point3DDouble GetTargetPoint() override;
  Point3DDouble GetViewDirection();
  void SetAngles(const Point3DRandom& angles);
  Point3DRandom GetAngles();
  void SetRotationMatrix(const MatrixDouble& m) override;
  // Owned by the station, valid until the next change.
  MatrixDouble* GetRotationMatrix() override;
  void GetRotationDerivativePhi(MatrixDouble& out);
  void SetTwistDegrees(double degrees);
  double GetTwistDegrees();
  void SetPrecisions(const Point3DRandom& positionDeviations, const Point3DRandom& angleDeviations);

  Camera* GetCamera() const { return camera; }
  void SetCamera(Camera* c);
  Photograph* GetPhotograph() const { return photograph; }
  void SetPhotograph(Photograph* photo);
  // Forgets a photograph that is going away (no undo record).
  void ForgetPhotograph() { photograph = nullptr; }
  int IsOriented() const { return oriented; }
  void SetOriented(int flag);
  const VString& GetLabel() const { return *label; }
  void SetLabel(const VString& text);
  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  void SetInvalidateOnDetach(int flag) { invalidateOnDetach = flag; }
  Registration& GetRegistration() { return registration; }
  int AnglesValid() const { return anglesValid; }
  int VectorValid() const { return vectorValid; }

  // Orientation from four control marks on the plane X, Y or Z = 0 (zeroPlane
  // 1, 2, 3). 0 when a matrix is singular or a mark cannot be converted; the
  // station is then unchanged.
  int OrientFromControlMarks(VOrdCollect* marks, int zeroPlane);
  void OrientFromThreeMarks(MarkedPoint* mark1, MarkedPoint* mark2, MarkedPoint* mark3);
  // Angles from list items 2, 3 and 4; only the values of angles are written.
  // 0 when a mark cannot be converted.
  int AnglesFromThreeRays(const Point3DRandom& position, Point3DRandom& angles, VOrdCollect* marks);
  double ControlExtent(VOrdCollect* marks);

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetAllStations();
  static bool IsLive(const CameraStation* station);

  int Check(VObject* owner, VOrdCollect* log, int pass);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

  int UndoChange(ChangeRecord* record);
  int CommitChange(ChangeRecord*) { return 1; }
  int CoversChange(ChangeRecord* record, ChangeRecord* older);

 private:
  void RecordPlacement();
  void Reaim();
  void SetViewDirection(const Point3DDouble& d);
  void AnglesFromDirection();
  void DirectionFromAngles();
  void InvalidatePhotographRays();

  int invalidateOnDetach = 1;
  std::unique_ptr<MatrixDouble> rotationMatrix;
  int rotationValid = 0;
  int oriented = 0;
  std::unique_ptr<VString> label;
  Photograph* photograph = nullptr;
  Point3DRandom angles;
  double twist = 0;
  Point3DDouble targetPoint;
  Camera* camera = nullptr;
  int anglesValid = 0;
  int vectorValid = 0;
  Point3DDouble viewDirection;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  Point3DRandom position;
};
VCLASS_EXTERN(CameraStation);
