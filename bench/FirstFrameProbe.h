#pragma once
// Start of the real executable up to its first frame on screen. The demo is
// started as a child process (held to the given cores, as taskset would),
// and this process watches the X display: it finds the window by its title
// and reads the window's pixels back every few milliseconds. The first frame
// drawn at all shows the scene's sky-blue clear colour; the first frame of
// the scene also shows something else over at least a fifth of the window
// (the demo's very first frame comes before the window's size is known and
// is sky only). The child's standard output is read at the same time to
// time the end of setupPhysics (the help text it prints last).
#include <string>
#include <vector>

struct FirstFrameRun {
    bool ok = false;
    std::string error;
    // Milliseconds from just before the child process was started.
    double windowMs = -1;      // the window exists on the display
    double setupDoneMs = -1;   // the help text arrived on the child's standard output
    double clearFrameMs = -1;  // the first frame (clear colour on screen)
    double firstFrameMs = -1;  // the first frame showing the scene
    double skyShare = 0;       // fraction of the window in the clear colour then
    double sceneShare = 0;     // fraction neither sky nor black then
    long peakResidentKb = -1;  // the child's VmHWM when the frame was seen
    // CPU time of all the child's threads (user + system, finished threads
    // included) when the frame was seen, in the kernel's clock ticks (10 ms).
    // On n cores the start takes at least cpuMs / n.
    double cpuMs = -1;
    int polls = 0;
    double meanPollMs = 0;  // read-back resolution
};

// exe is started in workDir with no arguments; cpus empty = no restriction.
// With savePng set, the first frame showing the scene is written there.
FirstFrameRun measureFirstFrame(const std::string& exe, const std::string& workDir, const std::vector<int>& cpus,
                                double timeoutSeconds, const std::string& savePng = "");
