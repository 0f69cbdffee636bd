// The road vehicles built from the shipped models, driven the way the scene
// drives them (commands, update, one 1/60 s substep): braked vehicles hold
// still, the trailer follows the truck through a turn within 90 degrees, and
// the forks stay locked, rise under their motor and hold where locked.
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <gtest/gtest.h>

#include "SceneBuildWorld.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/RoadVehicles.h"

namespace {

using vehicle_test::mediaModel;
using vehicle_test::modelTransform;
using vehicle_test::SceneBuildWorld;

// Heading on the ground (radians about y) of a chassis' local z axis.
btScalar heading(const btRigidBody* chassis) {
    const btVector3 z = chassis->getWorldTransform().getBasis().getColumn(2);
    return btAtan2(z.x(), z.z());
}

btScalar angleBetween(btScalar a, btScalar b) { return btFabs(btNormalizeAngle(a - b)); }

btVector3 pivotInWorld(const btRigidBody& body, const btTransform& frame) {
    return body.getCenterOfMassTransform() * frame.getOrigin();
}

TEST(RoadVehiclesDriving, CarHoldsStillUntilDriven) {
    SceneBuildWorld w;
    btTriangleMeshEx car = mediaModel("./Media/car/car.obj");
    btTriangleMeshEx wheel = mediaModel("./Media/wheel/wheel.obj");
    wheel.centerAtOrigin();
    btHinge2Vehicle* v = buildCar(w.context, w.drivableVehicles, car, wheel);
    w.run(3, v);
    const btVector3 settled = modelTransform(v->getChassis()).getOrigin();
    w.run(2, v);
    EXPECT_LT(modelTransform(v->getChassis()).getOrigin().distance(settled), 0.05f);
    EXPECT_LT(v->getChassis()->getLinearVelocity().length(), 0.05f);
    // Standing on its wheels.
    EXPECT_GT(v->getChassis()->getWorldTransform().getBasis().getColumn(1).y(), 0.99f);
    w.run(4, v, [](btHinge2Vehicle& car) { car.accelerate(); });
    EXPECT_GT(modelTransform(v->getChassis()).getOrigin().z() - settled.z(), 0.5f);
}

TEST(RoadVehiclesDriving, TrailerFollowsTheTruckThroughATurn) {
    SceneBuildWorld w;
    btTriangleMeshEx truckMesh = mediaModel("./Media/truck/engine/truckEngine.obj");
    btTriangleMeshEx trailerMesh = mediaModel("./Media/truck/trailer/truckTrailer.obj");
    btTriangleMeshEx wheel = mediaModel("./Media/wheel/wheel.obj");
    wheel.centerAtOrigin();
    const TruckAndTrailer built = buildTruckAndTrailer(w.context, w.drivableVehicles, &truckMesh, &trailerMesh, wheel);
    ASSERT_NE(built.hitch, nullptr);
    btRigidBody* truck = built.truck->getChassis();
    btRigidBody* trailer = built.trailer->getChassis();
    btHingeConstraint* hitch = built.hitch;

    // The hitch pulls the trailer into place, the trailer ignores the keys.
    w.run(3, built.truck);
    EXPECT_LT(pivotInWorld(*truck, hitch->getAFrame()).distance(pivotInWorld(*trailer, hitch->getBFrame())), 0.1f);
    built.trailer->accelerate();
    built.trailer->steerLeft();
    EXPECT_FLOAT_EQ(built.trailer->engineVelocity, 0);
    EXPECT_FLOAT_EQ(built.trailer->steeringAngle, 0);

    const btVector3 truckStart = truck->getWorldTransform().getOrigin();
    const btVector3 trailerStart = trailer->getWorldTransform().getOrigin();
    const btScalar truckHeading0 = heading(truck);
    const btScalar trailerHeading0 = heading(trailer);
    btScalar widest = 0, gap = 0, lowestUp = 1;
    // Full throttle, then full throttle and left lock, a scene tick at a time,
    // staying well inside the 1000 x 1000 ground at the truck's top speed.
    w.run(5, built.truck, [](btHinge2Vehicle& v) { v.accelerate(); });
    w.run(
        5, built.truck,
        [](btHinge2Vehicle& v) {
            v.accelerate();
            v.steerLeft();
        },
        [&] {
            widest = btMax(widest, angleBetween(heading(truck), heading(trailer)));
            lowestUp = btMin(lowestUp, btMin(truck->getWorldTransform().getBasis().getColumn(1).y(),
                                             trailer->getWorldTransform().getBasis().getColumn(1).y()));
            gap = btMax(gap,
                        pivotInWorld(*truck, hitch->getAFrame()).distance(pivotInWorld(*trailer, hitch->getBFrame())));
            return true;
        });
    std::printf("truck turned %.1f degrees, trailer %.1f, widest hitch angle %.1f degrees, largest pivot gap %.3f\n",
                btDegrees(angleBetween(heading(truck), truckHeading0)),
                btDegrees(angleBetween(heading(trailer), trailerHeading0)), btDegrees(widest), gap);
    EXPECT_GT(angleBetween(heading(truck), truckHeading0), btRadians(30));
    EXPECT_GT(angleBetween(heading(trailer), trailerHeading0), btRadians(20));
    EXPECT_GT(truck->getWorldTransform().getOrigin().distance(truckStart), 10);
    EXPECT_GT(trailer->getWorldTransform().getOrigin().distance(trailerStart), 10);
    EXPECT_LT(widest, SIMD_HALF_PI);
    EXPECT_GT(widest, btRadians(5));
    EXPECT_LT(gap, 0.3f);
    // Both on their wheels all the way round.
    EXPECT_GT(lowestUp, 0.9f);
}

TEST(RoadVehiclesDriving, ForksRiseUnderTheirMotorAndHoldWhereLocked) {
    SceneBuildWorld w;
    btTriangleMeshEx forklift = mediaModel("./Media/forklift/forklift.obj");
    btTriangleMeshEx wheel = mediaModel("./Media/wheel/wheel.obj");
    wheel.centerAtOrigin();
    const Forklift built = buildForklift(w.context, w.drivableVehicles, forklift, wheel);
    ASSERT_TRUE(forklift.loadObj("./Media/forklift/forks.obj"));
    ForkRecord* record = buildForks(w.context, built, forklift);
    ASSERT_NE(record, nullptr);
    btSliderConstraint* slider = record->slider;
    const btRigidBody& forks = slider->getRigidBodyB();
    auto position = [&] {
        slider->calculateTransforms(slider->getRigidBodyA().getCenterOfMassTransform(),
                                    forks.getCenterOfMassTransform());
        slider->testLinLimits();
        return slider->getLinearPos();
    };

    // Before any motor command the forks stay at -0.45 (once the forklift
    // has dropped onto its wheels and the slider has pulled the forks in).
    w.run(1, built.vehicle);
    btScalar lowest = BT_LARGE_FLOAT, highest = -BT_LARGE_FLOAT;
    w.run(3, built.vehicle, {}, [&] {
        lowest = btMin(lowest, position());
        highest = btMax(highest, position());
        return true;
    });
    EXPECT_NEAR(lowest, -0.45f, 0.05f);
    EXPECT_NEAR(highest, -0.45f, 0.05f);
    const btScalar restHeight = forks.getWorldTransform().getOrigin().y();

    // Regression: the motor force was handed to Bullet unscaled, too weak to
    // lift the 30 kg forks. F7 held: up at 1.75.
    w.run(0.5f, built.vehicle, [&](btHinge2Vehicle&) { record->drive(record->motorVelocity); });
    const btScalar raised = position();
    EXPECT_GT(raised, 0.1f);
    EXPECT_GT(forks.getWorldTransform().getOrigin().y() - restHeight, 0.5f);
    record->lock();
    EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), slider->getUpperLinLimit());
    w.run(2, built.vehicle);
    EXPECT_NEAR(position(), slider->getLowerLinLimit(), 0.05f);
    EXPECT_NEAR(position(), raised, 0.1f);

    // All the way up, then F8 held brings them back down to the bottom.
    w.run(3, built.vehicle, [&](btHinge2Vehicle&) { record->drive(record->motorVelocity); });
    EXPECT_NEAR(position(), record->upperLimit, 0.1f);
    w.run(3, built.vehicle, [&](btHinge2Vehicle&) { record->drive(-record->motorVelocity); });
    EXPECT_NEAR(position(), record->lowerLimit, 0.1f);
    record->lock();
    EXPECT_NEAR(slider->getLowerLinLimit(), record->lowerLimit, 0.1f);
}

}  // namespace
