#pragma once
// A vehicle assembled by hand for the tests: a box chassis (mass 100) on four
// cylinder wheels (radius 0.4, width 0.3, mass 10, friction 1) on the
// fixture's ground. The front pair is made first; left wheels are turned half
// about y as the vehicle builder turns them.
#include <functional>
#include <memory>

#include "support/PhysicsWorld.h"
#include "vehicle/RigidBodyFactory.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btWheelCylinderShape.h"

namespace vehicle_test {

inline btTransform uprightAt(const btVector3& origin) { return btTransform(btQuaternion::getIdentity(), origin); }

struct HandBuiltVehicle {
    static constexpr btScalar wheelRadius = 0.4f;

    quorvel_test::PhysicsWorld physics;
    btRigidBody* chassis = nullptr;
    std::unique_ptr<btWheelCylinderShape> wheelShape{
        new btWheelCylinderShape(btVector3(0.15f, wheelRadius, wheelRadius))};
    btAlignedObjectArray<btRigidBody*> wheels;
    // Declared last: it releases its wheels and joints before the world goes.
    btHinge2Vehicle vehicle;

    explicit HandBuiltVehicle(const btTransform& chassisStart = uprightAt(btVector3(0, 1, 0)),
                              unsigned short numSteered = 2, unsigned short driveMode = 0) {
        physics.addGround(1.0f);
        chassis = physics.addBox(btVector3(0.8f, 0.3f, 1.6f), 100, chassisStart.getOrigin());
        chassis->setWorldTransform(chassisStart);
        chassis->setInterpolationWorldTransform(chassisStart);
        chassis->getMotionState()->setWorldTransform(chassisStart);
        const btScalar zs[2] = {1.2f, -1.2f};
        for (btScalar z : zs) {
            for (int side = 0; side < 2; ++side) {
                const btVector3 local(side == 0 ? 1.0f : -1.0f, -0.4f, z);
                btMatrix3x3 turn = btMatrix3x3::getIdentity();
                if (side == 1) turn.setRotation(btQuaternion(btVector3(0, 1, 0), SIMD_PI));
                const btTransform frame(chassisStart.getBasis() * turn, chassisStart * local);
                btRigidBody* wheel = createFilteredRigidBody(physics.world(), 0, 10, frame, wheelShape.get(), -1, -1);
                wheel->setFriction(1.0f);
                wheels.push_back(wheel);
            }
        }
        vehicle.init(physics.world(), chassis, wheels, numSteered, driveMode, -1, -1, -1);
    }

    // Runs the scene's tick: the commands, one update, one 1/60 s substep.
    void drive(btScalar seconds, const std::function<void(btHinge2Vehicle&)>& commands = {}) {
        const int steps = int(seconds * 60 + 0.5f);
        for (int i = 0; i < steps; ++i) {
            if (commands) commands(vehicle);
            vehicle.update();
            physics.step();
        }
    }

    const btTransform& chassisTransform() const { return chassis->getWorldTransform(); }
    btVector3 forward() const { return chassisTransform().getBasis().getColumn(2); }
    btVector3 up() const { return chassisTransform().getBasis().getColumn(1); }
    btScalar forwardSpeed() const { return chassis->getLinearVelocity().dot(forward()); }
};

}  // namespace vehicle_test
