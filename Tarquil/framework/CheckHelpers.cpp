/*
 * Counts, rebuilds and verifies stored collections and objects for a check that reports its
 * findings as texts.
 */
#include "Tarquil/framework/CheckHelpers.h"

#include "Tarquil/framework/Format.h"
#include "platform/classlib/VIterator.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

int CountItems(const VCollection* collection) {
  if (!collection) return 0;
  VIterator it(collection);
  int n = 0;
  while (it.next()) ++n;
  return n;
}

void RebuildCollection(VOrdCollect* collection) {
  if (!collection) return;
  VOrdCollect copy;
  VIterator it(collection);
  while (VObject* element = it.next()) copy.add(element);
  // The elements must be copied before this, since the iterator walks the collection being
  // emptied.
  collection->reset();
  *collection = copy;
}

int VerifyClassCode(const char* className, std::uint32_t stored, std::uint32_t expected,
                    int repair, VOrdCollect* messages) {
  if (stored == expected) return 1;
  if (messages) {
    // The repair flag only picks the text; deleting the object is left to the caller.
    messages->add(new VString(FormatTextId(repair ? 1018 : 1017, className ? className : "")));
  }
  return 0;
}
