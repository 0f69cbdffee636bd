// The real program in a window, driven like a user would drive it.
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/AppRunner.h"

namespace {

using quorvel_test::AppRunner;
using quorvel_test::Screenshot;
using quorvel_test::TempDirectory;

constexpr double startTimeout = 120.0;
constexpr double exitTimeout = 60.0;
// The window loop calls teardownPhysics once after the main loop returns; the
// scene's version (when it has one) may call the extended application's.
const char* const sceneTeardown = "Hinge2VehicleDemo::teardownPhysics";
const char* const baseTeardown = "GlutDemoApplicationEx::teardownPhysics";

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "end-to-end tests need an X display (run under xvfb-run)";
        ASSERT_FALSE(directory.path().empty());
    }

    // Starts the demo in the empty temporary directory (no media: every model
    // is reported missing and the scene is built without it; the source
    // tree's Media folder is not looked in either).
    void startDemo(bool underDebugger) {
        setenv("QUORVEL_SOURCE_MEDIA", "", 1);
        const bool started = underDebugger ? runner.startUnderDebugger(directory.path(), {sceneTeardown, baseTeardown})
                                           : runner.start(directory.path());
        ASSERT_TRUE(started) << runner.error();
        ASSERT_NE(runner.findWindow(startTimeout), 0u) << runner.error() << "\n" << runner.output();
    }

    void expectCleanExitAfterOneTeardown() {
        ASSERT_TRUE(runner.waitForExit(exitTimeout)) << "the program did not end\n" << runner.output();
        EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
        EXPECT_EQ(runner.debuggedExitCode(), 0) << runner.output();
        const int sceneHits = runner.breakpointHits(0);
        const int baseHits = runner.breakpointHits(1);
        EXPECT_LE(sceneHits, 1) << runner.output();
        EXPECT_LE(baseHits, 1) << runner.output();
        EXPECT_EQ(std::max(sceneHits, baseHits), 1) << runner.output();
    }

    // The program ends on the key press, so the release may find no window.
    void pressQuit() {
        ASSERT_TRUE(runner.keyDown("q"));
        runner.keyUp("q");
    }

    TempDirectory directory;
    AppRunner runner;
};

TEST_F(WindowTest, WindowIsTitledAndSizedAndQEndsAfterOneTeardown) {
    startDemo(true);
    int width = 0, height = 0;
    ASSERT_TRUE(runner.windowSize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    pressQuit();
    expectCleanExitAfterOneTeardown();
}

TEST_F(WindowTest, ClosingTheWindowEndsAfterOneTeardown) {
    startDemo(true);
    pause(500);
    ASSERT_TRUE(runner.requestClose());
    expectCleanExitAfterOneTeardown();
}

TEST_F(WindowTest, FramesAreDrawnAndHShowsTheProfilingText) {
    startDemo(false);
    pause(1000);
    Screenshot before;
    ASSERT_TRUE(runner.screenshot(before));
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 480);
    // The extended application's clear colour (0.6, 0.8, 1.0) shows somewhere.
    bool sky = false;
    for (int y = 0; y < before.height && !sky; y += 4) {
        for (int x = 0; x < before.width && !sky; x += 4) {
            unsigned char p[3];
            before.pixel(x, y, p);
            sky = std::abs(p[0] - 153) <= 3 && std::abs(p[1] - 204) <= 3 && p[2] >= 250;
        }
    }
    EXPECT_TRUE(sky) << "no frame with the clear colour was drawn";

    // Text lines start at y = 20 (their bottom) below each other, from x = 10.
    ASSERT_TRUE(runner.key("h"));
    pause(500);
    Screenshot after;
    ASSERT_TRUE(runner.screenshot(after));
    ASSERT_TRUE(runner.key("h"));
    int brighter = 0;
    for (int y = 5; y < 60; ++y) {
        for (int x = 10; x < 400; ++x) {
            unsigned char a[3], b[3];
            before.pixel(x, y, a);
            after.pixel(x, y, b);
            brighter += (b[0] + b[1] + b[2]) > (a[0] + a[1] + a[2]) + 60;
        }
    }
    EXPECT_GT(brighter, 200) << "no text appeared in the overlay area";
    if (const char* keep = std::getenv("QUORVEL_E2E_SCREENSHOTS")) {
        before.writePng(std::string(keep) + "/overlay-hidden.png");
        after.writePng(std::string(keep) + "/overlay-shown.png");
    }
    pressQuit();
    ASSERT_TRUE(runner.waitForExit(exitTimeout));
    EXPECT_EQ(runner.exitStatus(), 0);
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Guards against End deleting a body that a vehicle's joint still uses (the
// last object of the full scene is a wheel): the next frames would step freed memory.
TEST_F(WindowTest, EndRemovesAShotBoxButNeverAJointedWheel) {
    std::filesystem::create_directory_symlink(std::string(QUORVEL_SOURCE_DIR) + "/Media", directory.path() + "/Media");
    startDemo(false);
    ASSERT_TRUE(runner.waitForOutput("Press 'q' to quit.", startTimeout)) << runner.output();
    const std::string refused = "The last object is held by a joint and stays in the world";

    ASSERT_TRUE(runner.key("End"));
    ASSERT_TRUE(runner.waitForOutput(refused, 10.0)) << runner.output();
    // A shot box becomes the last object; End takes it away without a word.
    ASSERT_TRUE(runner.mouseMove(320, 200));
    ASSERT_TRUE(runner.key("period"));
    pause(300);
    ASSERT_TRUE(runner.key("End"));
    pause(500);
    EXPECT_EQ(countOf(runner.output(), refused), 1u) << runner.output();
    // Then the wheel is last again.
    ASSERT_TRUE(runner.key("End"));
    for (int i = 0; i < 50 && countOf(runner.output(), refused) < 2; ++i) pause(100);
    EXPECT_EQ(countOf(runner.output(), refused), 2u) << runner.output();

    pause(500);
    EXPECT_TRUE(runner.running()) << runner.output();
    pressQuit();
    ASSERT_TRUE(runner.waitForExit(exitTimeout)) << runner.output();
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
}

TEST_F(WindowTest, EqualsWritesAWorldDumpInTheWorkingDirectory) {
    startDemo(false);
    pause(500);
    ASSERT_TRUE(runner.key("equal"));
    const std::string file = directory.path() + "/testFile.bullet";
    for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) pause(100);
    pause(300);
    pressQuit();
    ASSERT_TRUE(runner.waitForExit(exitTimeout));
    EXPECT_EQ(runner.exitStatus(), 0);
    ASSERT_TRUE(std::filesystem::exists(file)) << runner.output();

    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFile(file.c_str()));
    EXPECT_GT(importer.getNumRigidBodies(), 0);
    importer.deleteAllData();
}

}  // namespace
