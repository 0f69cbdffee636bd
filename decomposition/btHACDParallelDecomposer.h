#pragma once
// Computes several decompositions at once, one per thread, before the build
// that needs them: each result (from the cache when it holds it, else
// computed and stored there) is offered to btHACDHullCache's ready sets, so
// the btHACDCompoundShape made later from the same mesh and parameters takes
// it at once. Results do not depend on the number of threads or the order:
// HACD keeps the state of a run in its instance. Its only globals are a
// cancel flag, which every Compute clears on entry and then only reads (no
// one sets it), an unused counter, and rand(), used only when saving its
// VRML view.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"
#include "mesh/ModelMessages.h"

class btStridingMeshInterface;

class btHACDParallelDecomposer {
public:
    struct Job {
        std::string name;  // shown in the progress line
        const btStridingMeshInterface* meshInterface = nullptr;
        btHACDCompoundShapeParams params;
        std::uint64_t key = 0;
        long triangles = 0;
        std::atomic<float> progress{0};
        std::atomic<bool> done{false};
        bool fromCache = false;
        double ms = 0;  // on its thread, from start to result
        // What it said on its thread (a cache entry ignored), printed by finish().
        ModelMessages::Log messages;
    };

    // The mesh must stay alive and unchanged until run() returns. One that
    // writes HACD's VRML view is not added (it is made by its compound).
    void add(const std::string& name, const btStridingMeshInterface& meshInterface,
             const btHACDCompoundShapeParams& params);

    // Runs every job on up to `threads` threads (0: one per core this process
    // may use), the largest meshes first, and returns when all are done, reporting progress to the
    // active listener meanwhile.
    void run(int threads = 0);

    // run() in two halves: start() sets the threads going and returns; the
    // meshes must then stay alive and unchanged until finish() returns.
    // finish() reports progress on the calling thread (the window's) until
    // every job is done, then prints what the jobs said, in the order they
    // were added. A plan whose threads were started is finished by its destructor.
    void start(int threads = 0);
    void finish();
    bool started() const { return !workers.empty(); }
    ~btHACDParallelDecomposer();

    const std::vector<std::unique_ptr<Job>>& jobs() const { return list; }

    // When set, run() computes nothing: every decomposition is then made by
    // its btHACDCompoundShape, one after another, as without a plan (for
    // comparisons and measurements).
    static bool sequentialOnly;

    // Cores this process may run on (its affinity), at least 1.
    static int availableCores();

private:
    void work();
    std::vector<std::unique_ptr<Job>> list;
    std::vector<Job*> order;  // largest first
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
};
