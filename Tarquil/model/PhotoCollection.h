#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Registration.h"

class ChangeAgent;
class ObjectPoint;
class Photograph;
class Cylinder;
class Project;
class SurfaceElement;

// The project's photographs, numbered 1 to n in the order they were added (a
// removal leaves a gap; numbers are not reused while higher ones exist). The
// collection owns its photographs; adding and removing makes no undo records.
class PhotoCollection : public VObject {
  VCLASS_DECLARE(PhotoCollection);

 public:
  PhotoCollection();
  PhotoCollection(const PhotoCollection&) = delete;
  PhotoCollection& operator=(const PhotoCollection&) = delete;
  ~PhotoCollection() override;

  ChangableCollection* GetPhotographs() { return &photographs; }
  void AddPhotograph(Photograph* p);
  void AssignNextNumber(Photograph* p);
  // Deletes p; non-zero when it was in the collection.
  int RemovePhotograph(Photograph* p);
  void SetChangeAgent(ChangeAgent* agent);
  Registration& GetRegistration() { return registration; }

  // A new list of the photographs of a kind (0 all, 1 with station, 2 good,
  // 3 not failed, 4 included), or null when none qualifies.
  VOrdCollect* SelectPhotographs(int kind);
  int CountPhotographsWithStation(int goodOnly);
  int HasPhotographWithStation();
  Photograph* FindPhotographByNumber(int n);
  Photograph* FindPhotographByFile(const VString& name);
  // 0 and the number of the first photograph marking both points; 1 when none.
  int FindCommonPhotograph(ObjectPoint* a, ObjectPoint* b, int* number);
  void ReplaceObjectPoint(ObjectPoint* oldPoint, ObjectPoint* replacement);
  int FindCommonCylinderPhotograph(Cylinder* a, Cylinder* b, int* number);
  void ReplaceCylinder(Cylinder* oldCylinder, Cylinder* replacement);
  // A new list of the photographs marking all three corners of e; null when none.
  VOrdCollect* GetPhotographsMarking(SurfaceElement* e);
  // The photograph e takes its colour from; null when none qualifies.
  Photograph* ChoosePhotographForElement(SurfaceElement* e);

  int CheckConsistency(Project* project, VOrdCollect* messages, int pass);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  void DropExistingPhotos() { existingPhotos.reset(); }

  Registration registration;
  ChangeAgent* changeAgent = nullptr;
  ChangableCollection photographs;
  std::unique_ptr<VOrdCollect> existingPhotos;
};
VCLASS_EXTERN(PhotoCollection);
