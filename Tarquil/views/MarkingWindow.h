#pragma once

// A photograph window with its marking view, as the point manager and the reference
// managers reach it. The photograph windows implement it; the managers never draw
// themselves. State bits are those of the display objects: 2 selected, 4 scale point,
// 8 reference.

class Cylinder;
class ObjectPoint;
class Photograph;
class SurfaceDrawView;
class VOrdCollect;

class MarkingWindow {
 public:
  virtual ~MarkingWindow() = default;

  virtual Photograph* GetPhotograph() = 0;

  // Tool modes of the marking view (0 select, 3 mark a point, 5 point reference, ...,
  // 9 none, 12 mark fiducial).
  virtual int GetToolMode() = 0;
  virtual void SetToolMode(int mode) = 0;
  // The cursor shown in a tool mode, by cursor resource name.
  virtual void SetModeCursor(int mode, const char* cursorName) = 0;

  virtual void SetPointState(ObjectPoint* point, int state) = 0;
  virtual void ClearPointState(ObjectPoint* point, int state) = 0;
  virtual void ClearStateAll(int state) = 0;
  virtual void SetCylinderState(Cylinder* cylinder, int state) = 0;
  virtual void ClearCylinderState(Cylinder* cylinder, int state) = 0;
  // Scrolls so that the displays with the state are visible.
  virtual void ShowState(int state) = 0;
  virtual void DrawDisplayList() = 0;

  // Rubber-band lines from the line neighbours of the point; 1 when there were any.
  virtual int StartNeighbourLines(ObjectPoint* point) = 0;
  virtual void SuspendRedraw() = 0;
  virtual void ResumeRedraw() = 0;

  // New lists (the caller deletes them, not their contents): the object points of the
  // selected ordinary marks, and the selected cylinders.
  virtual VOrdCollect* GetSelectedPoints() = 0;
  virtual VOrdCollect* GetSelectedCylinders() = 0;

  // The epipolar line of the point's mark on another photograph.
  virtual void ShowEpipolarLine(ObjectPoint* point, Photograph* from) = 0;
  virtual void ClearEpipolarLine() = 0;

  // The word before the photograph's name in the title, by string id (320 "Photo",
  // 326 "Reference").
  virtual void SetTitleWord(int stringId) = 0;
  virtual void BringToTop() = 0;
  // The window stopped being the active one.
  virtual void Deactivated() = 0;
  // Where the surface draw manager finds surface elements in this window; null when
  // surfaces cannot be drawn in it.
  virtual SurfaceDrawView* GetSurfaceDrawView() { return nullptr; }
};
