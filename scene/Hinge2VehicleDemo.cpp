#include "scene/Hinge2VehicleDemo.h"

#include <btBulletDynamicsCommon.h>

#include <GL/gl.h>

namespace {

CameraSetup sceneCamera() {
    CameraSetup setup;
    setup.position = btVector3(0, 25, -100);
    setup.yaw = 180;
    return setup;
}

btRigidBody* addBody(btDynamicsWorld* world, btCollisionShape* shape, btScalar mass, const btVector3& position) {
    btVector3 inertia(0, 0, 0);
    if (mass != 0) shape->calculateLocalInertia(mass, inertia);
    btDefaultMotionState* motionState = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), position));
    btRigidBody* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motionState, shape, inertia));
    world->addRigidBody(body);
    return body;
}

}  // namespace

Hinge2VehicleDemo::Hinge2VehicleDemo() : GlutDemoApplicationEx(sceneCamera()) { debugMode |= debugBitNoHelpText; }

Hinge2VehicleDemo::~Hinge2VehicleDemo() { teardownPhysics(); }

void Hinge2VehicleDemo::setupPhysics() {
    initGraphics();
    createWorld(false);
    addBody(world, new btBoxShape(btVector3(1000, 20, 1000)), 0, btVector3(0, -20, 0))->setFriction(0.75f);
    addBody(world, new btBoxShape(btVector3(1, 1, 1)), 10, btVector3(0, 3, 0));
    resetScene();
    setCameraDistance(10);
    cameraPitch = 22.5f;
}

void Hinge2VehicleDemo::stepAndDraw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float dt = float(frameClock.getTimeMicroseconds()) * 1e-6f;
    frameClock.reset();
    if (world) {
        world->stepSimulation(dt, 5, 1.0f / 60.0f);
        world->debugDrawWorld();
    }
    drawFrame();
    glFlush();
    presentFrame();
}
