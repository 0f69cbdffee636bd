/*
 * Times the demo's start with an emptied and a filled hull cache, then the scene's decompositions
 * inside this process, and last how HACD's time grows with mesh size. XDG_CACHE_HOME decides which
 * cache folder a start of the demo gets. keepDemoStartsUncached has to run first, because it saves
 * the value that benchStartupCache puts back through restoreCacheHome when it ends. Two settings
 * are process-wide, btHACDHullCache::active and simplifyAboveTriangles; the benchmarks change them
 * around a measurement and set them again afterwards.
 */
#include "StartupCache.h"

#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <list>
#include <string>

#include "DecompositionScaling.h"
#include "FirstFrameProbe.h"
#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDParallelDecomposer.h"
#include "mesh/btTriangleMeshEx.h"
#include "vehicle/RoadVehicles.h"
#include "vehicle/Trains.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Pins the calling thread to the given cores for the life of the object, then gives it back the
// mask it had. A thread created meanwhile inherits the narrowed mask; one that was already running
// keeps its own.
struct Affinity {
    cpu_set_t saved;
    explicit Affinity(const std::vector<int>& cpus) {
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t set;
        // The set is an uninitialised local, so without this stray bits could admit other cores.
        CPU_ZERO(&set);
        for (int c : cpus) CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    ~Affinity() { sched_setaffinity(0, sizeof saved, &saved); }
};

// The scene's models, fitted and planned as buildScene does.
struct ScenePlan {
    btTriangleMeshEx car, truck, trailer, forklift, forks, block, locomotive, wagon, wagon2;
    // A list keeps its elements at their addresses while more are added, which matters because
    // plan is handed mesh interfaces of meshes in here. Members are destroyed in reverse order, so
    // plan goes before the meshes.
    std::list<btTriangleMeshEx> fitted;
    btHACDParallelDecomposer plan;

    // The chain stops at the first model that fails to load, and the plan is filled only when all
    // nine are there. Call it once per object: a second call would append the same jobs again.
    bool load(const std::string& media) {
        bool ok = car.loadObj((media + "/car/car.obj").c_str()) &&
                  truck.loadObj((media + "/truck/engine/truckEngine.obj").c_str()) &&
                  trailer.loadObj((media + "/truck/trailer/truckTrailer.obj").c_str()) &&
                  forklift.loadObj((media + "/forklift/forklift.obj").c_str()) &&
                  forks.loadObj((media + "/forklift/forks.obj").c_str()) &&
                  block.loadFromFile((media + "/wooddenBlock/wooddenBlock.obj").c_str()) &&
                  locomotive.loadObj((media + "/train/locomotive/trainLocomotive.obj").c_str()) &&
                  wagon.loadObj((media + "/train/wagon/trainWagon.obj").c_str()) &&
                  wagon2.loadObj((media + "/train/wagon2/trainWagon2.obj").c_str());
        if (!ok) return false;
        const btVector3 forkliftExtents =
            planRoadVehicleDecompositions(plan, fitted, &car, &truck, &trailer, &forklift, &forks);
        // As the scene fits its blocks.
        const btScalar X = 0.875f * forkliftExtents.x();
        fitted.push_back(block);
        fitted.back().centerAtOrigin();
        // A forklift extent of 2 along x gives X = 1.75, so the block gets half sizes of 1.75,
        // 0.875 and 0.875.
        fitted.back().scaleToHalfSize(btVector3(X, X / 2, X / 2));
        btHACDCompoundShapeParams blockParams;
        blockParams.minNumClusters = 3;
        plan.add("wooden block", *fitted.back().getMeshInterface(), blockParams);
        planTrainDecompositions(plan, fitted, locomotive, wagon, wagon2);
        return true;
    }
};

FirstFrameRun firstFrame(const std::vector<int>& cpus) {
    return measureFirstFrame(QUORVEL_DEMO_EXE, QUORVEL_SOURCE_DIR, cpus, 60);
}

}  // namespace

namespace {
// hadCacheHome tells a variable that was not set from one set to an empty string, so that the
// first is unset again and not left empty.
bool savedSet = false, hadCacheHome = false;
std::string savedCacheHome;
std::string uncachedFolder;

// The benchmark's own GL context finds the GL driver's shader cache where
// it always did.
void restoreCacheHome() {
    if (!savedSet) return;
    if (!uncachedFolder.empty()) {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, so a folder that cannot
        // be removed does not keep the variable from being restored.
        std::filesystem::remove_all(uncachedFolder, ignored);
        uncachedFolder.clear();
    }
    if (hadCacheHome)
        setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}
}  // namespace

void keepDemoStartsUncached() {
    // Only the first call saves: by a second one the variable may already point at a folder made
    // here.
    if (!savedSet) {
        savedSet = true;
        hadCacheHome = std::getenv("XDG_CACHE_HOME") != nullptr;
        if (hadCacheHome) savedCacheHome = std::getenv("XDG_CACHE_HOME");
    }
    // A file where the demo's cache folder would go: it cannot be made, while
    // the GL driver's shader cache beside it works as in a user's folder.
    if (uncachedFolder.empty()) {
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer. If it
        // fails, the variable stays as it is.
        std::string folder = (std::filesystem::temp_directory_path() / "quorvel-bench-uncached-XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        if (FILE* blocker = std::fopen((folder + "/quorvel").c_str(), "w")) std::fclose(blocker);
        // Set only once the folder exists. Later calls reuse it and just point the variable at it
        // again.
        uncachedFolder = folder;
    }
    setenv("XDG_CACHE_HOME", uncachedFolder.c_str(), 1);
}

// The report's labels speak of two cores, so demoCpus should hold two; it must hold at least one,
// since the one-core pass takes the first.
void benchStartupCache(BenchReport& report, const std::vector<int>& demoCpus, int runs,
                       const StartupCacheBudgets& budgets) {
    namespace fs = std::filesystem;
    report.section("Start with and without the decomposition cache (the real quorvel-demo, 2 cores)");
    std::string folder = (fs::temp_directory_path() / "quorvel-bench-cache-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        report.text("cannot make a temporary cache folder");
        restoreCacheHome();
        return;
    }
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    const std::string hulls = folder + "/quorvel/hulls";
    report.text("XDG_CACHE_HOME = a temporary folder; no cache = emptied before each start; cached = filled by a");
    report.text("start before; runs alternate between the two so that the machine's load falls on both alike.");

    // One start not counted: the GL driver's shader cache in the new folder.
    firstFrame(demoCpus);
    Samples cold, warm, coldSetup, warmSetup, coldCpu, warmCpu;
    for (int run = 0; run < runs; ++run) {
        // Only the hulls go. The GL driver's shader cache lies in the same temporary folder and
        // has to stay, or the cold starts would also pay for compiling shaders.
        fs::remove_all(hulls);
        const FirstFrameRun c = firstFrame(demoCpus);
        const FirstFrameRun w = firstFrame(demoCpus);  // the previous start filled the cache
        // A failure on either side drops the pair, so cold and warm keep the same number of
        // samples.
        if (!c.ok || !w.ok) {
            report.text("run " + std::to_string(run + 1) + " failed: " + (c.ok ? w.error : c.error));
            continue;
        }
        report.text(format("run %d: no cache %.0f ms (setupPhysics done %.0f ms), cached %.0f ms (%.0f ms)", run + 1,
                           c.firstFrameMs, c.setupDoneMs, w.firstFrameMs, w.setupDoneMs));
        cold.add(c.firstFrameMs);
        warm.add(w.firstFrameMs);
        // Negative times are left out, so the setup and CPU series can be shorter than the
        // first-frame ones.
        if (c.setupDoneMs >= 0) coldSetup.add(c.setupDoneMs);
        if (w.setupDoneMs >= 0) warmSetup.add(w.setupDoneMs);
        if (c.cpuMs >= 0) coldCpu.add(c.cpuMs);
        if (w.cpuMs >= 0) warmCpu.add(w.cpuMs);
    }
    if (!cold.empty()) {
        report.timing("demo: process start to end of setupPhysics, no cache", coldSetup, "ms");
        report.timing("demo: process start to end of setupPhysics, cached", warmSetup, "ms");
        report.timing("demo: process start to first scene frame, no cache", cold, "ms", "2 cores, cold",
                      budgets.coldFirstFrameMs);
        report.timing("demo: process start to first scene frame, cached", warm, "ms", "2 cores, warm",
                      budgets.cachedFirstFrameMs);
        // What the two cores had to do: a start cannot take less than half of it.
        if (!coldCpu.empty()) {
            report.timing("demo: CPU time of all its threads to the first scene frame, no cache", coldCpu, "ms",
                          format("half: %.0f ms", coldCpu.median() / 2));
            report.timing("demo: CPU time of all its threads to the first scene frame, cached", warmCpu, "ms",
                          format("half: %.0f ms", warmCpu.median() / 2));
        }
    }

    report.section("The scene's nine decompositions: one after another, in parallel, from the cache");
    ScenePlan scene;
    if (!scene.load(std::string(QUORVEL_SOURCE_DIR) + "/Media")) {
        report.text("the shipped models did not load");
        restoreCacheHome();
        return;
    }
    // A folder of its own, apart from the hulls the demo wrote.
    btHACDHullCache cache(folder + "/decompositions");
    const auto& jobs = scene.plan.jobs();
    std::vector<Samples> each(jobs.size());
    Samples sequential, parallel, cached;
    for (int run = 0; run < runs; ++run) {
        {
            // One core, as before the plan: the decompositions back to back.
            Affinity one(std::vector<int>(demoCpus.begin(), demoCpus.begin() + 1));
            const Clock::time_point t0 = Clock::now();
            for (size_t i = 0; i < jobs.size(); ++i) {
                const Clock::time_point j0 = Clock::now();
                btHACDCompoundShape::computeHulls(*jobs[i]->meshInterface, jobs[i]->params);
                each[i].add(msSince(j0));
            }
            // Taken from one clock around the loop, not summed from the single times.
            sequential.add(msSince(t0));
        }
        {
            Affinity two(demoCpus);
            // With no active cache, run() has to compute every job.
            btHACDHullCache::active = nullptr;
            const Clock::time_point t0 = Clock::now();
            scene.plan.run();
            parallel.add(msSince(t0));
            // Follows each run() here, so that the next timed run does not start with the results
            // of the last.
            btHACDHullCache::clearReady();
            // Fill the cache, then time reading all nine back.
            fs::remove_all(cache.folderPath());
            // Done outside the timed span: the hulls are computed again and stored under each
            // job's key, and the clock starts only after this.
            for (const auto& job : jobs) cache.store(job->key, btHACDCompoundShape::computeHulls(*job->meshInterface, job->params));
            btHACDHullCache::active = &cache;
            const Clock::time_point c0 = Clock::now();
            scene.plan.run();
            cached.add(msSince(c0));
            // The static pointer must not outlive cache, which is a local of this function.
            btHACDHullCache::active = nullptr;
            btHACDHullCache::clearReady();
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i)
        report.timing("decomposition of " + jobs[i]->name, each[i], "ms",
                      format("%ld triangles, one core", jobs[i]->triangles));
    report.timing("decompositions one after another (one core)", sequential, "ms");
    report.timing("decompositions in parallel (2 cores, wall)", parallel, "ms");
    report.timing("decompositions read from the cache (2 cores, wall)", cached, "ms");
    fs::remove_all(folder);
    restoreCacheHome();
}

void benchSimplificationThreshold(BenchReport& report) {
    report.section("Where a model is too big for HACD (a torus, minNumClusters 2, face points on; one core)");
    const int threshold = btHACDCompoundShape::simplifyAboveTriangles;
    report.text(format("models above %d triangles are decomposed from a simplified copy; here HACD first gets", threshold));
    report.text("the whole mesh, doubling the size until one run takes over 10 s");
    // 1 << 30 is 1073741824, far above any torus built here, so none is simplified.
    btHACDCompoundShape::simplifyAboveTriangles = 1 << 30;
    // Both torus arguments double each round, from 50 and 10 up to at most 800 and 160.
    for (int major = 50; major <= 800; major *= 2) {
        const DecompositionRun run = decomposeTorus(major, major / 5, 2, true, 1);
        report.value(format("HACD on the whole torus, %d triangles", run.triangles), run.ms.median(), "ms",
                     format("%d hulls", run.hulls));
        // Checked after the report, so the first size to pass 10 s is still listed.
        if (run.ms.median() > 10000) break;
    }
    // Must come before the next loop, which relies on the normal threshold to get simplified
    // copies.
    btHACDCompoundShape::simplifyAboveTriangles = threshold;
    // Integer division makes these tori 600 by 200 and 1700 by 566.
    for (int major : {600, 1700}) {
        const DecompositionRun run = decomposeTorus(major, major / 3, 2, true, 1);
        report.value(format("decomposition of a torus of %d triangles, from its simplified copy", run.triangles),
                     run.ms.median(), "ms", format("%d hulls", run.hulls));
    }
}
