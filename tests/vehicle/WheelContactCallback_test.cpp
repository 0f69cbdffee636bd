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

// Contact geometry the callback hands on for a railway wheel at `at` against
// the fixture's rail piece (a static box 2 x 0.3 x 20 at the origin, top at
// y = 0.15), as the narrow phase reports it: the wheel's part wrapped with
// its child shape and transform, the point found, normal and depth.
struct GeometryCase {
    const char* name;
    btVector3 at;
    int wheelChild;
    bool wheelIsObject0;
    bool moved;       // to the rail top right below the axle
    bool outOfReach;  // separated by 1 or more
};

class WheelOnRailGeometryTest : public WheelContactCallbackTest {
protected:
    btManifoldPoint contactAt(const GeometryCase& c, const btCollisionObject& railObject) {
        wheel.setWorldTransform(btTransform(btQuaternion::getIdentity(), c.at));
        const btTransform part = wheel.getWorldTransform() * wheelShape.getChildTransform(c.wheelChild);
        btCollisionObjectWrapper wheelWrap(nullptr, wheelShape.getChildShape(c.wheelChild), &wheel, part, -1,
                                           c.wheelChild);
        btCollisionObjectWrapper railWrap(nullptr, railObject.getCollisionShape(), &railObject,
                                          railObject.getWorldTransform(), -1, 0);
        // What the narrow phase finds at a piece's end: the end face, ahead
        // of the wheel's lowest point.
        const btVector3 onWheel = c.at + btVector3(0.02f, -0.15f, 0.15f);
        const btVector3 railNormal(0, 0, -1);
        const btScalar depth = -0.01f;
        const btVector3 onRail = onWheel - railNormal * depth;
        const btCollisionObject& a = c.wheelIsObject0 ? static_cast<const btCollisionObject&>(wheel) : railObject;
        const btCollisionObject& b = c.wheelIsObject0 ? railObject : static_cast<const btCollisionObject&>(wheel);
        const btVector3 worldA = c.wheelIsObject0 ? onWheel : onRail;
        const btVector3 worldB = c.wheelIsObject0 ? onRail : onWheel;
        btManifoldPoint p(a.getWorldTransform().invXform(worldA), b.getWorldTransform().invXform(worldB),
                          c.wheelIsObject0 ? railNormal : -railNormal, depth);
        p.m_positionWorldOnA = worldA;
        p.m_positionWorldOnB = worldB;
        if (c.wheelIsObject0)
            EXPECT_TRUE(wheelContactCallback(p, &wheelWrap, -1, c.wheelChild, &railWrap, -1, 0));
        else
            EXPECT_TRUE(wheelContactCallback(p, &railWrap, -1, 0, &wheelWrap, -1, c.wheelChild));
        return p;
    }
};

// Guards against the hop at rail joints: contacts with the end of the next
// rail piece, ahead of the rolling wheel's lowest point, kicked fast trains
// off the rails.
TEST_F(WheelOnRailGeometryTest, TreadContactsMoveToTheRailTopAndEndContactsOutOfReach) {
    const btScalar high = 0.15f + 0.21f + 0.01f;  // the tread 0.01 above the top
    const GeometryCase cases[] = {
        {"tread over the rail", btVector3(0.03f, high, 3), 0, true, true, false},
        {"rail against the tread", btVector3(0.03f, high, 3), 0, false, true, false},
        {"cone over the rail keeps its contact", btVector3(0.03f, high, 3), 1, true, false, false},
        {"tread past the end", btVector3(0, high, 10.05f), 0, true, false, true},
        {"tread before the start, rail first", btVector3(0, high, -10.05f), 0, false, false, true},
        {"cone past the end", btVector3(0, high, 10.05f), 2, true, false, true},
        {"tread beside the rail", btVector3(1.25f, high, 3), 0, true, false, false},
        {"tread below the rail top", btVector3(0, 0.1f, 3), 0, true, false, false},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const btManifoldPoint p = contactAt(c, rail);
        const btVector3 onWheel = c.wheelIsObject0 ? p.m_positionWorldOnA : p.m_positionWorldOnB;
        const btVector3 onRail = c.wheelIsObject0 ? p.m_positionWorldOnB : p.m_positionWorldOnA;
        const btVector3 railNormal = c.wheelIsObject0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
        // The point pairs stay consistent: A = B + normal * distance.
        EXPECT_NEAR_VEC(p.m_positionWorldOnA, p.m_positionWorldOnB + p.m_normalWorldOnB * p.m_distance1, 1e-5f);
        const btCollisionObject& a = c.wheelIsObject0 ? static_cast<const btCollisionObject&>(wheel) : rail;
        EXPECT_NEAR_VEC(a.getWorldTransform() * p.m_localPointA, p.m_positionWorldOnA, 1e-5f);
        if (c.moved) {
            EXPECT_NEAR_VEC(railNormal, btVector3(0, 1, 0), 1e-6f);
            EXPECT_NEAR(p.m_distance1, 0.01f, 1e-5f);
            EXPECT_NEAR_VEC(onWheel, btVector3(0.05f, 0.16f, 3), 1e-5f);
            EXPECT_NEAR_VEC(onRail, btVector3(0.05f, 0.15f, 3), 1e-5f);
        } else if (c.outOfReach) {
            EXPECT_GE(p.m_distance1, 1);
            EXPECT_NEAR_VEC(railNormal, btVector3(0, 0, -1), 1e-6f);
        } else {
            EXPECT_FLOAT_EQ(p.m_distance1, -0.01f);
            EXPECT_NEAR_VEC(railNormal, btVector3(0, 0, -1), 1e-6f);
        }
    }
}

// Only static long boxes are rail pieces: the ground, a box of equal sides
// and a moving bar keep the contact the narrow phase found.
TEST_F(WheelOnRailGeometryTest, OtherBoxesKeepTheirContacts) {
    btBoxShape groundShape(btVector3(1000, 20, 1000));
    btBoxShape barShape(btVector3(0.075f, 0.15f, 10));
    btCollisionObject ground, bar;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.15f - 20, 0)));
    bar.setCollisionShape(&barShape);
    bar.setCollisionFlags(0);  // not static
    const GeometryCase over = {"over", btVector3(0, 0.15f + 0.21f + 0.01f, 3), 0, true, false, false};
    const GeometryCase past = {"past", btVector3(0, 0.15f + 0.21f + 0.01f, 10.5f), 0, true, false, false};
    for (const btCollisionObject* other : {&ground, &bar}) {
        for (const GeometryCase& c : {over, past}) {
            SCOPED_TRACE(c.name);
            const btManifoldPoint p = contactAt(c, *other);
            EXPECT_FLOAT_EQ(p.m_distance1, -0.01f);
            EXPECT_NEAR_VEC(p.m_normalWorldOnB, btVector3(0, 0, -1), 1e-6f);
        }
    }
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
