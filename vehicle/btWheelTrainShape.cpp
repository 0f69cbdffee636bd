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
    btVector3 aabbMin, aabbMax;
    getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btScalar radius = (aabbMax.y() - aabbMin.y()) / 2;
    const btScalar width = aabbMax.x() - aabbMin.x();
    btScalar innerTerm = 0;
    if (getNumChildShapes() > 0 && getChildShape(0)->getShapeType() == CYLINDER_SHAPE_PROXYTYPE) {
        btVector3 childMin, childMax;
        getChildShape(0)->getAabb(btTransform::getIdentity(), childMin, childMax);
        innerTerm = (childMax.y() - childMin.y()) / 2 - radius;
    }
    if (radius > 0 && width > 0)
        inertia = wheelCylinderInertia(mass, radius, width, innerTerm);
    else
        btCompoundShape::calculateLocalInertia(mass, inertia);
}
