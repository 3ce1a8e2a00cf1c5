/*
 * Archives a fixed test position and hands it out as an approximation, or returns 0 and leaves the
 * output untouched when there is none.
 */
#include "tests/support/FakeReferencePoint.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(FakeReferencePoint, VObject)

int FakeReferencePoint::GetApproximation(Point3DRandom& out) {
  if (!hasPosition) return 0;
  out = Point3DRandom(RandomVariable(position.x()), RandomVariable(position.y()), RandomVariable(position.z()));
  return 1;
}

void FakeReferencePoint::putTo(VArchiver& a) const {
  a.putLong(hasPosition ? 1 : 0);
  a.putDouble(position.x());
  a.putDouble(position.y());
  a.putDouble(position.z());
}

// Reads in putTo's order: flag, x, y, z; the use count is not archived.
void FakeReferencePoint::getFrom(VArchiver& a) {
  std::int32_t has = 0;
  a.getLong(has);
  hasPosition = has != 0;
  a.getDouble(position.x());
  a.getDouble(position.y());
  a.getDouble(position.z());
}
