/*
 * Derives wheel inertia from bounding-box sizes, plus scale factors for sphere-based wheels. The
 * box rule measures the wheel and any axle, then passes the results to the cylinder formula; the
 * two scaling helpers work alone.
 */
#include "vehicle/WheelInertia.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <cfloat>

namespace {

// Half the Y extent and the X extent of the shape's box at the identity.
void boxRadiusAndWidth(const btCollisionShape& shape, btScalar& radius, btScalar& width) {
    btVector3 aabbMin, aabbMax;
    shape.getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    radius = (aabbMax.y() - aabbMin.y()) / 2;
    width = aabbMax.x() - aabbMin.x();
}

}  // namespace

btVector3 wheelCylinderInertia(btScalar mass, btScalar radius, btScalar width, btScalar innerTerm) {
    btScalar q = 0;
    if (innerTerm > 0)
        q = innerTerm * innerTerm;
    else if (innerTerm < 0)
        q = -innerTerm * innerTerm;
    const btScalar rr = radius * radius + q;
    const btScalar side = mass / 12 * width * width + mass / 4 * rr;
    return btVector3(mass / 2 * rr, side, side);
}

bool wheelBoxInertia(const btCollisionShape& wheel, btScalar mass, btVector3& inertia, const btCollisionShape* axle) {
    btScalar radius = 0, width = 0;
    boxRadiusAndWidth(wheel, radius, width);
    btScalar innerTerm = 0;
    if (axle) {
        btScalar axleRadius = 0, axleWidth = 0;
        boxRadiusAndWidth(*axle, axleRadius, axleWidth);
        // A thinner axle gives a negative term: radii 0.3 and 0.5 give -0.2, so the squared radius
        // drops from 0.25 to 0.21.
        innerTerm = axleRadius - radius;
    }
    // Written as a negated test so that NaN sizes are refused too.
    if (!(radius > 0 && width > 0)) return false;
    inertia = wheelCylinderInertia(mass, radius, width, innerTerm);
    return true;
}

btVector3 rescaledLibraryScaling(const btVector3& libraryScaling, const btVector3& oldUserScaling,
                                 const btVector3& newUserScaling) {
    btVector3 result;
    for (int i = 0; i < 3; ++i) {
        btScalar old = oldUserScaling[i];
        // Keeps the division below finite; only an exact zero is replaced.
        if (old == 0) old = FLT_EPSILON;
        result[i] = libraryScaling[i] / old * newUserScaling[i];
    }
    // The default constructor leaves all components unset, and the loop fills just three.
    result[3] = 0;
    return result;
}

btScalar wheelSquashFactor(btScalar radius, btScalar width) {
    if (!(radius > 0)) return 1;
    // Width over diameter: radius 0.5 and width 0.2 give 0.2.
    return width / (2 * radius);
}
