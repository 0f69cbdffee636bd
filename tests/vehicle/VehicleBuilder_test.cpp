// The vehicle builder: automatic sizes, every layout, motion states, shape
// reuse, wheel types, and the resulting vehicle driving on a ground.
#include <BulletDynamics/ConstraintSolver/btHinge2Constraint.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuilderFixture.h"
#include "vehicle/btMyDefaultMotionState.h"
#include "vehicle/btWheelShape.h"
#include "vehicle/btWheelSimpleShape.h"

namespace {

using vehicle_test::BuiltVehicles;
using vehicle_test::wheelsOf;
using Options = BuiltVehicles::Options;

// Default options leave sizes, masses and wheel positions to the builder, so the expected numbers
// follow from the two mesh sizes alone. Bullet bodies store the inverse of the mass, hence the 1 /
// getInvMass() throughout these tests.
TEST(VehicleBuilder, AutomaticSizesMassesAndOffset) {
    BuiltVehicles b(btVector3(2, 1.5f, 4), btVector3(0.4f, 0.75f, 0.75f));
    btHinge2Vehicle* v = b.build(Options());
    ASSERT_EQ(b.allVehicles.size(), 1);
    EXPECT_EQ(b.allVehicles[0], v);
    EXPECT_FLOAT_EQ(1 / v->getChassis()->getInvMass(), 205.5f);
    const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(v);
    // A fatal check, because the lines below index wheels 0 and 3.
    ASSERT_EQ(wheels.size(), 4);
    // Twenty times pi times width times diameter: 20 * 3.1416 * 0.4 * 0.75 = 18.85. The next check
    // pins the same mass as a plain number, so a slip in this formula would show.
    EXPECT_NEAR(1 / wheels[0]->getInvMass(), 20 * SIMD_PI * 0.4f * 0.75f, 1e-3f);
    EXPECT_NEAR(1 / wheels[0]->getInvMass(), 18.85f, 1e-2f);
    // The numbers fit half the chassis height plus half the wheel radius below the centre, 0.75 +
    // 0.1875 = 0.9375, and half the length less the radius, 2 - 0.375 = 1.625. Wheel 0 is front
    // right and wheel 3 rear left.
    EXPECT_NEAR_VEC(wheels[0]->getWorldTransform().getOrigin(), btVector3(0.9f, -0.9375f, 1.625f), 1e-5f);
    EXPECT_NEAR_VEC(wheels[3]->getWorldTransform().getOrigin(), btVector3(-0.9f, -0.9375f, -1.625f), 1e-5f);
    // r = 0.375, w = 0.4; bigger wheels centre faster.
    ASSERT_EQ(wheels[0]->getCollisionShape()->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
    // Bullet keeps the collision margin apart from the stored extents; this getter adds it back,
    // so the result can be compared with half the mesh size. The cylinder's axis is x, so the half
    // width comes first.
    EXPECT_NEAR_VEC(static_cast<const btCylinderShape*>(wheels[0]->getCollisionShape())->getHalfExtentsWithMargin(),
                    btVector3(0.2f, 0.375f, 0.375f), 1e-6f);
    // The value is four times the wheel radius: 4 * 0.375 = 1.5 here, and 4 * 0.5 = 2 in the rear
    // axle test.
    EXPECT_FLOAT_EQ(v->autoCenterFactor, 1.5f);
    EXPECT_FALSE(v->steeringInverted);
}

// One row of the layout table. Each 'P' entry stands for two wheels and each 'C' for one, so the
// entries of a row must add up to numWheels. Their order matters, because wheels are compared by
// index.
struct LayoutCase {
    unsigned short layout;
    unsigned short numWheels;
    // Lengthwise positions in creation order: 'P' a pair (right, then the
    // turned left wheel), 'C' a centre wheel.
    std::vector<std::pair<char, float>> axles;
};

// Extra axles sit at multiples of s from an outer one: 2 + 1.125 = 3.125, then 4.25 going forward,
// and -2 + 1.125 = -0.875, then 0.25 from the rear. The unknown layout 9 is expected to give the
// same wheels as layout 0, and a count of zero gives a vehicle without wheels.
TEST(VehicleBuilder, LayoutTable) {
    // wheelOffset (1, -0.5, 2), r = 0.5, so s = 1.125.
    const LayoutCase cases[] = {
        {0, 1, {{'C', 0}}},
        {0, 2, {{'C', 2}, {'C', -2}}},
        {0, 3, {{'C', 2}, {'P', -2}}},
        {0, 4, {{'P', 2}, {'P', -2}}},
        {0, 5, {{'C', 2}, {'P', -0.875f}, {'P', -2}}},
        {0, 6, {{'P', 2}, {'P', -0.875f}, {'P', -2}}},
        {1, 1, {{'C', 2}}},
        {1, 2, {{'P', 2}}},
        {1, 3, {{'C', 2}, {'P', 3.125f}}},
        {1, 4, {{'P', 3.125f}, {'P', 2}}},
        {1, 5, {{'C', 2}, {'P', 4.25f}, {'P', 3.125f}}},
        {1, 6, {{'P', 4.25f}, {'P', 3.125f}, {'P', 2}}},
        {2, 1, {{'C', -2}}},
        {2, 2, {{'P', -2}}},
        {2, 3, {{'P', -0.875f}, {'C', -2}}},
        {2, 4, {{'P', -0.875f}, {'P', -2}}},
        {2, 5, {{'P', 0.25f}, {'P', -0.875f}, {'C', -2}}},
        {2, 6, {{'P', 0.25f}, {'P', -0.875f}, {'P', -2}}},
        {3, 1, {{'C', -2}}},
        {3, 2, {{'P', -2}}},
        {3, 3, {{'C', -2}, {'P', 2}}},
        {3, 4, {{'P', -2}, {'P', 2}}},
        {3, 5, {{'C', -2}, {'P', 3.125f}, {'P', 2}}},
        {3, 6, {{'P', -2}, {'P', 3.125f}, {'P', 2}}},
        {9, 4, {{'P', 2}, {'P', -2}}},
        {0, 0, {}},
    };
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    btCollisionShape* wheelShape = nullptr;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + ", " + std::to_string(c.numWheels) + " wheels");
        Options o;
        o.layout = c.layout;
        o.numWheels = c.numWheels;
        // With no steered wheels, the table checks placement alone; which wheels steer is covered
        // by the next test.
        o.numSteered = 0;
        o.wheelOffset = btVector3(1, -0.5f, 2);
        o.wheelShape = wheelShape;
        btHinge2Vehicle* v = b.build(o);
        const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(v);
        // The first row makes the wheel shape and later rows are handed the same one. The size
        // check keeps a vehicle without wheels from being indexed.
        if (!wheelShape && wheels.size() > 0) wheelShape = wheels[0]->getCollisionShape();
        // Expands the axles to one entry per wheel: its position, and whether it is turned to face
        // the left side.
        std::vector<std::pair<btVector3, bool>> expected;
        for (const auto& axle : c.axles) {
            if (axle.first == 'C') {
                expected.push_back({btVector3(0, -0.5f, axle.second), false});
            } else {
                expected.push_back({btVector3(1, -0.5f, axle.second), false});
                expected.push_back({btVector3(-1, -0.5f, axle.second), true});
            }
        }
        // Must be fatal: the loop below indexes expected by the number of wheels made.
        ASSERT_EQ(wheels.size(), int(expected.size()));
        for (int i = 0; i < wheels.size(); ++i) {
            SCOPED_TRACE("wheel " + std::to_string(i));
            const btTransform& frame = wheels[i]->getWorldTransform();
            EXPECT_NEAR_VEC(frame.getOrigin(), expected[i].first, 1e-5f);
            const btVector3 axle = frame.getBasis().getColumn(0);
            // A left wheel's x axis points to -x while its y axis stays up, which is a half turn
            // about y and not a mirroring. Centre wheels are unturned, like right ones.
            EXPECT_NEAR_VEC(axle, btVector3(expected[i].second ? -1.0f : 1.0f, 0, 0), 1e-6f);
            EXPECT_NEAR_VEC(frame.getBasis().getColumn(1), btVector3(0, 1, 0), 1e-6f);
        }
        // Only layout 3 inverts the steering, and it does so even though no wheel is steered here.
        EXPECT_EQ(v->steeringInverted, c.layout == 3);
    }
}

// Layout 3 creates the rear pair first, as the table's row for four wheels shows. The steered
// wheels are the first ones created, so they end up at z = -2 and the front pair goes to
// otherWheels.
TEST(VehicleBuilder, RearAxleLayoutSteersTheRearPairInverted) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    Options o;
    o.layout = 3;
    o.wheelOffset = btVector3(1, -0.5f, 2);
    btHinge2Vehicle* v = b.build(o);
    ASSERT_EQ(v->steeredWheels.size(), 2);
    EXPECT_FLOAT_EQ(v->steeredWheels[0]->getWorldTransform().getOrigin().z(), -2);
    EXPECT_FLOAT_EQ(v->steeredWheels[1]->getWorldTransform().getOrigin().z(), -2);
    EXPECT_FLOAT_EQ(v->otherWheels[0]->getWorldTransform().getOrigin().z(), 2);
    EXPECT_TRUE(v->steeringInverted);
    EXPECT_FLOAT_EQ(v->autoCenterFactor, 2);
}

// The quarter turn about y maps (x, y, z) to (z, y, -x). With base (10, 3, 0), wheel 0 at offset
// (1, -0.5, 2) lands at (12, 2.5, -1) and wheel 1 at (12, 2.5, 1).
TEST(VehicleBuilder, WheelFramesFollowTheStartTransformAndShift) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    Options o;
    o.start = btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(10, 2, 0));
    o.wheelShift = btVector3(0, 1, 0);
    o.wheelOffset = btVector3(1, -0.5f, 2);
    btHinge2Vehicle* v = b.build(o);
    const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(v);
    const btMatrix3x3& B = o.start.getBasis();
    // The shift is added after the rotation. It lies along the turn's axis here, so it reads the
    // same in world and chassis axes.
    const btVector3 base = o.start.getOrigin() + o.wheelShift;
    EXPECT_NEAR_VEC(wheels[0]->getWorldTransform().getOrigin(), base + B * btVector3(1, -0.5f, 2), 1e-5f);
    EXPECT_NEAR_VEC(wheels[1]->getWorldTransform().getOrigin(), base + B * btVector3(-1, -0.5f, 2), 1e-5f);
    EXPECT_NEAR_VEC(wheels[0]->getWorldTransform().getBasis().getColumn(0), B.getColumn(0), 1e-6f);
    EXPECT_NEAR_VEC(wheels[1]->getWorldTransform().getBasis().getColumn(0), -B.getColumn(0), 1e-6f);
    // The shift moves wheels only, not the chassis.
    EXPECT_NEAR_VEC(v->getChassis()->getWorldTransform().getOrigin(), o.start.getOrigin(), 1e-6f);
}

TEST(VehicleBuilder, ZeroMassCentreGivesAPlainMotionStateAndUnshiftedCompound) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    Options o;
    o.start = btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0));
    btHinge2Vehicle* v = b.build(o);
    btRigidBody* chassis = v->getChassis();
    // Both casts are needed: the first rules out the motion state that carries a mass centre
    // offset, the second shows that Bullet's own one is used in its place.
    EXPECT_EQ(dynamic_cast<btMyDefaultMotionState*>(chassis->getMotionState()), nullptr);
    EXPECT_NE(dynamic_cast<btDefaultMotionState*>(chassis->getMotionState()), nullptr);
    ASSERT_EQ(chassis->getCollisionShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    EXPECT_STREQ(chassis->getCollisionShape()->getName(), "btHACDCompoundShape");
    btVector3 aabbMin, aabbMax;
    chassis->getCollisionShape()->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    // Comparing the middle of the box, not its corners, leaves out any margin that is equal on
    // opposite sides.
    EXPECT_NEAR_VEC((aabbMin + aabbMax) / 2, btVector3(0, 0, 0), 0.05f);
    EXPECT_NEAR_VEC(chassis->getWorldTransform().getOrigin(), btVector3(0, 3, 0), 1e-6f);
}

// The body's origin is put at the mass centre and the compound is moved the opposite way, so the
// model stays where the start transform puts it. With offset (0, -0.25, 0.5) and a turn of 0.3,
// the body is at about (0.148, 2.75, 0.478), while the model's origin remains (0, 3, 0).
TEST(VehicleBuilder, MassCentreShiftsTheCompoundAndTheBody) {
    const struct {
        const char* name;
        btVector3 offset;
    } cases[] = {{"offset below", btVector3(0, -0.25f, 0.5f)}, {"fourth component only", btVector3(0, 0, 0)}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
        Options o;
        o.massCenterOffset = cases[k].offset;
        // A nonzero fourth component alone selects the offset motion state, even with x, y and z
        // at zero. The three-argument btVector3 constructor sets that component to 0, so it has to
        // be written separately.
        if (k == 1) o.massCenterOffset[3] = 1;
        o.start = btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0, 3, 0));
        btHinge2Vehicle* v = b.build(o);
        btRigidBody* chassis = v->getChassis();
        btMyDefaultMotionState* state = dynamic_cast<btMyDefaultMotionState*>(chassis->getMotionState());
        ASSERT_NE(state, nullptr);
        // Rebuilt from x, y and z so that the fourth component, which is only a switch, stays out
        // of the expected positions.
        const btVector3 o3(o.massCenterOffset.x(), o.massCenterOffset.y(), o.massCenterOffset.z());
        EXPECT_NEAR_VEC(chassis->getWorldTransform().getOrigin(), o.start * o3, 1e-5f);
        EXPECT_NEAR_VEC(state->getModelTransform().getOrigin(), o.start.getOrigin(), 1e-5f);
        btVector3 aabbMin, aabbMax;
        chassis->getCollisionShape()->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
        // The compound's middle is at minus the offset in body space, (0, 0.25, -0.5) for the
        // first case.
        EXPECT_NEAR_VEC((aabbMin + aabbMax) / 2, -o3, 0.05f);
    }
}

TEST(VehicleBuilder, GivenShapesAreReusedUnchanged) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    Options first;
    first.massCenterOffset = btVector3(0, -0.25f, 0);
    btHinge2Vehicle* a = b.build(first);
    btCollisionShape* chassisShape = a->getChassis()->getCollisionShape();
    btCollisionShape* wheelShape = a->steeredWheels[0]->getCollisionShape();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wheelsOf(a)[i]->getCollisionShape(), wheelShape) << "one shape per vehicle";
    btVector3 minBefore, maxBefore;
    chassisShape->getAabb(btTransform::getIdentity(), minBefore, maxBefore);

    // The copy keeps the mass centre offset on purpose. The given chassis shape already has that
    // shift in it, so applying it again would move its box by another 0.25 in y, which the
    // comparison at the end would catch.
    Options again = first;
    again.chassisShape = chassisShape;
    again.wheelShape = wheelShape;
    again.wheelType = 2;  // ignored: the given shape wins
    again.start.setOrigin(btVector3(10, 0, 0));
    btHinge2Vehicle* c = b.build(again);
    EXPECT_EQ(c->getChassis()->getCollisionShape(), chassisShape);
    EXPECT_EQ(c->otherWheels[1]->getCollisionShape(), wheelShape);
    btVector3 minAfter, maxAfter;
    chassisShape->getAabb(btTransform::getIdentity(), minAfter, maxAfter);
    EXPECT_NEAR_VEC(minAfter, minBefore, 1e-6f);
    EXPECT_NEAR_VEC(maxAfter, maxBefore, 1e-6f);
}

// Types 4 and 7 are expected to act like 0 and 3, which matches using only the two lowest bits of
// the number.
TEST(VehicleBuilder, WheelTypesAndBodies) {
    const struct {
        unsigned short type;
        const char* name;
        bool customMaterial;
    } cases[] = {{0, "CylinderX", false},        {1, "btWheelSimpleShape", false}, {2, "btWheelShape", false},
                 {3, "btWheelTrainShape", true}, {4, "CylinderX", false},          {7, "btWheelTrainShape", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("wheelType " + std::to_string(c.type));
        BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.4f, 0.8f, 0.8f));
        Options o;
        o.wheelType = c.type;
        o.wheelFriction = 0.2f;
        o.wheelMass = 15;
        btHinge2Vehicle* v = b.build(o);
        const btAlignedObjectArray<btRigidBody*> wheels = wheelsOf(v);
        ASSERT_EQ(wheels.size(), 4);
        const btCollisionShape* shape = wheels[0]->getCollisionShape();
        EXPECT_STREQ(shape->getName(), c.name);
        // The size must be in the shape's own dimensions, not in a scale put on top of a unit
        // shape.
        EXPECT_NEAR_VEC(shape->getLocalScaling(), btVector3(1, 1, 1), 0);
        btVector3 aabbMin, aabbMax;
        shape->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
        EXPECT_NEAR((aabbMax - aabbMin).y(), 0.8f, 0.2f) << "radius from the wheel mesh (plus margins)";
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(wheels[i]->getFriction(), 0.2f);
            EXPECT_FLOAT_EQ(wheels[i]->getRestitution(), 0);
            EXPECT_FLOAT_EQ(1 / wheels[i]->getInvMass(), 15);
            // Bullet calls the global contact-added callback only for objects with this flag. The
            // railway wheel needs it for its own contact friction; the other types go without the
            // extra call.
            EXPECT_EQ((wheels[i]->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK) != 0,
                      c.customMaterial);
            // Group 1 is Bullet's default filter group and mask -1 has every bit set, so the
            // wheels are not filtered out against ordinary bodies. The handle exists only once the
            // body is in a world.
            EXPECT_EQ(wheels[i]->getBroadphaseHandle()->m_collisionFilterGroup, 1);
            EXPECT_EQ(wheels[i]->getBroadphaseHandle()->m_collisionFilterMask, -1);
            EXPECT_FLOAT_EQ(wheels[i]->getContactProcessingThreshold(), 1e18f);
        }
    }
}

TEST(VehicleBuilder, ChassisBodyAndVehicleSettings) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    Options o;
    o.chassisMass = 400;
    o.numWheels = 6;
    // More than the six wheels requested, to exercise the limit on the steered count.
    o.numSteered = 9;
    o.driveMode = 1;
    o.suspensionTravel = 0.075f;
    btHinge2Vehicle* v = b.build(o);
    btRigidBody* chassis = v->getChassis();
    EXPECT_FLOAT_EQ(1 / chassis->getInvMass(), 400);
    EXPECT_FLOAT_EQ(chassis->getFriction(), 0.5f);
    EXPECT_FLOAT_EQ(chassis->getRestitution(), 0);
    EXPECT_FLOAT_EQ(chassis->getContactProcessingThreshold(), 1e18f);
    EXPECT_EQ(chassis->getBroadphaseHandle()->m_collisionFilterGroup, 1);
    EXPECT_EQ(chassis->getBroadphaseHandle()->m_collisionFilterMask, -1);
    EXPECT_EQ(v->world, b.physics.world());
    EXPECT_EQ(v->driveMode, 1);
    EXPECT_EQ(v->steeredWheels.size(), 6) << "steered count limited to the wheels made";
    EXPECT_EQ(v->otherWheels.size(), 0);
    // All six wheels are steered, so this loop reaches every joint. The z axis carries the
    // suspension: its lower limit is the travel negated, and its motor force is 400 * 2.5 / 20 =
    // 50 per substep, times 60 = 3000.
    for (int i = 0; i < v->steeredJoints.size(); ++i) {
        const btTranslationalLimitMotor2& suspension = *v->steeredJoints[i]->getTranslationalLimitMotor();
        EXPECT_FLOAT_EQ(suspension.m_lowerLimit.z(), -0.075f);
        EXPECT_FLOAT_EQ(suspension.m_targetVelocity[2], 2.5f);
        // Per 1/60 s substep, handed to the joint as a force.
        EXPECT_FLOAT_EQ(suspension.m_maxMotorForce[2], 400 * 2.5f / 20 * 60);
    }
    // One joint for each wheel.
    EXPECT_EQ(b.physics.world()->getNumConstraints(), 6);
}

TEST(VehicleBuilder, WithoutVehicleListTheVehicleIsStillReturned) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    // The list is optional: without it the vehicle is built and returned but recorded nowhere, so
    // the caller has to keep track of it.
    b.context.allVehicles = nullptr;
    btHinge2Vehicle* v = b.build(Options());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(b.allVehicles.size(), 0);
    b.allVehicles.push_back(v);  // for the clean-up
}

// Empty models give zero sizes and automatic masses of 0; building and
// stepping such a vehicle must not crash or read out of bounds.
TEST(VehicleBuilder, EmptyModelsDoNotCrash) {
    BuiltVehicles b(btVector3(0, 0, 0), btVector3(0, 0, 0));
    for (unsigned short type = 0; type < 4; ++type) {
        SCOPED_TRACE("wheelType " + std::to_string(type));
        Options o;
        o.wheelType = type;
        btHinge2Vehicle* v = b.build(o);
        // Bullet takes a mass of 0 as a static body and stores an inverse mass of 0.
        EXPECT_EQ(v->getChassis()->getInvMass(), 0);
        EXPECT_EQ(wheelsOf(v).size(), 4);
    }
    // The vehicles above are static because of their zero masses. Explicit masses make this one
    // dynamic, so the solver also has to move bodies whose shapes have no size.
    Options heavy;
    heavy.chassisMass = 100;
    heavy.wheelMass = 10;
    b.build(heavy);
    for (int i = 0; i < b.allVehicles.size(); ++i) {
        b.allVehicles[i]->accelerate();
        b.allVehicles[i]->update();
    }
    b.physics.step(10);
}

TEST(VehicleBuilder, BuiltVehicleDrivesForwardAndStops) {
    BuiltVehicles b(btVector3(1.8f, 0.8f, 3.6f), btVector3(0.3f, 0.8f, 0.8f));
    Options o;
    o.start = btTransform(btQuaternion::getIdentity(), btVector3(0, 1.2f, 0));
    o.massCenterOffset = btVector3(0, -0.2f, 0);
    btHinge2Vehicle* v = b.build(o);
    v->maxForwardVelocity = 8;
    // Braking while the vehicle settles keeps it from rolling, and the start position is read only
    // afterwards, so the drop does not count as travel.
    v->brake();
    for (int i = 0; i < 60; ++i) {
        v->update();
        b.physics.step();
    }
    btRigidBody* chassis = v->getChassis();
    const btVector3 start = chassis->getWorldTransform().getOrigin();
    // The order in each pass is command, update, then physics step, so the command takes effect in
    // the step that follows it.
    for (int i = 0; i < 8 * 60; ++i) {
        v->accelerate();
        v->update();
        b.physics.step();
    }
    const btVector3 forward = chassis->getWorldTransform().getBasis().getColumn(2);
    // The top speed of 3.2 over eight seconds would give 25.6, so 12 leaves ample room for
    // speeding up. World z serves as the direction of travel because the vehicle starts unrotated.
    EXPECT_GT(chassis->getWorldTransform().getOrigin().z() - start.z(), 12);
    EXPECT_LT(btFabs(chassis->getWorldTransform().getOrigin().x() - start.x()), 1);
    // maxForwardVelocity is a wheel turning rate, so the road speed is that rate times the radius:
    // 8 * 0.4 = 3.2.
    EXPECT_NEAR(chassis->getLinearVelocity().dot(forward), 8 * 0.4f, 0.2f);
    // One call is enough: the brake stays on through the updates that follow.
    v->brake();
    for (int i = 0; i < 3 * 60; ++i) {
        v->update();
        b.physics.step();
    }
    EXPECT_LT(chassis->getLinearVelocity().length(), 0.05f);
}

}  // namespace
