#include "Calib/app/SlotRefManager.h"

#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"

VCLASS_DEFINE(SlotRefManager, ReferenceManager)

namespace {

constexpr int kToolMarkPoint = 3;
constexpr int kToolNone = 9;
const char* const kSlotCursors[4] = {"UC_MarkOne", "UC_MarkTwo", "UC_MarkThree", "UC_MarkFour"};

}  // namespace

SlotRefManager::~SlotRefManager() = default;

void SlotRefManager::SetProject(Project* p) {
  project = p;
  controlPoints = p ? p->GetObjectPointCollection() : nullptr;
  referencePoint = nullptr;
}

void SlotRefManager::SelectSlot(int slot) {
  CALIB3_ASSERT_IN(pointManager, "SLOTMNGR");
  currentSlot = slot;
  if (!project) return;
  slotCursor = std::make_unique<std::string>(kSlotCursors[slot - 1]);
  if (activeView) PrepareView(activeView);
  SetMarkingMode(kMarkingMode);
}

void SlotRefManager::PrepareView(MarkingWindow* window) {
  if (slotCursor) window->SetModeCursor(kToolMarkPoint, slotCursor->c_str());
  ObjectPoint* point = GetReferencePoint();
  Photograph* photo = window->GetPhotograph();
  window->SetToolMode(point && photo && point->FindMarkedPoint(photo) ? kToolNone : kToolMarkPoint);
}

ObjectPoint* SlotRefManager::GetReferencePoint() {
  if (!controlPoints) return referencePoint;
  ObjectPoint* point = calib3::FindControlPoint(*project, currentSlot);
  if (!point) {
    point = new ObjectPoint(controlPoints, currentSlot, nullptr);
    // A control point from the start, so that the check keeps it while it is unmarked.
    point->SetControl(1, nullptr);
    // Control points stay first and in id order whatever order they are marked in.
    controlPoints->insertAt(calib3::ControlPointPlace(*project, currentSlot), point);
    // New points made later get ids past the control points'.
    project->ReservePointId(currentSlot);
  }
  referencePoint = point;
  return point;
}

int SlotRefManager::ReferenceDone(MarkedPoint* mark, int) {
  if (!activeView || !mark) return 0;
  Photograph* photo = activeView->GetPhotograph();
  if (!photo || !photo->GetMarkedPoints()->containsSame(mark)) return 0;
  if (advanceMethod)
    advanceMethod();
  else
    activeView->SetToolMode(kToolNone);
  return 1;
}

void SlotRefManager::ActivePV(MarkingWindow* window) {
  activeView = window;
  if (!window || !referencePoint || !controlPoints || markingMode != kMarkingMode) return;
  // The slot is the point's id, wherever the point stands in the list.
  const long id = referencePoint->GetId();
  if (id >= 1 && id <= 4 && calib3::FindControlPoint(*project, static_cast<int>(id)) == referencePoint)
    SelectSlot(static_cast<int>(id));
}
