/*
 * A mode set while no point manager is attached is stored, not forwarded later.
 */
#include "Tarquil/views/ReferenceManager.h"

#include "Tarquil/views/PointManager.h"

VCLASS_DEFINE_ABSTRACT(ReferenceManager, VObject)

void ReferenceManager::SetMarkingMode(int mode) {
  markingMode = mode;
  if (pointManager) pointManager->SetMarkingMode(mode);
}
