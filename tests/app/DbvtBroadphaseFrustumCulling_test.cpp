// Frustum culling over the broadphase trees, without GL: the matrices come
// from the application's own camera maths.
#include "app/DbvtBroadphaseFrustumCulling.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <gtest/gtest.h>

#include "ExtendedAppSupport.h"

using quorvel_test::makeApplication;
using quorvel_test::TestApplication;

namespace {

bool contains(const btAlignedObjectArray<btCollisionObject*>& list, const btCollisionObject* object) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == object) return true;
    return false;
}

// An application with a world, a 640 x 480 window and the camera at the
// origin looking along +z.
std::unique_ptr<TestApplication> makeCullingApp() {
    auto app = makeApplication();
    app->createWorld(false);
    app->windowWidth = 640;
    app->windowHeight = 480;
    app->nearPlane = 0.1f;
    app->farPlane = 100;
    app->aimAt(btVector3(0, 0, 10), 10);
    return app;
}

}  // namespace

TEST(FrustumCollector, LeafVisitAppliesTheMaskAndTheExcludedObject) {
    btCollisionObject inside, excluded, filtered;
    btBroadphaseProxy proxies[3];
    btCollisionObject* objects[3] = {&inside, &excluded, &filtered};
    const int groups[3] = {1, 1, 16};
    btDbvtNode nodes[3];
    for (int i = 0; i < 3; ++i) {
        proxies[i].m_clientObject = objects[i];
        proxies[i].m_collisionFilterGroup = groups[i];
        nodes[i].data = &proxies[i];
    }
    btAlignedObjectArray<btCollisionObject*> found;
    DbvtBroadphaseFrustumCulling collector(&found, -17, &excluded);
    for (const btDbvtNode& node : nodes) collector.Process(&node, btScalar(0.5));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], &inside);

    // Without a target list nothing is collected (and nothing crashes).
    DbvtBroadphaseFrustumCulling idle;
    idle.Process(&nodes[0]);
    EXPECT_EQ(frustumCollector.collisionFilterMask, -17);
}

struct CullCase {
    const char* name;
    btVector3 halfExtents;
    btVector3 position;
    short group;
    bool collected;
};

TEST(FrustumCulling, CollectsWhatTouchesTheFivePlanes) {
    const CullCase cases[] = {
        {"in front", btVector3(1, 1, 1), btVector3(0, 0, 20), 1, true},
        {"far to the left", btVector3(1, 1, 1), btVector3(200, 0, 20), 1, false},
        {"above the view", btVector3(1, 1, 1), btVector3(0, 200, 20), 1, false},
        {"beyond the far plane", btVector3(1, 1, 1), btVector3(0, 0, 150), 1, false},
        // No near plane: a wide slab behind the eye lies on the inner side of
        // each of the five planes, so it is kept.
        {"behind the camera", btVector3(50, 50, 0.5f), btVector3(0, 0, -5), 1, true},
        {"group 16 only", btVector3(1, 1, 1), btVector3(0, 0, 20), 16, false},
        {"group 16 and 1", btVector3(1, 1, 1), btVector3(0, 0, 20), 17, true},
    };
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeCullingApp();
        btRigidBody* body = app->addBody(new btBoxShape(c.halfExtents), 1, c.position, c.group, -1);
        app->cullVisibleObjects();
        EXPECT_EQ(contains(app->visibleObjects, body), c.collected);
        EXPECT_EQ(app->visibleObjects.size(), c.collected ? 1 : 0);
    }
}

TEST(FrustumCulling, StaticTreeFirstThenDynamicAndTheViewProjectionIsKept) {
    auto app = makeCullingApp();
    btRigidBody* moving = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 0, 20));
    btRigidBody* ground = app->addBox(btVector3(50, 1, 50), 0, btVector3(0, -3, 20));
    // The broadphase moves proxies whose boxes are no longer updated into
    // its static tree after a few steps; the falling box keeps moving.
    app->world->setForceUpdateAllAabbs(false);
    for (int i = 0; i < 5; ++i) app->world->stepSimulation(1.0f / 60, 1, 1.0f / 60);
    app->cullVisibleObjects();
    ASSERT_EQ(app->visibleObjects.size(), 2);
    EXPECT_EQ(app->visibleObjects[0], ground);
    EXPECT_EQ(app->visibleObjects[1], moving);

    // viewProjectionMatrix = projection * view: the target lands at the centre.
    const float* m = app->viewProjectionMatrix;
    const btVector3 p(0, 0, 10);
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * p.x() + m[4 + row] * p.y() + m[8 + row] * p.z() + m[12 + row];
    EXPECT_NEAR(clip[0] / clip[3], 0, 1e-5f);
    EXPECT_NEAR(clip[1] / clip[3], 0, 1e-5f);
    EXPECT_NEAR(clip[3], 10, 1e-4f);

    // A refresh replaces the list rather than appending to it.
    app->cullVisibleObjects();
    EXPECT_EQ(app->visibleObjects.size(), 2);
}

TEST(FrustumCulling, AnotherBroadphaseSwitchesCullingOffForGood) {
    auto app = makeApplication();
    app->collisionConfiguration = new btDefaultCollisionConfiguration();
    app->dispatcher = new btCollisionDispatcher(app->collisionConfiguration);
    app->broadphase = new btSimpleBroadphase();
    app->solver = new btSequentialImpulseConstraintSolver();
    app->world =
        new btDiscreteDynamicsWorld(app->dispatcher, app->broadphase, app->solver, app->collisionConfiguration);
    app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 0, 20));
    app->cullVisibleObjects();
    EXPECT_FALSE(app->frustumCullingEnabled);
    EXPECT_EQ(app->visibleObjects.size(), 0);
    app->destroyWorld(false);
}

TEST(FrustumCulling, WithoutAWorldTheListIsEmptied) {
    auto app = makeCullingApp();
    app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 0, 20));
    app->cullVisibleObjects();
    EXPECT_EQ(app->visibleObjects.size(), 1);
    app->destroyWorld(false);
    EXPECT_EQ(app->visibleObjects.size(), 0);
    app->cullVisibleObjects();
    EXPECT_EQ(app->visibleObjects.size(), 0);
    EXPECT_TRUE(app->frustumCullingEnabled);
}
