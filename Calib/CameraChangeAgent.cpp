/*
 * The macro defines CameraChangeAgent as a class derived from ChangeAgent.
 */
#include "Calib/CameraChangeAgent.h"

VCLASS_DEFINE(CameraChangeAgent, ChangeAgent)
