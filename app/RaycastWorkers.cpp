#include "app/RaycastWorkers.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

RaycastWorkers::~RaycastWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void RaycastWorkers::run(int count, const std::function<void(int)>& work) {
    if (count <= 1) {
        work(0);
        return;
    }
    while (int(threads.size()) < count - 1) {
        try {
            const int worker = int(threads.size()) + 1;
            // It takes the runs after the last one made.
            threads.emplace_back([this, worker, seen = round] { loop(worker, seen); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer workers
        }
    }
    const int helpers = std::min(count - 1, int(threads.size()));
    // New threads inherit the cores of the thread that made them, which may
    // have been pinned to one then: give all the caller's cores of now.
    cpu_set_t now;
    CPU_ZERO(&now);
    if (pthread_getaffinity_np(pthread_self(), sizeof now, &now) == 0 &&
        (coresSetOn != int(threads.size()) || !CPU_EQUAL(&now, &cores))) {
        for (int i = 0; i < int(threads.size()); ++i)
            pthread_setaffinity_np(threads[size_t(i)].native_handle(), sizeof now, &now);
        cores = now;
        coresSetOn = int(threads.size());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        task = &work;
        taking = helpers;
        ++round;
    }
    wake.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(mutex);
    taking = 0;  // the work is all taken: a worker not started yet keeps out
    finished.wait(lock, [this] { return running == 0; });
    task = nullptr;
}

void RaycastWorkers::loop(int worker, unsigned seen) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || round != seen; });
        if (stopping) return;
        seen = round;
        if (worker > taking) continue;  // not wanted, or too late
        ++running;
        const std::function<void(int)>* current = task;
        lock.unlock();
        (*current)(worker);
        lock.lock();
        if (--running == 0) finished.notify_one();
    }
}
