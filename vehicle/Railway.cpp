/*
 * Computes the points of a closed track of four quarter arcs joined by straights, and turns a
 * compound's children into separate static collision objects. In buildRailway, railCourse yields
 * the points, a temporary btRailwayCompoundShape takes them and is closed, and
 * createStaticChildObjects then makes the objects. Points stay in the flat track frame, y = 0,
 * until trackTransform is applied in that last step.
 */
#include "vehicle/Railway.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <cmath>

#include "vehicle/btRailwayCompoundShape.h"

namespace {

const btScalar arcRadius = 392;

// Centre of the arc a track point belongs to, and the index range.
struct Arc {
    // Both ends are inclusive and neighbouring arcs repeat the index between them: 13 is evaluated
    // round two centres, which gives both ends of a straight. That makes 14 + 15 + 14 + 15 = 58
    // points.
    int first;
    int last;
    btScalar centreX;
    btScalar centreZ;
};
const Arc trackArcs[4] = {
    {0, 13, 147, 294},
    {13, 27, -147, 294},
    {27, 40, -147, -294},
    {40, 54, 147, -294},
};

}  // namespace

btAlignedObjectArray<btVector3> trackPolyline() {
    btAlignedObjectArray<btVector3> points;
    for (const Arc& arc : trackArcs) {
        for (int i = arc.first; i <= arc.last; ++i) {
            // 54 steps make a full turn, so index 13 lies at 86.7 degrees but 27 at 180.
            const btScalar theta = btScalar(i) * SIMD_2_PI / btScalar(54);
            points.push_back(
                btVector3(arc.centreX + arcRadius * btCos(theta), 0, arc.centreZ + arcRadius * btSin(theta)));
        }
    }
    return points;
}

btAlignedObjectArray<btVector3> railCourse(btScalar maxLength) {
    // Quarter q runs from angle q * 90 degrees round its centre; a straight
    // leads from its end to the next quarter's start.
    const btScalar centres[4][2] = {{147, 294}, {-147, 294}, {-147, -294}, {147, -294}};
    btAlignedObjectArray<btVector3> points;
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (!(maxLength > 0)) return points;
    // A quarter arc is about 615.8 long, so a maxLength of 10 gives 62 pieces; rounding up keeps
    // each within the limit.
    const int arcPieces = int(std::ceil(arcRadius * SIMD_HALF_PI / maxLength));
    for (int q = 0; q < 4; ++q) {
        const btScalar cx = centres[q][0], cz = centres[q][1];
        const btScalar start = btScalar(q) * SIMD_HALF_PI;
        for (int k = 0; k <= arcPieces; ++k) {
            const btScalar theta = start + SIMD_HALF_PI * btScalar(k) / btScalar(arcPieces);
            points.push_back(btVector3(cx + arcRadius * btCos(theta), 0, cz + arcRadius * btSin(theta)));
        }
        if (q == 3) break;  // the last straight closes the loop
        const btScalar end = start + SIMD_HALF_PI;
        // A copy, not a reference, because push_back below may reallocate the array.
        const btVector3 from = points[points.size() - 1];
        const btVector3 to(centres[q + 1][0] + arcRadius * btCos(end), 0, centres[q + 1][1] + arcRadius * btSin(end));
        const int parts = int(std::ceil(from.distance(to) / maxLength));
        // Both ends are left out, as the arcs supply them: a straight of 294 becomes 30 parts of
        // 9.8 and adds 29 points.
        for (int k = 1; k < parts; ++k) points.push_back(from.lerp(to, btScalar(k) / btScalar(parts)));
    }
    // The closing straight along x = 539, in pieces as well.
    const btVector3 from = points[points.size() - 1];
    const btVector3 to = points[0];
    const int parts = int(std::ceil(from.distance(to) / maxLength));
    for (int k = 1; k < parts; ++k) points.push_back(from.lerp(to, btScalar(k) / btScalar(parts)));
    return points;
}

// A pure rotation about the origin: heights stay, and the start (539, 0, 294) lands near (216, 0,
// 575).
btTransform trackTransform() {
    return btTransform(btQuaternion(btVector3(0, 1, 0), btScalar(-0.7112216)), btVector3(0, 0, 0));
}

btAlignedObjectArray<btCollisionObject*> createStaticChildObjects(btCollisionWorld* world, const btTransform& transform,
                                                                  const btCompoundShape* compound, btScalar friction,
                                                                  btScalar restitution, short group, short mask) {
    btAlignedObjectArray<btCollisionObject*> objects;
    if (!compound) return objects;
    const short staticBit = short(btBroadphaseProxy::StaticFilter);
    const short filterGroup = group < 0 ? staticBit : short(group | staticBit);
    // A negative mask is replaced whole, not combined. With both arguments at -1, two such objects
    // never match each other, as the group is 2 and the mask lacks 2.
    const short filterMask = mask < 0 ? short(btBroadphaseProxy::AllFilter ^ staticBit) : short(mask & ~staticBit);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        btCollisionShape* shape = const_cast<btCollisionShape*>(compound->getChildShape(i));
        if (!shape) continue;
        btCollisionObject* object = new btCollisionObject();  // static by default
        object->setCollisionShape(shape);
        object->setWorldTransform(transform * compound->getChildTransform(i));
        // Shape and transform must be set by now, because the world computes the object's bounds
        // from them on adding.
        if (world) world->addCollisionObject(object, filterGroup, filterMask);
        object->setFriction(friction);
        object->setRestitution(restitution);
        objects.push_back(object);
    }
    return objects;
}

btAlignedObjectArray<btVector3> subdividePolyline(const btAlignedObjectArray<btVector3>& points, btScalar maxLength,
                                                  bool closed) {
    btAlignedObjectArray<btVector3> result;
    const int count = points.size();
    for (int i = 0; i < count; ++i) {
        result.push_back(points[i]);
        if (i + 1 == count && !closed) break;
        const btVector3& a = points[i];
        const btVector3& b = points[(i + 1) % count];
        if (!(maxLength > 0) || count < 2) continue;
        // A segment of 25 with a limit of 10 gives 3 parts and two new points; coincident points
        // give 0 parts and none.
        const int parts = int(std::ceil(a.distance(b) / maxLength));
        for (int k = 1; k < parts; ++k) result.push_back(a.lerp(b, btScalar(k) / btScalar(parts)));
    }
    return result;
}

btAlignedObjectArray<btCollisionObject*> buildRailway(btCollisionWorld* world, GL_MyShapeDrawer* drawer) {
    btRailwayCompoundShape* railway = new btRailwayCompoundShape(1.5f, 0.075f, 0.15f, 1.125f, 2, 50, 0.01f);
    const btAlignedObjectArray<btVector3> points = railCourse(maxRailLength);
    railway->addPoints(&points[0], points.size());
    railway->closeLoop();
    railway->setupGraphics(drawer, true, 0, 1, 1, 0, 0);
    // Must run before the delete, as it reads the children from railway.
    btAlignedObjectArray<btCollisionObject*> rails =
        createStaticChildObjects(world, trackTransform(), railway, 0.25f, 0, -1, -1);
    // The rail boxes stay with the objects; only the builder and its template
    // box go (the shared bar mesh stays with the rails).
    delete railway;
    return rails;
}
