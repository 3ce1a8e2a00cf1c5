#pragma once

#include "platform/classlib/VObject.h"

class Cylinder;
class MarkedPoint;
class MarkingWindow;
class ObjectPoint;
class PointManager;

// The strategy that tells the point manager which existing 3-D point the next mark
// joins, and what comes next once it has been marked.
class ReferenceManager : public VObject {
  VCLASS_DECLARE(ReferenceManager);

 public:
  ReferenceManager() = default;
  ReferenceManager(const ReferenceManager&) = delete;
  ReferenceManager& operator=(const ReferenceManager&) = delete;
  ~ReferenceManager() override = default;

  // The point manager replaced the reference point (by a new epipolar point).
  virtual void SetReferencePoint(ObjectPoint*) {}
  // The reference point was marked (skipped 0, the mark made) or the user ended the
  // action (skipped 1, no mark).
  virtual int ReferenceDone(MarkedPoint*, int) { return 0; }
  virtual void CylinderDone(int skipped) = 0;
  // The point a new ordinary mark joins; null when the next mark makes a new point.
  virtual ObjectPoint* GetReferencePoint() = 0;
  // The cylinder a clicked cylinder joins, or null.
  virtual Cylinder* GetReferenceCylinder() = 0;
  virtual int IsReferenceView(MarkingWindow*) { return 0; }
  // 1 when a click on an existing mark may join that mark's point to the reference
  // point; 0 makes the click place a new mark of the reference point instead.
  virtual int JoinsClickedMark(MarkedPoint*) { return 1; }
  // Stores the mode and passes it to the point manager.
  virtual void SetMarkingMode(int mode);
  virtual void ActivePV(MarkingWindow* window) { activeView = window; }

  void SetPointManager(PointManager* manager) { pointManager = manager; }
  PointManager* GetPointManager() const { return pointManager; }
  MarkingWindow* GetActiveView() const { return activeView; }
  int GetMarkingMode() const { return markingMode; }

 protected:
  MarkingWindow* activeView = nullptr;
  int markingMode = 0;
  PointManager* pointManager = nullptr;
};
VCLASS_EXTERN(ReferenceManager);
