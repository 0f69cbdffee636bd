// Numeric rules of the hinge-2 vehicle: defaults, init, joints, engine and
// steering commands, auto-centring, locks, auto-recovery and clear.
#include <BulletDynamics/ConstraintSolver/btHinge2Constraint.h>
#include <gtest/gtest.h>

#include <string>

#include "HandBuiltVehicle.h"
#include "vehicle/btWheelTrainShape.h"

namespace {

using vehicle_test::HandBuiltVehicle;
using vehicle_test::uprightAt;

// Motor limits are impulses per 1/60 s substep; the joints take forces.
const float substepRate = 60;
// 40 * pi / 180. The eight degrees below are a fifth of it, so five steering steps from the centre
// reach full lock.
const float fortyDegrees = 0.6981317f;
const float eightDegrees = 0.13962632f;

// Returns the joint's own motor by reference, so values read through it follow later commands. The
// tests use axis 0 for the axle and axis 2 for the steering.
btRotationalLimitMotor2& angular(btHinge2Constraint* joint, int axis) { return *joint->getRotationalLimitMotor(axis); }

// Takes the force per substep, as the vehicle's commands do, and scales it for the joint: 7 is
// expected there as 7 * 60 = 420.
void expectAxleMotor(btHinge2Constraint* joint, float velocity, float force) {
    const btRotationalLimitMotor2& axle = angular(joint, 0);
    EXPECT_TRUE(axle.m_enableMotor);
    EXPECT_FLOAT_EQ(axle.m_targetVelocity, velocity);
    EXPECT_FLOAT_EQ(axle.m_maxMotorForce, force * substepRate);
}

void expectSteeringHeldAt(btHinge2Constraint* joint, float angle, float motorVelocity) {
    const btRotationalLimitMotor2& steer = angular(joint, 2);
    EXPECT_FLOAT_EQ(steer.m_loLimit, -angle);
    EXPECT_FLOAT_EQ(steer.m_hiLimit, -angle);
    // Regression: a motor on the fixed steering axis brakes the limit's
    // correction in Bullet's joint, so the wheels crept off the angle and a
    // car with centred steering drove in circles. The limits alone hold it.
    EXPECT_FALSE(steer.m_enableMotor);
    EXPECT_FLOAT_EQ(steer.m_targetVelocity, motorVelocity);
    EXPECT_FLOAT_EQ(steer.m_maxMotorForce, 500 * substepRate);
    // In Bullet a lower limit above the upper one leaves an axis free, so steering must not have
    // limited the rolling axle.
    EXPECT_FLOAT_EQ(angular(joint, 0).m_loLimit, 1);
    EXPECT_FLOAT_EQ(angular(joint, 0).m_hiLimit, -1);
}

// Shared by the tests of init, of init without a chassis and of clear, which must agree on these
// values. The velocity step of 0.35 is a hundredth of the top speed 35, and the steering step is
// 0.2 of full lock.
void expectTuningDefaults(const btHinge2Vehicle& v) {
    EXPECT_FALSE(v.steeringLocked);
    EXPECT_FALSE(v.engineLocked);
    EXPECT_FALSE(v.steeringInverted);
    EXPECT_FLOAT_EQ(v.maxSteeringAngle, fortyDegrees);
    EXPECT_FLOAT_EQ(v.minSteeringAngle, -fortyDegrees);
    EXPECT_FLOAT_EQ(v.steeringSpeed, 0.2f);
    EXPECT_FLOAT_EQ(v.steeringStep, eightDegrees);
    EXPECT_FLOAT_EQ(v.steeringStepFactor, 1);
    EXPECT_FLOAT_EQ(v.autoCenterFactor, 1);
    EXPECT_FLOAT_EQ(v.maxForwardVelocity, 35);
    EXPECT_FLOAT_EQ(v.maxBackwardVelocity, -10.5f);
    EXPECT_FLOAT_EQ(v.engineForce, 20);
    EXPECT_FLOAT_EQ(v.velocityStep, 0.35f);
    EXPECT_FLOAT_EQ(v.accelerationFactor, 1);
    EXPECT_TRUE(v.autoRecover);
    EXPECT_FALSE(v.steerLeftPressed);
    EXPECT_FALSE(v.steerRightPressed);
}

// A vehicle that was only constructed differs from one that went through init: its centring factor
// is 0 instead of 1 and recovery is off instead of on. The commands at the end must cope with no
// world, no chassis and empty lists.
TEST(btHinge2Vehicle, ConstructionIsEmptyWithoutCentringOrRecovery) {
    btHinge2Vehicle v;
    EXPECT_EQ(v.world, nullptr);
    EXPECT_EQ(v.getChassis(), nullptr);
    EXPECT_EQ(v.steeredJoints.size() + v.otherJoints.size() + v.steeredWheels.size() + v.otherWheels.size(), 0);
    EXPECT_EQ(v.driveMode, 0);
    EXPECT_EQ(v.engineVelocity, 0);
    EXPECT_EQ(v.steeringAngle, 0);
    EXPECT_EQ(v.steeringMotorVelocity, 0);
    EXPECT_FALSE(v.steeringLocked || v.engineLocked || v.steeringInverted);
    EXPECT_EQ(v.autoCenterFactor, 0);
    EXPECT_FALSE(v.autoRecover);
    // Commands on an empty vehicle change only its members.
    v.update();
    v.accelerate();
    v.steerLeft();
    v.brake();
    v.clear();
}

TEST(btHinge2Vehicle, InitSetsTheTuningDefaults) {
    HandBuiltVehicle t;
    expectTuningDefaults(t.vehicle);
    EXPECT_EQ(t.vehicle.world, t.physics.world());
    EXPECT_EQ(t.vehicle.getChassis(), t.chassis);
    EXPECT_EQ(t.chassis->getActivationState(), DISABLE_DEACTIVATION);
    ASSERT_EQ(t.vehicle.steeredWheels.size(), 2);
    ASSERT_EQ(t.vehicle.otherWheels.size(), 2);
    EXPECT_EQ(t.vehicle.steeredJoints.size(), 2);
    EXPECT_EQ(t.vehicle.otherJoints.size(), 2);
    EXPECT_EQ(t.physics.world()->getNumConstraints(), 4);
    for (int i = 0; i < 4; ++i) {
        // The two lists joined end to end must give the wheels back in the order they were handed
        // over, hence i - 2 for the second list.
        btRigidBody* wheel = i < 2 ? t.vehicle.steeredWheels[i] : t.vehicle.otherWheels[i - 2];
        EXPECT_EQ(wheel, t.wheels[i]) << "order kept";
        EXPECT_EQ(wheel->getActivationState(), DISABLE_DEACTIVATION);
        EXPECT_FALSE(t.chassis->checkCollideWith(wheel)) << "chassis and wheel do not collide";
    }
}

// After the failure the world and the tuning defaults are in place, but no joint exists and the
// drive mode is still 0 although 7 was given.
TEST(btHinge2Vehicle, InitWithoutChassisReportsAndKeepsTheWorld) {
    quorvel_test::PhysicsWorld physics;
    btHinge2Vehicle v;
    btAlignedObjectArray<btRigidBody*> none;
    testing::internal::CaptureStdout();
    v.init(physics.world(), nullptr, none, 2, 7, -1, -1, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Param error: chassisRB==NULL in void btHinge2Vehicle::init(...)\n");
    EXPECT_EQ(v.world, physics.world());
    EXPECT_EQ(v.getChassis(), nullptr);
    EXPECT_EQ(v.driveMode, 0);
    EXPECT_EQ(physics.world()->getNumConstraints(), 0);
    expectTuningDefaults(v);
}

// One row pairs the mode handed to init with the mode kept, and says which of the two joint lists
// the engine then powers.
struct DriveModeCase {
    unsigned short given;
    unsigned short stored;
    bool steeredDriven;
    bool otherDriven;
};

// Mode 0 drives the steered joints, 1 the others and 2 both. A value above 2 falls back to 0, not
// to the nearest valid mode: 3 and 5 both end as 0.
TEST(btHinge2Vehicle, DriveModeIsClampedAndSelectsTheDrivenJoints) {
    const DriveModeCase cases[] = {
        {0, 0, true, false}, {1, 1, false, true}, {2, 2, true, true}, {3, 0, true, false}, {5, 0, true, false},
    };
    for (const DriveModeCase& c : cases) {
        SCOPED_TRACE("driveMode " + std::to_string(c.given));
        HandBuiltVehicle t(uprightAt(btVector3(0, 1, 0)), 2, c.given);
        EXPECT_EQ(t.vehicle.driveMode, c.stored);
        t.vehicle.setEngine(3, 7);
        EXPECT_FLOAT_EQ(t.vehicle.engineVelocity, 3);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(angular(t.vehicle.steeredJoints[i], 0).m_enableMotor, c.steeredDriven);
            EXPECT_EQ(angular(t.vehicle.otherJoints[i], 0).m_enableMotor, c.otherDriven);
        }
        if (c.steeredDriven) expectAxleMotor(t.vehicle.steeredJoints[0], 3, 7);
        if (c.otherDriven) expectAxleMotor(t.vehicle.otherJoints[1], 3, 7);
    }
}

// The first numSteered entries are steered and the rest are not. A count beyond the array, such as
// 9 for four wheels, makes them all steered and leaves the other list empty.
TEST(btHinge2Vehicle, SteeredCountSplitsTheWheelsAndSkipsNullEntries) {
    const struct {
        unsigned short numSteered;
        int steered;
        int other;
    } cases[] = {{0, 0, 4}, {1, 1, 3}, {2, 2, 2}, {4, 4, 0}, {9, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("numSteered " + std::to_string(c.numSteered));
        HandBuiltVehicle t(uprightAt(btVector3(0, 1, 0)), c.numSteered);
        EXPECT_EQ(t.vehicle.steeredWheels.size(), c.steered);
        EXPECT_EQ(t.vehicle.otherWheels.size(), c.other);
        EXPECT_EQ(t.vehicle.steeredJoints.size(), c.steered);
        EXPECT_EQ(t.vehicle.otherJoints.size(), c.other);
        if (c.other > 0) {
            EXPECT_EQ(t.vehicle.otherWheels[c.other - 1], t.wheels[3]);
        }
    }

    HandBuiltVehicle t;
    // Re-initialising releases the first set of joints and wheels, so hand
    // over a fresh set with gaps.
    btAlignedObjectArray<btRigidBody*> fresh;
    for (int i = 0; i < 4; ++i) {
        btRigidBody* wheel = createFilteredRigidBody(t.physics.world(), 0, 10, t.wheels[i]->getWorldTransform(),
                                                     t.wheelShape.get(), -1, -1);
        fresh.push_back(i % 2 ? wheel : nullptr);
        if (i % 2 == 0) {
            // The skipped body is never handed to the vehicle, so the test frees it: out of the
            // world first, then its motion state, which a Bullet body does not own, and the body
            // last because the motion state is fetched through it.
            t.physics.world()->removeRigidBody(wheel);
            delete wheel->getMotionState();
            delete wheel;
        }
    }
    // The count of 2 covers array positions, nulls included. Positions 0 and 1 are null and a
    // wheel, 2 and 3 likewise, so one wheel is steered and one is not; counting only real wheels
    // would have steered both.
    t.vehicle.init(t.physics.world(), t.chassis, fresh, 2, 0, -1, -1, -1);
    ASSERT_EQ(t.vehicle.steeredWheels.size(), 1);
    ASSERT_EQ(t.vehicle.otherWheels.size(), 1);
    EXPECT_EQ(t.vehicle.steeredWheels[0], fresh[1]);
    EXPECT_EQ(t.vehicle.otherWheels[0], fresh[3]);
    EXPECT_EQ(t.physics.world()->getNumConstraints(), 2);
}

TEST(btHinge2Vehicle, WheelJointHasAutomaticSuspensionAndFreeAxle) {
    HandBuiltVehicle t;
    btHinge2Constraint* joint = t.vehicle.steeredJoints[0];
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_FLOAT_EQ(angular(joint, axis).m_loLimit, axis == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(angular(joint, axis).m_hiLimit, axis == 0 ? -1 : 0);
    }
    const btTranslationalLimitMotor2& linear = *joint->getTranslationalLimitMotor();
    // Wheel 0.8 high: travel 0.8 / 8; chassis mass 100: force 100 * 2.5 / 20
    // per substep.
    EXPECT_NEAR_VEC(linear.m_lowerLimit, btVector3(0, 0, -0.1f), 1e-6f);
    EXPECT_NEAR_VEC(linear.m_upperLimit, btVector3(0, 0, 0), 0);
    // The suspension pushes with a linear motor rather than a spring: it aims for 2.5 and is
    // limited by a force of 12.5 * 60 = 750.
    EXPECT_FALSE(linear.m_enableSpring[2]);
    EXPECT_TRUE(linear.m_enableMotor[2]);
    EXPECT_FLOAT_EQ(linear.m_targetVelocity[2], 2.5f);
    EXPECT_FLOAT_EQ(linear.m_maxMotorForce[2], 12.5f * substepRate);
    // Frame: Z along the chassis up axis, X along the negated chassis X.
    const btTransform frame = t.chassisTransform() * joint->getFrameOffsetA();
    // The offset is stored relative to the chassis, so it is brought into the world through the
    // chassis transform before its axes are compared. Column 2 is the frame's z axis, column 0 its
    // x axis.
    EXPECT_NEAR_VEC(frame.getBasis().getColumn(2), btVector3(0, 1, 0), 1e-6f);
    EXPECT_NEAR_VEC(frame.getBasis().getColumn(0), btVector3(-1, 0, 0), 1e-6f);
    EXPECT_NEAR_VEC(frame.getOrigin(), t.wheels[0]->getWorldTransform().getOrigin(), 1e-5f);
}

// Covers createWheelJoint on its own. Arguments of -1 ask for automatic values, a null body gives
// no joint, and with a null world the joint is built but not registered, so the test owns it and
// deletes it.
TEST(btHinge2Vehicle, WheelJointRules) {
    HandBuiltVehicle t;
    EXPECT_EQ(createWheelJoint(t.physics.world(), nullptr, t.wheels[0], -1, -1, -1), nullptr);
    EXPECT_EQ(createWheelJoint(t.physics.world(), t.chassis, nullptr, -1, -1, -1), nullptr);
    const int before = t.physics.world()->getNumConstraints();

    // Explicit values are used as given.
    btHinge2Constraint* given = createWheelJoint(nullptr, t.chassis, t.wheels[0], 0.3f, 4, 9);
    // The last three arguments are travel, target velocity and force, in that order; the force
    // alone is scaled, 9 * 60 = 540.
    EXPECT_FLOAT_EQ(given->getTranslationalLimitMotor()->m_lowerLimit.z(), -0.3f);
    EXPECT_FLOAT_EQ(given->getTranslationalLimitMotor()->m_targetVelocity[2], 4);
    EXPECT_FLOAT_EQ(given->getTranslationalLimitMotor()->m_maxMotorForce[2], 9 * substepRate);
    EXPECT_EQ(t.physics.world()->getNumConstraints(), before);
    delete given;

    // A railway wheel halves the travel and doubles the force.
    btWheelTrainShape trainShape(0.42f, 0.525f);
    btRigidBody* trainWheel =
        createFilteredRigidBody(nullptr, 0, 10, uprightAt(btVector3(3, 1, 0)), &trainShape, -1, -1);
    btHinge2Constraint* train = createWheelJoint(nullptr, t.chassis, trainWheel, -1, -1, -1);
    btVector3 aabbMin, aabbMax;
    trainShape.getAabb(trainWheel->getWorldTransform(), aabbMin, aabbMax);
    // The expected travel comes from the height of the wheel's bounding box: an eighth of it,
    // halved. A railway wheel 0.8 high would get 0.05, where a plain one gets 0.1.
    EXPECT_NEAR(train->getTranslationalLimitMotor()->m_lowerLimit.z(), -(aabbMax.y() - aabbMin.y()) * 0.125f / 2,
                1e-6f);
    EXPECT_FLOAT_EQ(train->getTranslationalLimitMotor()->m_maxMotorForce[2], 25 * substepRate);
    delete train;

    // A static chassis gives no suspension force; a disabled-simulation
    // wheel keeps its state.
    btRigidBody* still =
        createFilteredRigidBody(nullptr, 0, 0, uprightAt(btVector3(0, 5, 0)), t.wheelShape.get(), -1, -1);
    // Forced because Bullet's plain setter does not take a body out of DISABLE_DEACTIVATION, and a
    // wheel that was joined before may already be in that state.
    trainWheel->forceActivationState(DISABLE_SIMULATION);
    btHinge2Constraint* fixed = createWheelJoint(nullptr, still, trainWheel, -1, -1, -1);
    EXPECT_FLOAT_EQ(fixed->getTranslationalLimitMotor()->m_maxMotorForce[2], 0);
    EXPECT_EQ(trainWheel->getActivationState(), DISABLE_SIMULATION);
    delete fixed;
    delete still->getMotionState();
    delete still;
    delete trainWheel->getMotionState();
    delete trainWheel;
}

enum class Command { accelerate, decelerate, brake };

// start is written into the vehicle before the command; velocity and force are what must be found
// after it, the force per substep.
struct EngineCase {
    const char* name;
    float start;
    Command command;
    float velocity;
    float force;
};

// A command against the current direction works harder. Accelerating while rolling back moves by 3
// * 0.35 = 1.05 (-5 becomes -3.95) at force 2 * 20; decelerating while rolling forward moves by 5
// * 0.35 = 1.75 (2 becomes 0.25) at 3 * 20. Either stops at 0 instead of crossing it, so -1 gives
// 0. The result is then held to the range -10.5 to 35, which brings -20 + 1.05 to -10.5 and 50 -
// 1.75 to 35.
TEST(btHinge2Vehicle, EngineCommandTable) {
    const EngineCase cases[] = {
        {"accelerate from -1", -1, Command::accelerate, 0, 40},
        {"accelerate from -5", -5, Command::accelerate, -3.95f, 40},
        {"accelerate from 0", 0, Command::accelerate, 0.35f, 20},
        {"accelerate near the top", 34.9f, Command::accelerate, 35, 20},
        {"accelerate at the top", 35, Command::accelerate, 35, 20},
        {"accelerate below the backward limit", -20, Command::accelerate, -10.5f, 40},
        {"decelerate from 2", 2, Command::decelerate, 0.25f, 60},
        {"decelerate from 0.3", 0.3f, Command::decelerate, 0, 60},
        {"decelerate from 0", 0, Command::decelerate, -0.35f, 20},
        {"decelerate near the backward limit", -10.4f, Command::decelerate, -10.5f, 20},
        {"decelerate above the top", 50, Command::decelerate, 35, 60},
    };
    HandBuiltVehicle t;
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        t.vehicle.engineVelocity = c.start;
        switch (c.command) {
            case Command::accelerate:
                t.vehicle.accelerate();
                break;
            case Command::decelerate:
                t.vehicle.decelerate();
                break;
            case Command::brake:
                t.vehicle.brake();
                break;
        }
        EXPECT_NEAR(t.vehicle.engineVelocity, c.velocity, 1e-5f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(angular(t.vehicle.steeredJoints[i], 0).m_targetVelocity, c.velocity, 1e-5f);
            EXPECT_FLOAT_EQ(angular(t.vehicle.steeredJoints[i], 0).m_maxMotorForce, c.force * substepRate);
            EXPECT_FALSE(angular(t.vehicle.otherJoints[i], 0).m_enableMotor);
        }
        // Both queries follow the sign of the commanded velocity; at 0 neither is true.
        EXPECT_EQ(t.vehicle.isMovingForward(), c.velocity > 0);
        EXPECT_EQ(t.vehicle.isMovingBackward(), c.velocity < 0);
    }
}

// A brake holds every wheel, driven or not, at velocity 0, each no harder
// than 120 per substep nor than its grip can pass on (so the wheel with the
// higher friction may brake harder); the engine releases the undriven ones.
TEST(btHinge2Vehicle, BrakeHoldsEveryWheelWithinItsGripUntilTheEngineDrives) {
    HandBuiltVehicle t;
    t.vehicle.otherWheels[0]->setFriction(2 * t.vehicle.otherWheels[1]->getFriction());
    t.vehicle.engineVelocity = 5;
    t.vehicle.brake();
    EXPECT_EQ(t.vehicle.engineVelocity, 0);
    EXPECT_FALSE(t.vehicle.isMovingForward());
    for (int list = 0; list < 2; ++list) {
        auto& joints = list == 0 ? t.vehicle.steeredJoints : t.vehicle.otherJoints;
        for (int i = 0; i < joints.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "list " << list << " joint " << i);
            EXPECT_TRUE(angular(joints[i], 0).m_enableMotor);
            EXPECT_EQ(angular(joints[i], 0).m_targetVelocity, 0);
            EXPECT_GT(angular(joints[i], 0).m_maxMotorForce, 0);
            EXPECT_LE(angular(joints[i], 0).m_maxMotorForce, 120 * substepRate);
        }
    }
    const btScalar firmer = angular(t.vehicle.otherJoints[0], 0).m_maxMotorForce;
    const btScalar softer = angular(t.vehicle.otherJoints[1], 0).m_maxMotorForce;
    // Either the firmer wheel has reached the cap of 120 * 60 = 7200, where the two may be equal,
    // or its brake must be the stronger one.
    EXPECT_TRUE(firmer == 120 * substepRate || firmer > softer) << firmer << " " << softer;

    t.vehicle.accelerate();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(angular(t.vehicle.steeredJoints[i], 0).m_enableMotor);
        // The default mode drives the steered pair, so the brake has to let go of the others or
        // they would drag against the engine.
        EXPECT_FALSE(angular(t.vehicle.otherJoints[i], 0).m_enableMotor);
    }
}

TEST(btHinge2Vehicle, UpdateRecomputesTheStepsFromTheirFactors) {
    HandBuiltVehicle t;
    t.vehicle.update();
    EXPECT_FLOAT_EQ(t.vehicle.velocityStep, 0.35f);
    EXPECT_FLOAT_EQ(t.vehicle.steeringStep, eightDegrees);
    // New factors and limits reach the steps at the next update: 10 * 2 / 100 gives a velocity
    // step of 0.2, and a factor of 0.5 halves the steering step to four degrees.
    t.vehicle.accelerationFactor = 2;
    t.vehicle.maxForwardVelocity = 10;
    t.vehicle.steeringStepFactor = 0.5f;
    t.vehicle.update();
    EXPECT_FLOAT_EQ(t.vehicle.velocityStep, 0.2f);
    EXPECT_FLOAT_EQ(t.vehicle.steeringStep, eightDegrees / 2);
}

TEST(btHinge2Vehicle, SteeringStepsAndLimits) {
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        HandBuiltVehicle t;
        t.vehicle.steeringInverted = inverted;
        t.vehicle.update();
        const float sign = inverted ? -1.0f : 1.0f;

        t.vehicle.steerLeft();
        EXPECT_FLOAT_EQ(t.vehicle.steeringAngle, sign * eightDegrees);
        EXPECT_FLOAT_EQ(t.vehicle.steeringMotorVelocity, 0.2f);
        EXPECT_TRUE(t.vehicle.steerLeftPressed);
        for (int i = 0; i < 2; ++i) expectSteeringHeldAt(t.vehicle.steeredJoints[i], sign * eightDegrees, 0.2f);
        EXPECT_FALSE(angular(t.vehicle.otherJoints[0], 2).m_enableMotor);

        // Together with the first press this asks for 11 * 8 = 88 degrees and is stopped at 40.
        // From there ten right presses would reach the opposite lock, so twenty prove the limit on
        // that side too.
        for (int i = 0; i < 10; ++i) t.vehicle.steerLeft();
        EXPECT_FLOAT_EQ(t.vehicle.steeringAngle, sign * fortyDegrees);
        for (int i = 0; i < 20; ++i) t.vehicle.steerRight();
        EXPECT_FLOAT_EQ(t.vehicle.steeringAngle, -sign * fortyDegrees);
        EXPECT_TRUE(t.vehicle.steerRightPressed);
        expectSteeringHeldAt(t.vehicle.steeredJoints[1], -sign * fortyDegrees, 0.2f);

        t.vehicle.update();
        // The flags last from a steering command to the end of the next update, which is how
        // centring knows that a key is still held.
        EXPECT_FALSE(t.vehicle.steerLeftPressed);
        EXPECT_FALSE(t.vehicle.steerRightPressed);
    }
}

// Guards against rolling over: at speed, full lock cornered the car far
// harder than its tyres and high chassis allow. The hand-built vehicle's
// axles are 2.4 apart; the lock is held below the angle that corners at
// 5 m/s^2 following the wheels, tan(a) = 2.4 * 5 / v^2.
TEST(btHinge2Vehicle, SteeringLockNarrowsWithSpeed) {
    // 12 / v^2 is the tangent: 0.12 at speed 10 and 0.03 at 20. The full lock of 40 degrees has a
    // tangent of 0.84, so narrowing starts at a speed of about 3.8. Squaring makes the reverse
    // speed -10 give the same lock as 10.
    const struct {
        float speed;  // along the chassis' local z
        float lock;
    } cases[] = {
        {0, fortyDegrees},   {3, fortyDegrees},  // tan(a) = 1.33: wider than the lock
        {10, btAtan(0.12f)}, {-10, btAtan(0.12f)}, {20, btAtan(0.03f)},
    };
    for (const auto& c : cases) {
        for (bool inverted : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.speed << (inverted ? " inverted" : ""));
            HandBuiltVehicle t;
            t.vehicle.steeringInverted = inverted;
            t.vehicle.update();
            t.chassis->setLinearVelocity(btVector3(0, 0, c.speed));
            for (int i = 0; i < 10; ++i) t.vehicle.steerLeft();
            EXPECT_NEAR(t.vehicle.steeringAngle, (inverted ? -1 : 1) * c.lock, 1e-5f);
            for (int i = 0; i < 20; ++i) t.vehicle.steerRight();
            EXPECT_NEAR(t.vehicle.steeringAngle, (inverted ? 1 : -1) * c.lock, 1e-5f);
            expectSteeringHeldAt(t.vehicle.steeredJoints[0], t.vehicle.steeringAngle, 0.2f);
        }
    }
    // A chassis turned about y measures its speed along its own heading.
    HandBuiltVehicle turned(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(0, 1, 0)));
    turned.vehicle.update();
    // A quarter turn about y carries local z to world x, so this is 10 straight ahead although its
    // world z part is 0.
    turned.chassis->setLinearVelocity(btVector3(10, 0, 0));
    for (int i = 0; i < 10; ++i) turned.vehicle.steerLeft();
    EXPECT_NEAR(turned.vehicle.steeringAngle, btAtan(0.12f), 1e-5f);
    // Without other wheels there is no wheel base to go by.
    HandBuiltVehicle allSteered(vehicle_test::uprightAt(btVector3(0, 1, 0)), 4);
    allSteered.vehicle.update();
    allSteered.chassis->setLinearVelocity(btVector3(0, 0, 20));
    for (int i = 0; i < 10; ++i) allSteered.vehicle.steerLeft();
    EXPECT_FLOAT_EQ(allSteered.vehicle.steeringAngle, fortyDegrees);
}

// Released steering centres at least at full lock (0.6981317) per 0.75 s,
// 0.015514038 per update, faster at speed.
const float slowestCentring = 0.6981317f / 60 / 0.75f;

TEST(btHinge2Vehicle, ZeroAngleIsReappliedAndSmallAnglesCentreToZero) {
    HandBuiltVehicle t;
    t.vehicle.update();
    EXPECT_EQ(t.vehicle.steeringAngle, 0);
    EXPECT_FLOAT_EQ(t.vehicle.steeringMotorVelocity, 10);
    expectSteeringHeldAt(t.vehicle.steeredJoints[0], 0, 10);

    // Inside what used to be a dead band of half a step, where a tap could
    // leave the wheels turned for ever.
    t.vehicle.engineVelocity = 20;
    t.vehicle.setSteering(0.05f, 0.2f);
    t.vehicle.update();
    // At engine velocity 20 the speed term is 20 * 0.0007 = 0.014, just under the slowest centring
    // of 0.0155, so the latter is used and about 0.0345 remains.
    EXPECT_NEAR(t.vehicle.steeringAngle, 0.05f - slowestCentring, 1e-6f);
    EXPECT_FLOAT_EQ(t.vehicle.steeringMotorVelocity, 10);
    // Less than one centring step from the centre, so the update must land on exactly 0 and not
    // overshoot.
    t.vehicle.setSteering(-0.01f, 0.2f);
    t.vehicle.update();
    EXPECT_EQ(t.vehicle.steeringAngle, 0);
}

// angle, velocity and the two flags are set before a single update; expected is the angle after
// it. velocity is the engine's, not the speed of the chassis.
struct CentringCase {
    const char* name;
    bool inverted;
    float angle;
    float velocity;
    bool leftPressed;
    bool rightPressed;
    float expected;
};

TEST(btHinge2Vehicle, AutoCentringTable) {
    // Speed term g = velocity * autoCenterFactor * 0.0175 * 0.04: 0.007 at
    // velocity 10 (below the slowest centring), 0.0245 at 35.
    const float m = slowestCentring;
    // Holding the key that leads further out keeps the angle; the other key, or none, lets it
    // centre. Which key leads out depends on the inversion: left for a positive angle normally,
    // right when inverted. At velocity 35 the step is 0.0245, leaving 0.4755. At 175 it would be
    // 0.1225, more than the angle of 0.1, so the result stops at 0.
    const CentringCase cases[] = {
        {"normal, left of centre", false, 0.5f, 10, false, false, 0.5f - m},
        {"normal, left of centre, left held", false, 0.5f, 10, true, false, 0.5f},
        {"normal, left of centre, right held", false, 0.5f, 10, false, true, 0.5f - m},
        {"normal, right of centre", false, -0.5f, 10, false, false, -0.5f + m},
        {"normal, right of centre, right held", false, -0.5f, 10, false, true, -0.5f},
        {"normal, right of centre, left held", false, -0.5f, 10, true, false, -0.5f + m},
        {"inverted, positive, right held", true, 0.5f, 10, false, true, 0.5f},
        {"inverted, positive, left held", true, 0.5f, 10, true, false, 0.5f - m},
        {"inverted, negative, left held", true, -0.5f, 10, true, false, -0.5f},
        {"inverted, negative, right held", true, -0.5f, 10, false, true, -0.5f + m},
        {"top speed", false, 0.5f, 35, false, false, 0.4755f},
        {"standing still", false, 0.5f, 0, false, false, 0.5f - m},
        {"reversing", false, 0.5f, -10, false, false, 0.5f - m},
        {"never crosses the centre", false, 0.1f, 35 * 5, false, false, 0},
    };
    for (const CentringCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandBuiltVehicle t;
        t.vehicle.steeringInverted = c.inverted;
        t.vehicle.engineVelocity = c.velocity;
        t.vehicle.setSteering(c.angle, 0.2f);
        t.vehicle.steerLeftPressed = c.leftPressed;
        t.vehicle.steerRightPressed = c.rightPressed;
        t.vehicle.update();
        EXPECT_NEAR(t.vehicle.steeringAngle, c.expected, 1e-6f);
        // The rows where the angle is held keep the 0.2 given to setSteering, so the motor
        // velocity tells whether centring ran.
        const bool centred = c.expected != c.angle;
        EXPECT_FLOAT_EQ(t.vehicle.steeringMotorVelocity, centred ? 10 : 0.2f);
        expectSteeringHeldAt(t.vehicle.steeredJoints[0], t.vehicle.steeringAngle, t.vehicle.steeringMotorVelocity);
        EXPECT_FALSE(t.vehicle.steerLeftPressed || t.vehicle.steerRightPressed);
    }
}

TEST(btHinge2Vehicle, ReleasedFullLockIsStraightWithinThreeQuartersOfASecondWhateverTheSpeed) {
    for (float velocity : {0.0f, -10.0f, 10.0f}) {
        SCOPED_TRACE(velocity);
        HandBuiltVehicle t;
        t.vehicle.maxBackwardVelocity = 0;  // not even without a backward range
        t.vehicle.engineVelocity = velocity;
        for (int i = 0; i < 6; ++i) t.vehicle.steerRight();
        t.vehicle.update();
        ASSERT_FLOAT_EQ(t.vehicle.steeringAngle, -0.6981317f);
        int updates = 1;
        while (t.vehicle.steeringAngle != 0 && updates < 1000) {
            t.vehicle.update();
            ++updates;
        }
        // The first update still sees the key; then 45 substeps (0.75 s),
        // one more for rounding.
        EXPECT_LE(updates, 47);
    }
}

TEST(btHinge2Vehicle, CentringScalesWithAutoCenterFactor) {
    HandBuiltVehicle t;
    t.vehicle.autoCenterFactor = 4 * 0.375f;
    t.vehicle.engineVelocity = 35;
    t.vehicle.setSteering(0.5f, 0.2f);
    t.vehicle.update();
    // 0.0245 * 1.5 = 0.03675, which exceeds the slowest centring, so the factor shows in the
    // result; at a low velocity the fixed minimum would hide it.
    EXPECT_NEAR(t.vehicle.steeringAngle, 0.5f - 0.0245f * 1.5f, 1e-6f);
}

// The lock covers setEngine as well as the three driving commands, and the joint motor must keep
// its values along with the field.
TEST(btHinge2Vehicle, EngineLockFreezesTheEngine) {
    HandBuiltVehicle t;
    t.vehicle.setEngine(3, 7);
    t.vehicle.engineLocked = true;
    t.vehicle.accelerate();
    t.vehicle.decelerate();
    t.vehicle.brake();
    t.vehicle.setEngine(9, 9);
    EXPECT_FLOAT_EQ(t.vehicle.engineVelocity, 3);
    expectAxleMotor(t.vehicle.steeredJoints[0], 3, 7);
}

TEST(btHinge2Vehicle, SteeringLockFreezesSteeringButNotTheFlagsOrRecovery) {
    HandBuiltVehicle t;
    t.vehicle.setSteering(0.3f, 0.2f);
    // At this velocity centring would take 0.021 off the angle, so an unchanged 0.3 is due to the
    // lock.
    t.vehicle.engineVelocity = 30;
    t.vehicle.steeringLocked = true;
    t.vehicle.maxForwardVelocity = 10;
    t.vehicle.steerLeft();
    t.vehicle.steerRight();
    EXPECT_FALSE(t.vehicle.steerLeftPressed || t.vehicle.steerRightPressed);
    EXPECT_FLOAT_EQ(t.vehicle.steeringAngle, 0.3f);

    t.vehicle.steerLeftPressed = t.vehicle.steerRightPressed = true;
    btHinge2Vehicle::recoveryCounter = 0;
    t.vehicle.update();
    EXPECT_FLOAT_EQ(t.vehicle.steeringAngle, 0.3f);
    EXPECT_FLOAT_EQ(t.vehicle.velocityStep, 0.35f) << "steps are not recomputed";
    EXPECT_FALSE(t.vehicle.steerLeftPressed || t.vehicle.steerRightPressed);
    EXPECT_EQ(btHinge2Vehicle::recoveryCounter, 1);
}

// Selector 0 means the steered joints, 1 the others, and 2 or 7 both, unlike the drive mode, where
// a value above 2 turns into 0.
TEST(btHinge2Vehicle, SteeringLimitsFreeTheSelectedJoints) {
    const struct {
        unsigned short selector;
        bool steered;
        bool other;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {7, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        HandBuiltVehicle t;
        t.vehicle.update();
        t.vehicle.setSteeringLimits(-0.1f, 0.2f, c.selector);
        for (int list = 0; list < 2; ++list) {
            const bool selected = list == 0 ? c.steered : c.other;
            btHinge2Constraint* joint = list == 0 ? t.vehicle.steeredJoints[1] : t.vehicle.otherJoints[0];
            const btRotationalLimitMotor2& steer = angular(joint, 2);
            // The limits go in with their sign unchanged, whereas a steering angle is negated on
            // its way to the joint. An unselected joint stays held at 0.
            EXPECT_FLOAT_EQ(steer.m_loLimit, selected ? -0.1f : 0);
            EXPECT_FLOAT_EQ(steer.m_hiLimit, selected ? 0.2f : 0);
            if (selected) {
                EXPECT_FALSE(steer.m_enableMotor);
            }
            EXPECT_FLOAT_EQ(angular(joint, 0).m_loLimit, 1);
            EXPECT_FLOAT_EQ(angular(joint, 0).m_hiLimit, -1);
        }
    }
}

TEST(btHinge2Vehicle, AnglesPassThroughNormalisation) {
    HandBuiltVehicle t;
    t.vehicle.setSteering(-3 * SIMD_PI / 2, 0.2f);
    // The joint gets the negated angle, 3 * pi / 2, which wraps by 2 * pi to -pi / 2. setSteering
    // itself does not hold the value to the forty degree lock.
    EXPECT_NEAR(angular(t.vehicle.steeredJoints[0], 2).m_loLimit, -SIMD_HALF_PI, 1e-5f);
}

// basis holds the chassis axes before the updates. forwardAfter is compared only in rows that
// recover.
struct RecoveryCase {
    const char* name;
    btMatrix3x3 basis;
    btVector3 velocity;
    bool recovers;
    btVector3 forwardAfter;
};

// btMatrix3x3 takes its values row by row, so the vectors are passed interleaved. Each argument is
// where a local axis points: fromColumns(Y, -X, Z) has local up at world -x, a vehicle lying on
// its side.
btMatrix3x3 fromColumns(const btVector3& x, const btVector3& y, const btVector3& z) {
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// The 50th update rights the chassis if its up axis is tipped far enough and it is nearly still.
// Lying with the nose along z, it keeps its heading; lying with the nose along x, it comes up
// facing the other way; nose up, it ends facing +z.
TEST(btHinge2Vehicle, AutoRecoveryTable) {
    const btVector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const btVector3 still(0, 0, 0);
    const RecoveryCase cases[] = {
        {"on its side, nose +z", fromColumns(Y, -X, Z), still, true, Z},
        {"on its side, nose +x", fromColumns(Y, Z, X), still, true, -X},
        {"on its roof, nose -z", fromColumns(X, -Y, -Z), still, true, -Z},
        {"on its side, nose -x", fromColumns(Y, -Z, -X), still, true, X},
        {"nose up", fromColumns(X, -Z, Y), still, true, Z},
        {"on its side but sliding", fromColumns(Y, -X, Z), btVector3(0.5f, 0, 0), false, Z},
        {"upright", btMatrix3x3::getIdentity(), still, false, Z},
        {"tilted just past the limit", btMatrix3x3(btQuaternion(Z, btAcos(0.19f))), still, true, Z},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandBuiltVehicle t;
        t.vehicle.setEngine(5, 5);
        const btVector3 origin(2, 3, 4);
        t.chassis->setWorldTransform(btTransform(c.basis, origin));
        t.chassis->setLinearVelocity(c.velocity);
        // A slow spin must not prevent recovery, and being non-zero it gives the zero read
        // afterwards a meaning.
        t.chassis->setAngularVelocity(btVector3(0.1f, 0, 0));
        btHinge2Vehicle::recoveryCounter = 0;
        for (int i = 0; i < 49; ++i) t.vehicle.update();
        EXPECT_EQ(btHinge2Vehicle::recoveryCounter, 49);
        EXPECT_EQ(t.chassisTransform().getBasis(), c.basis) << "no check before the 50th update";
        t.vehicle.update();
        EXPECT_EQ(btHinge2Vehicle::recoveryCounter, 0);
        EXPECT_NEAR_VEC(t.chassisTransform().getOrigin(), origin, 0);
        if (c.recovers) {
            EXPECT_NEAR_VEC(t.up(), Y, 1e-6f);
            EXPECT_NEAR_VEC(t.forward(), c.forwardAfter, 1e-6f);
            EXPECT_EQ(t.chassis->getAngularVelocity(), still);
            EXPECT_EQ(t.vehicle.engineVelocity, 0);
            expectAxleMotor(t.vehicle.steeredJoints[0], 0, 0.1f);
        } else {
            EXPECT_EQ(t.chassisTransform().getBasis(), c.basis);
            EXPECT_EQ(t.vehicle.engineVelocity, 5);
        }
    }
}

// The count is shared, so fifty is a total over vehicles and not fifty for each. A vehicle with
// recovery off does not add to it.
TEST(btHinge2Vehicle, RecoveryCounterIsSharedAndSkippedWithoutAutoRecover) {
    HandBuiltVehicle a, b;
    btHinge2Vehicle::recoveryCounter = 0;
    a.vehicle.update();
    b.vehicle.update();
    EXPECT_EQ(btHinge2Vehicle::recoveryCounter, 2);
    b.vehicle.autoRecover = false;
    b.vehicle.update();
    EXPECT_EQ(btHinge2Vehicle::recoveryCounter, 2);
}

TEST(btHinge2Vehicle, ClearReleasesWheelsAndJointsAndRestoresDefaults) {
    HandBuiltVehicle t;
    btDiscreteDynamicsWorld* world = t.physics.world();
    const int objectsWithWheels = world->getNumCollisionObjects();
    t.vehicle.steeringLocked = t.vehicle.engineLocked = t.vehicle.steeringInverted = true;
    t.vehicle.maxForwardVelocity = 70;
    t.vehicle.autoCenterFactor = 3;
    t.vehicle.autoRecover = false;
    t.vehicle.steerLeftPressed = true;
    t.vehicle.clear();
    EXPECT_EQ(world->getNumConstraints(), 0);
    EXPECT_EQ(world->getNumCollisionObjects(), objectsWithWheels - 4);
    EXPECT_EQ(t.vehicle.steeredJoints.size() + t.vehicle.otherJoints.size(), 0);
    EXPECT_EQ(t.vehicle.steeredWheels.size() + t.vehicle.otherWheels.size(), 0);
    EXPECT_EQ(t.vehicle.world, nullptr);
    EXPECT_EQ(t.vehicle.getChassis(), t.chassis) << "the chassis is left untouched";
    EXPECT_TRUE(t.chassis->isInWorld());
    expectTuningDefaults(t.vehicle);
    // A second clear, and then the destructor, have nothing left to release.
    t.vehicle.clear();
    EXPECT_EQ(world->getNumCollisionObjects(), objectsWithWheels - 4);
}

TEST(btHinge2Vehicle, InitAgainReleasesThePreviousWheels) {
    HandBuiltVehicle t;
    btDiscreteDynamicsWorld* world = t.physics.world();
    btAlignedObjectArray<btRigidBody*> replacement;
    for (int i = 0; i < 2; ++i)
        replacement.push_back(createFilteredRigidBody(world, 0, 10, uprightAt(btVector3(i ? -1.0f : 1.0f, 0.4f, 0)),
                                                      t.wheelShape.get(), -1, -1));
    // At this point the world holds the four old wheels and the two new ones, so init must lower
    // the count by exactly 4.
    const int before = world->getNumCollisionObjects();
    t.vehicle.init(world, t.chassis, replacement, 1, 2, -1, -1, -1);
    EXPECT_EQ(world->getNumCollisionObjects(), before - 4);
    EXPECT_EQ(world->getNumConstraints(), 2);
    EXPECT_EQ(t.vehicle.driveMode, 2);
}

TEST(btHinge2Vehicle, DestructorReleasesWheelsAndJoints) {
    quorvel_test::PhysicsWorld physics;
    btRigidBody* chassis = physics.addBox(btVector3(1, 0.3f, 2), 100, btVector3(0, 1, 0));
    btWheelCylinderShape shape(btVector3(0.1f, 0.3f, 0.3f));
    {
        btAlignedObjectArray<btRigidBody*> wheels;
        for (int i = 0; i < 3; ++i)
            wheels.push_back(createFilteredRigidBody(physics.world(), 0, 5, uprightAt(btVector3(btScalar(i), 0.3f, 1)),
                                                     &shape, -1, -1));
        // Created on the heap so the destructor runs at a chosen point, with the world still there
        // to be inspected.
        btHinge2Vehicle* vehicle = new btHinge2Vehicle;
        vehicle->init(physics.world(), chassis, wheels, 2, 0, -1, -1, -1);
        EXPECT_EQ(physics.world()->getNumConstraints(), 3);
        delete vehicle;
    }
    EXPECT_EQ(physics.world()->getNumConstraints(), 0);
    // The one object left is the chassis: the vehicle releases the wheels it was given through
    // init, but not the body they were attached to.
    EXPECT_EQ(physics.world()->getNumCollisionObjects(), 1);
}

}  // namespace
