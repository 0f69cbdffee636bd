#pragma once
// The threads a ray-cast capture spreads its work over, kept between
// captures: starting a dozen threads per capture and sharing rows out in a
// fixed pattern left cores idle while the slowest finished. A run hands one
// task to up to a number of workers (the calling thread is worker 0), each
// taking work from a counter the task shares. A worker that has not started
// on it by the time the calling thread returns from it (its core busy
// elsewhere) no longer takes part: the run does not wait for it.
#include <sched.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RaycastWorkers {
public:
    RaycastWorkers() = default;
    ~RaycastWorkers();
    RaycastWorkers(const RaycastWorkers&) = delete;
    RaycastWorkers& operator=(const RaycastWorkers&) = delete;

    // task(worker) on worker 0 and on those of workers 1 .. count - 1 that
    // start in time, each at most once; returns when all that started have
    // returned. When the calling thread returns from the task, no work may
    // be left to take. The workers run on the cores the calling thread may
    // use now; fewer take part when no more threads can be had.
    void run(int count, const std::function<void(int)>& task);

    // Threads kept (the calling thread not counted).
    int threadCount() const { return int(threads.size()); }

private:
    void loop(int worker, unsigned seen);

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::vector<std::thread> threads;
    const std::function<void(int)>* task = nullptr;
    int taking = 0;       // workers 1 .. taking may still start on this run
    int running = 0;      // workers in the task
    unsigned round = 0;   // counts runs, so that a worker takes each once
    bool stopping = false;
    cpu_set_t cores;      // the threads' cores as last set
    int coresSetOn = 0;   // threads given those cores
};
