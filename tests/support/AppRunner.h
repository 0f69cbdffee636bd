#pragma once
// Runs the real demo executable in a window on the current X display and
// drives it like a user: finds its window, sends keys and mouse events
// (xdotool), asks the window to close (WM_DELETE_WINDOW, as a window manager
// would), takes screenshots, and collects standard output and the exit
// status. Runs of different test processes are serialised through a lock
// file, because windows are found by their title.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel_test {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first, 3 bytes per pixel

    // Pixel (x, y), y down from the top; black outside the image.
    void pixel(int x, int y, unsigned char out[3]) const;
    bool writePng(const std::string& path) const;
};

struct Rect {
    int left, top, right, bottom;  // window pixels, right and bottom excluded
};

using PixelTest = std::function<bool(int r, int g, int b)>;

// Share of the pixels in the rectangle that pass the test (0 for an empty one).
double share(const Screenshot& shot, const Rect& area, const PixelTest& test);

class AppRunner {
public:
    AppRunner();
    ~AppRunner();  // kills a program still running
    AppRunner(const AppRunner&) = delete;
    AppRunner& operator=(const AppRunner&) = delete;

    // Starts command[0] with its arguments in workingDirectory; standard
    // output and error go to one log that output() returns. Empty command:
    // the demo executable. False (with the reason in error()) when it cannot start.
    bool start(const std::string& workingDirectory, std::vector<std::string> command = {});
    // The demo executable under "gdb -batch", counting the calls of each
    // function in countedFunctions; see breakpointHits().
    bool startUnderDebugger(const std::string& workingDirectory, const std::vector<std::string>& countedFunctions);

    // Waits for the program's window (title "Quorvel Vehicle Demo." by
    // default). Returns the X window id, 0 on timeout or exit.
    unsigned long findWindow(double timeoutSeconds = 60.0, const std::string& title = "Quorvel Vehicle Demo.");
    unsigned long window() const { return windowId; }
    // Size of the window in pixels.
    bool windowSize(int& width, int& height) const;

    // xdotool key names ("q", "space", "End", "shift+Up").
    bool key(const std::string& keys);
    bool keyDown(const std::string& keys);
    bool keyUp(const std::string& keys);
    // Pointer position in window pixels; buttons are X numbers (1 left, 2 middle, 3 right).
    bool mouseMove(int x, int y);
    bool mouseDown(int button);
    bool mouseUp(int button);
    bool click(int button);
    // WM_DELETE_WINDOW to the window, as a window manager sends on close.
    bool requestClose();

    bool screenshot(Screenshot& shot) const;

    // Waits until text appears in the output or the program ends.
    bool waitForOutput(const std::string& text, double timeoutSeconds);
    // Waits for the end of the program; kills it after the timeout. Returns
    // true when it ended by itself; exitStatus() is then its exit code (-1
    // for a signal).
    bool waitForExit(double timeoutSeconds);
    bool running();
    int exitStatus() const { return status; }

    std::string output() const;
    const std::string& error() const { return lastError; }
    // Under startUnderDebugger: how often function number index was entered
    // (-1 when unknown), and the program's exit code as gdb reported it.
    int breakpointHits(size_t index) const;
    int debuggedExitCode() const;

private:
    bool runTool(const std::vector<std::string>& command, std::string* out = nullptr,
                 double timeoutSeconds = 10.0) const;
    bool lock();
    void unlock();
    void moveToFreeCorner() const;

    pid_t child = -1;
    int status = -1;
    bool exited = false;
    unsigned long windowId = 0;
    std::string logPath;
    std::string scriptPath;
    std::string lastError;
    int lockFd = -1;
};

// X modifier bits of a key event (the X protocol's own values).
enum KeyModifier : unsigned int { shiftModifier = 1, controlModifier = 4, altModifier = 8 };

// The X window of the current GL context (the GLUT test window), 0 when none.
unsigned long currentGlWindow();

// Sends one key press (keysym name such as "a" or "End") with the given
// modifier bits to a window through the X server, as xdotool --window does.
bool sendKeyPress(unsigned long window, const std::string& keysymName, unsigned int modifiers);

// A fresh empty directory under the system's temporary directory; removed
// with its contents by the destructor.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return dirPath; }

private:
    std::string dirPath;
};

}  // namespace quorvel_test
