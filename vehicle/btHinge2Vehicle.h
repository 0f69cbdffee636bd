#pragma once
// A vehicle made of a chassis body and one body per wheel, each wheel tied to
// the chassis by a hinge-2 joint: the axle turns freely under the joint's
// angular motor, steering moves the lock about the chassis up axis, and a
// short limited travel along the up axis pushed by a linear motor is the
// suspension. Grip comes only from the wheel bodies' friction.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btScalar.h>

#include "vehicle/FixedSubstep.h"
#include "vehicle/IDrivingInterface.h"

class btDynamicsWorld;
class btHinge2Constraint;

// Every motor limit of a vehicle (engineForce and the force of setEngine, the
// suspension motor force, the steering motor's 500; also the forks' motor,
// ForkRecord) is the largest impulse the motor may apply in one fixed
// substep, the unit the tuning was made in. Bullet's btHinge2Constraint (a
// btGeneric6DofSpring2Constraint) takes a force and divides it by the step
// rate itself, so the joints are handed that value times motorSubstepRate.

// Makes the joint of one wheel and adds it to the world (no collisions
// between chassis and wheel). Negative suspension arguments are chosen
// automatically from the wheel's height and the chassis mass. Returns null
// when chassis or wheel is null.
btHinge2Constraint* createWheelJoint(btDynamicsWorld* world, btRigidBody* chassis, btRigidBody* wheel,
                                     btScalar suspensionTravel, btScalar suspensionMotorVelocity,
                                     btScalar suspensionMotorForce);

class btHinge2Vehicle : public IDrivingInterface {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Empty, no world and no chassis; init() supplies the tuning defaults.
    btHinge2Vehicle();
    btHinge2Vehicle(const btHinge2Vehicle&) = delete;
    btHinge2Vehicle& operator=(const btHinge2Vehicle&) = delete;

    // Clears any previous wheels, then takes ownership of the non-null entries
    // of wheels: the first numSteered are steered, the rest are the other
    // wheels. driveMode 0 drives the steered wheels, 1 the others, 2 all (3
    // or more counts as 0). The chassis stays the caller's. Negative
    // suspension values are automatic (see createWheelJoint).
    void init(btDynamicsWorld* world, btRigidBody* chassis, const btAlignedObjectArray<btRigidBody*>& wheels,
              unsigned short numSteered, unsigned short driveMode, btScalar suspensionTravel,
              btScalar suspensionMotorVelocity, btScalar suspensionMotorForce);

    // Holds the steered wheels at angle (rad, positive turns left) with the
    // given steering motor velocity.
    void setSteering(btScalar angle, btScalar motorVelocity);
    // Target angular velocity (rad/s) and maximum motor impulse per substep
    // of the driven wheels. Does nothing while engineLocked.
    void setEngine(btScalar velocity, btScalar maxForce);
    // Lets the selected wheels (0 steered, 1 other, else both) turn freely
    // about the chassis up axis between low and high (rad).
    void setSteeringLimits(btScalar low, btScalar high, unsigned short selector);

    void accelerate() override;
    void decelerate() override;
    // One steering step left (right), within the steering limits and, while
    // the chassis moves, within the angle at which it would corner at about
    // half of g following its wheels (see steeringLimitAtSpeed).
    void steerLeft() override;
    void steerRight() override;
    // Once per physics tick: step sizes, auto-centring, parking at rest,
    // auto-recovery.
    void update() override;
    btRigidBody* getChassis() override { return chassis; }
    void brake() override;
    bool isMovingBackward() override { return engineVelocity < 0; }
    bool isMovingForward() override { return engineVelocity > 0; }

    // The engine command in force now is the one restoreStartControls gives
    // back (a vehicle that never called this starts braked).
    void keepEngineAsStart();
    // The controls as the vehicle was built: engine at its start command,
    // steering centred, no steering key pressed, and chassis and wheels
    // awake (parked again if the start command is a brake). For a reset
    // that has put the bodies back at their start.
    void restoreStartControls();

    // Removes the joints and wheels from the world and deletes them, then
    // restores every tuning default. The chassis is left untouched.
    virtual void clear();
    // Calls clear().
    virtual ~btHinge2Vehicle();

    // Number of updates (of every vehicle) since the last tipped-over check;
    // the check runs every 50th update.
    static int recoveryCounter;

    btDynamicsWorld* world;
    btAlignedObjectArray<btHinge2Constraint*> steeredJoints;
    btAlignedObjectArray<btHinge2Constraint*> otherJoints;
    btRigidBody* chassis;
    btAlignedObjectArray<btRigidBody*> steeredWheels;
    btAlignedObjectArray<btRigidBody*> otherWheels;
    unsigned short driveMode;
    float engineVelocity;
    // Largest motor impulse per substep last given with engineVelocity.
    float engineMotorForce;
    float steeringAngle;
    float steeringMotorVelocity;
    bool steeringLocked;
    bool engineLocked;
    bool steeringInverted;
    float maxSteeringAngle;
    float minSteeringAngle;
    float steeringSpeed;
    float steeringStep;
    float steeringStepFactor;
    float autoCenterFactor;
    float maxForwardVelocity;
    float maxBackwardVelocity;
    float engineForce;
    float velocityStep;
    float accelerationFactor;
    bool autoRecover;
    bool steerLeftPressed;
    bool steerRightPressed;
    // Stopped under a zero engine command: chassis, wheels and whatever is
    // joined to them may sleep, so that nothing creeps; the next command
    // that drives or steers wakes them and keeps them awake.
    bool parked;
    // Engine command of keepEngineAsStart, if it was called.
    bool hasStartEngine;
    float startEngineVelocity;
    float startEngineForce;

private:
    void setTuningDefaults();
    // The largest steering angle (rad) at the chassis' forward speed, from
    // the wheel base between the steered and the other joints; unlimited at
    // rest or without both kinds of wheel.
    btScalar steeringLimitAtSpeed() const;
    // Steering moved by step (positive: left), within every limit.
    void steerBy(btScalar step);
    void recoverIfTipped();
    btScalar wheelBrakeLimit(const btRigidBody* wheel) const;
    bool chassisAtRest() const;
    void park();
    void wake();
};
