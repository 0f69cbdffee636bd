// The panels in the real program: the executable in a window under the
// current X display with the shipped Media/, driven with xdotool, judged by
// its screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scene/Hinge2VehicleDemo.h"
#include "support/AppRunner.h"

namespace {

using quorvel_test::AppRunner;
using quorvel_test::PixelTest;
using quorvel_test::Rect;
using quorvel_test::Screenshot;
using quorvel_test::TempDirectory;
using quorvel_test::share;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Pixels in the rectangle that differ clearly between two shots.
int changedPixels(const Screenshot& a, const Screenshot& b, const Rect& area) {
    int hits = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            unsigned char p[3], q[3];
            a.pixel(x, y, p);
            b.pixel(x, y, q);
            hits += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
        }
    }
    return hits;
}

int area(const Rect& r) { return (r.right - r.left) * (r.bottom - r.top); }

bool text(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

// Pixels in the rectangle that are text in one shot and not in the other:
// the scene behind a translucent panel may move a little.
int changedText(const Screenshot& a, const Screenshot& b, const Rect& area) {
    int hits = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            unsigned char p[3], q[3];
            a.pixel(x, y, p);
            b.pixel(x, y, q);
            hits += text(p[0], p[1], p[2]) != text(q[0], q[1], q[2]);
        }
    }
    return hits;
}

// Rows of panel text: bands of rows with near-white pixels inside the
// rectangle, top to bottom.
std::vector<Rect> textRows(const Screenshot& shot, const Rect& inside) {
    std::vector<Rect> rows;
    bool open = false;
    for (int y = inside.top; y < inside.bottom; ++y) {
        bool any = false;
        for (int x = inside.left; x < inside.right && !any; ++x) {
            unsigned char p[3];
            shot.pixel(x, y, p);
            any = text(p[0], p[1], p[2]);
        }
        if (any && !open) rows.push_back({inside.left, y, inside.right, y + 1});
        if (any) rows.back().bottom = y + 1;
        open = any;
    }
    return rows;
}

class PanelsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "end-to-end tests need an X display (run under xvfb-run)";
        ASSERT_FALSE(directory.path().empty());
        std::filesystem::create_directory_symlink(std::filesystem::path(QUORVEL_SOURCE_DIR) / "Media",
                                                  std::filesystem::path(directory.path()) / "Media");
        ASSERT_TRUE(runner.start(directory.path())) << runner.error();
        ASSERT_NE(runner.findWindow(180), 0u) << runner.error() << "\n" << runner.output();
        ASSERT_TRUE(runner.waitForOutput(sceneHelpText, 180)) << runner.output();
        pause(1500);  // the first frames, the car settling on its wheels
    }

    void shoot(Screenshot& shot, const char* name) {
        ASSERT_TRUE(runner.screenshot(shot));
        if (const char* keep = std::getenv("QUORVEL_E2E_SCREENSHOTS"))
            shot.writePng(std::string(keep) + "/panels-" + name + ".png");
    }

    void press(const std::string& key, int waitMs = 700) {
        ASSERT_TRUE(runner.key(key));
        pause(waitMs);
    }

    bool resize(int width, int height) {
        const std::string command = "xdotool windowsize " + std::to_string(runner.window()) + " " +
                                    std::to_string(width) + " " + std::to_string(height);
        return std::system(command.c_str()) == 0;
    }

    void quitAndExpectStatusZero() {
        ASSERT_TRUE(runner.keyDown("q"));
        runner.keyUp("q");
        ASSERT_TRUE(runner.waitForExit(60)) << "the program did not end\n" << runner.output();
        EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
    }

    // The HUD's rows of text in the bottom left corner of a 640 x 480 shot.
    std::vector<Rect> hudRows(const Screenshot& shot) { return textRows(shot, {8, 300, 320, 472}); }

    TempDirectory directory;
    AppRunner runner;
};

// The first HUD row is "<vehicle>  <speed> km/h": the vehicle's name on the
// left, the figure after it.
TEST_F(PanelsWindowTest, HudNamesTheActiveVehicleAndShowsItsSpeed) {
    Screenshot start;
    shoot(start, "hud-car");
    const std::vector<Rect> rows = hudRows(start);
    ASSERT_GE(rows.size(), 4u) << "vehicle, fps, shooting speed, panel keys";
    const Rect name = rows[0];
    // ImGui's default font advances 7 pixels: "car" then two spaces.
    const Rect carName = {16, name.top, 16 + 3 * 7, name.bottom};
    const Rect speedFigure = {16 + 5 * 7, name.top, 16 + 12 * 7, name.bottom};
    EXPECT_GT(share(start, carName, text), 0.1);

    press("F4", 1500);
    Screenshot truck;
    shoot(truck, "hud-truck");
    EXPECT_GT(changedText(start, truck, carName), 10) << "another name";
    for (int i = 0; i < 4; ++i) press("F4", 500);
    pause(1000);
    Screenshot back;
    shoot(back, "hud-car-again");
    EXPECT_EQ(changedText(start, back, name), 0) << "the car's name and 0 km/h again";

    ASSERT_TRUE(runner.keyDown("Up"));
    pause(2000);
    Screenshot driving;
    shoot(driving, "hud-driving");
    runner.keyUp("Up");
    EXPECT_EQ(changedText(start, driving, carName), 0) << "still the car";
    EXPECT_GT(changedText(start, driving, speedFigure), 10) << "the speed figure changed";
    quitAndExpectStatusZero();
}

// F1 and F2 open their panels; a settings control changes the picture as
// its key does; the wheel over a panel does not zoom the scene.
TEST_F(PanelsWindowTest, HelpAndSettingsPanelsOpenAndTheirControlsActLikeTheKeys) {
    const Rect centre = {120, 100, 520, 380};
    const Rect scene = {10, 100, 310, 380};  // left of the settings panel, above the HUD
    Screenshot plain;
    shoot(plain, "plain");
    press("F1");
    Screenshot help;
    shoot(help, "help");
    const int byHelp = changedPixels(plain, help, centre);
    EXPECT_GT(byHelp, area(centre) / 2) << "the key help covers the middle";
    EXPECT_GE(textRows(help, centre).size(), 12u) << "a row per key";
    press("F1");
    Screenshot closed;
    shoot(closed, "help-closed");
    // The wooden blocks shimmer a little at their edges as they settle.
    EXPECT_LT(changedPixels(plain, closed, centre), byHelp / 10);

    press("F2");
    Screenshot settings;
    shoot(settings, "settings");
    // The first ticked box of the panel is "shadows (g)", on at start.
    int boxX = -1, boxY = -1;
    for (int y = 20; y < 200 && boxX < 0; ++y) {
        for (int x = 320; x < 640 && boxX < 0; ++x) {
            unsigned char p[3];
            settings.pixel(x, y, p);
            if (p[2] > 200 && p[1] > 120 && p[1] < 180 && p[0] < 100) boxX = x, boxY = y;
        }
    }
    ASSERT_GE(boxX, 0) << "no ticked box in the settings panel";
    ASSERT_TRUE(runner.mouseMove(boxX + 2, boxY + 2));
    pause(300);
    ASSERT_TRUE(runner.click(1));
    pause(800);
    Screenshot clicked;
    shoot(clicked, "settings-shadows-off");
    press("g");
    Screenshot keyOn;
    shoot(keyOn, "settings-g-on");
    press("g");
    Screenshot keyOff;
    shoot(keyOff, "settings-g-off");
    // The scene itself shimmers a little at texture edges; a shadow is more.
    const int byClick = changedPixels(settings, clicked, scene);
    EXPECT_GT(byClick, 1000) << "the click switched the shadows off";
    EXPECT_LT(changedPixels(clicked, keyOff, scene), byClick / 3) << "as 'g' does";
    EXPECT_LT(changedPixels(settings, keyOn, scene), byClick / 3);

    // The wheel over the panel stays with the panel; beside it, it zooms.
    ASSERT_TRUE(runner.mouseMove(500, 300));
    pause(200);
    for (int i = 0; i < 5; ++i) runner.click(5);
    pause(800);
    Screenshot wheelOnPanel;
    shoot(wheelOnPanel, "wheel-on-panel");
    EXPECT_LT(changedPixels(keyOff, wheelOnPanel, scene), byClick / 3);
    ASSERT_TRUE(runner.mouseMove(150, 300));
    pause(200);
    for (int i = 0; i < 5; ++i) runner.click(5);
    pause(800);
    Screenshot wheelOnScene;
    shoot(wheelOnScene, "wheel-on-scene");
    EXPECT_GT(changedPixels(keyOff, wheelOnScene, scene), area(scene) / 10);
    quitAndExpectStatusZero();
}

// The joint frames' axes are drawn in pure green and blue, colours that
// nothing else in the scene has.
bool axisColour(int r, int g, int b) { return (b > 200 && r < 130 && g < 130) || (g > 200 && r < 130 && b < 130); }

// Guards against joint frames drawn before the models, which covered them.
TEST_F(PanelsWindowTest, ConstraintDrawingShowsOverTheSolidCarAtItsWheels) {
    const Rect wheels = {230, 280, 410, 350};
    Screenshot before;
    shoot(before, "constraints-off");
    press("C");
    Screenshot lines;
    shoot(lines, "constraints-on");
    press("C");
    Screenshot after;
    shoot(after, "constraints-off-again");
    const int count = area(wheels);
    EXPECT_LT(share(before, wheels, axisColour) * count, 2);
    EXPECT_GT(share(lines, wheels, axisColour) * count, 8) << "axes at the wheels, over the car";
    EXPECT_LT(share(after, wheels, axisColour) * count, 2);
    quitAndExpectStatusZero();
}

bool blueCab(int r, int g, int b) { return b > r + 40 && b > g + 25 && r < 100; }
bool lightBody(int r, int g, int b) { return r > 170 && g > 170 && b > 140 && std::abs(r - g) < 25; }
bool forkliftYellow(int r, int g, int b) { return r > 200 && g > 190 && b < 140; }
bool forkliftGrey(int r, int g, int b) { return std::abs(r - g) < 10 && std::abs(g - b) < 12 && r < 140; }

// The truck's view showed trailer roof with the cab a thin strip, the
// forklift's hid the forks: each view shows its vehicle's own colours.
TEST_F(PanelsWindowTest, TruckAndForkliftViewsShowTheirVehicles) {
    struct Colour {
        const char* what;
        PixelTest test;
        double least, most;
    };
    struct Case {
        const char* name;
        std::vector<Colour> colours;
    };
    const Case cases[] = {
        {"truck", {{"blue cab", blueCab, 0.008, 1}, {"white trailer", lightBody, 0.01, 0.2}}},
        {"forklift",
         {{"yellow body", forkliftYellow, 0.004, 1}, {"grey cab", forkliftGrey, 0.05, 1}, {"light forks", lightBody, 0.0015, 1}}},
    };
    const Rect frame = {0, 0, 640, 360};  // above the HUD
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press("F4", 2000);
        Screenshot shot;
        shoot(shot, c.name);
        for (const Colour& colour : c.colours) {
            SCOPED_TRACE(colour.what);
            const double s = share(shot, frame, colour.test);
            EXPECT_GT(s, colour.least);
            EXPECT_LT(s, colour.most);
        }
    }
    quitAndExpectStatusZero();
}

// Any size, with both panels open: nothing crashes, and at the end the HUD
// is back inside its corner.
TEST_F(PanelsWindowTest, ResizingToAnySizeKeepsThePanelsInsideAndTheProgramRunning) {
    press("F1", 300);
    press("F2", 300);
    const int sizes[][2] = {{60, 40}, {1, 600}, {600, 1}, {2400, 1800}, {200, 150}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        ASSERT_TRUE(resize(size[0], size[1]));
        pause(1200);
        ASSERT_TRUE(runner.running()) << runner.output();
    }
    // 200 x 150: the help panel fills the window but stays inside it.
    Screenshot small;
    shoot(small, "small");
    ASSERT_EQ(small.width, 200);
    EXPECT_GE(textRows(small, {0, 0, 200, 150}).size(), 3u);

    press("F1", 300);
    press("F2", 300);
    ASSERT_TRUE(resize(640, 480));
    pause(1500);
    Screenshot again;
    shoot(again, "resized-back");
    ASSERT_EQ(again.width, 640);
    EXPECT_GE(hudRows(again).size(), 4u);
    quitAndExpectStatusZero();
}

}  // namespace
