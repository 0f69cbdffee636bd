// The real program in a window under the current X display, with the
// shipped Media/ (linked into a temporary working directory, so that world
// dumps land there) or without any, driven with xdotool like a user would.
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "scene/Hinge2VehicleDemo.h"
#include "support/AppRunner.h"

namespace {

using quorvel_test::AppRunner;
using quorvel_test::PixelTest;
using quorvel_test::Rect;
using quorvel_test::Screenshot;
using quorvel_test::TempDirectory;
using quorvel_test::share;

// Applies twice in startDemo(), once to the window and once to the help text.
constexpr double startTimeout = 180.0;
constexpr double exitTimeout = 60.0;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Right and bottom are exclusive in the loops of changed(), so this covers exactly 640 x 480
// pixels.
const Rect wholeWindow = {0, 0, 640, 480};

// Share of the pixels in the rectangle that differ between two shots.
double changed(const Screenshot& a, const Screenshot& b, const Rect& area, int threshold = 40) {
    int hits = 0, total = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            unsigned char p[3], q[3];
            a.pixel(x, y, p);
            b.pixel(x, y, q);
            // The sum of the three channel differences is compared, not each one: 15 + 15 + 10 =
            // 40 does not count as a change, 15 + 15 + 11 = 41 does.
            hits += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > threshold;
            ++total;
        }
    }
    // An empty rectangle counts as unchanged instead of dividing by zero.
    return total ? double(hits) / total : 0;
}

// Red and green may be off by 4, which leaves room for small rounding but not for shading.
bool sky(int r, int g, int b) { return std::abs(r - 153) <= 4 && std::abs(g - 204) <= 4 && b >= 250; }
// Green must lead blue by more than 20: (80, 100, 70) passes, (80, 100, 85) does not, and neither
// does any grey.
bool grass(int r, int g, int b) { return g > r && g > b + 20; }
bool carRed(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
// Red and green are bright and close together with blue clearly lower, as in (200, 190, 100); the
// limit of 30 between red and green keeps reds and greens out.
bool checkerYellow(int r, int g, int b) { return r > 120 && g > 120 && b < r - 40 && std::abs(r - g) < 30; }
// Only neighbouring channels are compared, so (120, 122, 124) still passes although its ends
// differ by 4.
bool grey(int r, int g, int b) { return std::abs(r - g) <= 2 && std::abs(g - b) <= 2; }

// Gives each test its own directory and its own run of the program. A test calls startDemo()
// first, then sends keys and takes shots, and ends the program last. A failed ASSERT inside a
// helper leaves that helper only, not the test that called it.
class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so nothing is started
        // without a display.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "end-to-end tests need an X display (run under xvfb-run)";
        ASSERT_FALSE(directory.path().empty());
    }

    // Starts the demo in the temporary directory, with Media/ linked in
    // unless withMedia is false; waits for the window and the help text.
    void startDemo(bool withMedia = true) {
        // Creating the link throws if it already exists, so a test can call this with media only
        // once.
        if (withMedia)
            std::filesystem::create_directory_symlink(std::filesystem::path(QUORVEL_SOURCE_DIR) / "Media",
                                                      std::filesystem::path(directory.path()) / "Media");
        ASSERT_TRUE(runner.start(directory.path())) << runner.error();
        ASSERT_NE(runner.findWindow(startTimeout), 0u) << runner.error() << "\n" << runner.output();
        ASSERT_TRUE(runner.waitForOutput(sceneHelpText, startTimeout)) << runner.output();
        pause(1500);  // the first frames, the car settling on its wheels
    }

    void shoot(Screenshot& shot, const char* name) {
        // The size is asserted here because the tests address pixels by fixed 640 x 480
        // coordinates.
        ASSERT_TRUE(runner.screenshot(shot));
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        // Shots are kept only when the variable names a folder; the path is used as it is, without
        // creating the folder.
        if (const char* keep = std::getenv("QUORVEL_E2E_SCREENSHOTS"))
            shot.writePng(std::string(keep) + "/" + name + ".png");
    }

    // Presses a key and waits for a few frames to show its effect.
    void press(const std::string& key, int waitMs = 700) {
        // The wait is a fixed time because these keys print nothing to wait for. Keys that do
        // print go through runner.key() and waitForOutput() instead.
        ASSERT_TRUE(runner.key(key));
        pause(waitMs);
    }

    void quitAndExpectStatusZero() {
        // Press and release are sent apart because the press alone may end the program; only the
        // press has to succeed.
        ASSERT_TRUE(runner.keyDown("q"));
        runner.keyUp("q");  // the window may already be gone
        ASSERT_TRUE(runner.waitForExit(exitTimeout)) << "the program did not end\n" << runner.output();
        EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
    }

    // Writes the world with '=' and reads it back.
    bool dumpWorld(btBulletWorldImporter& importer) {
        const std::filesystem::path file = std::filesystem::path(directory.path()) / "testFile.bullet";
        // Without this a second dump would find the file of the first one at once and read the old
        // world. Removing a file that is not there is no error.
        std::filesystem::remove(file);
        if (!runner.key("equal")) return false;
        // Polls for up to 100 * 100 ms = 10 s. If the file never appears the loop simply ends, and
        // the result is left to loadFile().
        for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) pause(100);
        pause(500);  // written in one block; let it land
        return importer.loadFile(file.c_str());
    }

    // Declared before the runner, so it is destroyed after it: the program's working directory
    // outlives the runner.
    TempDirectory directory;
    AppRunner runner;
};

TEST_F(DemoWindowTest, PrintsTheHelpTextAndShowsTheSceneInATitledWindow) {
    startDemo();
    int width = 0, height = 0;
    ASSERT_TRUE(runner.windowSize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The help text ends the start-up output, followed by an empty line.
    const std::string output = runner.output();
    EXPECT_NE(output.find(std::string(sceneHelpText) + "\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error. Can't load"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error. I can't load"), std::string::npos) << output;

    Screenshot shot;
    shoot(shot, "scene");
    EXPECT_GT(share(shot, {0, 0, 640, 20}, sky), 0.9) << "sky above the horizon";
    EXPECT_GT(share(shot, {0, 240, 640, 480}, grass), 0.6) << "the textured ground";
    EXPECT_GT(share(shot, {220, 180, 420, 360}, carRed), 0.05) << "the car ahead of the camera";

    // Shadows: switching them off brightens the ground beside the car and
    // darkens nothing.
    press("g");
    Screenshot noShadows;
    shoot(noShadows, "scene-no-shadows");
    int brighter = 0, darker = 0;
    for (int y = 240; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            unsigned char a[3], b[3];
            shot.pixel(x, y, a);
            noShadows.pixel(x, y, b);
            // Brightness change summed over the channels, so 60 means about 20 per channel. Ground
            // going from (60, 80, 50) to (100, 120, 80) gives 300 - 190 = 110 and counts as
            // brighter.
            const int d = (b[0] + b[1] + b[2]) - (a[0] + a[1] + a[2]);
            brighter += d > 60;
            darker += d < -60;
        }
    }
    EXPECT_GT(brighter, 300) << "shadows were drawn";
    // Some pixels may darken because the scene keeps moving between the shots. The limit scales
    // with the effect: 400 brighter pixels allow at most 99 darker ones.
    EXPECT_LT(darker, brighter / 4);
    press("g");
    Screenshot again;
    shoot(again, "scene-shadows-again");
    // Not expected to be identical, as the simulation ran on between the two shots.
    EXPECT_LT(changed(shot, again, wholeWindow), 0.2);

    quitAndExpectStatusZero();
}

TEST_F(DemoWindowTest, RShowsCollisionShapesAndOSwitchesToOrtho) {
    startDemo();
    Screenshot meshes;
    shoot(meshes, "meshes");
    // Shows first that the normal view has hardly any of this yellow, so that the share found
    // after the key press means something.
    EXPECT_LT(share(meshes, {0, 300, 640, 480}, checkerYellow), 0.05);

    press("r");
    Screenshot shapes;
    shoot(shapes, "collision-shapes");
    EXPECT_GT(share(shapes, {0, 300, 640, 480}, checkerYellow), 0.3) << "the ground box with the checker texture";
    press("r");
    Screenshot back;
    shoot(back, "meshes-again");
    EXPECT_LT(share(back, {0, 300, 640, 480}, checkerYellow), 0.05);

    // Orthographic: no perspective horizon, the top rows show the ground.
    press("o");
    Screenshot ortho;
    shoot(ortho, "ortho");
    EXPECT_LT(share(ortho, {0, 0, 640, 20}, sky), 0.5);
    // Compared with the first shot, which was taken in perspective; the sky check alone would not
    // show that the whole picture changed.
    EXPECT_GT(changed(meshes, ortho, wholeWindow), 0.2);
    press("o");
    Screenshot perspective;
    shoot(perspective, "perspective");
    EXPECT_GT(share(perspective, {0, 0, 640, 20}, sky), 0.9);

    quitAndExpectStatusZero();
}

TEST_F(DemoWindowTest, UppercaseRShowsTheGreyRaycastImageInTheLowerMiddle) {
    startDemo();
    // x from -0.3 to 0.5 and y from -0.95 to -0.15 in device coordinates.
    const Rect overlay = {230, 282, 475, 462};
    Screenshot before;
    shoot(before, "before-raycast");
    EXPECT_LT(share(before, overlay, grey), 0.5);

    // Sent without press() because the image takes an unknown time; the printed line tells when it
    // is done.
    ASSERT_TRUE(runner.key("R"));
    ASSERT_TRUE(runner.waitForOutput("Raytrace image generated", 60.0)) << runner.output();
    EXPECT_NE(runner.output().find("Generating raytrace image... please wait..."), std::string::npos);
    // The line reports that the image exists, not that it is on screen, so a few frames are still
    // needed.
    pause(700);
    Screenshot shown;
    shoot(shown, "raycast");
    EXPECT_GT(share(shown, overlay, grey), 0.95) << "the grey image";
    EXPECT_GT(changed(before, shown, overlay), 0.5);
    EXPECT_LT(changed(before, shown, {0, 0, 640, 200}), 0.2) << "only the lower middle changes";

    press("R");
    Screenshot hidden;
    shoot(hidden, "raycast-hidden");
    EXPECT_LT(share(hidden, overlay, grey), 0.5);

    quitAndExpectStatusZero();
}

TEST_F(DemoWindowTest, F4MovesTheCameraToTheNextVehicleAndBackToTheCar) {
    startDemo();
    const Rect middle = {200, 160, 440, 380};
    Screenshot car;
    shoot(car, "camera-car");
    EXPECT_GT(share(car, middle, carRed), 0.05);

    press("F4");
    Screenshot truck;
    shoot(truck, "camera-truck");
    EXPECT_LT(share(truck, middle, carRed), 0.01) << "the car is out of view";
    EXPECT_GT(changed(car, truck, wholeWindow), 0.3);

    // Forklift, two locomotives, then the car again.
    for (int i = 0; i < 4; ++i) press("F4", 400);
    // Five presses in all close the circle. The last one gets 400 + 500 = 900 ms before the shot.
    pause(500);
    Screenshot carAgain;
    shoot(carAgain, "camera-car-again");
    EXPECT_GT(share(carAgain, middle, carRed), 0.05);

    quitAndExpectStatusZero();
}

TEST_F(DemoWindowTest, HoldingUpDrivesTheCarForward) {
    startDemo();
    // Without a world the importer only creates the bodies and lists them; nothing is simulated
    // here.
    btBulletWorldImporter before(nullptr);
    ASSERT_TRUE(dumpWorld(before)) << runner.output();
    // The car's chassis: the dynamic body nearest to its start (0, 1.5, 0).
    int carIndex = -1;
    btScalar nearest = BT_LARGE_FLOAT;
    for (int i = 0; i < before.getNumRigidBodies(); ++i) {
        // Static bodies have an inverse mass of 0 and are passed over, as is everything whose
        // shape is not a compound.
        const btRigidBody* body = btRigidBody::upcast(before.getRigidBodyByIndex(i));
        if (!body || body->getInvMass() == 0 || body->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE)
            continue;
        const btScalar d = (body->getWorldTransform().getOrigin() - btVector3(0, 1.5f, 0)).length();
        if (d < nearest) {
            nearest = d;
            carIndex = i;
        }
    }
    ASSERT_GE(carIndex, 0);
    // The search always settles for some compound body if there is one; this makes sure that it
    // lies near the car's start and is not another vehicle.
    ASSERT_LT(nearest, 1.5f);
    const btVector3 start = before.getRigidBodyByIndex(carIndex)->getWorldTransform().getOrigin();

    ASSERT_TRUE(runner.keyDown("Up"));
    // The key is held for the whole pause and released before the second dump is asked for.
    pause(3000);
    ASSERT_TRUE(runner.keyUp("Up"));
    btBulletWorldImporter after(nullptr);
    ASSERT_TRUE(dumpWorld(after)) << runner.output();
    // carIndex comes from the first dump and is used in the second, which relies on both listing
    // the bodies in the same order. A different count would mean that the index no longer fits.
    ASSERT_EQ(after.getNumRigidBodies(), before.getNumRigidBodies());
    const btVector3 moved = after.getRigidBodyByIndex(carIndex)->getWorldTransform().getOrigin();
    EXPECT_GT(moved.z() - start.z(), 1.0f) << "the car drives along +z, away from the camera";
    EXPECT_LT(std::abs(moved.x() - start.x()), 1.0f);
    // Frees the bodies the importers created. This has to follow the last use of them; start and
    // moved are copies.
    before.deleteAllData();
    after.deleteAllData();

    quitAndExpectStatusZero();
}

TEST_F(DemoWindowTest, ClosingTheWindowEndsWithStatusZero) {
    startDemo();
    ASSERT_TRUE(runner.requestClose());
    ASSERT_TRUE(runner.waitForExit(exitTimeout)) << "the program did not end\n" << runner.output();
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
}

TEST_F(DemoWindowTest, WithoutMediaStartsAndReportsEveryMissingFile) {
    // Not even the source tree's Media folder is looked in.
    setenv("QUORVEL_SOURCE_MEDIA", "", 1);
    // The variable has to be set before the program is launched and can be removed once
    // startDemo() returns, so it does not reach later tests.
    startDemo(false);
    unsetenv("QUORVEL_SOURCE_MEDIA");
    const std::string output = runner.output();
    // Position 0, not just found: this has to be the very first thing printed.
    EXPECT_EQ(output.find("Error. No media found: looked for the models and ground.jpg in ./Media ("), 0u) << output;
    EXPECT_NE(output.find("Point to the Media folder with --media DIR."), std::string::npos) << output;
    const char* const messages[] = {
        "Error. Can't load file \"wheel.obj\"",           "Error. Can't load file \"car.obj\"",
        "Error. I can't load \"truckEngine.obj\"",        "Error. I can't load \"truckTrailer.obj\"",
        "Error. Can't load file \"forklift.obj\"",        "Error. Can't load file \"trainWheel.obj\"",
        "Error. Can't load file \"trainLocomotive.obj\"", "Error. Can't load file \"trainWagon.obj\"",
        "Error. Can't load file \"trainWagon2.obj\""};
    // Each search begins where the previous message was found, so the messages must also come in
    // this order. Starting at the match itself is enough because no two messages are equal.
    size_t at = 0;
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        const size_t found = output.find(std::string(message) + "\n", at);
        ASSERT_NE(found, std::string::npos) << output;
        at = found;
    }
    EXPECT_NE(output.find("./Media/ground.jpg"), std::string::npos) << "the ground texture is reported";
    // The missing ground texture is reported before the first missing model.
    EXPECT_LT(output.find("./Media/ground.jpg"), output.find(messages[0]));
    Screenshot shot;
    shoot(shot, "no-media");
    EXPECT_GT(share(shot, {0, 0, 640, 20}, sky), 0.5);
    EXPECT_LT(share(shot, {0, 300, 640, 480}, grass), 0.1) << "no ground texture";
    press("F4");
    // Moving the camera between vehicles whose models are missing must not end the program.
    EXPECT_TRUE(runner.running());
    quitAndExpectStatusZero();
}

}  // namespace
