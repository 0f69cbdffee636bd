// The road vehicles built from the shipped models, driven the way the scene
// drives them (commands, update, one 1/60 s substep): braked vehicles hold
// still, the trailer follows the truck through a turn within 90 degrees, the
// forks stay locked, rise under their motor and hold where locked, and each
// vehicle accelerates, brakes, reverses and turns on its wheels.
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "SceneBuildWorld.h"
#include "support/PhysicsWorld.h"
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
    // Full throttle at a town speed (12 rad/s, about 7 units/s, where the
    // steering still reaches 25 degrees), then throttle and left lock, a
    // scene tick at a time.
    built.truck->maxForwardVelocity = 12;
    w.run(5, built.truck, [](btHinge2Vehicle& v) { v.accelerate(); });
    w.run(
        6, built.truck,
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

// How each road vehicle drives from the shipped models on the scene's
// ground, the way a user drives it: full throttle from rest, a tap of brake,
// reversing, a turn at full lock, and weaving at top speed.
enum class RoadVehicle { car, truck, forklift };

struct DrivingCase {
    const char* name;
    RoadVehicle vehicle;
    btScalar secondsTo90Percent;  // of the top speed, from rest
    btScalar secondsToStop;       // from the top speed after one brake
    btScalar turnDegrees;         // at least, in 4 s at full lock from 4 s of throttle
};

struct RoadVehicleRig {
    SceneBuildWorld w{false};
    btTriangleMeshEx wheel = mediaModel("./Media/wheel/wheel.obj");
    btTriangleMeshEx body;
    btTriangleMeshEx trailer;
    btHinge2Vehicle* vehicle = nullptr;
    btHinge2Vehicle* towed = nullptr;

    explicit RoadVehicleRig(RoadVehicle kind) {
        // The scene's ground: 2000 x 2000, friction 0.75.
        w.ground = w.physics.addBox(btVector3(1000, 20, 1000), 0, btVector3(0, -20, 0));
        w.ground->setFriction(0.75f);
        wheel.centerAtOrigin();
        switch (kind) {
            case RoadVehicle::car:
                body = mediaModel("./Media/car/car.obj");
                vehicle = buildCar(w.context, w.drivableVehicles, body, wheel);
                break;
            case RoadVehicle::truck: {
                body = mediaModel("./Media/truck/engine/truckEngine.obj");
                trailer = mediaModel("./Media/truck/trailer/truckTrailer.obj");
                const TruckAndTrailer built =
                    buildTruckAndTrailer(w.context, w.drivableVehicles, &body, &trailer, wheel);
                vehicle = built.truck;
                towed = built.trailer;
                break;
            }
            case RoadVehicle::forklift: {
                body = mediaModel("./Media/forklift/forklift.obj");
                const Forklift built = buildForklift(w.context, w.drivableVehicles, body, wheel);
                EXPECT_TRUE(body.loadObj("./Media/forklift/forks.obj"));
                buildForks(w.context, built, body);
                vehicle = built.vehicle;
                break;
            }
        }
    }

    btScalar speed() const {
        const btRigidBody* chassis = vehicle->chassis;
        return chassis->getLinearVelocity().dot(chassis->getWorldTransform().getBasis().getColumn(2));
    }
    // Wheel speed at the commanded velocity: velocity x the driven wheels'
    // radius.
    btScalar groundSpeed(btScalar velocity) const {
        const btRigidBody* wheelBody = vehicle->driveMode == 1 ? vehicle->otherWheels[0] : vehicle->steeredWheels[0];
        btVector3 low, high;
        wheelBody->getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
        return velocity * (high.y() - low.y()) / 2;
    }
    btScalar up() const {
        btScalar lowest = vehicle->chassis->getWorldTransform().getBasis().getColumn(1).y();
        if (towed) lowest = btMin(lowest, towed->chassis->getWorldTransform().getBasis().getColumn(1).y());
        return lowest;
    }
    // How far the wheels have left their joints beyond the suspension travel.
    btScalar wheelDrift() const {
        btScalar worst = 0;
        for (const btHinge2Vehicle* v : {vehicle, towed}) {
            if (!v) continue;
            for (int list = 0; list < 2; ++list) {
                const btAlignedObjectArray<btHinge2Constraint*>& joints = list == 0 ? v->steeredJoints : v->otherJoints;
                for (int i = 0; i < joints.size(); ++i) {
                    btHinge2Constraint* j = joints[i];
                    const btScalar travel = -j->getTranslationalLimitMotor()->m_lowerLimit.z();
                    worst = btMax(worst, quorvel_test::jointGap(*j) - travel);
                }
            }
        }
        return worst;
    }
};

TEST(RoadVehiclesDriving, EachVehicleAcceleratesBrakesReversesTurnsAndWeavesOnItsWheels) {
    const DrivingCase cases[] = {
        {"car", RoadVehicle::car, 5, 4, 60},
        {"truck with trailer", RoadVehicle::truck, 5, 5, 20},
        {"forklift", RoadVehicle::forklift, 3, 3, 60},
    };
    for (const DrivingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoadVehicleRig rig(c.vehicle);
        btHinge2Vehicle* v = rig.vehicle;
        ASSERT_NE(v, nullptr);
        btScalar lowestUp = 1, drift = 0;
        auto watch = [&] {
            lowestUp = btMin(lowestUp, rig.up());
            drift = btMax(drift, rig.wheelDrift());
            return true;
        };
        auto throttle = [](btHinge2Vehicle& h) { h.accelerate(); };
        rig.w.run(2, v, {}, watch);  // settle on the wheels, braked

        // Full throttle from rest.
        const btScalar top = rig.groundSpeed(v->maxForwardVelocity);
        btScalar reached = -1;
        int ticks = 0;
        rig.w.run(10, v, throttle, [&] {
            ++ticks;
            if (reached < 0 && rig.speed() > 0.9f * top) reached = btScalar(ticks) / 60;
            return watch();
        });
        EXPECT_GT(reached, 0) << "top " << top << ", speed " << rig.speed();
        EXPECT_LT(reached, c.secondsTo90Percent);

        // One tap of the brake at the top speed.
        v->brake();
        btScalar stopped = -1;
        ticks = 0;
        rig.w.run(6, v, {}, [&] {
            ++ticks;
            if (stopped < 0 && btFabs(rig.speed()) < 0.3f) stopped = btScalar(ticks) / 60;
            return watch();
        });
        EXPECT_GT(stopped, 0);
        EXPECT_LT(stopped, c.secondsToStop);

        // Reversing from rest.
        rig.w.run(
            4, v, [](btHinge2Vehicle& h) { h.decelerate(); }, watch);
        const btScalar reverse = rig.speed();
        EXPECT_LT(reverse, 0.8f * rig.groundSpeed(v->maxBackwardVelocity));
        v->brake();
        rig.w.run(3, v, {}, watch);

        // A turn at full lock.
        rig.w.run(4, v, throttle, watch);
        const btScalar headingBefore = heading(v->chassis);
        rig.w.run(
            4, v,
            [](btHinge2Vehicle& h) {
                h.accelerate();
                h.steerLeft();
            },
            watch);
        const btScalar turned = angleBetween(heading(v->chassis), headingBefore);
        EXPECT_GT(turned, btRadians(c.turnDegrees));
        v->brake();
        rig.w.run(4, v, {}, watch);

        // Guards against rolling over: at the top speed, full lock each way
        // in turn overturned the car.
        rig.w.run(6, v, throttle, watch);
        int tick = 0;
        rig.w.run(
            12, v,
            [&](btHinge2Vehicle& h) {
                h.accelerate();
                if (tick++ / 150 % 2 == 0)
                    h.steerLeft();
                else
                    h.steerRight();
            },
            watch);

        EXPECT_GT(lowestUp, 0.9f);
        EXPECT_LT(drift, 0.05f);
        std::printf(
            "%s: 90%% of %.1f units/s in %.2f s, stopped in %.2f s, reversing at %.1f, turned %.0f degrees in 4 s, "
            "lowest up %.3f, wheel drift %.3f\n",
            c.name, top, reached, stopped, reverse, btDegrees(turned), lowestUp, drift);
    }
}
