// Trains of the shipped models running at full speed on their rails, for a
// simulated minute on a long straight and through an arc of the real track:
// wheels stay on the rail lines without hopping, bodies above the rail tops,
// couplings closed, and the wheel cones guide without friction.
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "SceneBuildWorld.h"
#include "support/PhysicsWorld.h"
#include "vehicle/Railway.h"
#include "vehicle/Trains.h"
#include "vehicle/btRailwayCompoundShape.h"

namespace {

using vehicle_test::mediaModel;
using vehicle_test::SceneBuildWorld;

const btScalar railTop = 0.3f;
// Wheel centres on the rails: the rail top plus the groove floor's radius.
const btScalar rollingHeight = railTop + 0.21f;

// Horizontal centre lines of the rail boxes.
struct RailLines {
    btAlignedObjectArray<btVector3> from, to;

    explicit RailLines(const btAlignedObjectArray<btCollisionObject*>& rails) {
        for (int i = 0; i < rails.size(); ++i) {
            const btTransform& t = rails[i]->getWorldTransform();
            const btScalar half =
                static_cast<const btBoxShape*>(rails[i]->getCollisionShape())->getHalfExtentsWithMargin().z();
            const btVector3 along = t.getBasis().getColumn(2) * half;
            from.push_back(flat(t.getOrigin() - along));
            to.push_back(flat(t.getOrigin() + along));
        }
    }
    static btVector3 flat(const btVector3& v) { return btVector3(v.x(), 0, v.z()); }

    // Horizontal distance from p to the nearest rail line.
    btScalar distance(const btVector3& p) const {
        const btVector3 q = flat(p);
        btScalar best = BT_LARGE_FLOAT;
        for (int i = 0; i < from.size(); ++i) {
            const btVector3 d = to[i] - from[i];
            const btScalar t = btClamped((q - from[i]).dot(d) / d.length2(), btScalar(0), btScalar(1));
            best = btMin(best, (from[i] + t * d).distance(q));
        }
        return best;
    }
};

// The four shipped train models, fitted.
struct MediaTrainModels {
    btTriangleMeshEx wheel = mediaModel("./Media/train/wheel/trainWheel.obj");
    btTriangleMeshEx locomotive = mediaModel("./Media/train/locomotive/trainLocomotive.obj");
    btTriangleMeshEx wagon = mediaModel("./Media/train/wagon/trainWagon.obj");
    btTriangleMeshEx wagon2 = mediaModel("./Media/train/wagon2/trainWagon2.obj");
    TrainModels models = fitTrainModels(wheel, locomotive, wagon, wagon2);
    TrainShapes shapes;
};

// The worst of what the checks saw while the trains ran.
struct RunRecord {
    btScalar offRail = 0;
    btScalar lowestBody = BT_LARGE_FLOAT;
    btScalar highestHop = 0;  // of a wheel centre above its rolling height
    btScalar couplingGap = 0;
    int coneContacts = 0;
    int grippingConeContacts = 0;
    int treadContacts = 0;
    int treadContactsWithOtherFriction = 0;
    btScalar seconds = 0;
};

class TrainsOnRails : public ::testing::Test {
protected:
    SceneBuildWorld w{false};
    MediaTrainModels media;
    btAlignedObjectArray<btCollisionObject*> rails;
    btAlignedObjectArray<btGeneric6DofConstraint*> couplings;
    btAlignedObjectArray<btHinge2Vehicle*> trains[2];

    btAlignedObjectArray<btHinge2Vehicle*> addTrain(int track, int wagons) {
        trains[track] =
            buildTrain(w.context, w.drivableVehicles, media.models, media.shapes, track, wagons, &couplings);
        return trains[track];
    }

    void check(const RailLines& lines, RunRecord& r) {
        for (int i = 0; i < w.allVehicles.size(); ++i) {
            btHinge2Vehicle* v = w.allVehicles[i];
            btVector3 low, high;
            v->getChassis()->getAabb(low, high);
            r.lowestBody = btMin(r.lowestBody, low.y());
            for (int s = 0; s < 2; ++s) {
                const btAlignedObjectArray<btRigidBody*>& wheels = s == 0 ? v->steeredWheels : v->otherWheels;
                for (int k = 0; k < wheels.size(); ++k) {
                    const btVector3 centre = wheels[k]->getWorldTransform().getOrigin();
                    r.offRail = btMax(r.offRail, lines.distance(centre));
                    r.lowestBody = btMin(r.lowestBody, centre.y());
                    r.highestHop = btMax(r.highestHop, centre.y() - rollingHeight);
                }
            }
        }
        for (int i = 0; i < couplings.size(); ++i) {
            const btGeneric6DofConstraint* c = couplings[i];
            r.couplingGap = btMax(r.couplingGap, quorvel_test::jointGap(*c));
        }
    }

    // Frictions of the current wheel-on-rail contacts.
    void recordContacts(RunRecord& r) {
        btDispatcher* dispatcher = w.physics.world()->getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            const bool wheelIsA = std::string(a->getCollisionShape()->getName()) == "btWheelTrainShape";
            const btCollisionObject* wheel = wheelIsA ? a : b;
            const btCollisionObject* other = wheelIsA ? b : a;
            if (std::string(wheel->getCollisionShape()->getName()) != "btWheelTrainShape") continue;
            if (other->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE || !other->isStaticObject()) continue;
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                const int child = wheelIsA ? point.m_index0 : point.m_index1;
                if (child == 0) {
                    ++r.treadContacts;
                    const btScalar expected = wheel->getFriction() * other->getFriction();
                    if (btFabs(point.m_combinedFriction - expected) > 1e-5f) ++r.treadContactsWithOtherFriction;
                } else {
                    ++r.coneContacts;
                    if (point.m_combinedFriction != 0 || point.m_combinedRestitution != 0) ++r.grippingConeContacts;
                }
            }
        }
    }

    // Runs for `seconds`, or until done() says so (checked every tenth of a
    // second).
    RunRecord run(btScalar seconds, const std::function<bool()>& done = {}) {
        const RailLines lines(rails);
        RunRecord r;
        int step = 0;
        w.run(seconds, nullptr, {}, [&] {
            // Let the trains drop onto the rails first.
            if (++step > 120 && step % 6 == 0) {
                check(lines, r);
                recordContacts(r);
                if (done && done()) return false;
            }
            return true;
        });
        r.seconds = btScalar(step) / 60;
        return r;
    }

    // maxHop: how far a wheel may rise above its rolling height; the cone
    // walls reach 0.21 above the groove floor.
    void expectOnRails(const RunRecord& r, btScalar maxHop) {
        EXPECT_LT(r.offRail, 0.5f);
        EXPECT_GT(r.lowestBody, railTop);
        EXPECT_LT(r.couplingGap, 0.25f);
        EXPECT_LT(r.highestHop, maxHop);
        EXPECT_GT(r.coneContacts, 0);
        EXPECT_EQ(r.grippingConeContacts, 0);
        EXPECT_GT(r.treadContacts, 0);
        EXPECT_EQ(r.treadContactsWithOtherFriction, 0);
        std::printf(
            "off rail %.3f, lowest body %.3f, highest hop %.3f, coupling gap %.4f, cone contacts %d, tread contacts "
            "%d\n",
            r.offRail, r.lowestBody, r.highestHop, r.couplingGap, r.coneContacts, r.treadContacts);
    }

    btScalar travelled(const btHinge2Vehicle* locomotive, const btVector3& start) const {
        return RailLines::flat(const_cast<btHinge2Vehicle*>(locomotive)->getChassis()->getWorldTransform().getOrigin())
            .distance(RailLines::flat(start));
    }
};

TEST_F(TrainsOnRails, StayOnAStraightForAMinute) {
    // Both tracks along x = 539 of the track frame in pieces of 10, far
    // beyond where the trains get to at full speed.
    std::unique_ptr<btRailwayCompoundShape> straight(
        new btRailwayCompoundShape(1.5f, 0.075f, 0.15f, 1.125f, 2, 50, 0.01f));
    btAlignedObjectArray<btVector3> points;
    for (int z = -1500; z <= 1500; z += 10) points.push_back(btVector3(539, 0, btScalar(z)));
    straight->addPoints(&points[0], points.size());
    rails = createStaticChildObjects(w.physics.world(), trackTransform(), straight.get(), 0.25f, 0, -1, -1);
    EXPECT_EQ(straight->numOfCreatedDifferentBoxShapes, 1);
    straight.reset();

    addTrain(0, 3);
    addTrain(1, 3);
    const btVector3 start0 = trains[0][0]->getChassis()->getWorldTransform().getOrigin();
    const btVector3 start1 = trains[1][0]->getChassis()->getWorldTransform().getOrigin();
    // Guards against the hop at rail joints: the next piece's end face
    // kicked the wheels of a fast train up until they left the rails.
    expectOnRails(run(60), 0.05f);
    // Up to 70 rad/s on the groove floor (radius 0.21), 14.7 units/s, in a
    // few seconds, and on at that speed.
    EXPECT_GT(travelled(trains[0][0], start0), 800);
    EXPECT_GT(travelled(trains[1][0], start1), 800);
}

TEST_F(TrainsOnRails, StayOnTheRealTrackThroughAnArc) {
    rails = buildRailway(w.physics.world(), nullptr);
    addTrain(0, 3);
    const btTransform toTrack = trackTransform().inverse();
    // Up the straight and round the first arc, centre (147, 294), until the
    // last wagon is on the straight beyond it, heading -x at z = 686.
    btHinge2Vehicle* last = trains[0][3];
    const RunRecord r = run(300, [&] {
        const btVector3 at = toTrack * last->getChassis()->getWorldTransform().getOrigin();
        return at.x() < 140 && at.z() > 600;
    });
    // Where the chords of the arc meet, the cone walls lift the wheels a
    // little as they turn the train.
    expectOnRails(r, 0.18f);
    const btVector3 at = toTrack * last->getChassis()->getWorldTransform().getOrigin();
    EXPECT_LT(at.x(), 147) << at.x() << ", " << at.z();
    EXPECT_GT(at.z(), 600);
    EXPECT_LT(r.seconds, 120) << "at speed";
    std::printf("through the arc in %.1f simulated seconds\n", r.seconds);
}

}  // namespace
