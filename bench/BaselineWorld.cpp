/*
 * Times Bullet on a pile of unit boxes dropped onto a static ground. The world is built and run
 * untimed to let the boxes settle, then stepped again with the clock around each step. After each
 * timed step the active boxes and contact points are counted, and the totals become means per
 * measured step.
 */
#include "BaselineWorld.h"

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const btScalar fixedSubstep = btScalar(1) / 60;

int countActive(btDynamicsWorld& world) {
    int active = 0;
    for (int i = 0; i < world.getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world.getCollisionObjectArray()[i];
        if (!object->isStaticOrKinematicObject() && object->isActive()) ++active;
    }
    return active;
}

// Sums points, not manifolds, since a manifold may exist for a pair whose bounds overlap without
// touching.
int countContacts(btDynamicsWorld& world) {
    btDispatcher* dispatcher = world.getDispatcher();
    int contacts = 0;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    return contacts;
}

}  // namespace

BaselineResult runBaselineWorld(int boxes, int settleSubsteps, int measuredSubsteps) {
    BaselineResult result;
    result.boxes = boxes;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -10, 0));

    btBoxShape groundShape(btVector3(1000, 20, 1000));
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btDefaultMotionState>> motionStates;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, btScalar mass, const btVector3& position) {
        btVector3 inertia(0, 0, 0);
        if (mass != 0) shape->calculateLocalInertia(mass, inertia);
        motionStates.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), position)));
        bodies.emplace_back(
            new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motionStates.back().get(), shape, inertia)));
        world.addRigidBody(bodies.back().get());
    };
    // Half height 20 centred at -20 puts the ground's top face at y = 0.
    add(&groundShape, 0, btVector3(0, -20, 0));
    const int columns = 20, rows = 15;
    const btScalar spacing = 1.1f;
    for (int i = 0; i < boxes; ++i) {
        // Layers hold 300 boxes: box 345 is cell 45 of layer 1, column 5 and row 2, so it starts
        // at (-5.5, 3.1, -5.5).
        const int layer = i / (columns * rows), cell = i % (columns * rows);
        add(&boxShape, 1,
            btVector3((cell % columns - columns / 2) * spacing, 2 + layer * spacing,
                      (cell / columns - rows / 2) * spacing));
        // Boxes at rest would otherwise fall asleep and drop out of the measured load.
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    }

    for (int i = 0; i < settleSubsteps; ++i) world.stepSimulation(fixedSubstep, 1, fixedSubstep);
    result.substepMs.reserve(size_t(measuredSubsteps));
    double active = 0, contacts = 0;
    for (int i = 0; i < measuredSubsteps; ++i) {
        const Clock::time_point t0 = Clock::now();
        const int substeps = world.stepSimulation(fixedSubstep, 1, fixedSubstep);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int activeNow = countActive(world);
        // Only a call that ran exactly one substep gives a time sample; 3 ms with 300 active boxes
        // gives 10 us per box.
        if (substeps == 1) {
            result.substepMs.add(ms);
            if (activeNow > 0) result.perActiveBoxUs.add(1000 * ms / activeNow);
        }
        active += activeNow;
        contacts += countContacts(world);
    }
    result.meanActiveBoxes = active / measuredSubsteps;
    result.meanContacts = contacts / measuredSubsteps;

    // The bodies are destroyed before the world, which must not keep pointers to them.
    for (auto& body : bodies) world.removeRigidBody(body.get());
    return result;
}
