/*
 * Starts the demo as a child process and polls it until its window shows the scene, it exits or
 * the time is up. One loop does all the watching: it drains the child's output through a pipe,
 * checks that the child still runs, looks for its window, and then classifies the window's pixels
 * as sky, black or other. The times share one start point taken just before the fork, so they can
 * be compared with each other. A child that is still running at the end is stopped and reaped.
 */
#include "FirstFrameProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Compared in full, including the final dot, so it has to match the title the demo gives its
// window.
const char* const windowTitle = "Quorvel Vehicle Demo.";
// The scene's clear colour (0.6, 0.8, 1.0) in 8-bit channels.
const int skyRed = 153, skyGreen = 204, skyBlue = 255, skyTolerance = 3;
// In a 640 x 480 window these are 3072 sky pixels and 61440 scene pixels.
const double skyShareNeeded = 0.01, sceneShareNeeded = 0.2;
// The second line of the help text, printed at the end of setupPhysics.
const char* const helpTextLine = "GENERAL KEYS:";

// Xlib's default handler ends the process on an error. A window may vanish between being listed
// and being read, and that must not stop the benchmark.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// utime + stime of /proc/<pid>/stat (fields 14 and 15, after the command
// name, which may hold spaces and parentheses), or -1.
double processCpuMs(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    // The last parenthesis ends the command name, even for a name such as "a) b".
    const char* after = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    // State, then fields 4..13, then utime and stime.
    if (!after || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    // With 100 ticks per second, 250 ticks are 2500 ms.
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? 1000.0 * double(user + system) / double(ticks) : -1;
}

// Searches depth first and returns the first match, or 0. The recursion is needed because a window
// manager may put the demo's window inside a frame window of its own.
Window findWindow(Display* display, Window under) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        const bool match = std::strcmp(name, windowTitle) == 0;
        XFree(name);
        if (match) return under;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) found = findWindow(display, children[i]);
        if (children) XFree(children);
    }
    return found;
}

// Shares of the whole window. They add up to less than 1 when some pixels are black, and both stay
// 0 when the window could not be read.
struct WindowContent {
    bool read = false;
    double sky = 0;    // share in the clear colour
    double scene = 0;  // share neither clear colour nor black
};

bool showsScene(const WindowContent& content) {
    return content.sky >= skyShareNeeded && content.scene >= sceneShareNeeded;
}

WindowContent readWindow(Display* display, Window window, const std::string& savePng) {
    WindowContent content;
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable, so an unmapped one is reported as not read
    // and tried again at the next poll.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return content;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return content;
    long sky = 0, other = 0;
    const long total = long(attributes.width) * attributes.height;
    std::vector<unsigned char> rgb;
    if (!savePng.empty()) rgb.resize(size_t(total) * 3);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x99CCFF gives 153, 204, 255.
            const int r = int((pixel & image->red_mask) >> 16), g = int((pixel & image->green_mask) >> 8),
                      b = int(pixel & image->blue_mask);
            // The tolerance accepts red from 150 to 156, for example. Black pixels count as
            // neither sky nor scene, since a window not yet drawn may be black.
            if (std::abs(r - skyRed) <= skyTolerance && std::abs(g - skyGreen) <= skyTolerance &&
                std::abs(b - skyBlue) <= skyTolerance)
                ++sky;
            else if (r + g + b > 0)
                ++other;
            if (!rgb.empty()) {
                unsigned char* out = &rgb[(size_t(y) * attributes.width + x) * 3];
                out[0] = (unsigned char)r;
                out[1] = (unsigned char)g;
                out[2] = (unsigned char)b;
            }
        }
    XDestroyImage(image);
    content.read = total > 0;
    if (total > 0) {
        content.sky = double(sky) / double(total);
        content.scene = double(other) / double(total);
    }
    // Earlier polls that show only sky write no file.
    if (showsScene(content) && !rgb.empty())
        stbi_write_png(savePng.c_str(), attributes.width, attributes.height, 3, rgb.data(), attributes.width * 3);
    return content;
}

}  // namespace

FirstFrameRun measureFirstFrame(const std::string& exe, const std::string& workDir, const std::vector<int>& cpus,
                                double timeoutSeconds, const std::string& savePng) {
    FirstFrameRun run;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        run.error = "no X display";
        return run;
    }
    XErrorHandler previousHandler = XSetErrorHandler(ignoreXError);
    // A window left from an earlier run would be found at once.
    if (findWindow(display, DefaultRootWindow(display))) {
        run.error = "a window titled like the demo is already open";
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
        return run;
    }
    int out[2];
    if (pipe(out) != 0) {
        run.error = "pipe failed";
        XCloseDisplay(display);
        return run;
    }

    // Taken before the fork, so that process creation and program loading count as part of the
    // start.
    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Set before the exec, because the affinity mask carries over to the new program and to
        // the threads it starts.
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : cpus) CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(out[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        // A relative exe path is resolved after this change of directory, so it is relative to
        // workDir.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    close(out[1]);
    if (child < 0) {
        run.error = "fork failed";
        close(out[0]);
        XCloseDisplay(display);
        return run;
    }
    // A blocking read would hold up the loop whenever the child prints nothing, and the window
    // would not be polled meanwhile.
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);

    std::string output;
    Window window = 0;
    double pollTotal = 0;
    while (msSince(t0) < timeoutSeconds * 1000) {
        char buffer[4096];
        ssize_t n;
        // Emptying the pipe on each pass also keeps the child from stalling on a full one. The
        // search covers all the output so far, so a line split between two reads is still found.
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, size_t(n));
            if (run.setupDoneMs < 0 && output.find(helpTextLine) != std::string::npos) run.setupDoneMs = msSince(t0);
        }
        int status = 0;
        // This call has already reaped the child, so the return below must not signal its pid,
        // which may be in use again.
        if (waitpid(child, &status, WNOHANG) == child) {
            run.error = "the demo exited before its first frame";
            close(out[0]);
            XSetErrorHandler(previousHandler);
            XCloseDisplay(display);
            return run;
        }
        // Searched for only until found; later polls reuse the handle.
        if (!window) {
            window = findWindow(display, DefaultRootWindow(display));
            if (window) run.windowMs = msSince(t0);
        }
        if (window) {
            // The read-back is timed by itself, because it limits how finely the frame times can
            // be resolved.
            const Clock::time_point p0 = Clock::now();
            const WindowContent content = readWindow(display, window, savePng);
            pollTotal += msSince(p0);
            ++run.polls;
            // Sky alone is enough here, so this time may come from an earlier poll than the
            // scene's or from the same one.
            if (run.clearFrameMs < 0 && content.sky >= skyShareNeeded) run.clearFrameMs = msSince(t0);
            if (showsScene(content)) {
                run.firstFrameMs = msSince(t0);
                // CPU time and memory come from /proc, so they have to be read while the child is
                // still alive.
                run.cpuMs = processCpuMs(child);
                run.skyShare = content.sky;
                run.sceneShare = content.scene;
                run.peakResidentKb = readProcessMemory(child).peakResidentKb;
                run.ok = true;
                break;
            }
        }
        // The pause leaves CPU time to the child, whose start is what is being measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!run.ok && run.error.empty()) run.error = "no frame within the time limit";
    if (run.polls > 0) run.meanPollMs = pollTotal / run.polls;

    kill(child, SIGTERM);
    int status = 0;
    // Waits for the child to end, so that it leaves no zombie and does not run on into the next
    // measurement.
    waitpid(child, &status, 0);
    close(out[0]);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return run;
}
