// The hinge-2 vehicle in a stepped world, driven as the scene drives it.
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <gtest/gtest.h>

#include "HandBuiltVehicle.h"

namespace {

using vehicle_test::HandBuiltVehicle;

// Runs a complete vehicle in a stepped Bullet world and judges it by where the chassis ends up,
// how fast it goes and which way it faces, more than by single joint values. Each test builds its
// own fixture and drives it in stretches, with a command callback or without one, reading the
// chassis in between. A stretch starts from the state the one before it left, so their order
// matters. The recovery test also calls update directly, because there the number of calls is what
// counts.
const btScalar cruise = 8;  // rad/s, so 3.2 m/s on wheels of radius 0.4

void accelerate(btHinge2Vehicle& v) { v.accelerate(); }

TEST(btHinge2VehiclePhysics, AcceleratingMovesAlongLocalZAndApproachesWheelSpeed) {
    HandBuiltVehicle t;
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(1);
    const btVector3 start = t.chassisTransform().getOrigin();
    t.drive(8, accelerate);
    const btVector3 travelled = t.chassisTransform().getOrigin() - start;
    EXPECT_GT(travelled.z(), 15);
    EXPECT_LT(btFabs(travelled.x()), 0.1f * travelled.z());
    // The target is 8 * 0.4 = 3.2, so the tolerance of 0.15 leaves under five per cent for slip
    // and settling.
    EXPECT_NEAR(t.forwardSpeed(), cruise * HandBuiltVehicle::wheelRadius, 0.15f);
    EXPECT_GT(t.up().y(), 0.99f);
}

TEST(btHinge2VehiclePhysics, BrakeStopsTheVehicle) {
    HandBuiltVehicle t;
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(6, accelerate);
    ASSERT_GT(t.forwardSpeed(), 2.5f);
    t.vehicle.brake();
    t.drive(3);
    EXPECT_LT(t.chassis->getLinearVelocity().length(), 0.05f);
    EXPECT_FALSE(t.vehicle.isMovingForward());
}

// Stopped under the brake the vehicle parks: it (and a body joined to it)
// falls asleep and stays exactly put; the engine or the steering wakes it
// for good, also after a reset forced every body active.
TEST(btHinge2VehiclePhysics, AStoppedVehicleSleepsInPlaceAndWakesOnTheNextCommand) {
    HandBuiltVehicle t;
    btRigidBody* towed = t.physics.addBox(btVector3(0.5f, 0.5f, 0.5f), 20, btVector3(0, 1, -3.5f));
    // A body in this state keeps its whole island awake in Bullet, so the sleep expected below can
    // come only if parking also changes the state of the joined body.
    towed->setActivationState(DISABLE_DEACTIVATION);
    btPoint2PointConstraint hitch(*t.chassis, *towed, btVector3(0, 0, -1.8f), btVector3(0, 0, 1.2f));
    t.physics.world()->addConstraint(&hitch, true);
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(3, accelerate);
    t.vehicle.brake();
    t.drive(6);
    EXPECT_TRUE(t.vehicle.parked);
    EXPECT_EQ(t.chassis->getActivationState(), ISLAND_SLEEPING);
    EXPECT_EQ(towed->getActivationState(), ISLAND_SLEEPING);
    const btVector3 parked = t.chassisTransform().getOrigin();
    t.drive(60);
    // Compared without a tolerance: Bullet does not integrate a sleeping body, so even a tiny
    // creep here means something was still awake.
    EXPECT_EQ(t.chassisTransform().getOrigin(), parked);

    for (int command = 0; command < 2; ++command) {
        SCOPED_TRACE(command == 0 ? "accelerate" : "steer");
        t.vehicle.brake();
        t.drive(6);
        ASSERT_EQ(t.chassis->getActivationState(), ISLAND_SLEEPING);
        if (command == 0)
            t.vehicle.accelerate();
        else
            t.vehicle.steerLeft();
        // Checked before the world is stepped again, so the command itself must do the waking.
        EXPECT_FALSE(t.vehicle.parked);
        EXPECT_EQ(t.chassis->getActivationState(), DISABLE_DEACTIVATION);
        for (int i = 0; i < t.wheels.size(); ++i) EXPECT_EQ(t.wheels[i]->getActivationState(), DISABLE_DEACTIVATION);
        EXPECT_NE(towed->getActivationState(), ISLAND_SLEEPING);
    }
    // The world holds a plain pointer to this local constraint, which is destroyed before t, so it
    // has to be taken out first.
    t.physics.world()->removeConstraint(&hitch);
}

TEST(btHinge2VehiclePhysics, RestoreStartControlsBrakesCentresAndWakes) {
    HandBuiltVehicle t;
    t.drive(1);
    t.vehicle.steerLeft();
    t.vehicle.setEngine(5, 20);
    t.vehicle.steerLeftPressed = true;
    t.chassis->forceActivationState(ACTIVE_TAG);  // as a reset leaves it
    t.vehicle.restoreStartControls();
    EXPECT_EQ(t.vehicle.engineVelocity, 0);
    EXPECT_EQ(t.vehicle.steeringAngle, 0);
    EXPECT_FALSE(t.vehicle.steerLeftPressed);
    // Standing still it parks again; one with a start command (as a
    // locomotive has) gets that back and stays awake.
    EXPECT_TRUE(t.vehicle.parked);
    // The brake comes between keeping and restoring, so the 3 read back can come only from the
    // kept command and not from a velocity left unchanged.
    t.vehicle.setEngine(3, 15);
    t.vehicle.keepEngineAsStart();
    t.vehicle.brake();
    t.vehicle.restoreStartControls();
    EXPECT_FLOAT_EQ(t.vehicle.engineVelocity, 3);
    EXPECT_FALSE(t.vehicle.parked);
    EXPECT_EQ(t.chassis->getActivationState(), DISABLE_DEACTIVATION);
}

TEST(btHinge2VehiclePhysics, SteerLeftWhileMovingForwardTurnsTowardsLocalPlusX) {
    HandBuiltVehicle t;
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(4, accelerate);
    const btVector3 start = t.chassisTransform().getOrigin();
    t.drive(1.5f, [](btHinge2Vehicle& v) {
        v.accelerate();
        v.steerLeft();
    });
    // A heading that started along z has x = sin(angle), so 0.5 stands for a turn of more than 30
    // degrees.
    EXPECT_GT(t.forward().x(), 0.5f);
    EXPECT_GT(t.chassisTransform().getOrigin().x() - start.x(), 0.5f);
}

TEST(btHinge2VehiclePhysics, SteerRightTurnsTowardsLocalMinusX) {
    HandBuiltVehicle t;
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(4, accelerate);
    t.drive(1.5f, [](btHinge2Vehicle& v) {
        v.accelerate();
        v.steerRight();
    });
    EXPECT_LT(t.forward().x(), -0.5f);
}

TEST(btHinge2VehiclePhysics, ReversingMovesAlongLocalMinusZ) {
    HandBuiltVehicle t;
    t.vehicle.maxBackwardVelocity = -cruise;
    t.drive(1);
    const btVector3 start = t.chassisTransform().getOrigin();
    t.drive(6, [](btHinge2Vehicle& v) { v.decelerate(); });
    EXPECT_TRUE(t.vehicle.isMovingBackward());
    EXPECT_LT(t.chassisTransform().getOrigin().z() - start.z(), -8);
    EXPECT_NEAR(t.forwardSpeed(), -cruise * HandBuiltVehicle::wheelRadius, 0.15f);
}

TEST(btHinge2VehiclePhysics, RearDriveAlsoMovesForward) {
    // Drive mode 1 powers just the unsteered joints, while the default fixture powers the steered
    // pair.
    HandBuiltVehicle t(vehicle_test::uprightAt(btVector3(0, 1, 0)), 2, 1);
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(6, accelerate);
    EXPECT_NEAR(t.forwardSpeed(), cruise * HandBuiltVehicle::wheelRadius, 0.2f);
}

TEST(btHinge2VehiclePhysics, ReleasedSteeringCentresWhileDriving) {
    HandBuiltVehicle t;
    t.vehicle.maxForwardVelocity = cruise;
    t.drive(3, accelerate);
    t.drive(0.5f, [](btHinge2Vehicle& v) {
        v.accelerate();
        v.steerLeft();
    });
    // Four steps of about 0.14 give 0.56. Without a real angle first, the centring check below
    // would prove nothing.
    ASSERT_GT(t.vehicle.steeringAngle, 0.5f);
    t.drive(8, accelerate);
    EXPECT_LE(t.vehicle.steeringAngle, t.vehicle.steeringStep / 2);
}

// Scans the dispatcher's whole list and looks at both sides of each pair, since Bullet may store
// the body as either one. It counts pairs, not contact points.
int manifoldsTouching(btCollisionDispatcher* dispatcher, const btCollisionObject* body) {
    int count = 0;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getBody0() == body || m->getBody1() == body) ++count;
    }
    return count;
}

// A vehicle on its side, at rest, stands up on the 50th update and then
// stays on its wheels.
TEST(btHinge2VehiclePhysics, ChassisOnItsSideStandsUpOnTheFiftiethUpdate) {
    const btTransform onSide(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0, 1.2f, 0));
    HandBuiltVehicle t(onSide);
    t.vehicle.autoRecover = false;
    t.drive(3);
    ASSERT_LT(t.up().y(), 0.2f);
    ASSERT_LT(t.chassis->getLinearVelocity().length2(), 0.2f);
    auto* dispatcher = static_cast<btCollisionDispatcher*>(t.physics.world()->getDispatcher());
    ASSERT_GT(manifoldsTouching(dispatcher, t.chassis), 0);

    t.vehicle.autoRecover = true;
    // The counter is static and may hold counts from earlier vehicles. The loop calls update
    // without stepping the world, so only a recovery can move the chassis here.
    btHinge2Vehicle::recoveryCounter = 0;
    for (int i = 1; i < 50; ++i) {
        t.vehicle.update();
        ASSERT_LT(t.up().y(), 0.2f) << "update " << i;
    }
    t.vehicle.update();
    EXPECT_NEAR_VEC(t.up(), btVector3(0, 1, 0), 1e-5f);
    EXPECT_NEAR_VEC(t.forward(), btVector3(0, 0, 1), 1e-5f);
    EXPECT_EQ(t.chassis->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(t.chassis->getAngularVelocity(), btVector3(0, 0, 0));
    // Contacts kept from the old pose would push on the righted chassis in the next step.
    EXPECT_EQ(manifoldsTouching(dispatcher, t.chassis), 0);
    EXPECT_EQ(t.vehicle.engineVelocity, 0);

    // Off again, so staying upright is down to the wheels and not to a second recovery.
    t.vehicle.autoRecover = false;
    t.drive(3);
    EXPECT_GT(t.up().y(), 0.95f);
    for (int i = 0; i < t.wheels.size(); ++i) EXPECT_LT(t.wheels[i]->getWorldTransform().getOrigin().y(), 0.6f);
}

}  // namespace
