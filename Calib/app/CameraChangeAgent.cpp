/*
 * Ties CameraChangeAgent to its base ChangeAgent through the VCLASS macros.
 */
#include "Calib/app/CameraChangeAgent.h"

VCLASS_DEFINE(CameraChangeAgent, ChangeAgent)
