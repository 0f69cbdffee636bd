/*
 * Builds the wheel's spheres in a temporary list, hands them to Bullet's multi-sphere shape and
 * squashes the result along the axle. The squash lives in the library scaling, while wheelScaling
 * holds what callers set and read back.
 */
#include "vehicle/btWheelShape.h"

#include <LinearMath/btAlignedObjectArray.h>

#include "vehicle/WheelInertia.h"

struct btWheelShape::Spheres {
    btAlignedObjectArray<btVector3> positions;
    btAlignedObjectArray<btScalar> radii;

    // Sphere 0 carries the full radius; two rings of small spheres, offset
    // along the axle, round off the shoulders.
    Spheres(btScalar radius, int numSpheres, btScalar rimFactor) {
        if (numSpheres < 0) numSpheres = 0;
        const btScalar rimRadius = btMin(radius / 2, radius * rimFactor / 2);
        // With radius 1 and rimFactor 0.95 both values are 0.475, so the shoulders reach 0.95,
        // just inside the tread.
        const btScalar ringRadius = btMax(rimRadius, radius * rimFactor - rimRadius);
        positions.push_back(btVector3(0, 0, 0));
        radii.push_back(radius);
        for (int i = 0; i < numSpheres; ++i) {
            const btScalar theta = btScalar(i) * SIMD_2_PI / btScalar(numSpheres);
            const btScalar s = btSin(theta), c = btCos(theta);
            positions.push_back(btVector3(btScalar(0.375) * radius, ringRadius * s, ringRadius * c));
            radii.push_back(rimRadius);
            positions.push_back(btVector3(btScalar(-0.375) * radius, ringRadius * c, ringRadius * s));
            radii.push_back(rimRadius);
        }
    }
};

btWheelShape::btWheelShape(btScalar radius, btScalar width, int numSpheres, btScalar rimFactor)
    : btWheelShape(Spheres(radius, numSpheres, rimFactor), radius, width) {}

// The base class copies the spheres.
btWheelShape::btWheelShape(const Spheres& spheres, btScalar radius, btScalar width)
    : btMultiSphereShape(&spheres.positions[0], &spheres.radii[0], spheres.positions.size()), wheelScaling(1, 1, 1) {
    // Calls the base version directly, because the override would record the squash in
    // wheelScaling as if a caller had set it.
    btMultiSphereShape::setLocalScaling(btVector3(wheelSquashFactor(radius, width), 1, 1));
}

btWheelShape::~btWheelShape() = default;

void btWheelShape::setLocalScaling(const btVector3& scaling) {
    // wheelScaling must still hold the old value here, since the new library scaling is worked out
    // from both old and new.
    btMultiSphereShape::setLocalScaling(rescaledLibraryScaling(getLocalScalingNV(), wheelScaling, scaling));
    wheelScaling = scaling;
}

void btWheelShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    // The multi-sphere inertia is the fallback when wheelBoxInertia returns false.
    if (!wheelBoxInertia(*this, mass, inertia)) btMultiSphereShape::calculateLocalInertia(mass, inertia);
}
