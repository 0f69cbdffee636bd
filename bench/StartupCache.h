#pragma once
// Start-up with and without the decomposition cache: the real executable
// from process start to its first scene frame, cold (empty cache) and warm,
// and the nine decompositions of the scene one after another, in parallel
// and read back from the cache. Every cache used here lives in a temporary
// folder: the benchmark never touches the user's cache.
#include <vector>

#include "BenchReport.h"

struct StartupCacheBudgets {
    Budget cachedFirstFrameMs;
    Budget coldFirstFrameMs;
};

// Points XDG_CACHE_HOME at a folder where the demo's cache cannot be made,
// so that the other starts of the demo are ones without a cache;
// benchStartupCache puts the variable back as it was when it is done.
void keepDemoStartsUncached();

void benchStartupCache(BenchReport& report, const std::vector<int>& demoCpus, int runs,
                       const StartupCacheBudgets& budgets);

// HACD's time against the triangle count of a model (a torus, the car's
// settings) on whole meshes, where the simplification threshold lies, and
// the time of big models decomposed from their simplified copies.
void benchSimplificationThreshold(BenchReport& report);
