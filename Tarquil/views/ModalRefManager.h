#pragma once

#include <functional>
#include <memory>

#include "Tarquil/views/CurveHelperSource.h"
#include "Tarquil/views/ReferenceManager.h"

class Photograph;
class VOrdCollect;

// The modal reference manager: one photograph window is made the reference view. The
// marks and cylinders selected there are walked through one at a time; the current one
// is highlighted (state bit 8) in the reference view, and the user marks the same
// point (or cylinder) in the active window. Every activation of another window builds
// the walk afresh from the reference view's selection.
//
//   auto* refs = static_cast<ModalRefManager*>(createByName("ModalRefManager"));
//   refs->SetPointManager(pointManager);
//   refs->StartReference(window, this, [](int bothOriented, ModalRefManager*) { ... });
//   ...
//   refs->SetMarkingMode(mode);   // ends the run
class ModalRefManager : public ReferenceManager, public CurveHelperSource {
  VCLASS_DECLARE(ModalRefManager);

 public:
  static constexpr int kReferenceState = 8;
  // Called with 1 when both photographs stand on oriented camera stations, else 0.
  using NotifyMethod = std::function<void(int bothOriented, ModalRefManager* manager)>;

  ModalRefManager();
  ~ModalRefManager() override;

  void SetReferencePoint(ObjectPoint* point) override { currentPoint = point; }
  // Highlights the point just marked in the active view and moves on; 1 when a
  // referencing run moved on.
  int ReferenceDone(MarkedPoint* mark, int skipped) override;
  void CylinderDone(int skipped) override;
  ObjectPoint* GetReferencePoint() override { return currentPoint; }
  Cylinder* GetReferenceCylinder() override { return currentCylinder; }
  int IsReferenceView(MarkingWindow* window) override { return window && window == referenceView ? 1 : 0; }
  // Ends a referencing run.
  void SetMarkingMode(int mode) override;
  void ActivePV(MarkingWindow* window) override;

  int GetCurveHelper() const override { return curveHelper; }
  void SetCurveHelper(int flag) { curveHelper = flag; }
  MarkingWindow* GetReferenceView() const { return referenceView; }
  void SetReferenceCylinder(Cylinder* cylinder) { currentCylinder = cylinder; }

  // Makes window the reference view; the callback hears of every change of the
  // active window.
  template <class C, class M>
  void StartReference(MarkingWindow* window, C* client, void (M::*method)(int, ModalRefManager*)) {
    StartReference(window, client,
                   client && method ? NotifyMethod([client, method](int flag, ModalRefManager* m) {
                     (client->*method)(flag, m);
                   })
                                    : NotifyMethod());
  }
  void StartReference(MarkingWindow* window, const void* client, NotifyMethod method);
  // The window is about to go.
  void ViewClosed(MarkingWindow* window);

  int GetSavedToolMode() const { return savedToolMode; }
  const void* GetNotifyClient() const { return notifyClient; }

 private:
  void ClearCurrentPoint();
  void ClearCurrentCylinder();
  void ResetView(MarkingWindow* window);
  void EndReferenceView();
  void RebuildLists();
  void TakeNextItem();
  void Notify();
  Photograph* ActivePhotograph() const;
  Photograph* ReferencePhotograph() const;

  int curveHelper = 0;
  NotifyMethod notifyMethod;
  const void* notifyClient = nullptr;
  ObjectPoint* currentPoint = nullptr;
  Cylinder* currentCylinder = nullptr;
  int savedToolMode = 0;
  int pointIndex = 0;
  int cylinderIndex = 0;
  std::unique_ptr<VOrdCollect> pointList;     // owns the list, not the points
  std::unique_ptr<VOrdCollect> cylinderList;  // owns the list, not the cylinders
  MarkingWindow* referenceView = nullptr;
};
VCLASS_EXTERN(ModalRefManager);
