// The capture's worker threads: each worker takes a run at most once (the
// calling thread always, as worker 0), the work shared through a counter is
// all done whoever comes, runs after runs reuse the threads, a run of one
// stays on the calling thread, and the workers follow the cores the caller
// may use.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/RaycastWorkers.h"

TEST(RaycastWorkers, EachWorkerTakesARunAtMostOnce) {
    RaycastWorkers workers;
    for (const int count : {4, 4, 2, 7, 1, 7}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> taken(static_cast<size_t>(count));
        for (auto& t : taken) t = 0;
        std::atomic<int> elsewhere(0), pieces(0);
        const std::thread::id caller = std::this_thread::get_id();
        workers.run(count, [&](int worker) {
            ASSERT_GE(worker, 0);
            ASSERT_LT(worker, count);
            ++taken[size_t(worker)];
            if ((std::this_thread::get_id() == caller) != (worker == 0)) ++elsewhere;
            // Worker 0 leaves nothing to take before it returns.
            while (pieces++ < 200) std::this_thread::yield();
        });
        EXPECT_EQ(taken[0], 1);
        for (int w = 1; w < count; ++w) EXPECT_LE(taken[size_t(w)], 1) << "worker " << w;
        EXPECT_EQ(elsewhere, 0) << "worker 0 is the calling thread, the others are not";
    }
    EXPECT_EQ(workers.threadCount(), 6) << "threads are kept and reused";
}

TEST(RaycastWorkers, ShareOutWorkAsTheyComeFree) {
    RaycastWorkers workers;
    const int pieces = 5000;
    std::vector<unsigned char> done(pieces, 0);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> next(0);
        workers.run(6, [&](int) {
            for (int p = next++; p < pieces; p = next++) done[size_t(p)] = static_cast<unsigned char>(round + 1);
        });
        for (int p = 0; p < pieces; ++p) ASSERT_EQ(done[size_t(p)], round + 1) << "piece " << p;
    }
}

TEST(RaycastWorkers, RunOnTheCoresTheCallerMayUse) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
    int first = -1;
    for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
        if (CPU_ISSET(c, &all)) first = c;
    RaycastWorkers workers;
    auto coresSeen = [&](int count) {
        std::vector<cpu_set_t> seen(static_cast<size_t>(count));
        std::atomic<int> arrived(0);
        workers.run(count, [&](int worker) {
            CPU_ZERO(&seen[size_t(worker)]);
            pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), &seen[size_t(worker)]);
            ++arrived;
            // Worker 0 holds the run open until every worker has come.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (worker == 0 && arrived < count && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
        });
        EXPECT_EQ(arrived, count);
        return seen;
    };
    // Threads made while the caller is pinned to one core...
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    for (const cpu_set_t& s : coresSeen(3)) EXPECT_TRUE(CPU_EQUAL(&s, &one));
    // ...follow it to all its cores.
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof all, &all), 0);
    for (const cpu_set_t& s : coresSeen(3)) EXPECT_TRUE(CPU_EQUAL(&s, &all));
}
