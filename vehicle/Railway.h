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

// The polyline with points inserted so that no segment is longer than
// maxLength, each segment split into equal parts; with closed, the segment
// from the last point back to the first is split too (without repeating the
// first point). The original points are kept.
btAlignedObjectArray<btVector3> subdividePolyline(const btAlignedObjectArray<btVector3>& points, btScalar maxLength,
                                                  bool closed);

// Longest rail box laid by buildRailway. Bullet's convex collision of a
// rolling wheel against a much longer box is unreliable (the wheel is
// braked and even thrown back), so long straights and arc chords are laid
// as several collinear boxes.
const btScalar maxRailLength = 10;

// The course the rails follow, in the track frame: the four quarter circles
// of radius 392 that trackPolyline's points were taken from, joined by their
// straights, in pieces of at most maxLength (equal pieces per arc and per
// straight), starting at (539, 0, 294). The straight from the last point
// back to the first is left to closeLoop. Along trackPolyline's chords the
// arcs lie up to 0.66 further out; the straights along x lie 0.66 further
// out too, as the polyline's ends at 86.7 degrees cut their corners.
// Neighbouring pieces meet at under 1.5 degrees for a maxLength of 10.
btAlignedObjectArray<btVector3> railCourse(btScalar maxLength);

// Lays the railway into the world: a btRailwayCompoundShape with the scene's
// gauge and two tracks along railCourse(maxRailLength),
// closed, drawn with the shared steel bar mesh (null drawer: no graphics),
// turned into static objects placed by trackTransform (friction 0.25,
// restitution 0). Returns the rail objects; their box shapes are shared and
// live as long as the objects.
btAlignedObjectArray<btCollisionObject*> buildRailway(btCollisionWorld* world, GL_MyShapeDrawer* drawer);
