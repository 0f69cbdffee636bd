// The road vehicles: fitting formulas with box models of known extents,
// the hitch and the forks' slider, fork records.
#include "vehicle/RoadVehicles.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <gtest/gtest.h>

#include "SceneBuildWorld.h"
#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/ForkRecord.h"

namespace {

using vehicle_test::boxModel;
using vehicle_test::modelTransform;
using vehicle_test::SceneBuildWorld;

// Returns the steered wheels before the others, whichever end of the vehicle they are on, and the
// index checks below rely on that order. For the truck, entries 0 and 1 are the front pair; for
// the forklift they are the rear pair. The array holds plain pointers, so the vehicle keeps its
// wheels.
btAlignedObjectArray<btRigidBody*> wheelsOf(const btHinge2Vehicle* v) {
    btAlignedObjectArray<btRigidBody*> wheels;
    for (int i = 0; i < v->steeredWheels.size(); ++i) wheels.push_back(v->steeredWheels[i]);
    for (int i = 0; i < v->otherWheels.size(); ++i) wheels.push_back(v->otherWheels[i]);
    return wheels;
}

// The static_cast is unchecked, so the chassis must have been built with a btMyDefaultMotionState.
// modelTransform in SceneBuildWorld.h tests the type instead and falls back to the body's own
// transform.
btVector3 centreOfMassOffset(const btHinge2Vehicle* v) {
    return static_cast<const btMyDefaultMotionState*>(const_cast<btHinge2Vehicle*>(v)->getChassis()->getMotionState())
        ->massCenterOffset;
}

TEST(RoadVehicles, CarIsFittedAndHeldStill) {
    SceneBuildWorld w;
    // Both models are twice the size expected after fitting: the car goes from 4 x 3 x 8 to 2 x
    // 1.5 x 4, and the wheel from 0.4 x 1.5 x 1.5 to 0.2 x 0.75 x 0.75. The car is also moved off
    // the origin, so the centre check further down fails unless the fitting recentres the mesh.
    btTriangleMeshEx car = boxModel(btVector3(4, 3, 8));
    car.translate(btVector3(1, 2, 3));
    btTriangleMeshEx wheel = boxModel(btVector3(0.4f, 1.5f, 1.5f));
    btHinge2Vehicle* v = buildCar(w.context, w.drivableVehicles, car, wheel);
    ASSERT_EQ(w.drivableVehicles.size(), 1);
    EXPECT_EQ(w.drivableVehicles[0], v);
    // buildCar changes the caller's meshes in place, which is why the fitted sizes can be read
    // from car and wheel after the call.
    EXPECT_NEAR_VEC(car.getExtents(), btVector3(2, 1.5f, 4), 1e-5f);
    EXPECT_NEAR_VEC(car.getCenter(), btVector3(0, 0, 0), 1e-5f);
    EXPECT_NEAR_VEC(wheel.getExtents(), btVector3(0.2f, 0.75f, 0.75f), 1e-5f);
    EXPECT_NEAR_VEC(modelTransform(v->getChassis()).getOrigin(), btVector3(0, 1.5f, 0), 1e-5f);
    // The offset is 0.15 of the fitted height 1.5, downwards. It is given in the model frame, so
    // it is checked apart from the model origin above.
    EXPECT_NEAR_VEC(centreOfMassOffset(v), btVector3(0, -0.225f, 0), 1e-6f);
    // Automatic masses: 100 Ex + Ey + Ez and 20 pi Wx Wy.
    EXPECT_NEAR(1 / v->getChassis()->getInvMass(), 205.5f, 1e-3f);
    // Bullet stores the inverse mass, so masses are compared through 1 / getInvMass(). Here 20 pi
    // x 0.2 x 0.75 gives about 9.42 per wheel.
    EXPECT_NEAR(1 / v->steeredWheels[0]->getInvMass(), 20 * SIMD_PI * 0.2f * 0.75f, 1e-3f);
    // Automatic wheel offset (0.5 Ex - 0.25 Wx, -0.5 Ey - 0.25 Wz, 0.5 Ez - 0.5 Wz).
    EXPECT_NEAR_VEC(v->steeredWheels[0]->getWorldTransform().getOrigin(), btVector3(0.95f, 1.5f - 0.9375f, 1.625f),
                    1e-5f);
    EXPECT_EQ(v->driveMode, 0);
    EXPECT_FLOAT_EQ(v->maxForwardVelocity, 35);
    EXPECT_FLOAT_EQ(v->engineVelocity, 0);
    EXPECT_FLOAT_EQ(v->steeredWheels[0]->getFriction(), 1.0f);
}

struct TruckWithTrailer {
    SceneBuildWorld w;
    btTriangleMeshEx truck = boxModel(btVector3(2.6f, 3, 6));
    btTriangleMeshEx trailer = boxModel(btVector3(5.2f, 6.4f, 18));
    btTriangleMeshEx wheel = boxModel(btVector3(0.3f, 1, 1));
    TruckAndTrailer built = buildTruckAndTrailer(w.context, w.drivableVehicles, &truck, &trailer, wheel);
};

TEST(RoadVehicles, TruckFitting) {
    TruckWithTrailer t;
    btHinge2Vehicle* truck = t.built.truck;
    ASSERT_NE(truck, nullptr);
    EXPECT_NEAR_VEC(t.built.truckExtents, btVector3(2.6f, 3, 6), 1e-5f);
    // A quarter of the height 3 downwards and a quarter of the length 6 along z.
    EXPECT_NEAR_VEC(centreOfMassOffset(truck), btVector3(0, -0.75f, 1.5f), 1e-5f);
    EXPECT_NEAR(t.wheel.getExtents().x(), 0.52f, 1e-5f);
    // The wheel radius is read from the fitted mesh, so the expected positions of the rear axles
    // follow whatever size the fitting gave the wheel.
    const btScalar r = t.wheel.getExtents().z() / 2;
    // Front pair, then the two rear pairs at -2.4 + 2.25 r and -2.4, all at
    // wheel offset (1.17, -1.65) from the start (20, 3, 0).
    const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(truck);
    ASSERT_EQ(wheels.size(), 6);
    // The two rear axles are 2.25 r apart while a wheel is 2 r across, which leaves a gap of a
    // quarter radius between the tyres.
    const btScalar zs[3] = {2.4f, -2.4f + 2.25f * r, -2.4f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Even entries are the wheels on the +x side and i / 2 picks the axle. Entry 3, for
        // example, is expected at x = 20 - 1.17 on the axle at zs[1].
        const btScalar x = i % 2 == 0 ? 1.17f : -1.17f;
        EXPECT_NEAR_VEC(wheels[i]->getWorldTransform().getOrigin(), btVector3(20 + x, 3 - 1.65f, zs[i / 2]), 1e-4f);
        EXPECT_STREQ(wheels[i]->getCollisionShape()->getName(), "btWheelShape");
        EXPECT_FLOAT_EQ(wheels[i]->getFriction(), 2.0f);
    }
    EXPECT_EQ(truck->driveMode, 1);
    EXPECT_EQ(truck->steeredWheels.size(), 2);
    EXPECT_FLOAT_EQ(1 / truck->getChassis()->getInvMass(), 750);
    EXPECT_FLOAT_EQ(1 / wheels[0]->getInvMass(), 37.5f);
    EXPECT_FLOAT_EQ(truck->maxForwardVelocity, 27);
    EXPECT_FLOAT_EQ(truck->maxBackwardVelocity, -10);
    EXPECT_FLOAT_EQ(truck->engineVelocity, 0);
    // The model is turned half about y.
    EXPECT_NEAR_VEC(modelTransform(truck->getChassis()).getOrigin(), btVector3(20, 3, 0), 1e-5f);
}

TEST(RoadVehicles, TrailerFittingAndHitch) {
    TruckWithTrailer t;
    btHinge2Vehicle* trailer = t.built.trailer;
    ASSERT_NE(trailer, nullptr);
    // Scaled to the truck's width 2.6.
    EXPECT_NEAR_VEC(t.built.trailerExtents, btVector3(2.6f, 3.2f, 9), 1e-4f);
    EXPECT_NEAR_VEC(modelTransform(trailer->getChassis()).getOrigin(), btVector3(20, 5, -6.6f), 1e-4f);
    EXPECT_NEAR_VEC(centreOfMassOffset(trailer), btVector3(0, -1.12f, -2.25f), 1e-5f);
    EXPECT_TRUE(trailer->engineLocked);
    EXPECT_TRUE(trailer->steeringLocked);
    EXPECT_EQ(trailer->steeredWheels.size(), 0);
    // The trailer has its engine and steering locked and stays out of the drivable list, which
    // holds the truck alone. It is still entered in allVehicles, through which SceneBuildWorld
    // deletes it.
    EXPECT_EQ(t.w.drivableVehicles.size(), 1);
    EXPECT_FLOAT_EQ(1 / trailer->getChassis()->getInvMass(), 300);
    // Two pairs at the rear, sharing the truck's wheel shape.
    const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(trailer);
    ASSERT_EQ(wheels.size(), 4);
    const btScalar r = t.wheel.getExtents().z() / 2;
    // The rear axle lies 0.45 of the trailer's length behind its origin, at -6.6 - 4.05 = -10.65,
    // and the other axle 2.25 r ahead of that. The height works out at 5 - 1.44 - 0.46875 = 3.09,
    // so the trailer's wheels start well above the truck's at 1.35.
    const btScalar z = 0.45f * 9;
    const btScalar y = 5 - 0.45f * 3.2f - 0.15625f * 3;
    EXPECT_NEAR_VEC(wheels[0]->getWorldTransform().getOrigin(), btVector3(20 + 1.17f, y, -6.6f - z + 2.25f * r), 1e-4f);
    EXPECT_NEAR_VEC(wheels[3]->getWorldTransform().getOrigin(), btVector3(20 - 1.17f, y, -6.6f - z), 1e-4f);
    // Comparing pointers shows that the shape is shared and not merely equal. Shared shapes are
    // the reason SceneBuildWorld collects shapes in a set before deleting them; deleting one per
    // wheel would free the same shape repeatedly.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheels[i]->getCollisionShape(), t.built.truck->steeredWheels[0]->getCollisionShape());

    btHingeConstraint* hitch = t.built.hitch;
    ASSERT_NE(hitch, nullptr);
    // The order of the bodies matters: frame A is expressed in the truck's body frame and frame B
    // in the trailer's, both measured from the centre of mass and not from the model origin.
    EXPECT_EQ(&hitch->getRigidBodyA(), t.built.truck->getChassis());
    EXPECT_EQ(&hitch->getRigidBodyB(), trailer->getChassis());
    EXPECT_NEAR_VEC(hitch->getAFrame().getOrigin(), btVector3(0, -0.15f, -3.6f), 1e-5f);
    EXPECT_NEAR_VEC(hitch->getBFrame().getOrigin(), btVector3(0, -0.04f, 5.85f), 1e-5f);
    // A Bullet hinge turns about the z axis of its frames, so column 2 pointing up in both bodies
    // makes the trailer swing sideways behind the truck. The limits below allow a quarter turn to
    // either side.
    EXPECT_NEAR_VEC(hitch->getAFrame().getBasis().getColumn(2), btVector3(0, 1, 0), 1e-6f);
    EXPECT_NEAR_VEC(hitch->getBFrame().getBasis().getColumn(2), btVector3(0, 1, 0), 1e-6f);
    EXPECT_NEAR(hitch->getLowerLimit(), -SIMD_HALF_PI, 1e-6f);
    EXPECT_NEAR(hitch->getUpperLimit(), SIMD_HALF_PI, 1e-6f);
    EXPECT_FLOAT_EQ(hitch->getLimitSoftness(), 0.9f);
    EXPECT_FLOAT_EQ(hitch->getLimitBiasFactor(), 0.3f);
    EXPECT_FLOAT_EQ(hitch->getLimitRelaxationFactor(), 1.0f);
    // No collisions between truck and trailer.
    EXPECT_FALSE(t.built.truck->getChassis()->checkCollideWithOverride(trailer->getChassis()));
}

// Which of truck and trailer exist, and whether they are hitched.
TEST(RoadVehicles, MissingModelsLeaveTheirVehicleOut) {
    struct Case {
        bool truck, trailer;
    };
    // The three combinations with something missing; the case with both models is covered by
    // TruckWithTrailer. A null pointer passed to buildTruckAndTrailer marks the missing model.
    const Case cases[] = {{true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.truck << c.trailer);
        SceneBuildWorld w;
        btTriangleMeshEx truck = boxModel(btVector3(2.6f, 3, 6));
        btTriangleMeshEx trailer = boxModel(btVector3(2.6f, 3.2f, 9));
        btTriangleMeshEx wheel = boxModel(btVector3(0.3f, 1, 1));
        const TruckAndTrailer built = buildTruckAndTrailer(w.context, w.drivableVehicles, c.truck ? &truck : nullptr,
                                                           c.trailer ? &trailer : nullptr, wheel);
        EXPECT_EQ(built.truck != nullptr, c.truck);
        EXPECT_EQ(built.trailer != nullptr, c.trailer);
        // Holds for every case, since a hitch needs both bodies. The counts below differ because a
        // trailer is entered in allVehicles but not in the drivable list.
        EXPECT_EQ(built.hitch, nullptr);
        EXPECT_EQ(w.drivableVehicles.size(), c.truck ? 1 : 0);
        EXPECT_EQ(w.allVehicles.size(), int(c.truck) + int(c.trailer));
        // Without a truck the trailer's origin lies at z = -4.5, half its length 9 behind the
        // start, instead of the -6.6 it gets behind a truck. The wheel width is still 0.2 x 2.6 =
        // 0.52, now taken from the trailer's own width.
        if (c.trailer && !c.truck) {
            // Its own size, wheels fitted as the truck's, front end at the
            // truck's start.
            EXPECT_NEAR_VEC(built.trailerExtents, btVector3(2.6f, 3.2f, 9), 1e-4f);
            EXPECT_NEAR(wheel.getExtents().x(), 0.52f, 1e-5f);
            EXPECT_NEAR_VEC(modelTransform(built.trailer->getChassis()).getOrigin(), btVector3(20, 5, -4.5f), 1e-4f);
            EXPECT_EQ(built.trailer->otherWheels.size(), 4);
        }
    }
}

// Builds the forklift and then its forks. The world is declared first and so destroyed last; its
// destructor deletes the slider and the fork record, so record must not be deleted by a test.
struct ForkliftWithForks {
    SceneBuildWorld w;
    // A forklift 2 wide, 3 high and 4 long whose origin is not its centre.
    btTriangleMeshEx forklift = boxModel(btVector3(2, 3, 4));
    btTriangleMeshEx wheel = boxModel(btVector3(0.4f, 1, 1));
    Forklift built;
    ForkRecord* record = nullptr;
    btTriangleMeshEx forks = boxModel(btVector3(1, 1.5f, 1.2f));

    // The calls are in the constructor body because their order counts: the mesh has to be moved
    // before it is fitted, and buildForks needs the finished forklift for its chassis and extents.
    ForkliftWithForks() {
        forklift.translate(btVector3(0, 0.25f, 0.1f));
        built = buildForklift(w.context, w.drivableVehicles, forklift, wheel);
        record = buildForks(w.context, built, forks);
    }
    btSliderConstraint* slider() const { return record->slider; }
};

TEST(RoadVehicles, ForkliftFitting) {
    ForkliftWithForks f;
    btHinge2Vehicle* v = f.built.vehicle;
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR_VEC(f.built.extents, btVector3(2, 3, 4), 1e-5f);
    EXPECT_EQ(f.forklift.meshSubParts.size(), 0);  // emptied for the forks
    EXPECT_NEAR_VEC(modelTransform(v->getChassis()).getOrigin(), btVector3(-20, 3, 0), 1e-5f);
    EXPECT_NEAR_VEC(centreOfMassOffset(v), btVector3(0, -1.2f, -0.5f), 1e-5f);
    // Wheel mesh 1.5 high: (0.6, 1.5, 1.5); offset (0.5 Wf - 0.35 ww,
    // 0.55 wh - 0.5 Hf, 0.425 Lf - 0.5 wl) = (0.79, -0.675, 0.95). The rear
    // pair is made first and steers.
    const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(v);
    ASSERT_EQ(wheels.size(), 4);
    // Worked from the start (-20, 3, 0): x is -20 + 0.79 = -19.21 or -20 - 0.79 = -20.79, y is 3 -
    // 0.675 = 2.325, and z is 0.95 to either side. The steered pair at -0.95 comes first in
    // wheelsOf.
    const btVector3 positions[4] = {btVector3(-19.21f, 2.325f, -0.95f), btVector3(-20.79f, 2.325f, -0.95f),
                                    btVector3(-19.21f, 2.325f, 0.95f), btVector3(-20.79f, 2.325f, 0.95f)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR_VEC(wheels[i]->getWorldTransform().getOrigin(), positions[i], 1e-4f) << i;
    // Turning the rear wheels swings a vehicle to the opposite side from turning front wheels by
    // the same angle, hence the inverted steering.
    EXPECT_TRUE(v->steeringInverted);
    EXPECT_EQ(v->driveMode, 0);
    EXPECT_FLOAT_EQ(1 / v->getChassis()->getInvMass(), 400);
    EXPECT_FLOAT_EQ(1 / wheels[0]->getInvMass(), 20);
    EXPECT_FLOAT_EQ(v->maxForwardVelocity, 10);
    EXPECT_FLOAT_EQ(v->maxBackwardVelocity, -7.5f);
    EXPECT_FLOAT_EQ(v->engineVelocity, 0);
    ASSERT_EQ(f.w.drivableVehicles.size(), 1);
    // Suspension travel 0.075 given, not automatic.
    btVector3 low;
    v->steeredJoints[0]->getLinearLowerLimit(low);
    EXPECT_NEAR(low.z(), -0.075f, 1e-6f);
}

TEST(RoadVehicles, ForksOnTheirSlider) {
    ForkliftWithForks f;
    // Must come before slider(), which dereferences the record without a check.
    ASSERT_NE(f.record, nullptr);
    btSliderConstraint* slider = f.slider();
    btRigidBody* forks = &const_cast<btRigidBody&>(slider->getRigidBodyB());
    EXPECT_EQ(&slider->getRigidBodyA(), f.built.vehicle->getChassis());
    // Forks 2/3 of the forklift's width, origin at the bottom rear edge.
    EXPECT_NEAR(f.forks.getExtents().x(), 4.0f / 3, 1e-5f);
    // Only the width has a fixed expected value. Height and depth are read back from the fitted
    // mesh, and a centre at (0, h.y, h.z) means the mesh starts at y = 0 and z = 0.
    const btVector3 h = f.forks.getHalfExtents();
    EXPECT_NEAR_VEC(f.forks.getCenter(), btVector3(0, h.y(), h.z()), 1e-5f);
    // A forklift of length 4: body at (-20, 3, 2.63), frame in A (0, 1.2, 2.63).
    EXPECT_NEAR_VEC(forks->getWorldTransform().getOrigin(), btVector3(-20, 3, 2.63f), 1e-5f);
    EXPECT_NEAR_VEC(slider->getFrameOffsetA().getOrigin(), btVector3(0, 1.2f, 2.63f), 1e-5f);
    EXPECT_NEAR_VEC(slider->getFrameOffsetB().getOrigin(), btVector3(0, h.y(), 0), 1e-5f);
    // The slider axis (the frames' x) is vertical.
    EXPECT_NEAR_VEC(slider->getFrameOffsetA().getBasis().getColumn(0), btVector3(0, 1, 0), 1e-6f);
    EXPECT_NEAR_VEC(slider->getFrameOffsetB().getBasis().getColumn(0), btVector3(0, 1, 0), 1e-6f);
    EXPECT_TRUE(slider->getUseLinearReferenceFrameA());
    // Equal limits hold the forks at the bottom of their range until they are driven. The full
    // range from -0.45 to 2.5 is kept in the ForkRecord, because the slider's own limits are
    // overwritten by locking.
    EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), -0.45f);
    EXPECT_FLOAT_EQ(slider->getUpperLinLimit(), -0.45f);
    EXPECT_FLOAT_EQ(slider->getLowerAngLimit(), 0);
    EXPECT_FLOAT_EQ(slider->getUpperAngLimit(), 0);
    EXPECT_FALSE(slider->getPoweredLinMotor());
    // Collisions between forklift and forks stay enabled.
    EXPECT_TRUE(f.built.vehicle->getChassis()->checkCollideWithOverride(forks));
    EXPECT_FLOAT_EQ(1 / forks->getInvMass(), 30);
    EXPECT_FLOAT_EQ(forks->getFriction(), 0.75f);
    // The name matters beyond this check: SceneBuildWorld uses it to decide whether a compound's
    // child shapes have to be deleted too.
    EXPECT_STREQ(forks->getCollisionShape()->getName(), "btHACDCompoundShape");

    // forkRecords is global. A count of 1 depends on earlier tests having emptied it, which
    // ~SceneBuildWorld does through deleteForkRecords.
    ASSERT_EQ(forkRecords.size(), 1);
    EXPECT_EQ(forkRecords[0], f.record);
    EXPECT_FLOAT_EQ(f.record->lowerLimit, -0.45f);
    EXPECT_FLOAT_EQ(f.record->upperLimit, 2.5f);
    EXPECT_FLOAT_EQ(f.record->motorForce, 60.0f);
    EXPECT_FLOAT_EQ(f.record->motorVelocity, 1.75f);
    // The user value on the chassis is the record's position in forkRecords counted from 1, so 1
    // leads to forkRecords[0] and a chassis without a value has no forks.
    EXPECT_EQ(btCollisionObjectUserPointer::getUserValue(f.built.vehicle->getChassis()), 1);
    EXPECT_EQ(findForkRecord(f.built.vehicle->getChassis()), f.record);
}

TEST(RoadVehicles, ForksNeedTheForklift) {
    SceneBuildWorld w;
    btTriangleMeshEx forks = boxModel(btVector3(1, 1.5f, 1.2f));
    // A default-made Forklift stands for one that was not built. No record may be left behind
    // either, as it would have no slider to drive.
    EXPECT_EQ(buildForks(w.context, Forklift(), forks), nullptr);
    EXPECT_EQ(forkRecords.size(), 0);
}

TEST(ForkRecord, FindAndDriveAndLock) {
    quorvel_test::PhysicsWorld physics;
    btRigidBody* a = physics.addBox(btVector3(1, 1, 1), 10, btVector3(0, 5, 0));
    btRigidBody* b = physics.addBox(btVector3(0.5f, 0.5f, 0.5f), 1, btVector3(0, 7, 0));
    // The slider lives on the stack and is not added to the world. Nothing steps it, so each check
    // sees exactly what the ForkRecord calls wrote.
    btSliderConstraint slider(*a, *b, btTransform::getIdentity(), btTransform::getIdentity(), true);
    forkRecords.push_back(new ForkRecord{&slider, -0.45f, 2.5f, 8.0f, 1.75f});
    EXPECT_EQ(findForkRecord(a), nullptr);  // no userValue yet
    btCollisionObjectUserPointer::setUserValue(a, 1);
    EXPECT_EQ(findForkRecord(a), forkRecords[0]);
    // With one record in the list, 2 points past its end; the lookup has to return null instead of
    // reading beyond the array.
    btCollisionObjectUserPointer::setUserValue(a, 2);
    EXPECT_EQ(findForkRecord(a), nullptr);
    EXPECT_EQ(findForkRecord(nullptr), nullptr);

    ForkRecord& r = *forkRecords[0];
    // Driving reopens the limits to the record's full range before the motor can move anything; a
    // locked slider has equal limits and would stay put. The sign of the velocity gives the
    // direction.
    r.drive(-1.75f);
    EXPECT_FLOAT_EQ(slider.getLowerLinLimit(), -0.45f);
    EXPECT_FLOAT_EQ(slider.getUpperLinLimit(), 2.5f);
    EXPECT_TRUE(slider.getPoweredLinMotor());
    EXPECT_FLOAT_EQ(slider.getTargetLinMotorVelocity(), -1.75f);
    // 8 per 1/60 s substep.
    EXPECT_FLOAT_EQ(slider.getMaxLinMotorForce(), 480);

    // Locking at the current position, clamped to the range (the slider's x
    // axis is world x here).
    struct LockCase {
        btScalar position, locked;
    };
    // Above the range, below it, inside it and exactly on its lower end. The first case leaves
    // both slider limits at 2.5 and the second expects -0.45, so lock() must clamp to the record's
    // range and not to the slider's current limits.
    const LockCase cases[] = {{3.0f, 2.5f}, {-1, -0.45f}, {1.2f, 1.2f}, {-0.45f, -0.45f}};
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.position);
        // Body a stands at (0, 5, 0) and both frames are identity, so b's x is the slider
        // position. No step follows, so lock() has to work the position out from the bodies'
        // present transforms.
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.position, 5, 0)));
        r.lock();
        EXPECT_FALSE(slider.getPoweredLinMotor());
        EXPECT_NEAR(slider.getLowerLinLimit(), c.locked, 1e-5f);
        EXPECT_NEAR(slider.getUpperLinLimit(), c.locked, 1e-5f);
    }
    // This test has no SceneBuildWorld to clean up after it, so it empties the global list and
    // frees a's user pointer itself. The record merely points to the slider, which goes away with
    // the stack.
    deleteForkRecords();
    EXPECT_EQ(forkRecords.size(), 0);
    btCollisionObjectUserPointer::deleteUserPointer(a);
}

}  // namespace
