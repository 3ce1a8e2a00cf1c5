#pragma once

#include <memory>
#include <vector>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/numerics/Point2DDouble.h"

class FiducialPoint;

// One fiducial of a film camera: its name, its film position in millimetres and
// the list of its marks on all photographs. The camera owns its fiducials; the
// marks keep this fiducial's list in step (AddMark, RemoveMark).
class Fiducial : public VObject {
  VCLASS_DECLARE(Fiducial);

 public:
  Fiducial();
  // Copies name, position and number; a new list holding the same marks (the
  // marks still refer to the source).
  Fiducial(const Fiducial& other);
  // Marks that refer to this fiducial are unlinked first, so none is left
  // pointing at a deleted fiducial.
  ~Fiducial() override;
  Fiducial& operator=(const Fiducial&) = delete;

  VString& GetName() { return name; }
  const VString& GetName() const { return name; }
  long& GetNumber() { return number; }
  long GetNumber() const { return number; }
  Point2DDouble GetPosition() const { return position; }
  // Stores the film position; every mark makes its photograph's transform stale.
  void SetPosition(const Point2DDouble& p);

  VOrdCollect* GetMarks() const { return marks.get(); }
  // Makes the list on first use; no duplicates (identity).
  void AddMark(FiducialPoint* mark);
  // 1 when the mark was in the list.
  int RemoveMark(FiducialPoint* mark);
  // Drops the list of marks (not the marks).
  void ClearMarks();
  // Makes every mark of the list refer to this fiducial.
  void RelinkMarks();
  // Removes this fiducial from the list of every live camera (not deleted).
  void RemoveFromAllCameras();
  // Takes name and position of other (the marks follow through SetPosition).
  void TakeValuesOf(const Fiducial& other);

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetAllFiducials();
  static const std::vector<Fiducial*>& LiveFiducials();
  static bool IsLive(const Fiducial* f);

  // Check and repair; owner unused. In pass 2 a fiducial that nothing refers to
  // may delete itself: *deleted is then set and the object is gone.
  int Check(VObject* owner, VOrdCollect* log, int pass, int* deleted = nullptr);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  void UnlinkOwnMarks();

  long number = 0;
  std::unique_ptr<VOrdCollect> marks;
  Point2DDouble position;
  VString name;
};
VCLASS_EXTERN(Fiducial);
