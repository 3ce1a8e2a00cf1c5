#pragma once

#include "Tarquil/model/ObjectPoint.h"

class SurfaceElement;

// An object point drawn on a surface element from one photograph: its one mark's
// ray meets the element's plane. Never a control point.
class SurfacePoint : public ObjectPoint {
  VCLASS_DECLARE(SurfacePoint);

 public:
  SurfacePoint();
  SurfacePoint(ChangableCollection* owner, long id, ChangeAgent* agent);
  ~SurfacePoint() override;

  SurfaceElement* GetSurfaceElement() const { return surfaceElement; }
  int IsOnSurface() const { return onSurface; }
  // Leaves the old element (recorded for undo) and joins the new one.
  void SetSurfaceElement(SurfaceElement* e);
  void SetOnSurface(int f);
  // Ignored: a surface point is never a control point.
  void SetControl(int, GeomPoint*) {}

  int IsReferenced() override;
  int UndoChange(ChangeRecord* record) override;
  GeomPoint* GetControlPoint() const override { return nullptr; }
  int GetUserTag() const override { return 0; }
  void SetUserTag(int) override { userTag = 0; }
  void ComputeApproximation() override;
  void RemoveMarkedPoint(MarkedPoint* mark) override;
  // Makes the mark the point's only one; a replaced mark leaves the point and its
  // photograph.
  void AddMarkedPoint(MarkedPoint* mark) override;
  // Appends without replacing: a point that a file names from several marks keeps them
  // all, for the check to find.
  void LinkMarkedPoint(MarkedPoint* mark) override { ObjectPoint::AddMarkedPoint(mark); }
  // The mark the point keeps: the last listed live mark that names it, or null. Any
  // other mark that names the point is one too many.
  MarkedPoint* GetKeptMark() const;
  double GetTightness(int*) override { return -1.0; }
  int GetMaxRayAngle(int*) override { return -1; }
  void RecordControlChange() override {}
  int CanComputeApproximation(int orientedOnly) override;
  int IsControl() const override { return 0; }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  int onSurface = 0;
  SurfaceElement* surfaceElement = nullptr;
};
VCLASS_EXTERN(SurfacePoint);
