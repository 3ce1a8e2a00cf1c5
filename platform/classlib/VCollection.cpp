/*
 * Registers the collection base as abstract, so its factory gives null.
 */
#include "platform/classlib/VCollection.h"

VCLASS_DEFINE_ABSTRACT(VCollection, VObject)

VCollection::~VCollection() = default;
