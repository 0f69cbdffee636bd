#include "vehicle/WheelContactCallback.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cstring>

// Rails are laid in pieces (Railway.h). Where one piece ends and the next
// begins, the narrow phase also finds the next piece's end face or end
// corner, ahead of the wheel's lowest point, where the surface of the rolling
// wheel moves down at nearly the train's speed: the solver stops that motion
// with an upward kick, and above about 10 m/s the wheels hop at every joint
// until they leave the rails. The rails are one continuous guide, so the
// contacts are made what they would be on it, as Bullet's internal-edge
// utility does for meshes.

namespace {

const btScalar maxCombined = 100;
// A separation no substep can close: the solver leaves such a contact alone.
const btScalar outOfReach = 1;

bool isRailwayWheel(const btCollisionObject* object) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (!shape || !shape->isCompound()) return false;
    return static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 3 &&
           std::strcmp(shape->getName(), "btWheelTrainShape") == 0;
}

// A rail piece: a static box longer (local z) than it is wide or high.
const btBoxShape* railBox(const btCollisionObjectWrapper* wrap) {
    const btCollisionShape* shape = wrap->getCollisionShape();
    if (!wrap->getCollisionObject()->isStaticObject() || !shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return nullptr;
    const btBoxShape* box = static_cast<const btBoxShape*>(shape);
    const btVector3 half = box->getHalfExtentsWithMargin();
    return half.z() > half.x() && half.z() > half.y() ? box : nullptr;
}

// The contact with normal n (B's, pointing towards A) between a point on the
// wheel and a point on the rail, separated by distance along n.
void setContact(btManifoldPoint& cp, const btCollisionObject* wheel, const btCollisionObject* rail, bool railIsObject0,
                const btVector3& railNormal, const btVector3& onWheel, const btVector3& onRail, btScalar distance) {
    cp.m_distance1 = distance;
    if (railIsObject0) {
        cp.m_normalWorldOnB = -railNormal;
        cp.m_positionWorldOnA = onRail;
        cp.m_positionWorldOnB = onWheel;
        cp.m_localPointA = rail->getWorldTransform().invXform(onRail);
        cp.m_localPointB = wheel->getWorldTransform().invXform(onWheel);
    } else {
        cp.m_normalWorldOnB = railNormal;
        cp.m_positionWorldOnA = onWheel;
        cp.m_positionWorldOnB = onRail;
        cp.m_localPointA = wheel->getWorldTransform().invXform(onWheel);
        cp.m_localPointB = rail->getWorldTransform().invXform(onRail);
    }
}

// A wheel whose centre lies beyond the end of a piece is carried by the
// neighbouring piece; what touches this one is the end face or corner.
bool pastRailEnd(const btCollisionObjectWrapper* wheelWrap, const btCollisionObjectWrapper* railWrap,
                 const btBoxShape& box) {
    const btTransform& rail = railWrap->getWorldTransform();
    const btVector3 centre = wheelWrap->getCollisionObject()->getWorldTransform().getOrigin();
    const btScalar along = (centre - rail.getOrigin()).dot(rail.getBasis().getColumn(2));
    return btFabs(along) > box.getHalfExtentsWithMargin().z();
}

void putOutOfReach(btManifoldPoint& cp, const btCollisionObjectWrapper* wheelWrap,
                   const btCollisionObjectWrapper* railWrap, bool railIsObject0) {
    const btVector3 railNormal = railIsObject0 ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB;
    const btVector3 onWheel = railIsObject0 ? cp.m_positionWorldOnB : cp.m_positionWorldOnA;
    setContact(cp, wheelWrap->getCollisionObject(), railWrap->getCollisionObject(), railIsObject0, railNormal, onWheel,
               onWheel - railNormal * outOfReach, outOfReach);
}

// The tread (the axle cylinder) on the piece it stands over: the contact with
// the piece's top plane right below the axle, normal along the rail's up
// axis. A wheel beside the rail or below its top keeps the contact found.
void treadOnRailTop(btManifoldPoint& cp, const btCollisionObjectWrapper* treadWrap,
                    const btCollisionObjectWrapper* railWrap, const btBoxShape& box, bool railIsObject0) {
    const btCollisionShape* shape = treadWrap->getCollisionShape();
    if (!shape || shape->getShapeType() != CYLINDER_SHAPE_PROXYTYPE) return;
    const btCylinderShape* cylinder = static_cast<const btCylinderShape*>(shape);
    const btTransform& rail = railWrap->getWorldTransform();
    const btTransform& tread = treadWrap->getWorldTransform();
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btVector3 up = rail.getBasis().getColumn(1);
    const btVector3 offset = tread.getOrigin() - rail.getOrigin();
    const btScalar radius = cylinder->getRadius();
    if (btFabs(offset.dot(rail.getBasis().getColumn(0))) > half.x() + radius || offset.dot(up) < half.y()) return;

    const int axis = cylinder->getUpAxis();
    const btVector3 axle = tread.getBasis().getColumn(axis);
    btVector3 down = axle * up.dot(axle) - up;
    if (down.length2() < SIMD_EPSILON) return;
    down.normalize();
    const btScalar halfLength = cylinder->getHalfExtentsWithMargin()[axis];
    const btVector3& found = railIsObject0 ? cp.m_positionWorldOnA : cp.m_positionWorldOnB;
    const btScalar across = btClamped((found - tread.getOrigin()).dot(axle), -halfLength, halfLength);
    const btVector3 onTread = tread.getOrigin() + axle * across + down * radius;
    const btScalar distance = (onTread - rail.getOrigin()).dot(up) - half.y();
    setContact(cp, treadWrap->getCollisionObject(), railWrap->getCollisionObject(), railIsObject0, up, onTread,
               onTread - up * distance, distance);
}

btScalar combined(btScalar a, btScalar b) { return btClamped(a * b, btScalar(0), maxCombined); }

}  // namespace

bool wheelContactCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int, int index0,
                          const btCollisionObjectWrapper* colObj1Wrap, int, int index1) {
    const btCollisionObject* object0 = colObj0Wrap->getCollisionObject();
    const btCollisionObject* object1 = colObj1Wrap->getCollisionObject();
    const btScalar friction = combined(object0->getFriction(), object1->getFriction());

    const btCollisionObject* objects[2] = {object0, object1};
    const btCollisionObjectWrapper* wraps[2] = {colObj0Wrap, colObj1Wrap};
    const int childIndices[2] = {index0, index1};
    for (int i = 0; i < 2; ++i) {
        if (!isRailwayWheel(objects[i])) continue;
        const bool tread = childIndices[i] == 0;
        cp.m_combinedFriction = tread ? friction : btScalar(0);
        cp.m_combinedRestitution = 0;
        const btCollisionObjectWrapper* railWrap = wraps[1 - i];
        const bool railIsObject0 = i == 1;
        if (const btBoxShape* box = railBox(railWrap)) {
            if (pastRailEnd(wraps[i], railWrap, *box))
                putOutOfReach(cp, wraps[i], railWrap, railIsObject0);
            else if (tread)
                treadOnRailTop(cp, wraps[i], railWrap, *box, railIsObject0);
        }
        return true;
    }
    cp.m_combinedFriction = friction;
    cp.m_combinedRestitution = combined(object0->getRestitution(), object1->getRestitution());
    return true;
}
