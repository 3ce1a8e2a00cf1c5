/*
 * Calls deleteAll before destruction and before each archive read, so replaced elements do not
 * leak.
 */
#include "Tarquil/framework/OwningOrdCollect.h"

OwningOrdCollect::~OwningOrdCollect() { deleteAll(); }

bool OwningOrdCollect::copyFrom(const VObject*) { return false; }

void OwningOrdCollect::getFrom(VArchiver& archiver) {
  deleteAll();
  VOrdCollect::getFrom(archiver);
}
