#include "vehicle/WheelContactCallback.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cstring>

namespace {

const btScalar maxCombined = 100;

bool isRailwayWheel(const btCollisionObject* object) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (!shape || !shape->isCompound()) return false;
    return static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 3 &&
           std::strcmp(shape->getName(), "btWheelTrainShape") == 0;
}

btScalar combined(btScalar a, btScalar b) { return btClamped(a * b, btScalar(0), maxCombined); }

}  // namespace

bool wheelContactCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int, int index0,
                          const btCollisionObjectWrapper* colObj1Wrap, int, int index1) {
    const btCollisionObject* object0 = colObj0Wrap->getCollisionObject();
    const btCollisionObject* object1 = colObj1Wrap->getCollisionObject();
    const btScalar friction = combined(object0->getFriction(), object1->getFriction());

    const btCollisionObject* objects[2] = {object0, object1};
    const int childIndices[2] = {index0, index1};
    for (int i = 0; i < 2; ++i) {
        if (!isRailwayWheel(objects[i])) continue;
        cp.m_combinedFriction = childIndices[i] == 0 ? friction : btScalar(0);
        cp.m_combinedRestitution = 0;
        return true;
    }
    cp.m_combinedFriction = friction;
    cp.m_combinedRestitution = combined(object0->getRestitution(), object1->getRestitution());
    return true;
}
