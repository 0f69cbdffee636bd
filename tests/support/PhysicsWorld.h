#pragma once
// A small physics fixture: a dynamics world on a static ground box, stepped
// with the fixed 1/60 s substep (never real time).
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel_test {

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    btDiscreteDynamicsWorld* world() { return dynamicsWorld.get(); }

    // A static ground whose top face is at y = 0 (half extents 500, 1, 500).
    btRigidBody* addGround(btScalar friction = 1.0f);
    // A dynamic box (or static when mass is 0); the fixture owns it.
    btRigidBody* addBox(const btVector3& halfExtents, btScalar mass, const btVector3& position);

    // One fixed 1/60 s substep.
    void step(int substeps = 1);
    void simulate(btScalar seconds);

private:
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamicsWorld;
    std::vector<btCollisionShape*> shapes;
    std::vector<btRigidBody*> bodies;
};

// How far apart a joint's two attachment points are in the world (0 for a
// joint that holds them together); any joint with two frame offsets.
template <class Joint>
btScalar jointGap(const Joint& joint) {
    const btVector3 a = joint.getRigidBodyA().getCenterOfMassTransform() * joint.getFrameOffsetA().getOrigin();
    const btVector3 b = joint.getRigidBodyB().getCenterOfMassTransform() * joint.getFrameOffsetB().getOrigin();
    return a.distance(b);
}

inline ::testing::AssertionResult nearVector(const btVector3& a, const btVector3& b, btScalar tolerance) {
    if ((a - b).length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.z() << ") vs (" << b.x() << ", "
                                         << b.y() << ", " << b.z() << "), tolerance " << tolerance;
}

}  // namespace quorvel_test

#define EXPECT_NEAR_VEC(a, b, tol) EXPECT_TRUE(::quorvel_test::nearVector((a), (b), (tol)))
