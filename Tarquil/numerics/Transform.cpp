/*
 * Registers the Transform class and starts its result at null.
 */
#include "Tarquil/numerics/Transform.h"

VCLASS_DEFINE(Transform, VObject)

Transform::Transform() : result(nullptr) {}

Transform::~Transform() = default;
