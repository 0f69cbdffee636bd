/*
 * Wraps a Bullet world and owns the shapes and bodies made by addBox, which addGround also uses.
 * Simulated time moves only through step, so results do not depend on the wall clock.
 */
#include "PhysicsWorld.h"

namespace quorvel_test {

PhysicsWorld::PhysicsWorld()
    : configuration(new btDefaultCollisionConfiguration()),
      dispatcher(new btCollisionDispatcher(configuration.get())),
      broadphase(new btDbvtBroadphase()),
      solver(new btSequentialImpulseConstraintSolver()),
      dynamicsWorld(new btDiscreteDynamicsWorld(dispatcher.get(), broadphase.get(), solver.get(), configuration.get())) {
    dynamicsWorld->setGravity(btVector3(0, -10, 0));
}

PhysicsWorld::~PhysicsWorld() {
    // Constraints are detached before the bodies they refer to are deleted; counting down keeps
    // the remaining indices valid as the list shrinks.
    for (int i = dynamicsWorld->getNumConstraints() - 1; i >= 0; --i)
        dynamicsWorld->removeConstraint(dynamicsWorld->getConstraint(i));
    for (btRigidBody* body : bodies) {
        dynamicsWorld->removeRigidBody(body);
        delete body->getMotionState();
        delete body;
    }
    for (btCollisionShape* shape : shapes) delete shape;
}

btRigidBody* PhysicsWorld::addGround(btScalar friction) {
    // A half height of 1 centred at y = -1 puts the top face at 0.
    btRigidBody* ground = addBox(btVector3(500, 1, 500), 0, btVector3(0, -1, 0));
    ground->setFriction(friction);
    return ground;
}

btRigidBody* PhysicsWorld::addBox(const btVector3& halfExtents, btScalar mass, const btVector3& position) {
    btCollisionShape* shape = new btBoxShape(halfExtents);
    shapes.push_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btTransform start;
    start.setIdentity();
    start.setOrigin(position);
    btRigidBody::btRigidBodyConstructionInfo info(mass, new btDefaultMotionState(start), shape, inertia);
    btRigidBody* body = new btRigidBody(info);
    dynamicsWorld->addRigidBody(body);
    bodies.push_back(body);
    return body;
}

void PhysicsWorld::step(int substeps) {
    // With zero as the substep limit, Bullet takes the given time as exactly one step instead of
    // accumulating it.
    for (int i = 0; i < substeps; ++i) dynamicsWorld->stepSimulation(btScalar(1) / 60, 0, btScalar(1) / 60);
}

// Rounds to the nearest step: 0.51 s gives 30.6 + 0.5, cut to 31 steps.
void PhysicsWorld::simulate(btScalar seconds) { step(int(seconds * 60 + 0.5f)); }

}  // namespace quorvel_test
