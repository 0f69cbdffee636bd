// The window loop around a probe application in a real window: the order of
// set-up, first frame and events, every GLUT callback reaching its operation,
// the pause, and the tear-down when the loop returns.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/AppRunner.h"

using quorvel_test::AppRunner;
using quorvel_test::TempDirectory;

namespace {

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
    ASSERT_TRUE(runner.mouseMove(50, 60));
    EXPECT_TRUE(runner.waitForOutput("motion passive at 50 60", 10)) << runner.output();
    ASSERT_TRUE(runner.mouseDown(1));
    EXPECT_TRUE(runner.waitForOutput("button 0 state 0 at 50 60", 10)) << runner.output();
    ASSERT_TRUE(runner.mouseMove(70, 80));
    EXPECT_TRUE(runner.waitForOutput("motion dragged at 70 80", 10)) << runner.output();
    ASSERT_TRUE(runner.mouseUp(1));
    EXPECT_TRUE(runner.waitForOutput("button 0 state 1 at 70 80", 10)) << runner.output();
    ASSERT_TRUE(runner.click(4));
    EXPECT_TRUE(runner.waitForOutput("wheel 1", 10)) << runner.output();
    ASSERT_TRUE(runner.click(5));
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
