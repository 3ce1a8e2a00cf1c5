#pragma once

#include <memory>

#include "platform/classlib/VObject.h"

class ChangableCollection;
class ChangeAgent;
class Cylinder;
class CylinderMark;
class CylinderPoint;
class EpipolarPoint;
class Feature;
class FeatureCollection;
class Fiducial;
class FiducialMarkingClient;
class MarkedPoint;
class MarkingWindow;
class MarkingWindows;
class ObjectPoint;
class PhotoCollection;
class Photograph;
class Project;
class ReferenceManager;
class RegisteredChange;
class RegisteredObject;
class SurfaceDrawManager;
class SurfaceElement;
class SurfacePoint;
class VOrdCollect;

// Turns marking clicks into changes of the project model: new marks and the 3-D
// points, lines, surface elements, surface points, epipolar points and cylinders
// behind them. Every change goes through the model's undoable setters; each marking
// action begins with CommitChanges, so one Undo reverts exactly the last action.
class PointManager : public VObject {
  VCLASS_DECLARE(PointManager);

 public:
  static constexpr int kSurfaceDrawing = 14;

  PointManager() = default;
  PointManager(MarkingWindows* photoManager, ReferenceManager* referenceManager,
               SurfaceDrawManager* surfaceDrawManager);
  PointManager(const PointManager&) = delete;
  PointManager& operator=(const PointManager&) = delete;
  ~PointManager() override;

  // Called after every new mark: 0 without a reference point, else the reference
  // manager's answer to ReferenceDone.
  virtual int PointMarked(MarkedPoint* mark);
  // Replaces a by b everywhere; 0 (message 332) when both are marked on one photograph.
  virtual int ReferencePoints(ObjectPoint* a, ObjectPoint* b);
  // Moves every mark of a to b; 0 (message 730) when both are marked on one photograph.
  virtual int ReferenceCylinders(Cylinder* a, Cylinder* b);
  virtual void SetProject(Project* project);
  virtual void EndAction();
  // Joins a clicked mark to the reference point.
  virtual int ReferenceMark(MarkedPoint* mark);
  virtual Cylinder* ReferenceCylinder(Cylinder* cylinder);
  virtual void ActivePV(MarkingWindow* window);
  // A new ordinary mark joins the reference point, or a new point.
  virtual void AssignObjectPoint(MarkedPoint* mark);

  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  Project* GetProject() const { return project; }
  void SetMarkingMode(int mode);
  int GetMarkingMode() const { return markingMode; }
  ReferenceManager* GetReferenceManager() const { return referenceManager; }
  void SetReferenceManager(ReferenceManager* manager) { referenceManager = manager; }
  SurfaceDrawManager* GetSurfaceDrawManager() const { return surfaceDrawManager; }
  MarkingWindow* GetActiveView() const { return activeView; }
  void SetLastMarkedPoint(MarkedPoint* mark) { lastMarkedPoint = mark; }
  void ClearLastMarkedPoint() { lastMarkedPoint = nullptr; }
  MarkedPoint* GetLastMarkedPoint() const { return lastMarkedPoint; }
  Fiducial* GetCurrentFiducial() const { return currentFiducial; }
  void SetApproximationDeviation(double deviation) { approximationDeviation = deviation; }
  void CommitChanges();

  ObjectPoint* NewObjectPoint();
  SurfacePoint* NewSurfacePoint();
  EpipolarPoint* NewEpipolarPoint();
  // Gives the mark a point of its own when its point is on two photographs or more.
  void UnreferenceMark(MarkedPoint* mark, Photograph* photograph);

  int IsEpipolarCandidate();
  int MarkEpipolarPoint(MarkedPoint* newMark);
  void SplitEpipolarPoint(MarkedPoint* mark, Photograph* photograph);
  void DeleteEpipolarMark(MarkedPoint* mark, Photograph* photograph);

  int MarkSurfacePoint(MarkedPoint* newMark);
  void SurfaceMarkMoved(MarkedPoint* mark);
  void EndSurfaceDrawing();
  // New list, without duplicates; the caller deletes it, not its contents.
  VOrdCollect* FindSurfacePoints(VOrdCollect* features, VOrdCollect* marks, Photograph* photograph);
  void DeleteSurfacePoints(VOrdCollect* points);

  void ContinueLine(MarkedPoint* mark);
  void AddLine(MarkedPoint* mark);
  void AddSurfaceElement(SurfaceElement* element);
  void RemoveFeatures(VOrdCollect* features);
  int FeatureNeedsMark(Feature* feature, ObjectPoint* point, Photograph* photograph);
  Feature* FindFeature(MarkedPoint* mark, Photograph* photograph);
  // New list in collection order; the caller deletes it, not its contents.
  VOrdCollect* FindFeatures(MarkedPoint* mark, Photograph* photograph);

  // Puts the point in the cylinder mark being built (a new one when none is);
  // startsEdge is 1 for the first and the third point.
  CylinderMark* AddCylinderPoint(CylinderPoint* point, Photograph* photograph, int& startsEdge);
  void CancelCylinder(Photograph* photograph);
  void UnreferenceCylinder(Cylinder* cylinder, Photograph* photograph);
  int IsCylinderDone() const { return cylinderDone; }
  CylinderMark* GetCurrentCylinderMark() const { return currentCylinderMark; }

  void ReferenceViewUsed(MarkingWindow* view);
  void IdleOtherViews(MarkingWindow* view);
  void RefreshReference();
  void SetFiducialMarkingDlg(FiducialMarkingClient* dialog);
  void SetCurrentFiducial(Fiducial* fiducial);

  void WatchFeatures();
  int FeatureChanged(VObject* sender, RegisteredChange* hint);

 private:
  void GiveProperties(ObjectPoint* point);
  void GiveProperties(Feature* feature);
  void Watch(Feature* feature);
  void RemoveFeature(Feature* feature);
  void RemoveFeaturesOf(MarkedPoint* mark, Photograph* photograph);
  void ReplaceInTransforms(ObjectPoint* a, ObjectPoint* b);
  // A new ordinary mark at the old one's position on the photograph, with a new point;
  // the old mark leaves the photograph.
  ObjectPoint* ReplaceByNewPoint(MarkedPoint* old, Photograph* photograph);

  int cylinderDone = 1;
  int cylinderPointCount = 0;
  CylinderMark* currentCylinderMark = nullptr;
  ChangableCollection* surfacePointCollection = nullptr;
  ChangableCollection* epipolarPointCollection = nullptr;
  FiducialMarkingClient* fiducialMarkingDlg = nullptr;
  Fiducial* currentFiducial = nullptr;
  MarkingWindows* photoManager = nullptr;
  ReferenceManager* referenceManager = nullptr;
  std::unique_ptr<RegisteredObject> featureWatcher;
  double approximationDeviation = 0;
  PhotoCollection* photoCollection = nullptr;
  FeatureCollection* featureCollection = nullptr;
  MarkedPoint* lastMarkedPoint = nullptr;
  ChangeAgent* changeAgent = nullptr;
  ChangableCollection* objectPointCollection = nullptr;
  SurfaceDrawManager* surfaceDrawManager = nullptr;
  Project* project = nullptr;
  MarkingWindow* activeView = nullptr;
  int markingMode = 0;
};
VCLASS_EXTERN(PointManager);
