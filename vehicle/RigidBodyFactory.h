#pragma once
// The scene's body factory.
#include <LinearMath/btScalar.h>

class btCollisionShape;
class btDynamicsWorld;
class btRigidBody;
class btTransform;

// Makes a rigid body with the library's default construction parameters and
// a new btDefaultMotionState at startTransform (mass 0: static, else dynamic
// with the shape's inertia), gives it the contact-processing threshold and
// adds it to the world. A negative group means 1 (dynamic) or 2 (static); a
// negative mask means all groups (dynamic) or all but the static group 2
// (static). A static body always carries group bit 2 and never mask bit 2.
// The caller owns the body and its motion state. Without a world or a shape
// the body is made but not added.
btRigidBody* createFilteredRigidBody(btDynamicsWorld* world, btScalar contactProcessingThreshold, btScalar mass,
                                     const btTransform& startTransform, btCollisionShape* shape, short group,
                                     short mask);
