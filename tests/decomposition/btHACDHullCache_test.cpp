/*
 * Checks that compound shapes built through the on-disk hull cache equal ones computed from
 * scratch, and that a damaged, stale or unwritable entry leads to a new computation. The fixture
 * gives each test its own folder and cache and publishes the cache through the static pointer
 * btHACDHullCache::active, which decides whether a btHACDCompoundShape constructor uses a cache.
 * fresh() clears that pointer for a moment to build an uncached reference. The tests then tell a
 * computed build from a loaded one by the counter computedByConstructor, and read captured stdout
 * for what was reported. The folder test needs no fixture and works through environment variables.
 */
#include "decomposition/btHACDHullCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "decomposition/DecompositionCompare.h"
#include "decomposition/DecompositionTestMeshes.h"
#include "decomposition/OwnedDecomposition.h"
#include "decomposition/btHACDCompoundShape.h"
#include "support/AppRunner.h"

using namespace decomposition_test;
namespace fs = std::filesystem;

namespace {

// An L-shaped prism: concave, so HACD finds several hulls.
Mesh lPrism() {
    // The filter keeps the column x = 0 and the row y = 0 of a 4 by 4 grid: 4 + 4 - 1 = 7 cells,
    // as (0, 0) belongs to both.
    std::vector<std::array<int, 3>> cells;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (x < 1 || y < 1) cells.push_back({x, y, 0});
    return voxelMesh(cells);
}

// A cache in a fresh folder, made the active one for the test.
class HullCacheTest : public ::testing::Test {
protected:
    // Keep temp, folder and cache in this order: members are initialised as declared, and each of
    // these uses the one before it.
    quorvel_test::TempDirectory temp;
    std::string folder = temp.path() + "/hulls";
    btHACDHullCache cache{folder};
    MeshInterface mi;
    btHACDCompoundShapeParams params;

    void SetUp() override {
        mi.addPart(lPrism());
        params.minNumClusters = 2;
        btHACDHullCache::active = &cache;
    }
    // The pointer is static and outlives the fixture, so it must be cleared before cache is
    // destroyed.
    void TearDown() override { btHACDHullCache::active = nullptr; }

    // Builds the shape with no cache active, so the result neither reads nor writes an entry. It
    // puts back the pointer it found rather than &cache, which lets a test install another cache
    // and still call this.
    std::unique_ptr<Owned> fresh() {
        btHACDHullCache* saved = btHACDHullCache::active;
        btHACDHullCache::active = nullptr;
        std::unique_ptr<Owned> made(new Owned(new btHACDCompoundShape(mi.get(), params)));
        btHACDHullCache::active = saved;
        return made;
    }
    // The path is worked out anew from the current mi and params, so it follows a test that
    // changes params between builds.
    std::string entry() { return cache.entryPath(btHACDHullCache::keyFor(*mi.get(), params)); }
    // directory_iterator throws on a missing folder, hence the exists check. The order of the
    // names is unspecified, which matters as soon as more than one file is expected.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(HullCacheTest, CachedCompoundEqualsAFreshDecomposition) {
    // Settings that change what is made of HACD's hulls, not only HACD's run.
    struct Case {
        const char* name;
        void (*set)(btHACDCompoundShapeParams&);
    } cases[] = {
        {"defaults", [](btHACDCompoundShapeParams&) {}},
        {"centroid and hull info",
         [](btHACDCompoundShapeParams& p) {
             p.centerHullsAtCentroid = true;
             p.keepHullInfo = true;
         }},
        {"shrunk, reduced, polyhedral",
         [](btHACDCompoundShapeParams& p) {
             p.shrinkHullsByMargin = true;
             p.reduceHullVertices = true;
             p.polyhedralFeatures = true;
         }},
        {"per sub-part", [](btHACDCompoundShapeParams& p) { p.perSubPart = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from defaults keeps one case's settings out of the next; it also loses the
        // value from SetUp, so minNumClusters is set again.
        params = btHACDCompoundShapeParams();
        params.minNumClusters = 2;
        c.set(params);
        const auto reference = fresh();
        ASSERT_GE(reference->shape->getNumChildShapes(), 2);

        // Read before both builds, so a difference of exactly 1 says two things: first was
        // computed and not served by an entry an earlier case left behind, and second was loaded.
        const int computed = btHACDCompoundShape::computedByConstructor;
        const Owned first(new btHACDCompoundShape(mi.get(), params));  // computes and writes
        ASSERT_TRUE(fs::exists(entry()));
        // The capture starts after the first build, so only what the reading build prints is
        // examined.
        StdoutCapture out;
        const Owned second(new btHACDCompoundShape(mi.get(), params));  // reads
        EXPECT_EQ(btHACDCompoundShape::computedByConstructor - computed, 1);
        EXPECT_TRUE(sameCompound(*reference->shape, *second.shape));
        EXPECT_EQ(reference->shape->submeshIndexOfChildShapes.size(), second.shape->submeshIndexOfChildShapes.size());
        EXPECT_EQ(reference->shape->hullInfos.size(), second.shape->hullInfos.size());
        // The size check above does not stop the test on failure, so the loop is bounded by both
        // arrays.
        for (int i = 0; i < reference->shape->hullInfos.size() && i < second.shape->hullInfos.size(); ++i) {
            EXPECT_EQ(reference->shape->hullInfos[i].volume, second.shape->hullInfos[i].volume);
            EXPECT_EQ(reference->shape->hullInfos[i].volumeFraction, second.shape->hullInfos[i].volumeFraction);
        }
        EXPECT_EQ(out.text().find("Decomposition cache"), std::string::npos);
    }
}

TEST_F(HullCacheTest, KeyChangesWithTheMeshAndEveryParameter) {
    const std::uint64_t base = btHACDHullCache::keyFor(*mi.get(), params);
    // Equal content in a separate mesh object must give the same key, so the key cannot depend on
    // addresses.
    MeshInterface same;
    same.addPart(lPrism());
    EXPECT_EQ(btHACDHullCache::keyFor(*same.get(), params), base);

    Mesh moved = lPrism();
    moved.verts[3][1] += 1e-3;
    MeshInterface other;
    other.addPart(moved);
    EXPECT_NE(btHACDHullCache::keyFor(*other.get(), params), base);

    // The fitting shows in the vertices; the settings each on their own.
    void (*changes[])(btHACDCompoundShapeParams&) = {
        [](btHACDCompoundShapeParams& p) { p.minNumClusters = 3; },
        [](btHACDCompoundShapeParams& p) { p.addFacesPoints = true; },
        [](btHACDCompoundShapeParams& p) { p.maxConcavity = 100; },
        [](btHACDCompoundShapeParams& p) { p.maxVerticesPerHull = 0; },
        [](btHACDCompoundShapeParams& p) { p.meshScaling = btVector3(1, 2, 1); },
        [](btHACDCompoundShapeParams& p) { p.hullMargin = 0.02f; },
        [](btHACDCompoundShapeParams& p) { p.perSubPartMinNumClusters = {4}; },
        [](btHACDCompoundShapeParams& p) { p.decimate = true; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // Each change is applied to a new copy of params, so exactly one setting differs from base
        // at a time.
        btHACDCompoundShapeParams changed = params;
        changes[i](changed);
        EXPECT_NE(btHACDHullCache::keyFor(*mi.get(), changed), base);
    }
}

TEST_F(HullCacheTest, BadEntriesAreReportedOnceIgnoredAndRebuilt) {
    const auto reference = fresh();
    { const Owned writes(new btHACDCompoundShape(mi.get(), params)); }
    std::ifstream in(entry(), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The edits below touch bytes 8, 12 and size - 20. With more than 64 bytes the last lies past
    // byte 44, clear of the other two.
    ASSERT_GT(good.size(), 64u);

    struct Case {
        const char* name;
        std::string bytes;
        const char* kind;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "truncated"},
        {"empty", "", "truncated"},
        {"a payload byte flipped", good, "corrupt"},
        {"not an entry", std::string(good.size(), 'x'), "corrupt"},
        {"another version", good, "stale"},
        {"another key", good, "stale"},
    };
    // The three cases that hold an unchanged copy of good are spoiled here by position, so these
    // indices must follow the order of the table. XOR with a nonzero mask is sure to change the
    // byte.
    cases[2].bytes[good.size() - 20] ^= 0x40;
    cases[4].bytes[8] ^= 0x01;   // version, after the magic
    cases[5].bytes[12] ^= 0x01;  // stored key
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the constructor looks for them.
        std::ofstream(entry(), std::ios::binary | std::ios::trunc) << c.bytes;
        std::string printed;
        {
            // This capture must end before the next one begins, hence the inner block; printed
            // carries the text out of it.
            StdoutCapture out;
            const Owned rebuilt(new btHACDCompoundShape(mi.get(), params));
            EXPECT_TRUE(sameCompound(*reference->shape, *rebuilt.shape));
            printed = out.text();
        }
        EXPECT_EQ(countOccurrences(printed, "\n"), 1) << printed;
        EXPECT_NE(printed.find(std::string("ignoring ") + c.kind + " entry"), std::string::npos) << printed;
        // Rewritten whole: the next start reads it silently.
        StdoutCapture again;
        // Taken after the rebuild, so an unchanged counter shows that the entry just rewritten was
        // used.
        const int computed = btHACDCompoundShape::computedByConstructor;
        const Owned cached(new btHACDCompoundShape(mi.get(), params));
        EXPECT_EQ(btHACDCompoundShape::computedByConstructor, computed);
        EXPECT_EQ(again.text(), "");
    }
}

TEST_F(HullCacheTest, AFolderThatCannotBeMadeMeansNoCacheAndNoMessage) {
    // A regular file stands where the parent folder would have to be, so creating the folder fails
    // whatever the user's permissions.
    std::ofstream(temp.path() + "/file") << "x";
    btHACDHullCache blocked(temp.path() + "/file/hulls");
    btHACDHullCache::active = &blocked;
    const auto reference = fresh();
    StdoutCapture out;
    const Owned made(new btHACDCompoundShape(mi.get(), params));
    EXPECT_TRUE(sameCompound(*reference->shape, *made.shape));
    EXPECT_EQ(out.text(), "");
}

TEST_F(HullCacheTest, WritersRacingOnOneEntryLeaveOneSoundFileAndNoTemporaries) {
    const btHACDHullSet set = btHACDCompoundShape::computeHulls(*mi.get(), params);
    const std::uint64_t key = btHACDHullCache::keyFor(*mi.get(), params);
    std::vector<std::thread> writers;
    // Eight threads store the same set under the same key 20 times each, 160 writes aimed at one
    // path.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) cache.store(key, set);
        });
    for (auto& w : writers) w.join();
    // Comparing the whole listing also catches a leftover temporary, which would show up as a
    // second name.
    EXPECT_EQ(files(), std::vector<std::string>{fs::path(entry()).filename().string()});
    btHACDHullSet back;
    ASSERT_TRUE(cache.load(key, back));
    ASSERT_EQ(back.hulls.size(), set.hulls.size());
    for (size_t i = 0; i < set.hulls.size(); ++i) EXPECT_EQ(back.hulls[i].triangles, set.hulls[i].triangles);
}

TEST(btHACDHullCacheFolder, FollowsXdgCacheHomeElseHome) {
    struct Case {
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        const char* expected;
    } cases[] = {
        {"/x/cache", "/home/u", "/x/cache/quorvel/hulls"},
        {"relative/cache", "/home/u", "/home/u/.cache/quorvel/hulls"},  // only an absolute path counts
        {"", "/home/u", "/home/u/.cache/quorvel/hulls"},
        {nullptr, "/home/u", "/home/u/.cache/quorvel/hulls"},
        {nullptr, nullptr, ""},
    };
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. The
    // two flags are needed as well, since the strings alone cannot tell an unset variable from an
    // empty one.
    const std::string savedXdg = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const bool hadXdg = std::getenv("XDG_CACHE_HOME") != nullptr, hadHome = std::getenv("HOME") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.xdg ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(btHACDHullCache::userCacheFolder(), c.expected);
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last case's values.
    hadXdg ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    hadHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
