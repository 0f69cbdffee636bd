/*
 * Assembles a vehicle from a chassis mesh and a wheel mesh: one chassis body, its wheel bodies and
 * the btHinge2Vehicle that joins them. The mesh extents give the wheel's radius and width, and
 * also stand in for masses or a wheel offset left at zero. The start transform is the model's
 * frame; wheels are laid out in it, while the chassis body has its origin at the mass centre. The
 * layout fixes the order of the wheel frames, which is the order of the bodies handed to init
 * together with the steered count.
 */
#include "vehicle/VehicleBuilder.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "vehicle/RigidBodyFactory.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btMyDefaultMotionState.h"
#include "vehicle/btWheelCylinderShape.h"
#include "vehicle/btWheelShape.h"
#include "vehicle/btWheelSimpleShape.h"
#include "vehicle/btWheelTrainShape.h"

namespace {

const btVector3 unitScaling(1, 1, 1);

// Tests the fourth component too, so a plain (0, 0, 0) means "not given", while a caller who
// really wants a zero wheel offset can set w to a nonzero value. buildVehicle then copies only x,
// y and z, which drops the marker.
bool allZero(const btVector3& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0; }

// The compound's origin becomes the centre of mass.
void shiftChildren(btCompoundShape* compound, const btVector3& offset) {
    const int count = compound->getNumChildShapes();
    for (int i = 0; i < count; ++i) {
        btTransform child = compound->getChildTransform(i);
        child.setOrigin(child.getOrigin() - offset);
        // Only the last update recalculates the compound's bounding box, once all children are in
        // place. An offset of -0.4 H moves the children up by 0.4 H, leaving the origin below the
        // middle.
        compound->updateChildTransform(i, child, i == count - 1);
    }
}

btCollisionShape* makeWheelShape(unsigned short wheelType, btScalar radius, btScalar width) {
    // Only the low two bits choose the shape; the railway test in buildVehicle uses the same mask.
    // The axle runs along x.
    switch (wheelType & 3) {
        case WHEEL_SIMPLE: {
            btWheelSimpleShape* shape = new btWheelSimpleShape(radius, width);
            shape->setLocalScaling(unitScaling);
            return shape;
        }
        case WHEEL_TYRE: {
            btWheelShape* shape = new btWheelShape(radius, width, 16, btScalar(0.95));
            shape->setLocalScaling(unitScaling);
            return shape;
        }
        case WHEEL_TRAIN:
            return new btWheelTrainShape(radius, width, -1, -1);
        default:
            return new btWheelCylinderShape(btVector3(width / 2, radius, radius));
    }
}

// Wheel frames at a lengthwise position d of the model frame. Left wheels
// are turned half about the vertical so the model's outer face points out.
struct WheelFrames {
    btTransform start;
    btVector3 shift;
    btVector3 offset;  // front-right wheel (x, y, z)
    btAlignedObjectArray<btTransform> frames;

    void at(btScalar x, btScalar d, const btMatrix3x3& turn) {
        // The offset turns with the vehicle, but shift is added unrotated, in the axes of the
        // start transform's parent.
        const btVector3 position = start.getOrigin() + shift + start.getBasis() * btVector3(x, offset.y(), d);
        frames.push_back(btTransform(start.getBasis() * turn, position));
    }
    void right(btScalar d) { at(offset.x(), d, btMatrix3x3::getIdentity()); }
    void left(btScalar d) { at(-offset.x(), d, btMatrix3x3(btQuaternion(btVector3(0, 1, 0), SIMD_PI))); }
    void centre(btScalar d) { at(0, d, btMatrix3x3::getIdentity()); }
    void pair(btScalar d) {
        right(d);
        left(d);
    }
};

void layOutWheels(WheelFrames& w, unsigned short layout, int numWheels, btScalar spacing) {
    // The counts below subtract the frames already placed, so w.frames must be empty on entry.
    if (numWheels <= 0) return;
    const btScalar z = w.offset.z();
    const bool odd = numWheels % 2 == 1;
    switch (layout) {
        case WHEEL_LAYOUT_FRONT_GROUP: {
            if (odd) w.centre(z);
            const int p = numWheels / 2;
            // Pairs run from the foremost back to z: 6 wheels give z + 2, z + 1 and z spacings.
            // With 5, the single wheel takes z and the pairs stand at z + 2 and z + 1.
            for (int i = 0; i < p; ++i) w.pair(z + btScalar(p - 1 - i + (odd ? 1 : 0)) * spacing);
            break;
        }
        case WHEEL_LAYOUT_REAR_GROUP: {
            const int p = numWheels / 2;
            // The same pattern based at -z, but an odd wheel comes last, so the order stays front
            // to back.
            for (int i = 0; i < p; ++i) w.pair(-z + btScalar(p - 1 - i + (odd ? 1 : 0)) * spacing);
            if (odd) w.centre(-z);
            break;
        }
        // The rear axle is placed first, ahead of the front pairs in wheel order. Six wheels give
        // pairs at -z, z + spacing and z.
        case WHEEL_LAYOUT_REAR_AXLE: {
            if (odd)
                w.centre(-z);
            else
                w.pair(-z);
            const int p = (numWheels - w.frames.size()) / 2;
            for (int i = 0; i < p; ++i) w.pair(z + btScalar(p - 1 - i) * spacing);
            break;
        }
        // Front axle first, then the rear pairs: 6 wheels give z, -z + spacing and -z. One wheel
        // sits in the middle, and two stand in line.
        default: {
            if (numWheels == 1) {
                w.centre(0);
            } else if (numWheels == 2) {
                w.centre(z);
                w.centre(-z);
            } else {
                if (odd)
                    w.centre(z);
                else
                    w.pair(z);
                const int p = (numWheels - w.frames.size()) / 2;
                for (int i = 0; i < p; ++i) w.pair(-z + btScalar(p - 1 - i) * spacing);
            }
            break;
        }
    }
}

}  // namespace

btHinge2Vehicle* buildVehicle(const VehicleBuildContext& context, const btTransform& startTransform,
                              unsigned short numWheels, unsigned short numSteered, unsigned short driveMode,
                              unsigned short wheelType, unsigned short wheelLayout, btTriangleMeshEx& chassisMesh,
                              btTriangleMeshEx& wheelMesh, const btHACDCompoundShapeParams& hacdParams,
                              bool flatNormals, btScalar chassisMass, btScalar wheelMass,
                              const btVector3& massCenterOffset, const btVector3& wheelOffset,
                              const btVector3& wheelShift, btScalar wheelFriction, btCollisionShape* chassisShape,
                              btCollisionShape* wheelShape, btScalar suspensionTravel) {
    const btVector3 E = chassisMesh.getExtents();
    const btVector3 W = wheelMesh.getExtents();
    const btScalar radius = W.z() / 2;
    const btScalar width = W.x();
    // Neighbouring wheels of diameter 2 r are left a gap of 0.25 r.
    const btScalar spacing = btScalar(2.25) * radius;
    if (chassisMass <= 0) chassisMass = 100 * E.x() + E.y() + E.z();
    if (wheelMass <= 0) wheelMass = 20 * SIMD_PI * W.x() * W.y();
    btVector3 offset(wheelOffset.x(), wheelOffset.y(), wheelOffset.z());
    if (allZero(wheelOffset)) {
        // Assumes a centred chassis. For a body of (2, 1, 4) and a wheel of (0.4, 0.8, 0.8) this
        // gives (0.9, -0.7, 1.6): the wheel stands out 0.1 at the side, its centre is 0.2 below
        // the bottom and its front is level with the body's.
        offset =
            btVector3(btScalar(0.5) * E.x() - btScalar(0.25) * W.x(), btScalar(-0.5) * E.y() - btScalar(0.25) * W.z(),
                      btScalar(0.5) * E.z() - btScalar(0.5) * W.z());
    }
    const btVector3 centreOfMass(massCenterOffset.x(), massCenterOffset.y(), massCenterOffset.z());

    // Chassis.
    if (!chassisShape) {
        btHACDCompoundShape* compound = new btHACDCompoundShape(chassisMesh.getMeshInterface(), hacdParams);
        shiftChildren(compound, centreOfMass);
        // Drawn unshifted, at the model frame of the motion state.
        if (context.drawer) context.drawer->attachShapeMesh(compound, chassisMesh, flatNormals, unitScaling);
        chassisShape = compound;
    }
    btVector3 inertia(0, 0, 0);
    // A mass still zero after the default above makes a static body in Bullet, whose inertia stays
    // zero.
    if (chassisMass != 0) chassisShape->calculateLocalInertia(chassisMass, inertia);
    btMotionState* motionState = nullptr;
    if (allZero(massCenterOffset))
        motionState = new btDefaultMotionState(startTransform);
    else
        motionState = new btMyDefaultMotionState(startTransform, massCenterOffset);
    btRigidBody* chassis =
        new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(chassisMass, motionState, chassisShape, inertia));
    chassis->setContactProcessingThreshold(context.contactProcessingThreshold);
    if (context.world) context.world->addRigidBody(chassis, 1, -1);
    chassis->setFriction(btScalar(0.5));
    chassis->setRestitution(0);

    // Wheels.
    WheelFrames frames;
    frames.start = startTransform;
    frames.shift = btVector3(wheelShift.x(), wheelShift.y(), wheelShift.z());
    frames.offset = offset;
    layOutWheels(frames, wheelLayout, numWheels, spacing);
    // One shape serves all wheels, and none is made for a vehicle without wheels.
    if (!wheelShape && frames.frames.size() > 0) {
        wheelShape = makeWheelShape(wheelType, radius, width);
        if (context.drawer) context.drawer->attachShapeMesh(wheelShape, wheelMesh, false, unitScaling);
    }
    const bool railway = (wheelType & 3) == WHEEL_TRAIN;
    btAlignedObjectArray<btRigidBody*> wheels;
    for (int i = 0; i < frames.frames.size(); ++i) {
        btRigidBody* wheel = createFilteredRigidBody(context.world, context.contactProcessingThreshold, wheelMass,
                                                     frames.frames[i], wheelShape, -1, -1);
        wheel->setRestitution(0);
        wheel->setFriction(wheelFriction);
        if (railway)
            wheel->setCollisionFlags(wheel->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        wheels.push_back(wheel);
    }

    btHinge2Vehicle* vehicle = new btHinge2Vehicle();
    // Never more steered wheels than were laid out.
    const unsigned short steered = (unsigned short)btMin(int(numSteered), wheels.size());
    vehicle->init(context.world, chassis, wheels, steered, driveMode, suspensionTravel, -1, -1);
    if (context.allVehicles) context.allVehicles->push_back(vehicle);
    // Here the axle placed first is the rear one, and steering at the rear swings the vehicle the
    // opposite way.
    if (wheelLayout == WHEEL_LAYOUT_REAR_AXLE) vehicle->steeringInverted = true;
    // Bigger wheels centre faster.
    vehicle->autoCenterFactor *= 4 * radius;
    return vehicle;
}
