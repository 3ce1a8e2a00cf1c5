#pragma once

// The undo record classes: ChangeRecords that carry the state a client had before a
// change. Each is made by the client just before it changes, with the saved state
// first and then (client, undo, commit, covers) as for ChangeRecord:
//
//   agent->SubmitChange(new PositionChange(oldPosition, this, &MarkedPoint::UndoChange,
//                                          &MarkedPoint::CommitChange,
//                                          &MarkedPoint::CoversChange));
//
// Clients tell records apart with isA (PositionChangeCls, ...). Pointers to other
// model objects are references, not ownership; only CameraChange owns its saved copy.
// The model's types are only declared here: a getter's default type argument names
// the type it gives, resolved where the getter is called.

#include <any>
#include <memory>
#include <utility>

#include "Tarquil/framework/ChangeRecord.h"

class Camera;
class CameraStation;
class Cylinder;
class GeomPoint;
class ObjectPoint;
class Photograph;
class Point3DDouble;
class Point3DRandom;
class SurfaceElement;

// A feature's or a mark's previous object point, with the index it had.
class FeatureChange : public ChangeRecord {
  VCLASS_DECLARE(FeatureChange);

 public:
  FeatureChange() = default;
  template <class... Callbacks>
  FeatureChange(int index, VObject* objectPoint, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), index(index), objectPoint(objectPoint) {}

  int GetIndex() const { return index; }
  template <class T = ObjectPoint>
  T* GetObjectPoint() const { return dynamic_cast<T*>(objectPoint); }

 private:
  int index = 0;
  VObject* objectPoint = nullptr;
};
VCLASS_EXTERN(FeatureChange);

// The previously assigned object: a camera station for a photograph, a photograph for
// a camera station.
class AssignmentChange : public ChangeRecord {
  VCLASS_DECLARE(AssignmentChange);

 public:
  AssignmentChange() = default;
  template <class... Callbacks>
  explicit AssignmentChange(VObject* assigned, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), assigned(assigned) {}

  template <class T = CameraStation>
  T* GetCameraStation() const { return dynamic_cast<T*>(assigned); }
  template <class T = Photograph>
  T* GetPhotograph() const { return dynamic_cast<T*>(assigned); }
  VObject* GetAssigned() const { return assigned; }

 private:
  VObject* assigned = nullptr;
};
VCLASS_EXTERN(AssignmentChange);

// A previous position (a Point3DRandom by value; a mark keeps its image x and y in the
// first two elements).
class PositionChange : public ChangeRecord {
  VCLASS_DECLARE(PositionChange);

 public:
  PositionChange() = default;
  template <class P, class... Callbacks>
  explicit PositionChange(const P& position, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), position(position) {}

  template <class P = Point3DRandom>
  const P& GetPosition() const { return std::any_cast<const P&>(position); }
  bool HasPosition() const { return position.has_value(); }

 private:
  std::any position;
};
VCLASS_EXTERN(PositionChange);

// An object point's previous control data and control flag.
class ControlChange : public ChangeRecord {
  VCLASS_DECLARE(ControlChange);

 public:
  ControlChange() = default;
  template <class... Callbacks>
  ControlChange(VObject* controlData, int controlFlag, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...),
        controlData(controlData),
        controlFlag(controlFlag) {}

  template <class T = GeomPoint>
  T* GetControlData() const { return dynamic_cast<T*>(controlData); }
  int GetControlFlag() const { return controlFlag; }

 private:
  VObject* controlData = nullptr;
  int controlFlag = 0;
};
VCLASS_EXTERN(ControlChange);

// A camera station's previous view direction (a Point3DDouble by value).
class DirectionChange : public ChangeRecord {
  VCLASS_DECLARE(DirectionChange);

 public:
  DirectionChange() = default;
  template <class D, class... Callbacks>
  explicit DirectionChange(const D& direction, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), direction(direction) {}

  template <class D = Point3DDouble>
  const D& GetDirection() const { return std::any_cast<const D&>(direction); }

 private:
  std::any direction;
};
VCLASS_EXTERN(DirectionChange);

// A camera station's previous placement: target, roll, position and direction.
class CameraStationChange : public ChangeRecord {
  VCLASS_DECLARE(CameraStationChange);

 public:
  CameraStationChange() = default;
  template <class D, class P, class... Callbacks>
  CameraStationChange(const D& target, double roll, const P& position, const D& direction,
                      Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...),
        target(target),
        roll(roll),
        position(position),
        direction(direction) {}

  template <class D = Point3DDouble>
  const D& GetTarget() const { return std::any_cast<const D&>(target); }
  double GetRoll() const { return roll; }
  template <class P = Point3DRandom>
  const P& GetPosition() const { return std::any_cast<const P&>(position); }
  template <class D = Point3DDouble>
  const D& GetDirection() const { return std::any_cast<const D&>(direction); }

 private:
  std::any target;
  double roll = 0.0;
  std::any position;
  std::any direction;
};
VCLASS_EXTERN(CameraStationChange);

// A full copy of a camera made before a change; the record owns it until the client's
// undo or commit takes it (TakeSavedCamera), and deletes it otherwise.
class CameraChange : public ChangeRecord {
  VCLASS_DECLARE(CameraChange);

 public:
  CameraChange() = default;
  template <class... Callbacks>
  explicit CameraChange(VObject* savedCamera, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), savedCamera(savedCamera) {}

  template <class T = Camera>
  T* GetSavedCamera() const { return dynamic_cast<T*>(savedCamera.get()); }
  // Hands the copy over (the record keeps nothing).
  std::unique_ptr<VObject> TakeSavedCamera() { return std::move(savedCamera); }
  void DeleteSavedCamera() { savedCamera.reset(); }

 private:
  std::unique_ptr<VObject> savedCamera;
};
VCLASS_EXTERN(CameraChange);

// A cylinder mark's previous cylinder.
class CylinderChange : public ChangeRecord {
  VCLASS_DECLARE(CylinderChange);

 public:
  CylinderChange() = default;
  template <class... Callbacks>
  explicit CylinderChange(VObject* cylinder, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), cylinder(cylinder) {}

  template <class T = Cylinder>
  T* GetCylinder() const { return dynamic_cast<T*>(cylinder); }

 private:
  VObject* cylinder = nullptr;
};
VCLASS_EXTERN(CylinderChange);

// A surface point's previous on-surface flag.
class SurfacePointChange : public ChangeRecord {
  VCLASS_DECLARE(SurfacePointChange);

 public:
  SurfacePointChange() = default;
  template <class... Callbacks>
  explicit SurfacePointChange(int onSurface, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), onSurface(onSurface) {}

  int GetOnSurface() const { return onSurface; }

 private:
  int onSurface = 0;
};
VCLASS_EXTERN(SurfacePointChange);

// A surface point's previous surface element.
class SELAssociationChange : public ChangeRecord {
  VCLASS_DECLARE(SELAssociationChange);

 public:
  SELAssociationChange() = default;
  template <class... Callbacks>
  explicit SELAssociationChange(VObject* surfaceElement, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), surfaceElement(surfaceElement) {}

  template <class T = SurfaceElement>
  T* GetSurfaceElement() const { return dynamic_cast<T*>(surfaceElement); }

 private:
  VObject* surfaceElement = nullptr;
};
VCLASS_EXTERN(SELAssociationChange);
