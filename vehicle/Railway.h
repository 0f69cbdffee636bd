#pragma once
// The scene's closed double-track railway: the track polyline, the frame
// that places it, and the rail boxes as static collision objects.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btCollisionObject;
class btCollisionWorld;
class btCompoundShape;
class GL_MyShapeDrawer;

// The 58 points of the track centre line in the track frame (all y = 0):
// four arcs of radius 392 joined by straights, starting at (539, 0, 294).
// The straight from the last point back to the first is left to closeLoop.
btAlignedObjectArray<btVector3> trackPolyline();

// Places the track frame in the world: -40.75 degrees about y.
btTransform trackTransform();

// One static collision object per non-null child of compound, at
// transform * child transform, sharing the child's shape, added to the
// world. A negative group means the static group 2, otherwise group | 2; a
// negative mask means every group but 2, otherwise mask without bit 2.
// The caller owns the objects (the world only lists them).
btAlignedObjectArray<btCollisionObject*> createStaticChildObjects(btCollisionWorld* world, const btTransform& transform,
                                                                  const btCompoundShape* compound, btScalar friction,
                                                                  btScalar restitution, short group, short mask);

// Lays the railway into the world: a btRailwayCompoundShape with the scene's
// gauge and two tracks along trackPolyline, closed, drawn with the shared
// steel bar mesh (null drawer: no graphics), turned into static objects
// placed by trackTransform (friction 0.25, restitution 0). Returns the rail
// objects; their box shapes are shared and live as long as the objects.
btAlignedObjectArray<btCollisionObject*> buildRailway(btCollisionWorld* world, GL_MyShapeDrawer* drawer);
