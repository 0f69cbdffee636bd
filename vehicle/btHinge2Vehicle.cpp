#include "vehicle/btHinge2Vehicle.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btHinge2Constraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstdio>
#include <cstring>

namespace {

// Degrees of freedom of the joint's six-axis interface: linear 0-2, then
// angular 3-5.
const int suspensionAxis = 2;
const int axleAxis = 3;
const int steeringAxis = 5;

btScalar jointMotorForce(btScalar impulsePerSubstep) { return impulsePerSubstep * motorSubstepRate; }

const btScalar steeringMotorForce = 500;
const btScalar centringMotorVelocity = 10;
// Released steering comes back from full lock within this time (s) or
// sooner at speed.
const btScalar centringSeconds = btScalar(0.75);
// Steering by key reaches full lock (40 degrees) within a few ticks, and at
// their top speeds that lock corners the road vehicles far harder than their
// tyres and high chassis allow: a car weaving at full lock rolls over. So
// the angle steerLeft and steerRight command is also held below the one at
// which a vehicle following its wheels would corner at this acceleration
// (m/s^2, about half of g).
const btScalar maxCorneringAcceleration = 5;
const int recoveryInterval = 50;
// Below this speed (units/s, and rad/s turning) a vehicle without engine
// command parks.
const btScalar parkingSpeed = btScalar(0.05);

void keepAwake(btRigidBody* body) {
    if (body && body->getActivationState() != DISABLE_SIMULATION) body->forceActivationState(DISABLE_DEACTIVATION);
}

bool isTrainWheel(const btCollisionShape* shape) {
    return shape && std::strcmp(shape->getName(), "btWheelTrainShape") == 0;
}

void destroyJoints(btDynamicsWorld* world, btAlignedObjectArray<btHinge2Constraint*>& joints) {
    for (int i = 0; i < joints.size(); ++i) {
        world->removeConstraint(joints[i]);
        delete joints[i];
    }
    joints.clear();
}

// The wheel's motion state was made for it alone (by the body factory), so
// it goes with the body; its shape may be shared and stays.
void destroyWheels(btDynamicsWorld* world, btAlignedObjectArray<btRigidBody*>& wheels) {
    for (int i = 0; i < wheels.size(); ++i) {
        world->removeRigidBody(wheels[i]);
        delete wheels[i]->getMotionState();
        delete wheels[i];
    }
    wheels.clear();
}

}  // namespace

int btHinge2Vehicle::recoveryCounter = 0;

btHinge2Constraint* createWheelJoint(btDynamicsWorld* world, btRigidBody* chassis, btRigidBody* wheel,
                                     btScalar suspensionTravel, btScalar suspensionMotorVelocity,
                                     btScalar suspensionMotorForce) {
    if (!chassis || !wheel) return nullptr;
    const btCollisionShape* shape = wheel->getCollisionShape();
    const bool train = isTrainWheel(shape);

    if (suspensionTravel < 0) {
        suspensionTravel = 0;
        if (shape) {
            btVector3 aabbMin, aabbMax;
            shape->getAabb(wheel->getWorldTransform(), aabbMin, aabbMax);
            suspensionTravel = (aabbMax.y() - aabbMin.y()) * btScalar(0.125);
            if (train) suspensionTravel /= 2;
        }
    }
    if (suspensionMotorVelocity < 0) suspensionMotorVelocity = btScalar(2.5);
    if (suspensionMotorForce < 0) {
        const btScalar inverseMass = chassis->getInvMass();
        const btScalar mass = inverseMass != 0 ? 1 / inverseMass : 0;
        suspensionMotorForce = mass * btScalar(2.5) / 20;
        if (train) suspensionMotorForce *= 2;
    }

    const int state = wheel->getActivationState();
    if (state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION) wheel->setActivationState(DISABLE_DEACTIVATION);

    // Joint frame: Z along the chassis up axis, X along the negated chassis
    // X axis, at the wheel's centre.
    btVector3 anchor = wheel->getWorldTransform().getOrigin();
    const btMatrix3x3& chassisBasis = chassis->getWorldTransform().getBasis();
    btVector3 upAxis = chassisBasis.getColumn(1);
    btVector3 axle = -chassisBasis.getColumn(0);
    btHinge2Constraint* joint = new btHinge2Constraint(*chassis, *wheel, anchor, upAxis, axle);

    joint->setAngularLowerLimit(btVector3(1, 0, 0));
    joint->setAngularUpperLimit(btVector3(-1, 0, 0));
    joint->enableSpring(suspensionAxis, false);
    joint->setLinearLowerLimit(btVector3(0, 0, -suspensionTravel));
    joint->setLinearUpperLimit(btVector3(0, 0, 0));
    joint->enableMotor(suspensionAxis, true);
    joint->setTargetVelocity(suspensionAxis, suspensionMotorVelocity);
    joint->setMaxMotorForce(suspensionAxis, jointMotorForce(suspensionMotorForce));

    if (world) world->addConstraint(joint, true);
    return joint;
}

btHinge2Vehicle::btHinge2Vehicle()
    : world(nullptr),
      chassis(nullptr),
      driveMode(0),
      engineVelocity(0),
      engineMotorForce(0),
      steeringAngle(0),
      steeringMotorVelocity(0),
      steeringLocked(false),
      engineLocked(false),
      steeringInverted(false),
      parked(false),
      hasStartEngine(false),
      startEngineVelocity(0),
      startEngineForce(0) {
    setTuningDefaults();
    // Until init: no auto-centring and no recovery.
    autoCenterFactor = 0;
    autoRecover = false;
}

btHinge2Vehicle::~btHinge2Vehicle() { clear(); }

void btHinge2Vehicle::setTuningDefaults() {
    maxSteeringAngle = 0.6981317f;
    minSteeringAngle = -0.6981317f;
    steeringSpeed = 0.2f;
    steeringStep = 0.13962632f;
    steeringStepFactor = 1;
    autoCenterFactor = 1;
    maxForwardVelocity = 35;
    maxBackwardVelocity = -10.5f;
    engineForce = 20;
    velocityStep = 0.35f;
    accelerationFactor = 1;
    autoRecover = true;
    steerLeftPressed = false;
    steerRightPressed = false;
}

void btHinge2Vehicle::clear() {
    if (world) {
        destroyJoints(world, steeredJoints);
        destroyJoints(world, otherJoints);
        destroyWheels(world, steeredWheels);
        destroyWheels(world, otherWheels);
    }
    world = nullptr;
    parked = false;
    hasStartEngine = false;
    steeringLocked = false;
    engineLocked = false;
    steeringInverted = false;
    setTuningDefaults();
}

void btHinge2Vehicle::init(btDynamicsWorld* dynamicsWorld, btRigidBody* chassisBody,
                           const btAlignedObjectArray<btRigidBody*>& wheels, unsigned short numSteered,
                           unsigned short mode, btScalar suspensionTravel, btScalar suspensionMotorVelocity,
                           btScalar suspensionMotorForce) {
    clear();
    if (mode >= 3) mode = 0;
    world = dynamicsWorld;
    driveMode = mode;
    if (!chassisBody) {
        std::puts("Param error: chassisRB==NULL in void btHinge2Vehicle::init(...)");
        return;
    }
    chassis = chassisBody;
    steeredWheels.clear();
    otherWheels.clear();
    for (int i = 0; i < wheels.size(); ++i) {
        if (!wheels[i]) continue;
        if (i < int(numSteered))
            steeredWheels.push_back(wheels[i]);
        else
            otherWheels.push_back(wheels[i]);
    }
    chassis->setActivationState(DISABLE_DEACTIVATION);

    for (int i = 0; i < steeredWheels.size(); ++i) {
        btHinge2Constraint* joint = createWheelJoint(world, chassis, steeredWheels[i], suspensionTravel,
                                                     suspensionMotorVelocity, suspensionMotorForce);
        if (joint) steeredJoints.push_back(joint);
    }
    for (int i = 0; i < otherWheels.size(); ++i) {
        btHinge2Constraint* joint = createWheelJoint(world, chassis, otherWheels[i], suspensionTravel,
                                                     suspensionMotorVelocity, suspensionMotorForce);
        if (joint) otherJoints.push_back(joint);
    }
}

void btHinge2Vehicle::setSteering(btScalar angle, btScalar motorVelocity) {
    steeringAngle = angle;
    steeringMotorVelocity = motorVelocity;
    for (int i = 0; i < steeredJoints.size(); ++i) {
        btHinge2Constraint* joint = steeredJoints[i];
        joint->setAngularLowerLimit(btVector3(1, 0, -angle));
        joint->setAngularUpperLimit(btVector3(-1, 0, -angle));
        // The limits alone hold the angle: a motor on an axis whose limits
        // meet was idle in the joint the tuning was made for, while Bullet's
        // spring-2 joint keeps it as a brake at velocity 0 that fights the
        // limit, so the wheels creep off the commanded angle and a car with
        // centred steering drives in circles. The motor keeps its settings.
        joint->enableMotor(steeringAxis, false);
        joint->setTargetVelocity(steeringAxis, motorVelocity);
        joint->setMaxMotorForce(steeringAxis, jointMotorForce(steeringMotorForce));
    }
}

void btHinge2Vehicle::setEngine(btScalar velocity, btScalar maxForce) {
    if (engineLocked) return;
    engineVelocity = velocity;
    engineMotorForce = maxForce;
    if (velocity != 0) wake();
    const bool driveSteered = driveMode != 1;
    const bool driveOther = driveMode == 1 || driveMode == 2;
    for (int list = 0; list < 2; ++list) {
        btAlignedObjectArray<btHinge2Constraint*>& joints = list == 0 ? steeredJoints : otherJoints;
        const bool driven = list == 0 ? driveSteered : driveOther;
        for (int i = 0; i < joints.size(); ++i) {
            if (driven) {
                joints[i]->enableMotor(axleAxis, true);
                joints[i]->setTargetVelocity(axleAxis, velocity);
                joints[i]->setMaxMotorForce(axleAxis, jointMotorForce(maxForce));
            } else {
                // Rolling freely (released by the engine after a brake).
                joints[i]->enableMotor(axleAxis, false);
            }
        }
    }
}

void btHinge2Vehicle::setSteeringLimits(btScalar low, btScalar high, unsigned short selector) {
    for (int list = 0; list < 2; ++list) {
        if ((list == 0 && selector == 1) || (list == 1 && selector == 0)) continue;
        btAlignedObjectArray<btHinge2Constraint*>& joints = list == 0 ? steeredJoints : otherJoints;
        for (int i = 0; i < joints.size(); ++i) {
            joints[i]->setAngularLowerLimit(btVector3(1, 0, low));
            joints[i]->setAngularUpperLimit(btVector3(-1, 0, high));
            joints[i]->enableMotor(steeringAxis, false);
        }
    }
}

void btHinge2Vehicle::accelerate() {
    if (engineLocked) return;
    const btScalar v = engineVelocity;
    btScalar target, force;
    if (v < 0) {
        const btScalar x = v + 3 * velocityStep;
        target = x < maxBackwardVelocity ? maxBackwardVelocity : btMin(x, btScalar(0));
        force = 2 * engineForce;
    } else {
        const btScalar x = v + velocityStep;
        target = x < maxBackwardVelocity ? maxBackwardVelocity : btMin(x, btScalar(maxForwardVelocity));
        force = engineForce;
    }
    setEngine(target, force);
}

void btHinge2Vehicle::decelerate() {
    if (engineLocked) return;
    const btScalar v = engineVelocity;
    btScalar target, force;
    if (v > 0) {
        const btScalar x = v - 5 * velocityStep;
        target = x < 0 ? btScalar(0) : btMin(x, btScalar(maxForwardVelocity));
        force = 3 * engineForce;
    } else {
        const btScalar x = v - velocityStep;
        target = x < maxBackwardVelocity ? maxBackwardVelocity : btMin(x, btScalar(maxForwardVelocity));
        force = engineForce;
    }
    setEngine(target, force);
}

// The brake impulse per substep a wheel can pass to the ground without
// locking: its share of the vehicle's weight times half its friction, at
// its radius. Unlimited without a world or shape.
btScalar btHinge2Vehicle::wheelBrakeLimit(const btRigidBody* wheel) const {
    const btCollisionShape* shape = wheel->getCollisionShape();
    if (!world || !chassis || !shape || chassis->getInvMass() == 0) return BT_LARGE_FLOAT;
    btScalar mass = 1 / chassis->getInvMass();
    const int wheels = steeredWheels.size() + otherWheels.size();
    for (int list = 0; list < 2; ++list) {
        const btAlignedObjectArray<btRigidBody*>& bodies = list == 0 ? steeredWheels : otherWheels;
        for (int i = 0; i < bodies.size(); ++i)
            if (bodies[i]->getInvMass() > 0) mass += 1 / bodies[i]->getInvMass();
    }
    btVector3 aabbMin, aabbMax;
    shape->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btScalar radius = (aabbMax.y() - aabbMin.y()) / 2;
    const btScalar load = mass * world->getGravity().length() / btScalar(wheels);
    return btScalar(0.5) * wheel->getFriction() * load * radius * fixedSubstep;
}

bool btHinge2Vehicle::chassisAtRest() const {
    return chassis && chassis->getLinearVelocity().length2() < parkingSpeed * parkingSpeed &&
           chassis->getAngularVelocity().length2() < parkingSpeed * parkingSpeed;
}

namespace {

// Every dynamic body reached from body through joints, body included.
void collectJoined(btRigidBody* body, btAlignedObjectArray<btRigidBody*>& bodies) {
    if (!body || body->isStaticOrKinematicObject() || bodies.findLinearSearch(body) != bodies.size()) return;
    bodies.push_back(body);
    for (int i = 0; i < body->getNumConstraintRefs(); ++i) {
        btTypedConstraint* joint = body->getConstraintRef(i);
        collectJoined(&joint->getRigidBodyA(), bodies);
        collectJoined(&joint->getRigidBodyB(), bodies);
    }
}

}  // namespace

// The velocity motors and friction only damp motion: their small errors
// add up, and a braked car crept 0.5 a minute. A parked vehicle may fall
// asleep instead, with what it tows or carries (a never-sleeping trailer
// would keep it awake).
void btHinge2Vehicle::park() {
    btAlignedObjectArray<btRigidBody*> bodies;
    collectJoined(chassis, bodies);
    for (int i = 0; i < bodies.size(); ++i)
        if (bodies[i]->getActivationState() == DISABLE_DEACTIVATION) bodies[i]->forceActivationState(ACTIVE_TAG);
    parked = true;
}

void btHinge2Vehicle::wake() {
    if (!parked) return;
    parked = false;
    btAlignedObjectArray<btRigidBody*> bodies;
    collectJoined(chassis, bodies);
    for (int i = 0; i < bodies.size(); ++i) bodies[i]->activate(true);
    keepAwake(chassis);
    for (int i = 0; i < steeredWheels.size(); ++i) keepAwake(steeredWheels[i]);
    for (int i = 0; i < otherWheels.size(); ++i) keepAwake(otherWheels[i]);
}

void btHinge2Vehicle::brake() {
    if (engineLocked) return;
    setEngine(0, 6 * engineForce);
    if (chassisAtRest()) park();
    // Every wheel brakes, the undriven ones too, each no harder than its
    // grip: the driven pair alone at full force locks, and a locked rear
    // pair swings the vehicle round (the truck turned 7 degrees braking
    // from top speed); a parked vehicle resting on free wheels creeps.
    for (int list = 0; list < 2; ++list) {
        btAlignedObjectArray<btHinge2Constraint*>& joints = list == 0 ? steeredJoints : otherJoints;
        const btAlignedObjectArray<btRigidBody*>& wheels = list == 0 ? steeredWheels : otherWheels;
        for (int i = 0; i < joints.size(); ++i) {
            const btScalar limit = i < wheels.size() ? wheelBrakeLimit(wheels[i]) : BT_LARGE_FLOAT;
            joints[i]->enableMotor(axleAxis, true);
            joints[i]->setTargetVelocity(axleAxis, 0);
            joints[i]->setMaxMotorForce(axleAxis, jointMotorForce(btMin(btScalar(6 * engineForce), limit)));
        }
    }
}

void btHinge2Vehicle::keepEngineAsStart() {
    hasStartEngine = true;
    startEngineVelocity = engineVelocity;
    startEngineForce = engineMotorForce;
}

void btHinge2Vehicle::restoreStartControls() {
    // A reset forces every body active, which lets it fall asleep; only a
    // parked vehicle may sleep. Towed vehicles (engine locked) stay as the
    // reset left them, so that the vehicle towing them can park.
    if (!engineLocked) {
        parked = true;
        wake();
    }
    if (hasStartEngine)
        setEngine(startEngineVelocity, startEngineForce);
    else
        brake();
    if (!steeringLocked) setSteering(0, centringMotorVelocity);
    steerLeftPressed = false;
    steerRightPressed = false;
}

// Kinematic steering: a vehicle at speed v on wheels a wheel base L apart,
// steered by angle a, corners at v^2 tan(a) / L.
btScalar btHinge2Vehicle::steeringLimitAtSpeed() const {
    if (!chassis || steeredJoints.size() == 0 || otherJoints.size() == 0) return BT_LARGE_FLOAT;
    btScalar steeredZ = 0, otherZ = 0;
    for (int i = 0; i < steeredJoints.size(); ++i) steeredZ += steeredJoints[i]->getFrameOffsetA().getOrigin().z();
    for (int i = 0; i < otherJoints.size(); ++i) otherZ += otherJoints[i]->getFrameOffsetA().getOrigin().z();
    const btScalar wheelBase =
        btFabs(steeredZ / btScalar(steeredJoints.size()) - otherZ / btScalar(otherJoints.size()));
    const btScalar speed = chassis->getLinearVelocity().dot(chassis->getWorldTransform().getBasis().getColumn(2));
    if (!(wheelBase > 0) || speed * speed < SIMD_EPSILON) return BT_LARGE_FLOAT;
    return btAtan(wheelBase * maxCorneringAcceleration / (speed * speed));
}

void btHinge2Vehicle::steerBy(btScalar step) {
    wake();
    btScalar d = steeringAngle + (steeringInverted ? -step : step);
    d = d < minSteeringAngle ? btScalar(minSteeringAngle) : btMin(d, btScalar(maxSteeringAngle));
    const btScalar limit = steeringLimitAtSpeed();
    setSteering(btClamped(d, -limit, limit), steeringSpeed);
}

void btHinge2Vehicle::steerLeft() {
    if (steeringLocked) return;
    steerBy(steeringStep);
    steerLeftPressed = true;
}

void btHinge2Vehicle::steerRight() {
    if (steeringLocked) return;
    steerBy(-steeringStep);
    steerRightPressed = true;
}

void btHinge2Vehicle::update() {
    if (!steeringLocked) {
        velocityStep = accelerationFactor * 0.25f * maxForwardVelocity * 0.04f;
        steeringStep = 5 * steeringStepFactor * maxSteeringAngle * 0.04f;
        const btScalar s = steeringAngle;
        const btScalar v = engineVelocity;
        if (s == 0) {
            setSteering(0, centringMotorVelocity);
        } else {
            // Centring grows with speed, and waits while the key that turns
            // further towards this side is held. It runs all the way to 0,
            // at least at full lock per second: a dead band of half a step
            // (a tap moves a whole step) left the wheels turned for ever
            // and the vehicle driving in circles.
            const btScalar g = btMax(btFabs(v * autoCenterFactor * 0.0175f * 0.04f),
                                     btScalar(maxSteeringAngle) * fixedSubstep / centringSeconds);
            const bool holdingPositive = steeringInverted ? steerRightPressed : steerLeftPressed;
            const bool holdingNegative = steeringInverted ? steerLeftPressed : steerRightPressed;
            const bool held = s > 0 ? holdingPositive : holdingNegative;
            if (!held) {
                const btScalar centred = s > 0 ? btMax(s - g, btScalar(0)) : btMin(s + g, btScalar(0));
                setSteering(centred, centringMotorVelocity);
            }
        }
    }
    steerLeftPressed = false;
    steerRightPressed = false;

    if (!engineLocked && !parked && engineVelocity == 0 && chassisAtRest()) park();

    if (autoRecover) {
        ++recoveryCounter;
        if (recoveryCounter % recoveryInterval == 0) {
            recoveryCounter = 0;
            recoverIfTipped();
        }
    }
}

// A chassis lying on its side or roof at rest is put back on its wheels,
// keeping the heading its nose had on the ground.
void btHinge2Vehicle::recoverIfTipped() {
    if (!chassis) return;
    const btTransform& transform = chassis->getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    const bool tipped = basis.getColumn(1).y() < 0.2f;
    const bool resting = chassis->getLinearVelocity().length2() < 0.2f;
    if (!tipped || !resting) return;

    setEngine(0, 0.1f);
    const btVector3 forward = basis.getColumn(2);
    btMatrix3x3 upright = btMatrix3x3::getIdentity();
    const btVector3 up(0, 1, 0);
    if (forward.z() > 0.5f)
        upright.setRotation(btQuaternion(up, 0));
    else if (forward.z() < -0.5f)
        upright.setRotation(btQuaternion(up, SIMD_PI));
    else if (forward.x() > 0.5f)
        upright.setRotation(btQuaternion(up, -SIMD_HALF_PI));
    else if (forward.x() < -0.5f)
        upright.setRotation(btQuaternion(up, SIMD_HALF_PI));

    const btTransform standing(upright, transform.getOrigin());
    chassis->setWorldTransform(standing);
    // So that the drawn frame follows at once, not one step later.
    chassis->setInterpolationWorldTransform(standing);
    chassis->setLinearVelocity(btVector3(0, 0, 0));
    chassis->setAngularVelocity(btVector3(0, 0, 0));
    if (world && chassis->getBroadphaseHandle()) {
        world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(chassis->getBroadphaseHandle(),
                                                                               world->getDispatcher());
    }
}
