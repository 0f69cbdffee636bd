/*
 * Makes a wheel from a single sphere at the origin, flattened along the axle through the library
 * scaling. As wheelScaling is kept apart from that squash, setLocalScaling must pass its old value
 * on before overwriting it.
 */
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
    if (!wheelBoxInertia(*this, mass, inertia)) btMultiSphereShape::calculateLocalInertia(mass, inertia);
}
