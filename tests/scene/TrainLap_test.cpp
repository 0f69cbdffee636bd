// Both trains of the full scene run a whole lap of their tracks on their own
// (no key held), on their rails and with every wagon coupled. The world is
// stepped with the fixed 1/60 s substep and nothing is drawn.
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
const btScalar railTop = 0.3f;

// The rails as the world has them: static boxes 0.15 wide and 0.3 high,
// each along its local z axis.
struct Rail {
    btTransform toLocal;
    btScalar halfLength;
};

btAlignedObjectArray<Rail> railsOf(btCollisionWorld* world) {
    btAlignedObjectArray<Rail> rails;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world->getCollisionObjectArray()[i];
        if (btRigidBody::upcast(object) || object->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) continue;
        const btVector3 half = static_cast<const btBoxShape*>(object->getCollisionShape())->getHalfExtentsWithMargin();
        if (std::abs(half.x() - 0.075f) > 1e-3f || std::abs(half.y() - 0.15f) > 1e-3f) continue;
        rails.push_back(Rail{object->getWorldTransform().inverse(), half.z()});
    }
    return rails;
}

// Horizontal distance of a wheel centre from the nearest rail's centre line.
btScalar offRail(const btAlignedObjectArray<Rail>& rails, const btVector3& wheel) {
    btScalar best = BT_LARGE_FLOAT;
    for (int i = 0; i < rails.size(); ++i) {
        const btVector3 q = rails[i].toLocal * wheel;
        const btScalar beyond = btMax(std::abs(q.z()) - rails[i].halfLength, btScalar(0));
        best = btMin(best, q.x() * q.x() + beyond * beyond);
    }
    return std::sqrt(best);
}

// Signed horizontal distance of p (track frame) from the closed polyline;
// positive outside the loop (the loop is convex around the origin).
btScalar lateralOffset(const btAlignedObjectArray<btVector3>& line, const btVector3& p) {
    btScalar best = BT_LARGE_FLOAT;
    btVector3 nearest(0, 0, 0);
    const btVector3 flat(p.x(), 0, p.z());
    for (int i = 0; i < line.size(); ++i) {
        const btVector3 a = line[i];
        const btVector3 b = line[(i + 1) % line.size()];
        const btVector3 ab = b - a;
        const btScalar t = btClamped((flat - a).dot(ab) / ab.length2(), btScalar(0), btScalar(1));
        const btVector3 q = a + t * ab;
        const btScalar d = (flat - q).length();
        if (d < best) {
            best = d;
            nearest = q;
        }
    }
    return flat.length() >= nearest.length() ? best : -best;
}

struct LapState {
    btScalar lastAngle = 0;
    btScalar turned = 0;  // radians about the track centre, unwrapped
    btScalar travelled = 0;
    btVector3 last = btVector3(0, 0, 0);
    bool done = false;
};

TEST(TrainLapTest, BothLocomotivesCompleteALapOnTheirRailsWithEveryWagonCoupled) {
    std::unique_ptr<TestScene> scene(scene_test::makeScene());
    ASSERT_NE(scene, nullptr) << "no GL context";
    ASSERT_EQ(scene->allVehicles.size(), 26);
    scene_test::resetHeldKeys();
    const btTransform toTrack = trackTransform().inverse();
    const btAlignedObjectArray<btVector3> line = trackPolyline();
    const btAlignedObjectArray<Rail> rails = railsOf(scene->world);
    ASSERT_GT(rails.size(), 4 * 58);

    LapState laps[2];
    for (int k = 0; k < 2; ++k) {
        const btVector3 p = toTrack * scene->allVehicles[trainFirst[k]]->getChassis()->getCenterOfMassPosition();
        laps[k].lastAngle = std::atan2(p.z(), p.x());
        laps[k].last = p;
    }

    int seconds = 0;
    for (; seconds < 600 && !(laps[0].done && laps[1].done); ++seconds) {
        scene_test::simulate(*scene, 1.0f);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(::testing::Message() << "train " << k << " at " << seconds + 1 << " s");
            for (int v = 0; v <= trainWagons[k]; ++v) {
                btHinge2Vehicle* vehicle = scene->allVehicles[trainFirst[k] + v];
                const btVector3 chassis = toTrack * vehicle->getChassis()->getCenterOfMassPosition();
                ASSERT_GT(chassis.y(), railTop) << "vehicle " << v;
                // On its own track: 2.625 outside (train 0) or inside (train
                // 1) the centre line, give or take the arcs' chords.
                ASSERT_LT(std::abs(lateralOffset(line, chassis) - (k == 0 ? 2.625f : -2.625f)), 1.2f)
                    << "vehicle " << v;
                for (int list = 0; list < 2; ++list) {
                    const btAlignedObjectArray<btRigidBody*>& wheels =
                        list == 0 ? vehicle->steeredWheels : vehicle->otherWheels;
                    for (int w = 0; w < wheels.size(); ++w) {
                        const btVector3 at = wheels[w]->getCenterOfMassPosition();
                        ASSERT_LT(offRail(rails, at), 0.5f) << "vehicle " << v << " wheel " << w;
                        ASSERT_GT((toTrack * at).y(), railTop) << "vehicle " << v << " wheel " << w;
                    }
                }
            }
            LapState& lap = laps[k];
            const btVector3 p = toTrack * scene->allVehicles[trainFirst[k]]->getChassis()->getCenterOfMassPosition();
            const btScalar angle = std::atan2(p.z(), p.x());
            lap.turned += btNormalizeAngle(angle - lap.lastAngle);
            lap.lastAngle = angle;
            lap.travelled += (btVector3(p.x(), 0, p.z()) - btVector3(lap.last.x(), 0, lap.last.z())).length();
            lap.last = p;
            if (std::abs(lap.turned) >= SIMD_2_PI && !lap.done) {
                lap.done = true;
                std::printf("train %d: lap of %.0f units in %d s\n", k, lap.travelled, seconds + 1);
            }
        }
        // Every coupling still joins its two bodies.
        for (int i = 0; i < scene->world->getNumConstraints(); ++i) {
            btTypedConstraint* joint = scene->world->getConstraint(i);
            if (joint->getConstraintType() != D6_CONSTRAINT_TYPE) continue;
            const btGeneric6DofConstraint* coupling = static_cast<const btGeneric6DofConstraint*>(joint);
            ASSERT_TRUE(joint->isEnabled());
            ASSERT_LT(quorvel_test::jointGap(*coupling), 0.5f) << "coupling " << i << " at " << seconds + 1 << " s";
        }
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(laps[k].done) << "turned " << laps[k].turned << " rad, " << laps[k].travelled << " units in "
                                  << seconds << " s";
        // Opposite directions: train 0 heads +z on the straight at x = 539.
        EXPECT_GT(laps[k].turned * (k == 0 ? 1 : -1), 0);
        EXPECT_GT(laps[k].travelled, 4000);
    }
    EXPECT_EQ(scene_test::countConstraints(scene->world, D6_CONSTRAINT_TYPE), 20);
}

}  // namespace
