// Collision groups, masks and construction defaults of the body factory.
#include "vehicle/RigidBodyFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "support/PhysicsWorld.h"

namespace {

// These tests build bodies through createFilteredRigidBody and read back what Bullet stored:
// broadphase group and mask, mass, inertia, thresholds and motion state. Bodies that entered a
// world are taken out of it before being deleted, and the motion state is deleted separately
// because a btRigidBody doesn't own it. Shapes live on the stack and must outlast the bodies using
// them.
struct FilterCase {
    btScalar mass;
    short group;
    short mask;
    int expectedGroup;
    int expectedMask;
};

TEST(RigidBodyFactory, CollisionFilterTable) {
    // Mass 0 adds the static bit 2 to the group and clears it from the mask: 4 | 2 = 6 and 7 & ~2
    // = 5. A group of -1 is replaced rather than merged, giving 2 for static and 1 for moving
    // bodies. Mass -5 counts as moving, since only exactly 0 is static.
    const FilterCase cases[] = {
        {0, -1, -1, 2, -3}, {30, -1, -1, 1, -1}, {0, 4, 7, 6, 5},
        {30, 4, 7, 4, 7},   {0, 0, 2, 2, 0},     {-5, -1, -1, 1, -1},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE("mass " + std::to_string(c.mass) + " group " + std::to_string(c.group) + " mask " +
                     std::to_string(c.mask));
        quorvel_test::PhysicsWorld physics;
        btBoxShape box(btVector3(1, 1, 1));
        btRigidBody* body = createFilteredRigidBody(physics.world(), 0.25f, c.mass,
                                                    btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)), &box,
                                                    c.group, c.mask);
        // Fatal on failure, because a body outside a world has no broadphase handle to read below.
        ASSERT_TRUE(body->isInWorld());
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, c.expectedGroup);
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, c.expectedMask);
        EXPECT_EQ(body->isStaticObject(), c.mass == 0);
        physics.world()->removeRigidBody(body);
        delete body->getMotionState();
        delete body;
    }
}

TEST(RigidBodyFactory, LibraryDefaultsAndThreshold) {
    quorvel_test::PhysicsWorld physics;
    btBoxShape box(btVector3(1, 2, 3));
    const btTransform start(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(4, 5, 6));
    // The second argument is the contact processing threshold; the huge value can't be mistaken
    // for a default.
    btRigidBody* body = createFilteredRigidBody(physics.world(), 1e18f, 12, start, &box, -1, -1);

    btVector3 inertia;
    // With full sides 2, 4 and 6 and mass 12, the inertia is (16 + 36, 4 + 36, 4 + 16) = (52, 40,
    // 20).
    box.calculateLocalInertia(12, inertia);
    EXPECT_NEAR_VEC(body->getLocalInertia(), inertia, 1e-4f);
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 12);
    EXPECT_FLOAT_EQ(body->getContactProcessingThreshold(), 1e18f);
    EXPECT_FLOAT_EQ(body->getFriction(), 0.5f);
    EXPECT_FLOAT_EQ(body->getRollingFriction(), 0);
    EXPECT_FLOAT_EQ(body->getRestitution(), 0);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0);
    EXPECT_FLOAT_EQ(body->getLinearSleepingThreshold(), 0.8f);
    EXPECT_FLOAT_EQ(body->getAngularSleepingThreshold(), 1.0f);
    EXPECT_EQ(body->getCollisionShape(), &box);
    EXPECT_NEAR_VEC(body->getWorldTransform().getOrigin(), start.getOrigin(), 1e-6f);

    btDefaultMotionState* state = dynamic_cast<btDefaultMotionState*>(body->getMotionState());
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR_VEC(state->m_graphicsWorldTrans.getOrigin(), start.getOrigin(), 1e-6f);
    // A zero offset means the graphics transform and the centre of mass coincide.
    EXPECT_NEAR_VEC(state->m_centerOfMassOffset.getOrigin(), btVector3(0, 0, 0), 0);

    physics.world()->removeRigidBody(body);
    delete state;
    delete body;
}

TEST(RigidBodyFactory, StaticBodyHasNoInertia) {
    quorvel_test::PhysicsWorld physics;
    btBoxShape box(btVector3(1, 1, 1));
    btRigidBody* body = createFilteredRigidBody(physics.world(), 0, 0, btTransform::getIdentity(), &box, -1, -1);
    EXPECT_EQ(body->getLocalInertia(), btVector3(0, 0, 0));
    // Bullet stores an inverse mass of exactly 0 for static bodies, so no tolerance is needed.
    EXPECT_EQ(body->getInvMass(), 0);
    physics.world()->removeRigidBody(body);
    delete body->getMotionState();
    delete body;
}

// A missing shape or world must not crash the factory.
TEST(RigidBodyFactory, WithoutShapeOrWorldTheBodyIsNotAdded) {
    quorvel_test::PhysicsWorld physics;
    btRigidBody* shapeless =
        createFilteredRigidBody(physics.world(), 0, 5, btTransform::getIdentity(), nullptr, -1, -1);
    EXPECT_FALSE(shapeless->isInWorld());
    btBoxShape box(btVector3(1, 1, 1));
    btRigidBody* worldless = createFilteredRigidBody(nullptr, 0, 5, btTransform::getIdentity(), &box, -1, -1);
    EXPECT_FALSE(worldless->isInWorld());
    // Neither body joined a world, so both are deleted without removeRigidBody.
    for (btRigidBody* body : {shapeless, worldless}) {
        delete body->getMotionState();
        delete body;
    }
}

}  // namespace
