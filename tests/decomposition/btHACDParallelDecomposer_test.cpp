/*
 * Queues decompositions of small concave voxel shapes in a plan, runs them on several threads and
 * checks that compounds built afterwards match those the constructor computes alone. A job goes
 * through add() and run(); constructing a btHACDCompoundShape with the same view and parameters
 * then picks up the ready result. The listener pointer, the ready results and the count of
 * constructor computations are static, so the tests reset the first two after use and compare the
 * third with an earlier reading. The last test ties the core count to the CPU affinity.
 */
#include "decomposition/btHACDParallelDecomposer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "decomposition/DecompositionCompare.h"
#include "decomposition/DecompositionTestMeshes.h"
#include "decomposition/OwnedDecomposition.h"
#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDProgressListener.h"

using namespace decomposition_test;

namespace {

// Concave voxel shapes of a few hundred triangles: an L, a U, a cross.
std::vector<Mesh> concaveShapes() {
    // One layer of a 5 x 5 grid: the L and the cross take 9 voxels each, the U takes 13.
    std::vector<std::array<int, 3>> l, u, cross;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) {
            if (x < 1 || y < 1) l.push_back({x, y, 0});
            if (x == 0 || x == 4 || y == 0) u.push_back({x, y, 0});
            if (x == 2 || y == 2) cross.push_back({x, y, 0});
        }
    return {voxelMesh(l), voxelMesh(u), voxelMesh(cross)};
}

// Collects the reported fractions and notes whether any call came from a thread other than the one
// stored in thread, which must be set before the run. There is no lock: the recorder counts on
// being called from one thread at a time.
struct Recorder : btHACDProgressListener {
    std::vector<float> fractions;
    std::thread::id thread;
    bool otherThread = false;
    void onBuildProgress(const char*, float fraction) override {
        fractions.push_back(fraction);
        if (std::this_thread::get_id() != thread) otherThread = true;
    }
};

// HACD keeps its state in its instance (its one global is a cancel flag no
// one sets): runs on several threads at once must give, hull for hull, what
// one run after another gives. Also run under the sanitizers.
TEST(btHACDParallelDecomposer, ParallelRunsGiveTheSequentialHulls) {
    const std::vector<Mesh> shapes = concaveShapes();
    std::vector<std::unique_ptr<MeshInterface>> meshes;
    std::vector<btTriangleIndexVertexArray*> views;  // get() makes a new view each call
    std::vector<btHACDCompoundShapeParams> settings;
    std::vector<std::unique_ptr<Owned>> sequential;
    for (const Mesh& m : shapes)
        for (bool facesPoints : {false, true}) {
            meshes.emplace_back(new MeshInterface());
            meshes.back()->addPart(m);
            views.push_back(meshes.back()->get());
            btHACDCompoundShapeParams params;
            params.minNumClusters = 2;
            params.addFacesPoints = facesPoints;
            settings.push_back(params);
            // Built before any plan has run, so the constructor computes these itself. Three
            // shapes with two settings each give six references.
            sequential.emplace_back(new Owned(new btHACDCompoundShape(views.back(), params)));
        }

    for (int threads : {1, 2, 6}) {
        SCOPED_TRACE(threads);
        // Every job twice, so that equal runs overlap in time.
        btHACDParallelDecomposer plan;
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < meshes.size(); ++i) plan.add("shape", *views[i], settings[i]);
        Recorder recorder;
        recorder.thread = std::this_thread::get_id();
        // The static pointer refers to a local object, so it is set back to null right after the
        // run, before the recorder goes out of scope.
        btHACDProgressListener::active = &recorder;
        plan.run(threads);
        btHACDProgressListener::active = nullptr;
        EXPECT_FALSE(recorder.otherThread);
        ASSERT_FALSE(recorder.fractions.empty());
        // Compared exactly: the last report has to be 1, not merely close to it.
        EXPECT_EQ(recorder.fractions.back(), 1.0f);
        for (float f : recorder.fractions) EXPECT_TRUE(f >= 0 && f <= 1) << f;

        // Read after the run and before the compounds are built, so any increase below comes from
        // a constructor that found no ready result. Each of the six jobs was queued twice and is
        // taken twice, 12 compounds in all.
        const int computed = btHACDCompoundShape::computedByConstructor;
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < meshes.size(); ++i) {
                SCOPED_TRACE(i);
                const Owned taken(new btHACDCompoundShape(views[i], settings[i]));
                EXPECT_TRUE(sameCompound(*sequential[i]->shape, *taken.shape));
            }
        EXPECT_EQ(btHACDCompoundShape::computedByConstructor, computed) << "a result was not ready";
        // Drops what is left so that results from this thread count cannot stand in for those of
        // the next.
        btHACDHullCache::clearReady();
    }
}

TEST(btHACDParallelDecomposer, MessagesComeWithTheCompoundNotFromTheThreads) {
    // A triangle with an index past its vertices is reported, once, when
    // the compound is built.
    Mesh broken = concaveShapes()[0];
    // The last valid index is size - 1, so size + 5 is out of range whatever the shape.
    broken.tris.push_back({0, 1, int(broken.verts.size()) + 5});
    MeshInterface mi;
    mi.addPart(broken);
    btTriangleIndexVertexArray* view = mi.get();
    btHACDCompoundShapeParams params;
    btHACDParallelDecomposer plan;
    plan.add("broken", *view, params);
    std::string during, after;
    {
        // Each phase has its own capture, and its text is read before the capture ends; that keeps
        // output of the threads apart from output of the constructor.
        StdoutCapture out;
        plan.run(2);
        during = out.text();
    }
    {
        StdoutCapture out;
        // The view and the parameters are those of the queued job.
        const Owned shape(new btHACDCompoundShape(view, params));
        after = out.text();
    }
    EXPECT_EQ(during, "");
    EXPECT_EQ(countOccurrences(after, "Ignoring 1 triangles"), 1) << after;
    btHACDHullCache::clearReady();
}

TEST(btHACDParallelDecomposer, AvailableCoresFollowTheAffinity) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            // Takes the first CPU the process may already use; CPU 0 need not be among them, and
            // asking for a forbidden one alone would fail.
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Not fatal, so the saved affinity is restored even when this fails; otherwise later tests in
    // the process would stay on one core.
    EXPECT_EQ(btHACDParallelDecomposer::availableCores(), 1);
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(btHACDParallelDecomposer::availableCores(), CPU_COUNT(&saved));
}

}  // namespace
