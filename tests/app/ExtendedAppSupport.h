#pragma once
// A concrete extended application for tests (the real one is the scene),
// with the modifier keys under the test's control, and a small world builder.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "app/GlutDemoApplicationEx.h"

namespace quorvel_test {

class TestApplication : public GlutDemoApplicationEx {
public:
    explicit TestApplication(CameraSetup setup = CameraSetup()) : GlutDemoApplicationEx(setup) {}

    void stepAndDraw() override { ++stepCount; }
    void onDisplay() override { ++displayCount; }
    // GLUT reports modifiers only inside its own callbacks.
    void readModifiers() override { modifierKeys = heldModifiers; }

    // A body with a default motion state, added to the world (which then owns it).
    btRigidBody* addBody(btCollisionShape* shape, btScalar mass, const btVector3& position, short group = 0,
                         short mask = 0) {
        btVector3 inertia(0, 0, 0);
        if (mass != 0) shape->calculateLocalInertia(mass, inertia);
        btTransform start(btQuaternion::getIdentity(), position);
        btRigidBody* body = new btRigidBody(
            btRigidBody::btRigidBodyConstructionInfo(mass, new btDefaultMotionState(start), shape, inertia));
        if (group == 0)
            world->addRigidBody(body);
        else
            world->addRigidBody(body, group, mask);
        return body;
    }
    btRigidBody* addBox(const btVector3& halfExtents, btScalar mass, const btVector3& position) {
        return addBody(new btBoxShape(halfExtents), mass, position);
    }
    // A static ground box whose top face is the plane y = 0.
    btRigidBody* addGround() { return addBox(btVector3(50, 1, 50), 0, btVector3(0, -1, 0)); }

    // Orbit camera at target, looking along +z from distance (yaw 0), with
    // the given pitch; the matrices are computed without GL.
    void aimAt(const btVector3& target, float distance, float pitch = 0) {
        cameraTarget = target;
        cameraDistance = distance;
        cameraPitch = pitch;
        cameraYaw = 0;
        computeCamera();
        computeViewMatrix(cameraTransform, viewMatrix);
        if (windowWidth > 0 && windowHeight > 0) computeProjectionMatrix(windowWidth, windowHeight, projectionMatrix);
    }

    int heldModifiers = 0;
    int stepCount = 0;
    int displayCount = 0;
};

// The application lives as the real one does: allocated with its aligned
// operator new.
inline std::unique_ptr<TestApplication> makeApplication(CameraSetup setup = CameraSetup()) {
    return std::unique_ptr<TestApplication>(new TestApplication(setup));
}

// GLUT's button codes and states.
const int leftButton = 0;
const int middleButton = 1;
const int rightButton = 2;
const int pressed = 0;
const int released = 1;
const int altOrCtrl = 4;

}  // namespace quorvel_test
