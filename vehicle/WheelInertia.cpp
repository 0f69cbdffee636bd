#include "vehicle/WheelInertia.h"

#include <cfloat>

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

btVector3 rescaledLibraryScaling(const btVector3& libraryScaling, const btVector3& oldUserScaling,
                                 const btVector3& newUserScaling) {
    btVector3 result;
    for (int i = 0; i < 3; ++i) {
        btScalar old = oldUserScaling[i];
        if (old == 0) old = FLT_EPSILON;
        result[i] = libraryScaling[i] / old * newUserScaling[i];
    }
    result[3] = 0;
    return result;
}

btScalar wheelSquashFactor(btScalar radius, btScalar width) {
    if (!(radius > 0)) return 1;
    return width / (2 * radius);
}
