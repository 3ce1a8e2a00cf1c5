#pragma once

#include <memory>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Colour.h"
#include "Tarquil/framework/Registration.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class ChangeAgent;
class ChangeRecord;
class FeatureCollection;
class Material;
class ObjectName;
class ObjectPoint;
class Project;
class VString;

// A geometric element built on object points (a line, a surface element or a
// cylinder): an ordered list of points with a fixed maximum, a material and a name.
class Feature : public VObject {
  VCLASS_DECLARE(Feature);

 public:
  Feature();
  explicit Feature(int maxElements);
  Feature(ChangeAgent* agent, int maxElements);
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
  ~Feature() override;

  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  void SetFeatureCollection(FeatureCollection* c) { collection = c; }
  FeatureCollection* GetFeatureCollection() const { return collection; }
  Registration& GetRegistration() { return registration; }
  int GetNumberOfPoints() const { return numElements; }
  int GetMaxElements() const { return maxElements; }
  Material* GetMaterial() const { return material; }
  VOrdCollect* GetPoints() const { return points.get(); }

  virtual Colour GetColour(Project* project);
  virtual ObjectName* GetObjectName(int qualified);
  virtual void SetObjectName(ObjectName* name);
  virtual void SetMaterial(Material* m);
  virtual void PointChanged() {}
  virtual int CheckConsistency(Project* project, VOrdCollect* messages, int pass);

  void AddPoint(ObjectPoint* point);
  bool FindIndex(const ObjectPoint* point, int* index) const;
  ObjectPoint* GetPoint(int index) const;
  void ReplacePoint(ObjectPoint* newPoint, int index);
  void RemovePoint(ObjectPoint* point);
  int AllPointsSolved() const;
  int UndoPointChange(ChangeRecord* record);

  bool isEqual(const VObject* other) const override;

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetMembers();
  static bool IsLive(const Feature* f);

  // The plain-string name of a version 2.0 file until the project converts it (not
  // owned: the project's name list holds it).
  VString* GetLegacyName() const { return legacyName; }
  void ClearLegacyName() { legacyName = nullptr; }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 protected:
  Registration registration;
  int numElements = 0;
  int maxElements = -1;
  ChangeAgent* changeAgent = nullptr;
  FeatureCollection* collection = nullptr;
  std::unique_ptr<VOrdCollect> points;
  ObjectName* objectName = nullptr;
  Material* material = nullptr;
  VString* legacyName = nullptr;
};
VCLASS_EXTERN(Feature);

// The project's features. Removals go through the undoable collection.
class FeatureCollection : public ChangableCollection {
  VCLASS_DECLARE(FeatureCollection);

 public:
  FeatureCollection() = default;
  explicit FeatureCollection(ChangeAgent*) {}
  ~FeatureCollection() override;

  void SetChangeAgent(ChangeAgent* agent);
  // Replaces the old point by the new one in every feature; a feature that becomes
  // equal to another (or to itself, a line between the two points) is removed.
  void replacePoint(ObjectPoint* oldPoint, ObjectPoint* newPoint);
  Feature* FindEqualFeature(Feature* probe, int start) const;
  int CheckConsistency(Project* project, VOrdCollect* messages, int pass);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

};
VCLASS_EXTERN(FeatureCollection);
