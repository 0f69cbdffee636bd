#pragma once
// Inertia rules shared by the wheel shapes.
#include <LinearMath/btVector3.h>

class btCollisionShape;

// Cylinder about the X axle of radius r and width w. innerTerm k adds sign(k)
// k^2 to r^2 (negative for a groove floor).
btVector3 wheelCylinderInertia(btScalar mass, btScalar radius, btScalar width, btScalar innerTerm);

// The cylinder rule for a wheel shape's bounding box at the identity transform
// (margin included): r = half its Y extent, w = its X extent. With an axle,
// k = half the axle's Y extent - r, else 0. False, inertia untouched, when r or
// w is not positive: the shape's own library rule then applies.
bool wheelBoxInertia(const btCollisionShape& wheel, btScalar mass, btVector3& inertia,
                     const btCollisionShape* axle = nullptr);

// Library scaling of a multi-sphere wheel after a user scaling change: the
// old library scaling divided by the old user scaling (zero components
// counting as FLT_EPSILON), times the new one.
btVector3 rescaledLibraryScaling(const btVector3& libraryScaling, const btVector3& oldUserScaling,
                                 const btVector3& newUserScaling);

// Squash along X that turns a sphere of the given radius into a wheel of the
// given width (1 for a degenerate radius).
btScalar wheelSquashFactor(btScalar radius, btScalar width);
