// Both trains of the full scene run three laps of their tracks at their top
// speed on their own (no key held): no wheel lifts off its rail, on the
// curves as on the straights, every coupling stays closed and every wheel on
// its rail. Read from the bodies after every fixed 1/60 s substep.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "SceneTestSupport.h"
#include "support/PhysicsWorld.h"
#include "vehicle/Railway.h"
#include "vehicle/btHinge2Vehicle.h"

namespace {

using scene_test::TestScene;

// allVehicles of the full scene: the locomotives and their wagons.
const int trainFirst[2] = {4, 17};
const int trainWagons[2] = {12, 8};
// Wheel centres rolling on the rails: the rail top (0.3) plus the groove
// floor's radius (0.21).
const btScalar rollingHeight = 0.51f;

// On one of the four arcs of the track frame (not a straight).
bool onCurve(const btVector3& p) { return btFabs(p.z()) > 294 && btFabs(p.x()) > 147; }

TEST(TrainWheelLiftTest, NoWheelLiftsOverThreeLapsAtTopSpeed) {
    std::unique_ptr<TestScene> scene(scene_test::makeScene());
    ASSERT_NE(scene, nullptr) << "no GL context";
    ASSERT_EQ(scene->allVehicles.size(), 26);
    scene_test::resetHeldKeys();
    const btTransform toTrack = trackTransform().inverse();

    btScalar turned[2] = {0, 0}, lastAngle[2], travelled[2] = {0, 0};
    btVector3 last[2];
    for (int k = 0; k < 2; ++k) {
        last[k] = toTrack * scene->allVehicles[trainFirst[k]]->getChassis()->getCenterOfMassPosition();
        lastAngle[k] = std::atan2(last[k].z(), last[k].x());
    }
    btScalar liftOnCurves[2] = {0, 0}, liftOnStraights[2] = {0, 0};
    btVector3 highestAt[2] = {btVector3(0, 0, 0), btVector3(0, 0, 0)};
    const int laps = 3;
    // The trains reach their speed and settle on the rails first.
    const int settle = 20 * 60;
    int substep = 0;
    for (; substep < 1500 * 60 && !(btFabs(turned[0]) >= laps * SIMD_2_PI && btFabs(turned[1]) >= laps * SIMD_2_PI);
         ++substep) {
        scene_test::stepSubsteps(*scene, 1);
        for (int k = 0; k < 2; ++k) {
            for (int v = 0; v <= trainWagons[k]; ++v) {
                btHinge2Vehicle* vehicle = scene->allVehicles[trainFirst[k] + v];
                for (int list = 0; list < 2; ++list) {
                    const btAlignedObjectArray<btRigidBody*>& wheels =
                        list == 0 ? vehicle->steeredWheels : vehicle->otherWheels;
                    for (int w = 0; w < wheels.size(); ++w) {
                        const btVector3 at = toTrack * wheels[w]->getCenterOfMassPosition();
                        ASSERT_GT(at.y(), rollingHeight - 0.1f)
                            << "train " << k << " vehicle " << v << " wheel " << w << " fell off at " << substep;
                        if (substep < settle) continue;
                        btScalar& worst = onCurve(at) ? liftOnCurves[k] : liftOnStraights[k];
                        if (at.y() - rollingHeight > btMax(liftOnCurves[k], liftOnStraights[k])) highestAt[k] = at;
                        worst = btMax(worst, at.y() - rollingHeight);
                    }
                }
            }
            if (substep % 60 != 0) continue;
            const btVector3 p = toTrack * scene->allVehicles[trainFirst[k]]->getChassis()->getCenterOfMassPosition();
            const btScalar angle = std::atan2(p.z(), p.x());
            turned[k] += btNormalizeAngle(angle - lastAngle[k]);
            lastAngle[k] = angle;
            travelled[k] += btVector3(p.x() - last[k].x(), 0, p.z() - last[k].z()).length();
            last[k] = p;
        }
        if (substep % 60 != 0) continue;
        for (int i = 0; i < scene->world->getNumConstraints(); ++i) {
            btTypedConstraint* joint = scene->world->getConstraint(i);
            if (joint->getConstraintType() != D6_CONSTRAINT_TYPE) continue;
            const btGeneric6DofConstraint* coupling = static_cast<const btGeneric6DofConstraint*>(joint);
            ASSERT_LT(quorvel_test::jointGap(*coupling), 0.5f)
                << "coupling " << i << " opened at " << substep / 60 << " s";
        }
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const btScalar seconds = btScalar(substep) / 60;
        std::printf(
            "train %d: %.1f laps, %.0f in %.0f s (%.1f units/s); highest wheel lift %.3f on the curves, "
            "%.3f on the straights, the highest at (%.1f, %.1f) of the track frame\n",
            k, btFabs(turned[k]) / SIMD_2_PI, travelled[k], seconds, travelled[k] / seconds, liftOnCurves[k],
            liftOnStraights[k], highestAt[k].x(), highestAt[k].z());
        EXPECT_GE(btFabs(turned[k]), laps * SIMD_2_PI);
        EXPECT_LT(liftOnCurves[k], 0.03f);
        EXPECT_LT(liftOnStraights[k], 0.03f);
    }
    EXPECT_EQ(scene_test::countConstraints(scene->world, D6_CONSTRAINT_TYPE), 20);
}

}  // namespace
