/*
 * Defines the class data of the hints, with RegisteredChange as their common base.
 */
#include "Tarquil/framework/RegisteredChange.h"

VCLASS_DEFINE(RegisteredChange, VObject)
VCLASS_DEFINE(CollectionRegChng, RegisteredChange)
VCLASS_DEFINE(ObjectPointRegChng, RegisteredChange)
VCLASS_DEFINE(PropertyChange, RegisteredChange)
VCLASS_DEFINE(MovementRegChng, RegisteredChange)
