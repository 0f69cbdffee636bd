/*
 * Turns the running totals passed in with each frame into averages by subtracting the values saved
 * when the current window began.
 */
#include "panels/FrameStats.h"

void FrameStats::frame(double nowSeconds, double stepTotalMs, int stepCalls) {
    // The profiler's totals go back to zero when it is reset: start a new window.
    if (!started || nowSeconds < windowStart || stepCalls < stepCallsAtStart || stepTotalMs < stepTotalAtStart) {
        started = true;
        windowStart = nowSeconds;
        frames = 0;
        stepTotalAtStart = stepTotalMs;
        stepCallsAtStart = stepCalls;
        return;
    }
    ++frames;
    const double elapsed = nowSeconds - windowStart;
    if (elapsed < windowSeconds) return;
    // Divides by the real elapsed time, as a window ends on the first frame past its length: 26
    // frames in 0.52 s give 50.
    fps = frames / elapsed;
    const int steps = stepCalls - stepCallsAtStart;
    stepMs = steps > 0 ? (stepTotalMs - stepTotalAtStart) / steps : 0;
    windowStart = nowSeconds;
    frames = 0;
    stepTotalAtStart = stepTotalMs;
    stepCallsAtStart = stepCalls;
}
