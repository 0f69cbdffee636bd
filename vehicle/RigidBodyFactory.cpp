/*
 * Builds a rigid body from a mass, a shape and a start transform, and settles its collision group
 * and mask before adding it to the world. A mass of exactly 0 selects the static treatment in each
 * step.
 */
#include "vehicle/RigidBodyFactory.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

btRigidBody* createFilteredRigidBody(btDynamicsWorld* world, btScalar contactProcessingThreshold, btScalar mass,
                                     const btTransform& startTransform, btCollisionShape* shape, short group,
                                     short mask) {
    const bool dynamic = mass != 0;
    btVector3 inertia(0, 0, 0);
    // A static body keeps zero inertia, and without a shape there is nothing to compute it from.
    if (dynamic && shape) shape->calculateLocalInertia(mass, inertia);

    btDefaultMotionState* motionState = new btDefaultMotionState(startTransform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, inertia);
    btRigidBody* body = new btRigidBody(info);
    body->setContactProcessingThreshold(contactProcessingThreshold);

    const short staticBit = short(btBroadphaseProxy::StaticFilter);
    if (group < 0)
        group = dynamic ? short(btBroadphaseProxy::DefaultFilter) : staticBit;
    else if (!dynamic)
        group = short(group | staticBit);
    // For a static body -1 becomes -3, all bits but 2, and 3 becomes 1; a dynamic body's
    // non-negative mask is kept.
    if (mask < 0)
        mask = dynamic ? short(btBroadphaseProxy::AllFilter) : short(btBroadphaseProxy::AllFilter ^ staticBit);
    else if (!dynamic)
        mask = short(mask & ~staticBit);

    // A body without a shape has no bounds for the broadphase.
    if (world && shape) world->addRigidBody(body, group, mask);
    return body;
}
