#pragma once

#include <memory>

#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/ReferencePoint.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class ChangableCollection;
class ChangeAgent;
class ChangeRecord;
class Feature;
class GeomPoint;
class MarkedPoint;
class Material;
class ObjectName;
class Photograph;
class Project;

// A 3-D point of the measured object (metres), seen through its marks on the
// photographs. Its position is the weighted intersection of the marks' rays, or
// comes from an imported control point, or was fixed by the processing.
class ObjectPoint : public VObject, public ReferencePoint {
  VCLASS_DECLARE(ObjectPoint);

 public:
  ObjectPoint();
  ObjectPoint(ChangableCollection* owner, long id, ChangeAgent* agent);
  ObjectPoint(const ObjectPoint&) = delete;
  ObjectPoint& operator=(const ObjectPoint&) = delete;
  ~ObjectPoint() override;

  // Links.
  void SetOwner(ChangableCollection* c) { owner = c; }
  ChangableCollection* GetOwner() const { return owner; }
  void SetId(long i) { id = i; }
  long GetId() const { return id; }
  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  Registration& GetRegistration() { return registration; }
  VOrdCollect* GetMarkedPoints() const { return markedPoints.get(); }
  VOrdCollect* GetFeatureCollection() const { return featureCollection.get(); }
  ObjectName* GetObjectName() const { return objectName; }
  Material* GetMaterial() const { return material; }
  void SetMaterial(Material* m);
  void SetObjectName(ObjectName* n);
  // The plain-string name of a version 2.0 file until the project converts it (not
  // owned: the project's name list holds it).
  VString* GetLegacyName() const { return legacyName; }
  void ClearLegacyName() { legacyName = nullptr; }

  // Marks.
  virtual int IsReferenced();
  virtual void AddMarkedPoint(MarkedPoint* mark);
  // Lists a mark that names this point, as a reader does: nothing else changes.
  virtual void LinkMarkedPoint(MarkedPoint* mark) { AddMarkedPoint(mark); }
  // Drops the mark. When the last one goes the point leaves its owner collection:
  // recorded for undo with a change agent, else retired (deleted by DeleteRetired,
  // never inside this call).
  virtual void RemoveMarkedPoint(MarkedPoint* mark);
  MarkedPoint* FindMarkedPoint(const Photograph* photograph) const;
  int HasMarkedPoint(const MarkedPoint* mark) const;
  // Photographs of the marks of a kind: 0 all, 1 with a station, 2 good, 3 not
  // failed, 4 included. The caller owns the list.
  VOrdCollect* GetPhotographs(int kind) const;
  int GetNumberOfPhotographs(int kind) const;

  // Features.
  void AddFeature(Feature* f);
  void RemoveFeature(Feature* f);
  void UpdateFeatures();

  // Use by coordinate transforms.
  void ChangeUseCount(int add) override { useCount += add ? 1 : -1; }
  int IsInUse() const { return useCount > 0; }
  int GetUseCount() const { return useCount; }

  // Quality and processing.
  int GetQuality() const { return quality; }
  void SetQuality(int q) { quality = q; }
  int IsFixed() const { return fixed; }
  void SetFixed(int f);
  virtual int GetUserTag() const { return userTag; }
  virtual void SetUserTag(int t) { userTag = t; }

  // Position.
  int GetApproximation(Point3DRandom& out) override;
  Point3DRandom GetPosition() const { return approximation; }
  void SetApproximation(const Point3DRandom& p);
  virtual void ComputeApproximation();
  virtual void InvalidateApproximation();
  virtual int CanComputeApproximation(int orientedOnly);
  void SetPrecision(double standardDeviation);
  int IsApproximationValid() const { return approximationValid; }

  // Control points.
  virtual int IsControl() const { return control; }
  virtual GeomPoint* GetControlPoint() const { return controlPoint; }
  // The control point as read, whatever the class makes of it; a read lets go of one
  // that belongs to no shape.
  GeomPoint* StoredControlPoint() const { return controlPoint; }
  void ForgetControlPoint() { controlPoint = nullptr; }
  void SetControl(int flag, GeomPoint* point);
  virtual void RecordControlChange();
  void RecordPositionChange();
  void NotifyPositionChanged();

  // Undo callbacks.
  virtual int UndoChange(ChangeRecord* record);
  virtual int DiscardChange(ChangeRecord*) { return 1; }
  virtual int CoversChange(ChangeRecord* record, ChangeRecord* older);

  // Projection into a photograph (image pixels): 0 without camera, station or
  // position, or when the point lies behind the camera.
  int ProjectToPhotograph(Photograph* photo, Point2DDouble& out);
  int GetImagePosition(Photograph* photo, Point2DDouble& out);

  // Ray quality: largest miss distance (-1 when not computable) and largest angle
  // between rays in whole degrees (-1).
  virtual double GetTightness(int* behind);
  virtual int GetMaxRayAngle(int* behind);

  // Weighted intersection of the usable rays; sets only the values of io.
  int IntersectRays(Point3DRandom& io, double* maxMiss, int* behind);

  int CheckConsistency(Project* project, VOrdCollect* messages, int pass, int* deleteMe);

  int CompareById(const VObject* other) const;
  int CompareByX(const VObject* other) const;
  int CompareByY(const VObject* other) const;
  int CompareByZ(const VObject* other) const;
  // By GetNumberOfPhotographs(4), GetTightness and GetMaxRayAngle; the last two may
  // compute and cache the measures of both points.
  int CompareByPhotographCount(const VObject* other) const;
  int CompareByTightness(VObject* other);
  int CompareByRayAngle(VObject* other);
  static void FormatPhotographNumbers(VString& out, const VOrdCollect* photographs);

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetMembers();
  static bool IsLive(const ObjectPoint* p);
  // Deletes the points that left their collection without an undo list.
  static void DeleteRetired();

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 protected:
  // Kept for subclasses that read their own fields around the base part.
  void ReadBase(VArchiver& a, double version);

  ObjectName* objectName = nullptr;
  VString* legacyName = nullptr;
  Material* material = nullptr;
  std::unique_ptr<VOrdCollect> featureCollection;
  GeomPoint* controlPoint = nullptr;
  long id = 0;
  int useCount = 0;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  int tightnessValid = 0;
  double tightness = 0;
  int quality = 0;
  int fixed = 0;
  Point3DRandom approximation;
  ChangableCollection* owner = nullptr;
  int approximationValid = 0;
  int rayAngleValid = 0;
  double maxRayAngle = 0;
  int control = 0;
  int userTag = 0;
  std::unique_ptr<VOrdCollect> markedPoints;

 private:
  int UsableForRays(MarkedPoint* mark) const;
  static int IntersectTwoRays(MarkedPoint* a, MarkedPoint* b, Point3DRandom& m, double* d);
};
VCLASS_EXTERN(ObjectPoint);
