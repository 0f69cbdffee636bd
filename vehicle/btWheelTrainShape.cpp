#include "vehicle/btWheelTrainShape.h"

#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include "vehicle/WheelInertia.h"

btWheelTrainShape::btWheelTrainShape(btScalar radius, btScalar width, btScalar axleRadius, btScalar grooveWidth)
    : btCompoundShape(true) {
    if (!(axleRadius >= 0 && axleRadius < radius)) axleRadius = radius / 2;
    if (!(grooveWidth >= 0 && grooveWidth < width)) grooveWidth = width / 2;
    // The cone walls span from the rim down to the axle over the part of the
    // width the groove floor leaves free; a degenerate wheel gets flat cones.
    const btScalar wall = radius - axleRadius;
    const btScalar coneHeight = wall > 0 ? radius * ((width - grooveWidth) / 2) / wall : btScalar(0);
    const btScalar length = btMax(width, coneHeight);

    addChildShape(btTransform::getIdentity(), new btCylinderShapeX(btVector3(length / 2, axleRadius, axleRadius)));

    btTransform left(btQuaternion(btVector3(0, 0, 1), -SIMD_HALF_PI), btVector3(-length / 2 + coneHeight / 2, 0, 0));
    addChildShape(left, new btConeShape(radius, coneHeight));
    btTransform right(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(length / 2 - coneHeight / 2, 0, 0));
    addChildShape(right, new btConeShape(radius, coneHeight));
}

btWheelTrainShape::~btWheelTrainShape() {
    for (int i = getNumChildShapes() - 1; i >= 0; --i) {
        btCollisionShape* child = getChildShape(i);
        removeChildShapeByIndex(i);
        delete child;
    }
}

void btWheelTrainShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    // Child 0, when a cylinder, is the axle whose radius is the groove floor.
    const btCollisionShape* axle = nullptr;
    if (getNumChildShapes() > 0 && getChildShape(0)->getShapeType() == CYLINDER_SHAPE_PROXYTYPE)
        axle = getChildShape(0);
    if (!wheelBoxInertia(*this, mass, inertia, axle)) btCompoundShape::calculateLocalInertia(mass, inertia);
}
