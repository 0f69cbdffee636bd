/*
 * Starts the demo as a child process, plain or under gdb, and drives its X window from outside
 * through the xdotool program and direct Xlib calls. A run goes from start, which takes a
 * per-display lock and sends the child's output to a log file, through findWindow, which stores
 * the window id that the input, size, close and screenshot methods use, to waitForExit, which
 * reaps or kills the child. The text queries read that log anew at each call, so they work while
 * the program runs and after it ended. The child id, exit flag and status are shared state that
 * running() updates.
 */
#include "AppRunner.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stb_image_write.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace quorvel_test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An empty TMPDIR counts as unset. Callers append a slash and a name of their own.
std::string temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Closing an already vanished window must not end the test process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A short-lived connection of its own for one operation. The error handler it installs is global
// to the process, so the previous one is put back at the end. Without it Xlib's default handler
// would exit the process on the first error.
class XConnection {
public:
    XConnection() : display(XOpenDisplay(nullptr)) {
        if (display) previous = XSetErrorHandler(ignoreXError);
    }
    ~XConnection() {
        if (!display) return;
        // Waits until the server has handled every request sent, so that late errors still reach
        // the ignoring handler and not the restored one.
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }
    // Null if no display could be opened; users of the class test this before any Xlib call.
    Display* display;

private:
    int (*previous)(Display*, XErrorEvent*) = nullptr;
};

// Runs in the forked child and does not come back: either the program replaces the process or it
// ends with 127, the shell's code for a command that cannot be run. The reason goes to stderr,
// which by then is the log when outputFd is valid.
[[noreturn]] void execInChild(const std::vector<std::string>& command, int outputFd, const std::string& directory) {
    setpgid(0, 0);
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
        close(outputFd);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", directory.c_str());
        // _exit skips the atexit handlers and stdio buffers copied from the test process, which
        // belong to the parent.
        _exit(127);
    }
    // The program keeps its application object, world and GL driver until the
    // process ends, by design, so a leak report at its exit only lists those;
    // leaks of our own code are caught by the in-process tests instead.
    std::string asanOptions = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // Options set by the caller are kept and ours comes last, so it wins: "verbosity=1" becomes
    // "verbosity=1:detect_leaks=0".
    asanOptions += asanOptions.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    // The pointers refer to the strings in command, which has to outlive the exec; execvp needs
    // the null pointer as end mark.
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// Reads the parent id from /proc. The result is -1 when the process vanished in the meantime, as
// the text is then empty and holds no parenthesis.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may itself contain spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // After the last parenthesis come the state and the parent: "42 (a b) S 7 ..." leaves " S 7
    // ...", which gives 7.
    std::istringstream rest(text.substr(close + 1));
    char state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// Every live process below root (a debugger's inferior may sit in its own group).
std::vector<pid_t> descendantsOf(pid_t root) {
    // A snapshot of child to parent for every process, taken first so that the climb below needs
    // no further reads of /proc.
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            // Only names made entirely of digits are processes; "self" or "meminfo" fail the end
            // test.
            if (end && *end == '\0' && pid > 0) parents[static_cast<pid_t>(pid)] = parentOf(static_cast<pid_t>(pid));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
        // Climbs from the parent upwards until root, process 1 or a gap in the snapshot is met.
        // The climb begins at the parent, so root itself is not in the result.
        for (pid_t p = parent; p > 1; p = parents.count(p) ? parents[p] : -1) {
            if (p == root) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Number of zero bits below the mask's lowest set bit: 0xff0000 gives 16. A zero mask gives 0
// instead of looping forever.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// Fraction of the area's pixels that pass the test. Right and bottom are exclusive, and an empty
// area gives 0. Parts of the area outside the image count in the total as black pixels, because
// pixel() returns black there.
double share(const Screenshot& shot, const Rect& area, const PixelTest& test) {
    int hits = 0, total = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            unsigned char p[3];
            shot.pixel(x, y, p);
            hits += test(p[0], p[1], p[2]);
            ++total;
        }
    }
    return total ? double(hits) / total : 0;
}

void Screenshot::pixel(int x, int y, unsigned char out[3]) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // Rows are packed without padding, three bytes a pixel: in an image 640 wide, pixel (2, 1)
    // starts at (640 + 2) * 3 = 1926.
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

bool Screenshot::writePng(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

AppRunner::AppRunner() = default;

// A child still running is killed at once, since the timeout is zero. The lock goes last, when the
// window is gone, so that the next runner cannot find this one's window by its title.
AppRunner::~AppRunner() {
    if (child > 0 && !exited) waitForExit(0.0);
    if (!logPath.empty()) std::remove(logPath.c_str());
    if (!scriptPath.empty()) std::remove(scriptPath.c_str());
    unlock();
}

// Blocks with no time limit until the current holder lets go. A second call on the same object
// returns at once, so a test may take the lock before start does.
bool AppRunner::lock() {
    if (lockFd >= 0) return true;
    // Windows are found by title on one display; runs on different displays
    // (a test with an X server of its own) need not wait for each other.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Keeps the name a single path component: ":0.1" becomes "_0_1", and a slash in DISPLAY cannot
    // point into another directory.
    for (char& c : display)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const std::string path =
        temporaryDirectory() + "/quorvel-e2e-" + std::to_string(getuid()) + "-" + display + ".lock";
    // The user id in the name and mode 0600 keep users apart, and a symbolic link of that name
    // makes open fail. O_CLOEXEC matters because a flock is shared across fork: a program that
    // kept the descriptor would hold the lock after the test process died.
    lockFd = open(path.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    if (flock(lockFd, LOCK_EX) != 0) {
        close(lockFd);
        lockFd = -1;
        return false;
    }
    return true;
}

// The file stays in place. If it were removed, a process waiting on the old file and one creating
// a new file could both hold "the" lock.
void AppRunner::unlock() {
    if (lockFd < 0) return;
    flock(lockFd, LOCK_UN);
    close(lockFd);
    lockFd = -1;
}

// One object runs one program: child is not cleared after an exit, so a second start fails. True
// means only that the fork worked; a program that cannot be run shows up as exit status 127 with a
// message in the log.
bool AppRunner::start(const std::string& workingDirectory, std::vector<std::string> command) {
    if (child > 0) {
        lastError = "already started";
        return false;
    }
    if (command.empty()) command.push_back(QUORVEL_DEMO_EXE);
    if (!lock()) {
        lastError = "cannot take the window lock";
        return false;
    }
    std::string logTemplate = temporaryDirectory() + "/quorvel-run-XXXXXX";
    // mkstemp writes the chosen name over the X's in the string itself, which is why the template
    // becomes logPath afterwards.
    const int logFd = mkstemp(logTemplate.data());
    if (logFd < 0) {
        lastError = "cannot create the output log";
        return false;
    }
    logPath = logTemplate;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(logFd);
        lastError = "fork failed";
        return false;
    }
    if (pid == 0) execInChild(command, logFd, workingDirectory);
    close(logFd);
    // Parent and child both set the group, because either may run first. Whichever does, the group
    // exists before waitForExit signals it by its negative id.
    setpgid(pid, pid);
    child = pid;
    exited = false;
    status = -1;
    return true;
}

// Writes a gdb script that counts calls of the given functions and runs the demo under it. gdb and
// the demo share the log, so breakpointHits and debuggedExitCode find the results there once gdb
// has printed them.
bool AppRunner::startUnderDebugger(const std::string& workingDirectory,
                                   const std::vector<std::string>& countedFunctions) {
    std::string scriptTemplate = temporaryDirectory() + "/quorvel-gdb-XXXXXX";
    const int fd = mkstemp(scriptTemplate.data());
    if (fd < 0) {
        lastError = "cannot create the debugger script";
        return false;
    }
    scriptPath = scriptTemplate;
    std::ostringstream script;
    // Nobody answers gdb's questions here, so paging and confirmation are off, and a function not
    // yet known, as in a library loaded later, gets a pending breakpoint.
    script << "set pagination off\nset confirm off\nset breakpoint pending on\n";
    for (size_t i = 0; i < countedFunctions.size(); ++i) {
        // Each breakpoint has its own counter, numbered by its position in countedFunctions. It
        // stops silently, adds one and continues, so the demo runs on without help.
        script << "set $quorvelHits" << i << " = 0\n"
               << "break " << countedFunctions[i] << "\n"
               << "commands\nsilent\nset $quorvelHits" << i << " = $quorvelHits" << i << " + 1\ncontinue\nend\n";
    }
    // gdb reads the lines after this one when the demo has ended or stopped for another reason, so
    // the counters are final when printed.
    script << "run\n";
    for (size_t i = 0; i < countedFunctions.size(); ++i) {
        script << "printf \"QUORVEL_GDB_HITS " << i << " %d\\n\", $quorvelHits" << i << "\n";
    }
    // $_exitcode stays void when the program did not exit by itself, for example after a signal;
    // -1 is printed then.
    script << "if $_isvoid($_exitcode)\nprintf \"QUORVEL_GDB_EXIT -1\\n\"\nelse\n"
           << "printf \"QUORVEL_GDB_EXIT %d\\n\", $_exitcode\nend\n";
    const std::string text = script.str();
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        lastError = "cannot write the debugger script";
        return false;
    }
    return start(workingDirectory, {"gdb", "-batch", "-nx", "-q", "-x", scriptPath, "--args", QUORVEL_DEMO_EXE});
}

// Polls for a visible window with exactly this title and remembers its id for the later calls.
// Returns 0 with lastError set on a timeout or when the program ends first. A single search may
// take up to 5 s, so the call can outlast timeoutSeconds.
unsigned long AppRunner::findWindow(double timeoutSeconds, const std::string& title) {
    // xdotool matches a regular expression: anchor the title and escape it.
    std::string pattern = "^";
    // "Demo (1)" becomes "^Demo \(1\)$", which matches neither longer titles nor a regular
    // expression group.
    for (char c : title) {
        if (std::strchr(".[]()*+?^$|\\{}", c)) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    const Clock::time_point begin = Clock::now();
    while (secondsSince(begin) <= timeoutSeconds) {
        std::string found;
        if (runTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, &found, 5.0)) {
            std::istringstream ids(found);
            unsigned long id = 0;
            // If several windows match, the first id listed is taken.
            if (ids >> id && id != 0) {
                windowId = id;
                moveToFreeCorner();
                return id;
            }
        }
        if (!running()) break;
        sleepMs(100);
    }
    lastError = "window \"" + title + "\" not found";
    return 0;
}

// GL tests running beside this one open their windows at (0, 0), where the
// demo opens its own, and a screenshot shows whatever covers the window; the
// bottom-right corner of the screen is free of them.
void AppRunner::moveToFreeCorner() const {
    XConnection x;
    if (!x.display || !windowId) return;
    const int screen = DefaultScreen(x.display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display, windowId, &attributes)) return;
    // A window larger than the screen stays at 0 instead of getting a negative position: 1280 -
    // 1920 = -640 becomes 0.
    const int left = std::max(0, DisplayWidth(x.display, screen) - attributes.width);
    const int top = std::max(0, DisplayHeight(x.display, screen) - attributes.height);
    XMoveWindow(x.display, windowId, left, top);
    XSync(x.display, False);
    // A window manager may carry out the move later than the server answers XSync. This waits up
    // to 50 * 20 ms = 1 s for the position and then goes on regardless.
    for (int i = 0; i < 50; ++i) {
        int atX = -1, atY = -1;
        Window child;
        XTranslateCoordinates(x.display, windowId, DefaultRootWindow(x.display), 0, 0, &atX, &atY, &child);
        if (atX == left && atY == top) break;
        sleepMs(20);
    }
}

// On failure width and height keep the caller's values.
bool AppRunner::windowSize(int& width, int& height) const {
    XConnection x;
    if (!x.display || !windowId) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display, windowId, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Needs a windowId from findWindow, as do the other input methods. The result says that xdotool
// succeeded, not that the program has handled the key.
bool AppRunner::key(const std::string& keys) {
    return runTool({"xdotool", "key", "--window", std::to_string(windowId), keys});
}

// The key counts as held until a matching keyUp.
bool AppRunner::keyDown(const std::string& keys) {
    return runTool({"xdotool", "keydown", "--window", std::to_string(windowId), keys});
}

bool AppRunner::keyUp(const std::string& keys) {
    return runTool({"xdotool", "keyup", "--window", std::to_string(windowId), keys});
}

// The coordinates are relative to the window's top-left corner, so they hold wherever
// moveToFreeCorner put it.
bool AppRunner::mouseMove(int x, int y) {
    return runTool(
        {"xdotool", "mousemove", "--window", std::to_string(windowId), std::to_string(x), std::to_string(y)});
}

bool AppRunner::mouseDown(int button) {
    return runTool({"xdotool", "mousedown", "--window", std::to_string(windowId), std::to_string(button)});
}

bool AppRunner::mouseUp(int button) {
    return runTool({"xdotool", "mouseup", "--window", std::to_string(windowId), std::to_string(button)});
}

bool AppRunner::click(int button) {
    return runTool({"xdotool", "click", "--window", std::to_string(windowId), std::to_string(button)});
}

// Sends the message a window manager sends for its close button, so the program can shut down by
// its own path. It returns without waiting; waitForExit tells whether the program ended.
bool AppRunner::requestClose() {
    XConnection x;
    if (!x.display || !windowId) return false;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    // Format 32 means that the data is read as longs, whatever the size of a long.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(x.display, windowId, False, NoEventMask, &event);
    XFlush(x.display);
    return sent != 0;
}

bool AppRunner::screenshot(Screenshot& shot) const {
    XConnection x;
    if (!x.display || !windowId) return false;
    // Windows of other test programs may overlap ours; the demo redraws every frame.
    XRaiseWindow(x.display, windowId);
    // The raise has to reach the server first; the pause then leaves time for a redraw of the
    // parts that were covered.
    XSync(x.display, False);
    sleepMs(300);
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable, so this is tested beforehand.
    if (!XGetWindowAttributes(x.display, windowId, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(x.display, windowId, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.assign(static_cast<size_t>(shot.width) * shot.height * 3, 0);
    // The visual decides where each colour sits in a pixel value. With 8-bit masks 0xff0000,
    // 0xff00 and 0xff, the value 0xff8040 gives 255, 128 and 64.
    const int redShift = shiftOf(image->red_mask);
    const int greenShift = shiftOf(image->green_mask);
    const int blueShift = shiftOf(image->blue_mask);
    for (int y = 0; y < shot.height; ++y) {
        for (int px = 0; px < shot.width; ++px) {
            const unsigned long value = XGetPixel(image, px, y);
            unsigned char* out = &shot.rgb[(static_cast<size_t>(y) * shot.width + px) * 3];
            out[0] = static_cast<unsigned char>((value & image->red_mask) >> redShift);
            out[1] = static_cast<unsigned char>((value & image->green_mask) >> greenShift);
            out[2] = static_cast<unsigned char>((value & image->blue_mask) >> blueShift);
        }
    }
    XDestroyImage(image);
    return true;
}

// Returns early when the program ends, as no more text can come from it then.
bool AppRunner::waitForOutput(const std::string& text, double timeoutSeconds) {
    const Clock::time_point begin = Clock::now();
    while (true) {
        if (output().find(text) != std::string::npos) return true;
        // The log is read once more, because the text may have been written between the search
        // above and the exit.
        if (!running() || secondsSince(begin) > timeoutSeconds) return output().find(text) != std::string::npos;
        sleepMs(50);
    }
}

// Asks without blocking and reaps the child when it has ended. The exited flag then keeps waitpid
// from being called again for an id the system may reuse. Status becomes the exit code, or -1
// after a signal or a failed wait.
bool AppRunner::running() {
    if (child <= 0 || exited) return false;
    int waitStatus = 0;
    const pid_t done = waitpid(child, &waitStatus, WNOHANG);
    if (done == 0) return true;
    exited = true;
    status = done == child && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return false;
}

// True if the program ended by itself within the time. On a timeout it is killed and reaped, and
// the result is false, as it is when nothing was started.
bool AppRunner::waitForExit(double timeoutSeconds) {
    if (child <= 0) return false;
    const Clock::time_point begin = Clock::now();
    while (running()) {
        if (secondsSince(begin) >= timeoutSeconds) {
            // The descendants are looked up while the child still lives: once it dies, its
            // children get another parent and the climb in descendantsOf would miss them.
            for (pid_t pid : descendantsOf(child)) kill(pid, SIGKILL);
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            int waitStatus = 0;
            waitpid(child, &waitStatus, 0);
            exited = true;
            status = -1;
            return false;
        }
        sleepMs(20);
    }
    return true;
}

std::string AppRunner::output() const { return logPath.empty() ? std::string() : readFile(logPath); }

// The space that ends the marker keeps index 1 from matching the line of index 10. The result is
// -1 as long as gdb has not printed the count.
int AppRunner::breakpointHits(size_t index) const {
    const std::string marker = "QUORVEL_GDB_HITS " + std::to_string(index) + " ";
    const std::string text = output();
    const size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + marker.size());
}

int AppRunner::debuggedExitCode() const {
    const std::string marker = "QUORVEL_GDB_EXIT ";
    const std::string text = output();
    const size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + marker.size());
}

// Runs a helper program and returns true only for exit code 0 within the time. Its stdout is
// collected and its stderr dropped. On a timeout it is killed and out stays untouched, while a
// failing exit code still fills out.
bool AppRunner::runTool(const std::vector<std::string>& command, std::string* out, double timeoutSeconds) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDERR_FILENO);
            close(devNull);
        }
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    // An empty pipe must not block the read, or the exit and timeout checks below would not be
    // reached. Reading on every pass also keeps a tool that prints more than the pipe holds from
    // getting stuck.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string collected;
    const Clock::time_point begin = Clock::now();
    int waitStatus = 0;
    bool finished = false;
    while (true) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) collected.append(buffer, static_cast<size_t>(n));
        if (finished) break;
        if (waitpid(pid, &waitStatus, WNOHANG) == pid) {
            finished = true;
            continue;  // drain what is left in the pipe
        }
        if (secondsSince(begin) > timeoutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &waitStatus, 0);
            close(pipeFds[0]);
            return false;
        }
        sleepMs(5);
    }
    close(pipeFds[0]);
    if (out) *out = collected;
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

// The drawable of the calling thread's current GL context; 0 if there is none.
unsigned long currentGlWindow() { return static_cast<unsigned long>(glXGetCurrentDrawable()); }

// Sends a synthetic key press, without a release, to a window of any process. False for an unknown
// key name, a zero window or no display.
bool sendKeyPress(unsigned long window, const std::string& keysymName, unsigned int modifiers) {
    XConnection x;
    if (!x.display || !window) return false;
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    if (keysym == NoSymbol) return false;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xkey.type = KeyPress;
    event.xkey.display = x.display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(x.display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.same_screen = True;
    // A keycode names a key and not a character, so "A" and "a" give the same one; SHIFT has to
    // come in through modifiers.
    event.xkey.keycode = XKeysymToKeycode(x.display, keysym);
    event.xkey.state = modifiers;
    const Status sent = XSendEvent(x.display, window, True, KeyPressMask, &event);
    XSync(x.display, False);
    return sent != 0;
}

// If the directory cannot be created, dirPath stays empty and the destructor removes nothing.
TempDirectory::TempDirectory() {
    std::string pattern = temporaryDirectory() + "/quorvel-test-XXXXXX";
    if (mkdtemp(pattern.data())) dirPath = pattern;
}

TempDirectory::~TempDirectory() {
    if (dirPath.empty()) return;
    std::error_code ignored;
    // remove_all deletes symbolic links without following them, so the files that MediaDirectory
    // links in stay in the repository. The error code overload reports a failure without throwing
    // from the destructor.
    std::filesystem::remove_all(dirPath, ignored);
}

}  // namespace quorvel_test
