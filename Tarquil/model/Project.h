#pragma once

#include <memory>
#include <vector>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/numerics/Extents.h"
#include "Tarquil/numerics/Units.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class Affine;
class Affine3Point;
class BasicAffine;
class Camera;
class CameraLayout;
class CameraStation;
class ChangeAgent;
class Material;
class ObjectName;
class ObjectPoint;

// The top object of a project file: the camera layout, the photographs, the 3-D
// points, the features, materials and names, the unit, the two coordinate systems
// and the cameras the project uses.
class Project : public VObject {
  VCLASS_DECLARE(Project);

 public:
  Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;
  ~Project() override;
  static Project* Create() { return new Project; }

  CameraLayout* GetCameraLayout() const { return cameraLayout.get(); }
  void SetCameraLayout(CameraLayout* layout);
  Camera* GetCamera() const;
  int SetCamera(Camera* camera);
  void ApplyCamera(Camera* camera);

  PhotoCollection* GetPhotoCollection() { return &photographs; }
  ChangableCollection* GetObjectPointCollection() { return &objectPoints; }
  ChangableCollection* GetEpipolarPointCollection() { return &epipolarPoints; }
  ChangableCollection* GetSurfacePointCollection() { return &surfacePoints; }
  // Object, epipolar then surface points; the caller deletes the list only.
  VOrdCollect* GetAllObjectPoints();
  FeatureCollection* GetFeatureCollection() { return &features; }

  const VString& GetDescription() const { return *description; }
  void SetDescription(const VString& text);
  Units GetUnits() const { return units; }
  void SetUnits(const Units& u);

  Affine* GetAffineAxesTransform() const { return affineAxesTransform.get(); }
  Affine3Point* GetAffine3PointTransform() const { return affine3PointTransform.get(); }
  // The project takes ownership; a previous transform is deleted.
  void SetAffineAxesTransform(Affine* t);
  void SetAffine3PointTransform(Affine3Point* t);
  BasicAffine* GetActiveTransform() const;

  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  void SetChangeAgent(ChangeAgent* agent);
  Registration& GetRegistration() { return registration; }

  long NewPointId() { return ++lastPointId; }
  long GetLastPointId() const { return lastPointId; }
  void SetLastPointId(long n) { lastPointId = n; }
  // Raises the last id past a point id given elsewhere, so ids stay unique.
  void ReservePointId(long id) {
    if (id > lastPointId) lastPointId = id;
  }
  ObjectPoint* FindPointById(long id);
  int NewCylinderId() { return nextCylinderId++; }
  int NextBackupNumber() { return nextBackupNumber++; }
  double GetProjectSize() const { return projectSize; }
  void SetProjectSize(double size) { projectSize = size; }
  int IsProcessed() const { return processed; }
  void SetProcessed(int flag, int propagate);

  Material* GetCurrentMaterial() const { return currentMaterial; }
  void SetCurrentMaterial(Material* m) { currentMaterial = m; }
  ObjectName* GetCurrentObjectName() const { return currentObjectName; }
  void SetCurrentObjectName(ObjectName* n) { currentObjectName = n; }
  VOrdCollect* GetMaterials();
  VOrdCollect* GetObjectNames();
  void ReplaceObjectName(ObjectName* oldName, ObjectName* newName);
  void ReplaceMaterial(Material* oldMaterial, Material* newMaterial);
  void FindUsersOfObjectName(ObjectName* name, VOrdCollect* points, VOrdCollect* featuresOut);

  int GetExtraSetting2() const { return extraSetting2; }
  void SetExtraSetting2(int n) { extraSetting2 = n; }
  void SetExtraSetting1() { extraSetting1 = 1; }

  // Cameras used by the project.
  VOrdCollect* GetProjectCameras();
  int AddProjectCamera(Camera* camera);
  int RemoveProjectCamera(Camera* camera);
  int ReplaceProjectCamera(Camera* orig, Camera* replacement);
  VOrdCollect* GetStationsUsingCamera(Camera* camera);
  void RebuildProjectCameras();

  double GetTightnessPercent(ObjectPoint* point, int* behind);
  int GetMaxRayAngle(ObjectPoint* point, int* behind);
  void RefreshApproximations();
  int HasControlPoints();
  // Suspends (flag 0) or resumes and refits every cylinder among the features.
  void EnableCylinderRefits(int flag);
  // The names of the project's cameras in a new null-terminated array of new strings
  // (the caller deletes each with delete[], then the array); null without cameras.
  char** GetProjectCameraNames();
  int AnyPointComputable();
  // Over the object points: the fixed ones, and the others that can be computed.
  void CountFixedPoints(int* fixedCount, int* computableCount);
  // Control points marked on at least one included photograph.
  int CountImagedControlPoints();
  // The largest x, y or z of the station positions; never below 0.
  double GetLargestStationCoordinate();
  // The box of every 3-D point that has a position (a control point's control position),
  // each mapped through transform when one is given. Steps a "Size" progress.
  Extents GetPointExtents(BasicAffine* transform);
  // Turns every surface element so that it faces most of the photographs that mark it
  // (files older than 1.5 did not keep the winding).
  void OrientSurfaceElements();

  // Consistency check over the whole project: pass 0 only, or the repair passes 1 to 4
  // (each after a commit of the undo list). 1 when sound or repaired.
  int CheckConsistency(VOrdCollect* msgs, int repair);
  int CheckPass(VOrdCollect* msgs, int pass);
  int CheckMarks(VOrdCollect* msgs, int pass);
  int CheckObjectPoints(VOrdCollect* msgs, int pass);
  int CheckProjectCameras(VOrdCollect* msgs, int pass);
  int CheckFiducials(VOrdCollect* msgs, int pass);
  // The live cameras that belong to this project (its list, its layout, its stations
  // and photographs); saved copies and other projects' cameras are not among them.
  VOrdCollect* GetOwnCameras();

  // Audits: statistics of the photographs and points, lowering the quality of the
  // weak ones. A statistic that cannot be formed is -1 in all three results.
  void AuditPoints(int* min, int* max, int* average, int failAt, int marginalAt, int* marginalCount);
  void AuditCoverage(int* min, int* max, int* average, int failAt, int marginalAt, int* marginalCount);
  int CountImagedPoints();
  void GetRayCountStatistics(int* min, int* max, int* average);
  void AuditRayCount(int* oneRayCount, int* oneRayPercent, int* twoRayCount, int* twoRayPercent,
                     int* twoRayNotMarginal, int setQuality);
  void AuditAngles(int* min, int* max, int* average, int* marginalCount, int marginalAt);
  void AuditTightness(int* minPercent, int* maxPercent, int* averagePercent, int* marginalCount,
                      float marginalAtPercent);
  void GetPointsPerPhotoStatistics(int* min, int* max, int* average);
  void AuditFiducials(int* min, int* max, int* average);
  void ClearMarginalQuality();
  void ClearFailedQuality();
  void FailUnusablePhotographs();
  void GetQualityCounts(int* pointsGood, int* pointsMarginal, int* pointsFailed, int* photosGood,
                        int* photosMarginal, int* photosFailed);
  int CountUsablePhotographs();
  int CountUnconvertiblePhotographs();
  // 0 when the coordinate transform cannot be applied or fails on a station; throws
  // FileException when the file cannot be written.
  int WriteCameraStationReport(const char* path);
  // The focal length a 36 x 24 mm frame would need for the same view.
  static double EquivalentFocalLength35(double focal, double width, double height);

  // The description at the head of a project file; empty when there is none.
  static VString ReadDescription(VArchiver& a);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  void SetPointOwners();
  template <class F>
  void ForEachPoint(F f);
  // Version 2.0 names: each plain string of the name list becomes an ObjectName for
  // the features, points and current name that named it by that string. A string the
  // read cannot claim for the project is taken out of the list and the read refused.
  void ConvertLegacyNames(VArchiver& a, VString* legacyCurrent);
  // Plain-string names that no conversion took are deleted (during a read `a`, only
  // those it can claim); 1 when there were any.
  int DropLegacyNames(VArchiver* a, VString* current = nullptr);
  // Names that features, points or the current name use and the name list lacks join
  // the list (the project owns them); a name another reader owns is refused.
  void AdoptStrayNames(VArchiver& a);
  // A project's shapes come before its points, so a control point the read made and no
  // shape claimed belongs to no shape: every point lets go of it, it is freed with the
  // points of its own nobody claimed, and the read refused.
  void DropStrayControlPoints(VArchiver& a);
  // Stations that photographs of this project refer to and its layout does not hold.
  std::vector<CameraStation*> OrphanStations();
  // Photographs that the project's cameras list and its collection does not hold; the
  // collection's photographs and, during a read, those.
  std::vector<Photograph*> OrphanPhotographs();
  std::vector<Photograph*> ReachedPhotographs();
  // Points that features of this project use and none of its collections hold.
  std::vector<ObjectPoint*> OrphanPoints();
  // Cameras that the layout, stations and photographs use and the camera list does not hold.
  std::vector<Camera*> OrphanCameras();

  // Set while the project is being read: a read that fails leaves stations that only its
  // photographs reach, and those are then the project's to delete.
  bool readIncomplete = false;

  // Transforms replaced while the project lives stay valid for whoever still refers to
  // them (undo records); they go with the project.
  std::vector<std::unique_ptr<BasicAffine>> retiredTransforms;
  int nextBackupNumber = 1;
  double projectSize = 1.0;
  VOrdCollect objectNames;
  VOrdCollect materials;
  Material* currentMaterial = nullptr;
  ObjectName* currentObjectName = nullptr;
  int nextCylinderId = 1;
  ChangableCollection surfacePoints;
  ChangableCollection epipolarPoints;
  int extraSetting2 = 0;
  std::unique_ptr<VOrdCollect> projCameras;
  int extraSetting1 = 0;
  std::unique_ptr<Affine3Point> affine3PointTransform;
  long lastPointId = 0;
  Registration registration;
  std::unique_ptr<Affine> affineAxesTransform;
  Units units;
  int processed = 0;
  std::unique_ptr<VString> description;
  PhotoCollection photographs;
  ChangableCollection objectPoints;
  FeatureCollection features;
  ChangeAgent* changeAgent = nullptr;
  std::unique_ptr<CameraLayout> cameraLayout;
};
VCLASS_EXTERN(Project);
