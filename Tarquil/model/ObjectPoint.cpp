#include "Tarquil/model/ObjectPoint.h"

#include "Tarquil/model/MarkedPoint.h"

VCLASS_DEFINE(ObjectPoint, VObject)

ObjectPoint::ObjectPoint() = default;

ObjectPoint::~ObjectPoint() {
  // Marks must not keep pointing at a deleted point.
  if (!markedPoints) return;
  VOrdCollect copy(*markedPoints);
  markedPoints.reset();
  for (int i = 0; i < copy.count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(copy.idAt(i));
    if (MarkedPoint::IsLive(mark) && mark->GetObjectPoint() == this) mark->ForgetObjectPoint();
  }
}

void ObjectPoint::AddMarkedPoint(MarkedPoint* mark) {
  if (!markedPoints) markedPoints = std::make_unique<VOrdCollect>();
  if (!markedPoints->containsSame(mark)) markedPoints->add(mark);
}

void ObjectPoint::RemoveMarkedPoint(MarkedPoint* mark) {
  if (markedPoints) markedPoints->removeSame(mark);
}

MarkedPoint* ObjectPoint::FindMarkedPoint(const Photograph* photograph) const {
  if (!markedPoints) return nullptr;
  for (int i = 0; i < markedPoints->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints->idAt(i));
    if (mark->GetPhotograph() == photograph) return mark;
  }
  return nullptr;
}

int ObjectPoint::IsReferenced() const { return markedPoints && markedPoints->count() > 1; }

void ObjectPoint::SetApproximation(const Point3DRandom& p) {
  approximation = p;
  approximationValid = 1;
}

void ObjectPoint::InvalidateApproximation() {
  if (!control) approximationValid = 0;
}

int ObjectPoint::GetApproximation(Point3DRandom& out) const {
  if (!approximationValid) return 0;
  out = approximation;
  return 1;
}
