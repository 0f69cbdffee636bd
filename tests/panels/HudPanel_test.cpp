// What the HUD says, and the figures it gets from the frame statistics.
#include "panels/HudPanel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "panels/FrameStats.h"
#include "panels/PanelLayout.h"

namespace {

TEST(HudPanel, LinesNameTheVehicleAndShowWhatAUserWouldOtherwiseMiss) {
    struct Case {
        const char* name;
        HudState state;
        std::vector<std::string> lines;
    };
    HudState car;
    car.vehicle = "car";
    car.speedKmh = 42.4f;
    car.fps = 59.6;
    car.stepMs = 1.234;
    car.shootSpeed = 40;
    HudState resting = car;
    resting.speedKmh = -0.3f;  // a chassis settling on its springs
    HudState forklift = car;
    forklift.vehicle = "forklift";
    forklift.hasForks = true;
    forklift.forkHeight = -0.001f;
    HudState paused = car;
    paused.vehicle = "truck";
    paused.paused = true;
    paused.message = "world written to testFile.bullet (1234 bytes)";
    HudState none;
    none.shootSpeed = 10;

    const Case cases[] = {
        {"car", car, {"car  42 km/h", "60 fps, physics 1.23 ms/step", "shooting speed 40 m/s", "F1 keys, F2 settings"}},
        {"resting", resting, {"car  0 km/h", "60 fps, physics 1.23 ms/step", "shooting speed 40 m/s", "F1 keys, F2 settings"}},
        {"forklift", forklift,
         {"forklift  42 km/h", "forks 0.00 m", "60 fps, physics 1.23 ms/step", "shooting speed 40 m/s",
          "F1 keys, F2 settings"}},
        {"paused truck", paused,
         {"truck  42 km/h", "60 fps, physics 1.23 ms/step", "shooting speed 40 m/s", "PAUSED",
          "world written to testFile.bullet (1234 bytes)", "F1 keys, F2 settings"}},
        {"no vehicle", none, {"no vehicle  0 km/h", "0 fps, physics 0.00 ms/step", "shooting speed 10 m/s", "F1 keys, F2 settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HudPanel::lines(c.state), c.lines);
    }
}

TEST(FrameStats, AveragesFramesAndStepTimesOverHalfSecondWindows) {
    FrameStats stats;
    stats.frame(10.0, 100.0, 600);  // the first frame only starts the window
    EXPECT_EQ(stats.framesPerSecond(), 0);
    // 30 frames in half a second, 30 physics steps of 2 ms each.
    for (int i = 1; i <= 30; ++i) stats.frame(10.0 + i / 60.0, 100.0 + 2.0 * i, 600 + i);
    EXPECT_NEAR(stats.framesPerSecond(), 60.0, 1e-9);
    EXPECT_NEAR(stats.stepMilliseconds(), 2.0, 1e-9);

    // A window without steps (paused): no step time, frames still counted.
    for (int i = 1; i <= 10; ++i) stats.frame(10.5 + i * 0.05, 160.0, 630);
    EXPECT_NEAR(stats.framesPerSecond(), 20.0, 1e-9);
    EXPECT_EQ(stats.stepMilliseconds(), 0);

    // The profiler was reset: totals fall, a new window starts, nothing negative.
    stats.frame(11.1, 1.0, 1);
    for (int i = 1; i <= 30; ++i) stats.frame(11.1 + i / 60.0, 1.0 + 0.5 * i, 1 + i);
    EXPECT_NEAR(stats.stepMilliseconds(), 0.5, 1e-9);
}

// Guards against panels placed outside (or sized negative in) a tiny window.
TEST(PanelLayout, TheAreaStaysInsideWindowsOfAnySize) {
    const float sizes[][2] = {{640, 480}, {1, 600}, {600, 1}, {1, 1}, {10, 10}, {3000, 2000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        const PanelRect area = panelArea(size[0], size[1]);
        EXPECT_GE(area.left, 0);
        EXPECT_GE(area.top, 0);
        EXPECT_LE(area.right, std::max(size[0], 1.0f));
        EXPECT_LE(area.bottom, std::max(size[1], 1.0f));
        EXPECT_GE(area.width(), 1);
        EXPECT_GE(area.height(), 1);
    }
}

// Readable in a large window, unchanged up to 1024 x 768, never huge or odd.
TEST(PanelLayout, ThePanelsScaleWithTheWindowsSmallerSide) {
    const struct {
        float width, height, scale;
    } cases[] = {{640, 480, 1},    {1024, 768, 1},  {1500, 1100, 1.25f}, {2400, 1800, 2.25f},
                 {4000, 800, 1},   {800, 4000, 1},  {20000, 20000, 4},   {0, 0, 1},
                 {-5, 100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(panelScale(c.width, c.height), c.scale);
    }
    EXPECT_EQ(panelScale(std::nanf(""), 1000), 1);
}

}  // namespace
