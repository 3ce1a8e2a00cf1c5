#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Tarquil/views/ReferenceManager.h"

class ChangableCollection;
class Project;

// The calibrator's reference manager: the user marks only the four control points of
// the grid, each in its slot 1 to 4 (Mark Point 1 to Mark Point 4). A new mark joins
// the control point of the current slot, made on first use with the slot's number as
// its id; after a mark the view's auto-advance moves on, or the window stops marking.
class SlotRefManager : public ReferenceManager {
  VCLASS_DECLARE(SlotRefManager);

 public:
  static constexpr int kMarkingMode = 3;

  SlotRefManager() = default;
  explicit SlotRefManager(Project* project) { SetProject(project); }
  ~SlotRefManager() override;

  void SetProject(Project* project);
  void SelectSlot1() { SelectSlot(1); }
  void SelectSlot2() { SelectSlot(2); }
  void SelectSlot3() { SelectSlot(3); }
  void SelectSlot4() { SelectSlot(4); }
  void SelectSlot(int slot);
  // The slot's cursor for marking, and tool mode 3, or 9 when the photograph already
  // carries the slot's control point.
  void PrepareView(MarkingWindow* window);
  template <class C, class M>
  void SetAdvanceCallback(C* client, void (M::*method)()) {
    advanceClient = client;
    advanceMethod = client && method ? std::function<void()>([client, method] { (client->*method)(); })
                                     : std::function<void()>();
  }
  void SetAdvanceCallback(const void* client, std::function<void()> method) {
    advanceClient = client;
    advanceMethod = std::move(method);
  }

  int ReferenceDone(MarkedPoint* mark, int skipped) override;
  void CylinderDone(int) override {}
  ObjectPoint* GetReferencePoint() override;
  Cylinder* GetReferenceCylinder() override { return nullptr; }
  void ActivePV(MarkingWindow* window) override;
  // Never: a click near another point's mark would join that point, with its marks on
  // every photograph, to the slot's control point. The click places the slot's mark.
  int JoinsClickedMark(MarkedPoint*) override { return 0; }

  int GetCurrentSlot() const { return currentSlot; }
  const char* GetSlotCursor() const { return slotCursor ? slotCursor->c_str() : nullptr; }

 private:
  int currentSlot = 1;
  Project* project = nullptr;
  std::function<void()> advanceMethod;
  const void* advanceClient = nullptr;
  std::unique_ptr<std::string> slotCursor;
  ChangableCollection* controlPoints = nullptr;
  ObjectPoint* referencePoint = nullptr;
};
VCLASS_EXTERN(SlotRefManager);
