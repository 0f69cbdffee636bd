/*
 * Adds only its own type to Bullet's X-axis cylinder shape.
 */
#include "vehicle/btWheelCylinderShape.h"

btWheelCylinderShape::btWheelCylinderShape(const btVector3& halfExtents) : btCylinderShapeX(halfExtents) {}

btWheelCylinderShape::~btWheelCylinderShape() = default;
