/*
 * Registers EpipolarPoint as a class derived from ObjectPoint.
 */
#include "Tarquil/model/EpipolarPoint.h"

VCLASS_DEFINE(EpipolarPoint, ObjectPoint)
