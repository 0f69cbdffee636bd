#pragma once
// The threads a ray-cast capture spreads its work over, kept between
// captures: starting a dozen threads per capture and sharing rows out in a
// fixed pattern left cores idle while the slowest finished. A run hands one
// task to a number of workers (the calling thread is worker 0) and returns
// when every one has returned from it.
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

    // task(worker) on workers 0 .. count - 1 at once; the workers run on the
    // cores the calling thread may use now. Fewer take part when no more
    // threads can be had (at least the calling thread).
    void run(int count, const std::function<void(int)>& task);

    // Threads kept (the calling thread not counted).
    int threadCount() const { return int(threads.size()); }

private:
    void loop(int worker, unsigned seen);

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::vector<std::thread> threads;
    const std::function<void(int)>* task = nullptr;
    int taking = 0;       // workers 1 .. taking take part in this run
    int running = 0;      // of those, still in the task
    unsigned round = 0;   // counts runs, so that a worker takes each once
    bool stopping = false;
    cpu_set_t cores;      // the threads' cores as last set
    int coresSetOn = 0;   // threads given those cores
};
