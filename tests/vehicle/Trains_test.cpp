// The trains: fitting and start positions on both tracks, locomotive and
// wagon settings, colours, couplings, and shape reuse, with box models.
#include "vehicle/Trains.h"

#include <BulletDynamics/ConstraintSolver/btHinge2Constraint.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "SceneBuildWorld.h"
#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/Railway.h"

namespace {

using vehicle_test::boxModel;
using vehicle_test::modelTransform;
using vehicle_test::SceneBuildWorld;

// Bullet's angular limits are in radians; the joint limits below are easier to read in degrees.
const btScalar degree = SIMD_PI / 180;

// Box models: a locomotive of length 10 and height 4, wagons of length 9
// (wagon2, the odd ones, 3.4 high; wagon 3.6 high), all a little wider than
// the fitted 3.
struct BoxTrains {
    // No ground is made, as the trains need none. The members below depend on their order:
    // fitTrainModels resizes the four meshes in place, so they must be declared before models, and
    // models and shapes before the constructor builds the trains.
    SceneBuildWorld w{false};
    btTriangleMeshEx wheel = boxModel(btVector3(0.3f, 0.5f, 0.5f));
    btTriangleMeshEx locomotive = boxModel(btVector3(6, 8, 20));
    btTriangleMeshEx wagon = boxModel(btVector3(6, 7.2f, 18));
    btTriangleMeshEx wagon2 = boxModel(btVector3(6, 6.8f, 18));
    TrainModels models = fitTrainModels(wheel, locomotive, wagon, wagon2);
    // Handed to both buildTrain calls, so shapes made for the first train can be reused by the
    // second.
    TrainShapes shapes;
    btAlignedObjectArray<btGeneric6DofConstraint*> couplings;
    btAlignedObjectArray<btHinge2Vehicle*> trains[2];

    // Track 0 is built first, which puts its locomotive first in drivableVehicles. In each train
    // entry 0 is the locomotive and the wagons follow in order. Both trains add their couplings to
    // the same array.
    BoxTrains(int wagons0, int wagons1) {
        trains[0] = buildTrain(w.context, w.drivableVehicles, models, shapes, 0, wagons0, &couplings);
        trains[1] = buildTrain(w.context, w.drivableVehicles, models, shapes, 1, wagons1, &couplings);
    }
};

// Model frame of a vehicle in the track frame.
btTransform inTrackFrame(const btHinge2Vehicle* vehicle) {
    // modelTransform takes out the shift of the centre of mass, and the inverse track transform
    // brings the result into track coordinates, where the expected positions are simple numbers.
    return trackTransform().inverse() * modelTransform(const_cast<btHinge2Vehicle*>(vehicle)->getChassis());
}

TEST(Trains, FittedModelsHaveTheTrainSizes) {
    BoxTrains b(0, 0);
    // The wheel is not scaled evenly: its width grows from 0.3 to 0.525, a factor of 1.75, and its
    // diameter from 0.5 to 0.84, a factor of 1.68. The bodies are simply halved.
    EXPECT_NEAR_VEC(b.wheel.getExtents(), btVector3(0.525f, 0.84f, 0.84f), 1e-5f);
    EXPECT_NEAR_VEC(b.models.locomotiveExtents, btVector3(3, 4, 10), 1e-4f);
    EXPECT_NEAR_VEC(b.models.wagonExtents, btVector3(3, 3.6f, 9), 1e-4f);
    EXPECT_NEAR_VEC(b.models.wagon2Extents, btVector3(3, 3.4f, 9), 1e-4f);
    EXPECT_NEAR_VEC(b.locomotive.getCenter(), btVector3(0, 0, 0), 1e-5f);
}

TEST(Trains, StartPositionsOnBothTracks) {
    BoxTrains b(2, 2);
    struct Start {
        int track, index;
        btVector3 origin;  // model origin, track frame
    };
    // Heights are half the vehicle's height plus 2.4: 4.4 for the locomotive, 4.1 for wagon2 and
    // 4.2 for wagon. The second wagon is at 127 - 1.2 x 9 = 116.2. Track 1 mirrors z, and its x
    // lies as far below 539 as track 0's lies above, 2.625.
    const Start starts[] = {
        {0, 0, btVector3(541.625f, 4.4f, 137)},     // locomotive: 0.5 Hl + 2.4, 147 - Ll
        {0, 1, btVector3(541.625f, 4.1f, 127)},     // wagon2: 147 - 2 Ll
        {0, 2, btVector3(541.625f, 4.2f, 116.2f)},  // wagon: 1.2 L further
        {1, 0, btVector3(536.375f, 4.4f, -137)},    {1, 1, btVector3(536.375f, 4.1f, -127)},
        {1, 2, btVector3(536.375f, 4.2f, -116.2f)},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::Message() << "track " << s.track << " vehicle " << s.index);
        ASSERT_EQ(b.trains[s.track].size(), 3);
        const btTransform t = inTrackFrame(b.trains[s.track][s.index]);
        EXPECT_NEAR_VEC(t.getOrigin(), s.origin, 1e-3f);
        // Column 2 is the vehicle's forward axis, so the train on track 1 must be turned half
        // about y. The check of column 1 rules out a turn that would put it on its roof.
        EXPECT_NEAR_VEC(t.getBasis().getColumn(2), btVector3(0, 0, trainDirection(s.track)), 1e-5f);
        EXPECT_NEAR_VEC(t.getBasis().getColumn(1), btVector3(0, 1, 0), 1e-5f);
    }
    // Wheel centres on the rails, 1.5 either side of the track centre line
    // and 0.21 above the rail tops' plane... once dropped: they start 1.89
    // higher.
    const btHinge2Vehicle* locomotive = b.trains[0][0];
    const btVector3 wheel = trackTransform().inverse() * locomotive->steeredWheels[0]->getWorldTransform().getOrigin();
    // The absolute value leaves open which side the first steered wheel is on. The start height is
    // 4.4 - 2 - 0.21 = 2.19 and the position along the track 137 + 4.5 - 0.84 = 140.66.
    EXPECT_NEAR(btFabs(wheel.x() - 541.625f), 1.5f, 1e-3f);
    EXPECT_NEAR(wheel.y(), 4.4f - 2 - 0.21f, 1e-3f);
    EXPECT_NEAR(wheel.z(), 137 + 4.5f - 0.84f, 1e-3f);
}

TEST(Trains, LocomotivesDriveAndWagonsFollow) {
    BoxTrains b(3, 2);
    ASSERT_EQ(b.w.allVehicles.size(), 4 + 3);
    ASSERT_EQ(b.w.drivableVehicles.size(), 2);
    EXPECT_EQ(b.w.drivableVehicles[0], b.trains[0][0]);
    EXPECT_EQ(b.w.drivableVehicles[1], b.trains[1][0]);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        btHinge2Vehicle* l = b.trains[k][0];
        EXPECT_FLOAT_EQ(1 / l->getChassis()->getInvMass(), 400);
        EXPECT_EQ(l->driveMode, 1);
        // The engine is set to its top speed as soon as the train is built, so the train moves off
        // without any driving command; the other road vehicles start at 0.
        EXPECT_FLOAT_EQ(l->engineVelocity, 70);
        EXPECT_FLOAT_EQ(l->maxForwardVelocity, 70);
        EXPECT_FLOAT_EQ(l->maxBackwardVelocity, -70);
        EXPECT_TRUE(l->steeringLocked);
        EXPECT_FALSE(l->engineLocked);
        ASSERT_EQ(l->steeredWheels.size(), 2);
        ASSERT_EQ(l->otherWheels.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The steered front pair has a hundredth of the rear pair's friction, so the grip that
            // pulls the train comes from the driven rear wheels.
            EXPECT_FLOAT_EQ(l->steeredWheels[i]->getFriction(), 0.2f);
            EXPECT_FLOAT_EQ(l->otherWheels[i]->getFriction(), 20);  // the driven rear pair
            EXPECT_FLOAT_EQ(1 / l->otherWheels[i]->getInvMass(), 15);
            btVector3 low, high;
            // The joint's z axis is the steering axis. Locked steering still leaves some play
            // there: 5 degrees either way at the front and 1.5 at the rear.
            l->steeredJoints[i]->getAngularLowerLimit(low);
            l->steeredJoints[i]->getAngularUpperLimit(high);
            EXPECT_NEAR(low.z(), -5 * degree, 1e-6f);
            EXPECT_NEAR(high.z(), 5 * degree, 1e-6f);
            l->otherJoints[i]->getAngularLowerLimit(low);
            l->otherJoints[i]->getAngularUpperLimit(high);
            EXPECT_NEAR(low.z(), -1.5f * degree, 1e-6f);
            EXPECT_NEAR(high.z(), 1.5f * degree, 1e-6f);
            // Driven at 70 with force 15 per 1/60 s substep (a force of 900).
            btRotationalLimitMotor2* motor = l->otherJoints[i]->getRotationalLimitMotor(0);
            // Rotational axis 0 is the wheel's spin. Bullet multiplies a motor's force by the time
            // step, so 900 gives the intended 15 in a substep of 1/60 s.
            EXPECT_TRUE(motor->m_enableMotor);
            EXPECT_FLOAT_EQ(motor->m_targetVelocity, 70);
            EXPECT_FLOAT_EQ(motor->m_maxMotorForce, 15 * 60);
        }
        for (int j = 1; j < b.trains[k].size(); ++j) {
            SCOPED_TRACE(j);
            btHinge2Vehicle* wagon = b.trains[k][j];
            EXPECT_FLOAT_EQ(1 / wagon->getChassis()->getInvMass(), 100);
            EXPECT_TRUE(wagon->steeringLocked);
            EXPECT_TRUE(wagon->engineLocked);
            // findLinearSearch returns the array's size when the element is not found, so this
            // equality means the wagon is absent from the drivable list.
            EXPECT_EQ(b.w.drivableVehicles.findLinearSearch(wagon), b.w.drivableVehicles.size());
            for (int i = 0; i < 2; ++i) {
                EXPECT_FLOAT_EQ(1 / wagon->steeredWheels[i]->getInvMass(), 10);
                EXPECT_FLOAT_EQ(wagon->otherWheels[i]->getFriction(), 0.2f);
                // Unlike the locomotive's, a wagon's front and rear joints share the same play of
                // 2.5 degrees, so all four are checked in one loop.
                btHinge2Constraint* joints[2] = {wagon->steeredJoints[i], wagon->otherJoints[i]};
                for (btHinge2Constraint* joint : joints) {
                    btVector3 low, high;
                    joint->getAngularLowerLimit(low);
                    joint->getAngularUpperLimit(high);
                    EXPECT_NEAR(low.z(), -2.5f * degree, 1e-6f);
                    EXPECT_NEAR(high.z(), 2.5f * degree, 1e-6f);
                }
            }
        }
    }
}

TEST(Trains, ColoursPaintTheBodySubParts) {
    BoxTrains b(1, 1);
    const btMeshMaterial* green = trainColour(0);
    const btMeshMaterial* blue = trainColour(1);
    // trainColour hands out a shared material for each track, and the checks below compare
    // addresses. It must therefore return the same pointer on every call, and the two tracks must
    // get different ones.
    EXPECT_NE(green, blue);
    EXPECT_FLOAT_EQ(green->dif[1], 0.5f);
    EXPECT_FLOAT_EQ(green->amb[1], 0.2f);
    EXPECT_FLOAT_EQ(blue->dif[2], 0.5f);
    EXPECT_FLOAT_EQ(blue->amb[0], 0.08f);
    EXPECT_FLOAT_EQ(blue->spe[0], 0);
    EXPECT_FLOAT_EQ(blue->shi, 0);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const btMeshGraphicsOptions* locomotive =
            btCollisionObjectUserPointer::getGraphicsOptions(b.trains[k][0]->getChassis());
        ASSERT_EQ(locomotive->materialArray.size(), 3);
        // The first two slots stay null and the third takes the train's colour, while a wagon has
        // a single, coloured slot.
        EXPECT_EQ(locomotive->materialArray[0], nullptr);
        EXPECT_EQ(locomotive->materialArray[1], nullptr);
        EXPECT_EQ(locomotive->materialArray[2], trainColour(k));
        const btMeshGraphicsOptions* wagon =
            btCollisionObjectUserPointer::getGraphicsOptions(b.trains[k][1]->getChassis());
        ASSERT_EQ(wagon->materialArray.size(), 1);
        EXPECT_EQ(wagon->materialArray[0], trainColour(k));
    }
}

TEST(Trains, CouplingsJoinTheBottomsBeyondTheEnds) {
    // Three wagons give three couplings. The second train has no wagons and adds none, so the
    // indices below belong to track 0 alone.
    BoxTrains b(3, 0);
    ASSERT_EQ(b.couplings.size(), 3);
    // Locomotive to the first wagon (wagon2: H 3.4, L 9), then wagon2 to
    // wagon (H 3.6), wagon to wagon2 (H 3.4); pivots from the later wagon.
    struct Pivots {
        btVector3 inA, inB;
    };
    // The distance 5.4 is 0.6 x 9, beyond the half length of a wagon (4.5) and of the locomotive
    // (5). Two of them make 10.8, the spacing at which wagons start. Heights are 0.15 of the
    // wagon's, 0.51 or 0.54, except at the locomotive, where 0.4 is a tenth of its height 4.
    const Pivots expected[] = {
        {btVector3(0, -0.4f, -5.4f), btVector3(0, -0.51f, 5.4f)},
        {btVector3(0, -0.54f, -5.4f), btVector3(0, -0.54f, 5.4f)},
        {btVector3(0, -0.51f, -5.4f), btVector3(0, -0.51f, 5.4f)},
    };
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        btGeneric6DofConstraint* c = b.couplings[j];
        // Body A is the vehicle in front and B the one behind it, so A's pivot lies at its rear
        // (negative z) and B's at its front.
        EXPECT_EQ(&c->getRigidBodyA(), b.trains[0][j]->getChassis());
        EXPECT_EQ(&c->getRigidBodyB(), b.trains[0][j + 1]->getChassis());
        EXPECT_NEAR_VEC(c->getFrameOffsetA().getOrigin(), expected[j].inA, 1e-5f);
        EXPECT_NEAR_VEC(c->getFrameOffsetB().getOrigin(), expected[j].inB, 1e-5f);
        EXPECT_FLOAT_EQ(c->getDbgDrawSize(), 0.9f);
        // A ball joint with 0.2 of vertical play: x and z held, y limited,
        // every rotation free.
        btVector3 lower, upper;
        c->getLinearLowerLimit(lower);
        c->getLinearUpperLimit(upper);
        EXPECT_NEAR_VEC(lower, btVector3(0, -0.2f, 0), 1e-6f);
        EXPECT_NEAR_VEC(upper, btVector3(0, 0.2f, 0), 1e-6f);
        for (int axis = 0; axis < 3; ++axis) {
            // Bullet counts an axis as limited when its lower limit does not exceed its upper one.
            // That includes x and z, where both are 0. Indices 3 to 5 are the rotations, which
            // must have no limits.
            EXPECT_TRUE(c->isLimited(axis));
            EXPECT_FALSE(c->isLimited(3 + axis));
        }
        // Collisions between coupled bodies stay enabled: only the four
        // wheel joints (which disable them) are referenced by the chassis.
        EXPECT_EQ(b.trains[0][j]->getChassis()->getNumConstraintRefs(), 4);
    }
}

TEST(Trains, EveryModelIsDecomposedOnce) {
    // Both trains have at least two wagons, so each contains a wagon2 at index 1 and a wagon at
    // index 2, and reuse across trains can be seen for every model.
    BoxTrains b(3, 2);
    std::set<const btCollisionShape*> chassisShapes, wheelShapes;
    for (int i = 0; i < b.w.allVehicles.size(); ++i) {
        btHinge2Vehicle* v = b.w.allVehicles[i];
        chassisShapes.insert(v->getChassis()->getCollisionShape());
        for (int w = 0; w < v->steeredWheels.size(); ++w) wheelShapes.insert(v->steeredWheels[w]->getCollisionShape());
        for (int w = 0; w < v->otherWheels.size(); ++w) wheelShapes.insert(v->otherWheels[w]->getCollisionShape());
    }
    EXPECT_EQ(chassisShapes.size(), 3u);
    // Seven vehicles with four wheels each share this one shape. The check is an ASSERT because
    // the lines below dereference the set's first element.
    ASSERT_EQ(wheelShapes.size(), 1u);
    EXPECT_STREQ((*wheelShapes.begin())->getName(), "btWheelTrainShape");
    EXPECT_EQ(b.shapes.locomotive, b.trains[1][0]->getChassis()->getCollisionShape());
    EXPECT_EQ(b.shapes.wagon2, b.trains[1][1]->getChassis()->getCollisionShape());
    EXPECT_EQ(b.shapes.wagon, b.trains[1][2]->getChassis()->getCollisionShape());
    EXPECT_EQ(b.shapes.wheel, *wheelShapes.begin());
}

// Guards against non-finite states from models that failed to load: the
// train is built from empty meshes and stepped.
TEST(Trains, EmptyModelsStillBuildAndStayFinite) {
    SceneBuildWorld w(false);
    btTriangleMeshEx wheel, locomotive, wagon, wagon2;
    TrainModels models = fitTrainModels(wheel, locomotive, wagon, wagon2);
    TrainShapes shapes;
    // Leaves out the optional list of couplings that BoxTrains passes.
    const btAlignedObjectArray<btHinge2Vehicle*> train =
        buildTrain(w.context, w.drivableVehicles, models, shapes, 0, 2);
    ASSERT_EQ(train.size(), 3);
    EXPECT_EQ(w.drivableVehicles.size(), 1);
    // 120 substeps with no driven vehicle, so update() is not called and the bodies move by
    // physics alone. A bad mass or joint frame made from zero extents would show up as a NaN or
    // infinite position.
    w.run(2, nullptr);
    for (int i = 0; i < train.size(); ++i) {
        const btVector3 p = train[i]->getChassis()->getWorldTransform().getOrigin();
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z())) << i;
    }
}

TEST(Trains, MissingModelsBuildNothing) {
    SceneBuildWorld w(false);
    // Differs from the test above: there the meshes exist but are empty, and a train is still
    // built; here no meshes are set at all. The result must be an empty train with nothing entered
    // in the world's vehicle lists.
    TrainModels none;
    TrainShapes shapes;
    EXPECT_EQ(buildTrain(w.context, w.drivableVehicles, none, shapes, 0, 3).size(), 0);
    EXPECT_EQ(w.allVehicles.size(), 0);
}

}  // namespace
