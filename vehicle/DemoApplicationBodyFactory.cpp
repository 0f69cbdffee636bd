// The application's body factory uses its world and threshold.
#include "app/DemoApplication.h"
#include "vehicle/RigidBodyFactory.h"

btRigidBody* DemoApplication::createFilteredRigidBody(float mass, const btTransform& startTransform,
                                                      btCollisionShape* shape, short group, short mask) {
    return ::createFilteredRigidBody(world, contactProcessingThreshold, mass, startTransform, shape, group, mask);
}
