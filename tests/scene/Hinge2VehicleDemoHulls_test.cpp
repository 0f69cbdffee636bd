// The scene's decompositions made ahead in parallel, or read back from the
// cache, give the world that one decomposition after another gives.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "decomposition/DecompositionCompare.h"
#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDParallelDecomposer.h"
#include "scene/SceneTestSupport.h"

using namespace scene_test;
using decomposition_test::sameCompound;
using decomposition_test::sameTransform;

namespace {

::testing::AssertionResult sameWorld(btDynamicsWorld* a, btDynamicsWorld* b) {
    if (a->getNumCollisionObjects() != b->getNumCollisionObjects())
        return ::testing::AssertionFailure() << "object counts differ";
    if (a->getNumConstraints() != b->getNumConstraints()) return ::testing::AssertionFailure() << "constraints differ";
    int compounds = 0;
    for (int i = 0; i < a->getNumCollisionObjects(); ++i) {
        const btCollisionObject* oa = a->getCollisionObjectArray()[i];
        const btCollisionObject* ob = b->getCollisionObjectArray()[i];
        if (!sameTransform(oa->getWorldTransform(), ob->getWorldTransform()))
            return ::testing::AssertionFailure() << "object " << i << " placed elsewhere";
        const btRigidBody* ra = btRigidBody::upcast(oa);
        const btRigidBody* rb = btRigidBody::upcast(ob);
        if (ra && rb && (ra->getInvMass() != rb->getInvMass() || ra->getLocalInertia() != rb->getLocalInertia()))
            return ::testing::AssertionFailure() << "object " << i << ": mass or inertia differs";
        const btCollisionShape* sa = oa->getCollisionShape();
        const btCollisionShape* sb = ob->getCollisionShape();
        if (sa->getShapeType() != sb->getShapeType())
            return ::testing::AssertionFailure() << "object " << i << ": shape kinds differ";
        if (sa->isCompound() && std::string(sa->getName()) == "btHACDCompoundShape") {
            ++compounds;
            const ::testing::AssertionResult same =
                sameCompound(*static_cast<const btCompoundShape*>(sa), *static_cast<const btCompoundShape*>(sb));
            if (!same) return ::testing::AssertionFailure() << "object " << i << ": " << same.message();
        }
    }
    if (compounds == 0) return ::testing::AssertionFailure() << "no decomposed object";
    return ::testing::AssertionSuccess();
}

TEST(Hinge2VehicleDemoHulls, ParallelAndCachedBuildsGiveTheSequentialWorld) {
    quorvel_test::TempDirectory temp;
    btHACDHullCache cache(temp.path() + "/hulls");

    // One decomposition after another, no cache: the world as it always was.
    btHACDParallelDecomposer::sequentialOnly = true;
    const int computed0 = btHACDCompoundShape::computedByConstructor;
    std::unique_ptr<TestScene> sequential(makeScene());
    ASSERT_TRUE(sequential && sequential->world);
    btHACDParallelDecomposer::sequentialOnly = false;
    EXPECT_EQ(btHACDCompoundShape::computedByConstructor - computed0, 9);

    // All at once before the build, writing the cache: the build computes none itself.
    btHACDHullCache::active = &cache;
    const int computed1 = btHACDCompoundShape::computedByConstructor;
    std::unique_ptr<TestScene> parallel(makeScene());
    ASSERT_TRUE(parallel && parallel->world);
    EXPECT_EQ(btHACDCompoundShape::computedByConstructor, computed1) << "the plan missed a decomposition";
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp.path() + "/hulls")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 9);
    EXPECT_TRUE(sameWorld(sequential->world, parallel->world));

    // A warm start: every hull read back.
    std::string output;
    std::unique_ptr<TestScene> cached(makeScene(&output));
    btHACDHullCache::active = nullptr;
    ASSERT_TRUE(cached && cached->world);
    EXPECT_EQ(btHACDCompoundShape::computedByConstructor, computed1);
    EXPECT_EQ(output.find("Decomposition cache"), std::string::npos) << output;
    EXPECT_TRUE(sameWorld(sequential->world, cached->world));

    // The same worlds stay the same when stepped (contacts with the hulls included).
    // (The tick hook drives the scene made last: each gets its own turn.)
    tickScene = sequential.get();
    stepSubsteps(*sequential, 120);
    tickScene = cached.get();
    stepSubsteps(*cached, 120);
    EXPECT_TRUE(sameWorld(sequential->world, cached->world));
}

}  // namespace
