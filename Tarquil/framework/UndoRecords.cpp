/*
 * Defines the class data of the undo records. All derive directly from ChangeRecord, so isA never
 * takes one record class for another.
 */
#include "Tarquil/framework/UndoRecords.h"

VCLASS_DEFINE(FeatureChange, ChangeRecord)
VCLASS_DEFINE(AssignmentChange, ChangeRecord)
VCLASS_DEFINE(PositionChange, ChangeRecord)
VCLASS_DEFINE(ControlChange, ChangeRecord)
VCLASS_DEFINE(DirectionChange, ChangeRecord)
VCLASS_DEFINE(CameraStationChange, ChangeRecord)
VCLASS_DEFINE(CameraChange, ChangeRecord)
VCLASS_DEFINE(CylinderChange, ChangeRecord)
VCLASS_DEFINE(SurfacePointChange, ChangeRecord)
VCLASS_DEFINE(SELAssociationChange, ChangeRecord)
