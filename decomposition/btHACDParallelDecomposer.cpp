/*
 * Computes queued convex decompositions on worker threads and hands each finished hull set to the
 * ready sets under its key. The jobs queued by add are sorted by start, and the workers claim them
 * through one shared atomic counter. Meanwhile finish polls the atomic progress and done fields
 * from the calling thread, then joins the workers and replays their messages. While the threads
 * run, a job's plain result fields belong to its worker alone.
 */
#include "decomposition/btHACDParallelDecomposer.h"

#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDProgressListener.h"

btHACDProgressListener* btHACDProgressListener::active = nullptr;
bool btHACDParallelDecomposer::sequentialOnly = false;

void reportBuildProgress(const char* step, float fraction) {
    if (btHACDProgressListener::active) btHACDProgressListener::active->onBuildProgress(step, fraction);
}

namespace {

// Sums the faces of all sub-parts, releasing each part's lock before the next is taken. The total
// only decides the order in which jobs start; a negative face count adds nothing.
long triangleCount(const btStridingMeshInterface& mi) {
    long total = 0;
    for (int k = 0; k < mi.getNumSubParts(); ++k) {
        const unsigned char *vertices = nullptr, *indices = nullptr;
        int numVerts = 0, vertexStride = 0, indexStride = 0, numFaces = 0;
        PHY_ScalarType vertexType, indexType;
        mi.getLockedReadOnlyVertexIndexBase(&vertices, numVerts, vertexType, vertexStride, &indices, indexStride,
                                            numFaces, indexType, k);
        total += std::max(0, numFaces);
        mi.unLockReadOnlyVertexBase(k);
    }
    return total;
}

}  // namespace

// Counts the cores in the process's affinity mask, not those of the machine: pinned to 2 of 8
// cores, it returns 2. If the call fails it returns 1.
int btHACDParallelDecomposer::availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

void btHACDParallelDecomposer::add(const std::string& name, const btStridingMeshInterface& meshInterface,
                                   const btHACDCompoundShapeParams& params) {
    // Saving HACD's VRML view draws colours from rand(), shared by all
    // threads: such a decomposition is left to its compound, on the build's thread.
    if (!btHACDHullCache::cacheable(params)) return;
    std::unique_ptr<Job> job(new Job());
    job->name = name;
    job->meshInterface = &meshInterface;
    job->params = params;
    job->key = btHACDHullCache::keyFor(meshInterface, params);
    job->triangles = triangleCount(meshInterface);
    list.push_back(std::move(job));
}

void btHACDParallelDecomposer::work() {
    // fetch_add hands out each index once, so no two workers share a job. Each worker stops on its
    // first index past the end: 3 jobs and 2 workers leave next at 5.
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
        Job& job = *order[i];
        const auto start = std::chrono::steady_clock::now();
        ModelMessages::Capture capture(job.messages);
        btHACDHullCache* cache = btHACDHullCache::cacheable(job.params) ? btHACDHullCache::active : nullptr;
        btHACDHullSet set;
        bool ok = true;
        try {
            job.fromCache = cache && cache->load(job.key, set);
            if (!job.fromCache) {
                set = btHACDCompoundShape::computeHulls(*job.meshInterface, job.params, &job.progress);
                if (cache) cache->store(job.key, set);
            }
        } catch (const std::bad_alloc&) {
            // The build computes it again on its own thread.
            ok = false;
        }
        // The set is moved away here, so storing it in the cache has to come before this.
        if (ok) btHACDHullCache::offerReady(job.key, std::move(set));
        job.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        job.progress.store(1.0f);
        // Set last, so that a thread that sees done also sees the results written above.
        job.done.store(true);
    }
}

void btHACDParallelDecomposer::run(int threads) {
    start(threads);
    finish();
}

void btHACDParallelDecomposer::start(int threads) {
    // Without threads started(), which looks at workers, stays false, and finish then returns at
    // once.
    if (list.empty() || sequentialOnly || started()) return;
    // Largest first, so that the longest run does not start last.
    order.clear();
    for (auto& job : list) order.push_back(job.get());
    // Jobs of equal size keep the order they were added in: 500, 2000, 500 triangles run as
    // second, first, third.
    std::stable_sort(order.begin(), order.end(), [](const Job* a, const Job* b) { return a->triangles > b->triangles; });
    // One thread per core: measured faster on 2 cores than one per job
    // sharing them.
    if (threads <= 0) threads = availableCores();
    // More threads than jobs would find nothing to claim: 8 cores and 3 jobs give 3 threads.
    threads = std::max(1, std::min<int>(threads, int(order.size())));
    next.store(0);
    for (int t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
}

void btHACDParallelDecomposer::finish() {
    if (!started()) return;
    // The calling thread (the window's) keeps the progress shown; it looks
    // every few milliseconds so that the end is not waited for long.
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (;;) {
        std::size_t finished = 0;
        float sum = 0;
        std::string running;
        // Jobs are claimed in the sequence of order, so an unfinished one below this index is
        // running and one above it still waits.
        const std::size_t started = next.load();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const float p = order[i]->progress.load();
            sum += p;
            if (order[i]->done.load()) {
                ++finished;
            } else if (i < started) {
                char part[160];
                std::snprintf(part, sizeof part, "%s%s %.0f%%", running.empty() ? "" : ", ",
                              order[i]->name.c_str(), 100 * p);
                running += part;
            }
        }
        if (finished == order.size()) break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= std::chrono::milliseconds(30)) {
            lastReport = now;
            char line[512];
            std::snprintf(line, sizeof line, "Decomposing: %zu of %zu models done; %s", finished, order.size(),
                          running.c_str());
            // Each job weighs the same whatever its size: progress of 1, 1, 0.5 and 0 is reported
            // as 0.625.
            reportBuildProgress(line, sum / float(order.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A worker sets done while its message capture is still alive, so the logs are read only after
    // the join.
    for (std::thread& worker : workers) worker.join();
    workers.clear();
    for (const auto& job : list) ModelMessages::replay(job->messages, nullptr);
    reportBuildProgress("Building the scene", 1.0f);
}

// Destroying a joinable std::thread would end the program. After finish there is nothing left to
// join; otherwise this waits for every queued job.
btHACDParallelDecomposer::~btHACDParallelDecomposer() {
    for (std::thread& worker : workers) worker.join();
}
