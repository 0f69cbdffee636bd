#pragma once
// Frames per second and physics time per fixed step, averaged over windows
// of half a second so that the figures can be read. The step time comes
// from the profiler's totals of the physics step zone (milliseconds and
// calls since its last reset), sampled once per frame.
// This header includes no GL header.

class FrameStats {
public:
    // One drawn frame at nowSeconds, with the profiler's running totals.
    void frame(double nowSeconds, double stepTotalMs, int stepCalls);

    // 0 until the first half second is over.
    double framesPerSecond() const { return fps; }
    // Mean milliseconds per physics step in the last window; 0 without steps.
    double stepMilliseconds() const { return stepMs; }

    static constexpr double windowSeconds = 0.5;

private:
    bool started = false;
    double windowStart = 0;
    int frames = 0;
    double stepTotalAtStart = 0;
    int stepCallsAtStart = 0;
    double fps = 0;
    double stepMs = 0;
};
