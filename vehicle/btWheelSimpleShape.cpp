#include "vehicle/btWheelSimpleShape.h"

#include "vehicle/WheelInertia.h"

namespace {
const btVector3 centre(0, 0, 0);
}

btWheelSimpleShape::btWheelSimpleShape(btScalar radius, btScalar width)
    : btMultiSphereShape(&centre, &radius, 1), wheelScaling(1, 1, 1) {
    btMultiSphereShape::setLocalScaling(btVector3(wheelSquashFactor(radius, width), 1, 1));
}

btWheelSimpleShape::~btWheelSimpleShape() = default;

void btWheelSimpleShape::setLocalScaling(const btVector3& scaling) {
    btMultiSphereShape::setLocalScaling(rescaledLibraryScaling(getLocalScalingNV(), wheelScaling, scaling));
    wheelScaling = scaling;
}

void btWheelSimpleShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    btVector3 aabbMin, aabbMax;
    getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btScalar radius = (aabbMax.y() - aabbMin.y()) / 2;
    const btScalar width = aabbMax.x() - aabbMin.x();
    if (radius > 0 && width > 0)
        inertia = wheelCylinderInertia(mass, radius, width, 0);
    else
        btMultiSphereShape::calculateLocalInertia(mass, inertia);
}
