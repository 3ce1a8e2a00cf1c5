#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/numerics/Extents.h"
#include "Tarquil/numerics/Point3DDouble.h"

class Camera;
class CameraStation;
class ChangeAgent;
class RegisteredObject;
class RestrictionPlane;

// Where the cameras of a project stood: the project's camera (not owned), the
// camera stations and restriction planes (owned with their lists), the world
// object (owned) and the default standard deviations of new stations.
class CameraLayout : public VObject {
  VCLASS_DECLARE(CameraLayout);

 public:
  CameraLayout();
  CameraLayout(const CameraLayout&) = delete;
  CameraLayout& operator=(const CameraLayout&) = delete;
  ~CameraLayout() override;

  Camera* GetCamera() const { return camera; }
  void SetCamera(Camera* c);
  WorldObject* GetWorldObject() const { return worldObject.get(); }
  // Takes ownership; the previous world object is deleted.
  void SetWorldObject(WorldObject* w);
  ChangableCollection* GetStations() const { return stations.get(); }
  CameraStation* GetStation(int index) const;
  CameraStation* AddStation(CameraStation* station);
  CameraStation* RemoveStation(CameraStation* station);
  ChangableCollection* GetRestrictionPlanes() const { return restrictionPlanes.get(); }
  RestrictionPlane* AddRestrictionPlane(RestrictionPlane* plane);
  RestrictionPlane* RemoveRestrictionPlane(RestrictionPlane* plane);
  // A station at (1, 1, 1) aimed at the origin, with the default angle deviations.
  CameraStation* CreateCameraStation(Camera* c);
  void SetDefaultStationPrecisions(const Point3DDouble& positionDeviations, const Point3DDouble& angleDeviations);
  void SetChangeAgent(ChangeAgent* agent);
  void AddListener(RegisteredObject* listener);
  CameraLayout* SetName(const VString& text);
  const VString& GetName() const { return *name; }
  VString ReadNameFromArchive(VArchiver& a);
  // The box of the world object's shape grown by every station position.
  Extents GetExtents() const;
  // Adds eight stations at (+-d, +-d, +-d) aimed at the centre of the world shape's box,
  // d being 1.8 viewing distances, and a plane under the box. Nothing without a camera
  // or a world shape.
  void CreateDefaultLayout();
  // A plane through the face of the world shape's box (centred on the origin) opposite
  // to the normal; null without a world shape.
  RestrictionPlane* CreateRestrictionPlane(const Point3DDouble& normal);
  // Distance at which an object of the largest size fills the format diagonal.
  double ViewingDistance(Camera* c, double sizeX, double sizeY, double sizeZ) const;
  int ConstrainPlanePosition(Point3DDouble& p, RestrictionPlane* movedPlane);
  // Moves a station on the wrong side of the plane (normal n, point o) onto it.
  void ClampStationToPlane(CameraStation* station, const Point3DDouble& n, const Point3DDouble& o);
  void ClampStationsToPlanes();
  // Copies this layout into target (or a new layout) through a temporary
  // archive file; the object read. A failed write throws FileException
  // (disk full); no temporary file gives null.
  VObject* CopyThroughTempFile(CameraLayout* target);

  int Check(VObject* owner, VOrdCollect* log, int pass);
  // The stations that the project owner reaches (see ReachedStations) become the list.
  void RebuildStations(VObject* owner, VOrdCollect* log);
  void ReachedStations(VObject* owner, VOrdCollect& out) const;

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  std::unique_ptr<VString> name;
  Point3DDouble angleDeviations;
  Point3DDouble positionDeviations;
  Camera* camera = nullptr;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  std::unique_ptr<ChangableCollection> stations;
  std::unique_ptr<ChangableCollection> restrictionPlanes;
  std::unique_ptr<WorldObject> worldObject;
};
VCLASS_EXTERN(CameraLayout);
