// Friction and restitution the wheel contact callback gives to contacts.
#include "vehicle/WheelContactCallback.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <gtest/gtest.h>

#include "support/PhysicsWorld.h"
#include "vehicle/btWheelTrainShape.h"

namespace {

struct ContactCase {
    const char* name;
    bool wheelIsObject0;
    int wheelChild;  // child index of the wheel's part in the contact
    float friction;
    float restitution;
};

class WheelContactCallbackTest : public ::testing::Test {
protected:
    btWheelTrainShape wheelShape{0.42f, 0.525f};
    btBoxShape railShape{btVector3(1, 0.15f, 10)};
    btCollisionObject wheel;
    btCollisionObject rail;

    void SetUp() override {
        wheel.setCollisionShape(&wheelShape);
        wheel.setFriction(0.2f);
        wheel.setRestitution(0.5f);
        rail.setCollisionShape(&railShape);
        rail.setFriction(0.25f);
        rail.setRestitution(0.6f);
    }

    btManifoldPoint contact(const btCollisionObject& a, int indexA, const btCollisionObject& b, int indexB) {
        btCollisionObjectWrapper wrapA(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, indexA);
        btCollisionObjectWrapper wrapB(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, indexB);
        btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), 0);
        point.m_combinedFriction = 42;
        point.m_combinedRestitution = 42;
        EXPECT_TRUE(wheelContactCallback(point, &wrapA, -1, indexA, &wrapB, -1, indexB));
        return point;
    }
};

TEST_F(WheelContactCallbackTest, RailwayWheelTable) {
    const ContactCase cases[] = {
        {"cone 1 on the rail", true, 1, 0, 0},
        {"cone 2 on the rail", true, 2, 0, 0},
        {"axle cylinder on the rail", true, 0, 0.05f, 0},
        {"rail against cone 1", false, 1, 0, 0},
        {"rail against the axle cylinder", false, 0, 0.05f, 0},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const btManifoldPoint p =
            c.wheelIsObject0 ? contact(wheel, c.wheelChild, rail, 0) : contact(rail, 0, wheel, c.wheelChild);
        EXPECT_FLOAT_EQ(p.m_combinedFriction, c.friction);
        EXPECT_FLOAT_EQ(p.m_combinedRestitution, c.restitution);
    }
}

TEST_F(WheelContactCallbackTest, DrivenWheelFriction) {
    wheel.setFriction(20);
    EXPECT_FLOAT_EQ(contact(wheel, 0, rail, 0).m_combinedFriction, 5);
}

TEST_F(WheelContactCallbackTest, OrdinaryContactsUseTheClampedProducts) {
    btBoxShape boxShape(btVector3(1, 1, 1));
    btCollisionObject box;
    box.setCollisionShape(&boxShape);
    box.setFriction(0.8f);
    box.setRestitution(0.5f);
    btManifoldPoint p = contact(box, 0, rail, 0);
    EXPECT_FLOAT_EQ(p.m_combinedFriction, 0.2f);
    EXPECT_FLOAT_EQ(p.m_combinedRestitution, 0.3f);

    box.setFriction(50);
    rail.setFriction(50);
    box.setRestitution(-1);
    p = contact(box, 0, rail, 0);
    EXPECT_FLOAT_EQ(p.m_combinedFriction, 100);
    EXPECT_FLOAT_EQ(p.m_combinedRestitution, 0);
}

// Only the railway wheel itself is recognised: another compound of three
// children, or a compound named like it but shaped differently, is ordinary.
TEST_F(WheelContactCallbackTest, OnlyTheRailwayWheelIsRecognised) {
    btCompoundShape threeChildren;
    btBoxShape part(btVector3(0.1f, 0.1f, 0.1f));
    for (int i = 0; i < 3; ++i) threeChildren.addChildShape(btTransform::getIdentity(), &part);
    btCollisionObject other;
    other.setCollisionShape(&threeChildren);
    other.setFriction(0.2f);
    other.setRestitution(0.5f);
    const btManifoldPoint p = contact(other, 1, rail, 0);
    EXPECT_FLOAT_EQ(p.m_combinedFriction, 0.05f);
    EXPECT_FLOAT_EQ(p.m_combinedRestitution, 0.3f);

    btCollisionShape* cone = wheelShape.getChildShape(2);
    wheelShape.removeChildShapeByIndex(2);
    const btManifoldPoint q = contact(wheel, 1, rail, 0);
    EXPECT_FLOAT_EQ(q.m_combinedFriction, 0.05f);
    wheelShape.addChildShape(btTransform::getIdentity(), cone);
}

// In a world: a railway wheel resting in a V between two rails only makes
// frictionless contacts on its cones.
TEST(WheelContactCallbackWorld, ConeContactsInAWorldAreFrictionless) {
    quorvel_test::PhysicsWorld physics;
    ContactAddedCallback previous = gContactAddedCallback;
    gContactAddedCallback = wheelContactCallback;
    btRigidBody* rail = physics.addBox(btVector3(0.075f, 0.15f, 5), 0, btVector3(0, 0, 0));
    rail->setFriction(0.25f);
    btWheelTrainShape shape(0.42f, 0.525f);
    btVector3 inertia;
    shape.calculateLocalInertia(10, inertia);
    btDefaultMotionState state(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.15f + 0.21f + 0.05f, 0)));
    btRigidBody wheel(btRigidBody::btRigidBodyConstructionInfo(10, &state, &shape, inertia));
    wheel.setFriction(0.2f);
    wheel.setCollisionFlags(wheel.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    physics.world()->addRigidBody(&wheel);
    physics.simulate(0.5f);
    int contacts = 0;
    btDispatcher* dispatcher = physics.world()->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const bool wheelFirst = manifold->getBody0() == &wheel;
        if (!wheelFirst && manifold->getBody1() != &wheel) continue;
        for (int i = 0; i < manifold->getNumContacts(); ++i) {
            const btManifoldPoint& p = manifold->getContactPoint(i);
            const int child = wheelFirst ? p.m_index0 : p.m_index1;
            EXPECT_FLOAT_EQ(p.m_combinedFriction, child == 0 ? 0.05f : 0) << "child " << child;
            EXPECT_EQ(p.m_combinedRestitution, 0);
            ++contacts;
        }
    }
    EXPECT_GT(contacts, 0);
    physics.world()->removeRigidBody(&wheel);
    gContactAddedCallback = previous;
}

}  // namespace
