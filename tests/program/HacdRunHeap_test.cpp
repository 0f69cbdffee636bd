// HACD's own heap: the hulls must not depend on it, its blocks must be
// reused while a run goes on and given again from the start after it, and
// what is made outside a Compute, or is too big, is the general allocator's.
#include "program/HacdRunHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

const btHACDCompoundShape::RunHooks& installedHooks() {
    static const bool installed = HacdRunHeap::install();
    EXPECT_TRUE(installed);
    return btHACDCompoundShape::runHooks;
}

void expectSameHulls(const btHACDHullSet& expected, const btHACDHullSet& actual) {
    ASSERT_EQ(expected.hulls.size(), actual.hulls.size());
    EXPECT_EQ(expected.messages, actual.messages);
    EXPECT_EQ(expected.complete, actual.complete);
    for (size_t i = 0; i < expected.hulls.size(); ++i) {
        SCOPED_TRACE(i);
        const btHACDHull &a = expected.hulls[i], &b = actual.hulls[i];
        ASSERT_EQ(a.points.size(), b.points.size());
        EXPECT_EQ(0, std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(btVector3)));
        EXPECT_EQ(a.triangles, b.triangles);
    }
}

TEST(HacdRunHeap, HullsAreTheSameWithAndWithoutIt) {
    const btHACDCompoundShape::RunHooks hooks = installedHooks();
    struct Case {
        const char* model;
        int minNumClusters;
        bool addFacesPoints;
    } cases[] = {{"car/car.obj", 1, true}, {"forklift/forks.obj", 1, false}, {"wooddenBlock/wooddenBlock.obj", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        btTriangleMeshEx mesh;
        ASSERT_TRUE(mesh.loadObj((std::string(QUORVEL_SOURCE_DIR) + "/Media/" + c.model).c_str()));
        btHACDCompoundShapeParams params;
        params.minNumClusters = c.minNumClusters;
        params.addFacesPoints = c.addFacesPoints;
        params.verbose = true;  // its messages are made during Compute too
        btHACDCompoundShape::runHooks = btHACDCompoundShape::RunHooks();
        const btHACDHullSet general = btHACDCompoundShape::computeHulls(*mesh.getMeshInterface(), params);
        btHACDCompoundShape::runHooks = hooks;
        const btHACDHullSet own = btHACDCompoundShape::computeHulls(*mesh.getMeshInterface(), params);
        EXPECT_FALSE(general.hulls.empty());
        expectSameHulls(general, own);
        // Twice on the same heap, started again from its beginning.
        expectSameHulls(general, btHACDCompoundShape::computeHulls(*mesh.getMeshInterface(), params));
    }
}

TEST(HacdRunHeap, BlocksAreReusedDuringARunAndGivenFromTheStartAfterIt) {
    const btHACDCompoundShape::RunHooks& hooks = installedHooks();
    hooks.instanceGone();
    hooks.computeStarts();
    char* first = new char[40];
    EXPECT_TRUE(HacdRunHeap::contains(first));
    // Sizes that round to the same 48 bytes share their blocks; another size has its own.
    char* other = new char[8];
    EXPECT_TRUE(HacdRunHeap::contains(other));
    EXPECT_NE(first, other);
    delete[] first;
    char* again = new char[33];
    EXPECT_EQ(first, again);
    std::unique_ptr<char[]> big(new char[5000]);
    EXPECT_FALSE(HacdRunHeap::contains(big.get()));
    hooks.computeEnded();
    std::unique_ptr<int> outside(new int(3));
    EXPECT_FALSE(HacdRunHeap::contains(outside.get()));
    // Blocks made in the run may be deleted after its Compute.
    delete[] again;
    delete[] other;
    hooks.instanceGone();

    hooks.computeStarts();
    char* next = new char[40];
    EXPECT_EQ(first, next);
    hooks.computeEnded();
    delete[] next;
    hooks.instanceGone();
}

TEST(HacdRunHeap, ThreadsThatEndedLeaveTheirRegionsToLaterOnes) {
    const btHACDCompoundShape::RunHooks& hooks = installedHooks();
    for (int t = 0; t < 3 * HacdRunHeap::regions; ++t) {
        SCOPED_TRACE(t);
        bool inHeap = false;
        std::thread([&] {
            hooks.computeStarts();
            int* block = new int(t);
            inHeap = HacdRunHeap::contains(block);
            delete block;
            hooks.computeEnded();
            hooks.instanceGone();
        }).join();
        EXPECT_TRUE(inHeap);
    }
}

}  // namespace
