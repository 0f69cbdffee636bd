// The window loop around a probe application in a real window: the order of
// set-up, first frame and events, every GLUT callback reaching its operation,
// the pause, and the tear-down when the loop returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/AppRunner.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>

using quorvel_test::AppRunner;
using quorvel_test::TempDirectory;

namespace {

// Pointer events sent to the window itself, as the window system would
// deliver them: other test windows on the same display may cover it, so the
// real pointer cannot be used.
bool sendPointerEvent(unsigned long window, int type, int x, int y, unsigned int state, unsigned int button = 0) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    long mask = PointerMotionMask | ButtonMotionMask;
    if (type == MotionNotify) {
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.root = DefaultRootWindow(display);
        event.xmotion.x = event.xmotion.x_root = x;
        event.xmotion.y = event.xmotion.y_root = y;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
    } else {
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = event.xbutton.x_root = x;
        event.xbutton.y = event.xbutton.y_root = y;
        event.xbutton.state = state;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }
    const Status sent = XSendEvent(display, window, True, mask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void expectBefore(const std::string& text, const std::string& first, const std::string& second) {
    const size_t a = text.find(first), b = text.find(second);
    ASSERT_NE(a, std::string::npos) << first;
    ASSERT_NE(b, std::string::npos) << second;
    EXPECT_LT(a, b) << first << " before " << second;
}

}  // namespace

TEST(WindowLoop, CallbacksReachTheApplicationInOrderUntilTheLoopReturns) {
    TempDirectory directory;
    AppRunner runner;
    ASSERT_TRUE(runner.start(directory.path(), {WINDOW_LOOP_PROBE})) << runner.error();
    ASSERT_NE(runner.findWindow(60, "Quorvel window loop probe"), 0u) << runner.output();
    ASSERT_TRUE(runner.waitForOutput("resize", 20)) << runner.output();
    int width = 0, height = 0;
    ASSERT_TRUE(runner.windowSize(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    // Passive and dragged motion reach the same operation.
    const unsigned long window = runner.window();
    ASSERT_TRUE(sendPointerEvent(window, MotionNotify, 50, 60, 0));
    EXPECT_TRUE(runner.waitForOutput("motion passive at 50 60", 10)) << runner.output();
    ASSERT_TRUE(sendPointerEvent(window, ButtonPress, 50, 60, 0, Button1));
    EXPECT_TRUE(runner.waitForOutput("button 0 state 0 at 50 60", 10)) << runner.output();
    ASSERT_TRUE(sendPointerEvent(window, MotionNotify, 70, 80, Button1Mask));
    EXPECT_TRUE(runner.waitForOutput("motion dragged at 70 80", 10)) << runner.output();
    ASSERT_TRUE(sendPointerEvent(window, ButtonRelease, 70, 80, Button1Mask, Button1));
    EXPECT_TRUE(runner.waitForOutput("button 0 state 1 at 70 80", 10)) << runner.output();
    ASSERT_TRUE(sendPointerEvent(window, ButtonPress, 70, 80, 0, Button4));
    EXPECT_TRUE(runner.waitForOutput("wheel 1", 10)) << runner.output();
    ASSERT_TRUE(sendPointerEvent(window, ButtonPress, 70, 80, 0, Button5));
    EXPECT_TRUE(runner.waitForOutput("wheel -1", 10)) << runner.output();

    ASSERT_TRUE(runner.key("Up"));
    EXPECT_TRUE(runner.waitForOutput("special up 101", 10)) << runner.output();
    ASSERT_TRUE(runner.key("x"));
    EXPECT_TRUE(runner.waitForOutput("key up x", 10)) << runner.output();

    // While paused the idle step displays instead of stepping.
    ASSERT_TRUE(runner.key("i"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(runner.key("i"));
    EXPECT_TRUE(runner.waitForOutput("paused: 0 frames", 10)) << runner.output();

    // The window may be gone before xdotool sends the release: no result check.
    runner.key("q");
    ASSERT_TRUE(runner.waitForExit(30)) << runner.output();
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();

    const std::string output = runner.output();
    expectBefore(output, "initGraphics", "setupPhysics");
    expectBefore(output, "setupPhysics", "first frame, debug drawer attached");
    // The first frame comes before GLUT's first event.
    expectBefore(output, "first frame", "resize");
    EXPECT_NE(output.find("resize 320 240 after a frame"), std::string::npos) << output;
    expectBefore(output, "special 101", "special up 101");
    expectBefore(output, "key x", "key up x");
    expectBefore(output, "key q", "teardownPhysics");
    EXPECT_EQ(occurrences(output, "teardownPhysics"), 1);
    expectBefore(output, "teardownPhysics", "runWindowLoop returned 0");
    EXPECT_EQ(output.find("paused: 0 frames, 0 displays"), std::string::npos) << output;
}

TEST(WindowLoop, ClosingTheWindowReturnsFromTheLoop) {
    TempDirectory directory;
    AppRunner runner;
    ASSERT_TRUE(runner.start(directory.path(), {WINDOW_LOOP_PROBE})) << runner.error();
    ASSERT_NE(runner.findWindow(60, "Quorvel window loop probe"), 0u) << runner.output();
    ASSERT_TRUE(runner.waitForOutput("resize", 20)) << runner.output();
    ASSERT_TRUE(runner.requestClose());
    ASSERT_TRUE(runner.waitForExit(30)) << runner.output();
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
    EXPECT_EQ(occurrences(runner.output(), "teardownPhysics"), 1);
    EXPECT_NE(runner.output().find("runWindowLoop returned 0"), std::string::npos);
}
