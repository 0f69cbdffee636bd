#pragma once
// Inertia rules shared by the wheel shapes.
#include <LinearMath/btVector3.h>

// Cylinder about the X axle of radius r and width w. innerTerm k adds sign(k)
// k^2 to r^2 (negative for a groove floor).
btVector3 wheelCylinderInertia(btScalar mass, btScalar radius, btScalar width, btScalar innerTerm);

// Library scaling of a multi-sphere wheel after a user scaling change: the
// old library scaling divided by the old user scaling (zero components
// counting as FLT_EPSILON), times the new one.
btVector3 rescaledLibraryScaling(const btVector3& libraryScaling, const btVector3& oldUserScaling,
                                 const btVector3& newUserScaling);

// Squash along X that turns a sphere of the given radius into a wheel of the
// given width (1 for a degenerate radius).
btScalar wheelSquashFactor(btScalar radius, btScalar width);
