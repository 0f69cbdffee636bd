// The real program starting on a model too big to decompose quickly: the
// window shows the build's progress, answers 'q' and the close button at
// once, and left alone it decomposes a simplified copy and starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/StartupProgress.h"
#include "scene/SceneTestSupport.h"
#include "support/AppRunner.h"

namespace {

// A torus of 2 x major x minor triangles as an OBJ file.
void writeTorus(const std::string& path, int major, int minor) {
    std::ofstream out(path);
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const double a = 2 * M_PI * i / major, b = 2 * M_PI * j / minor;
            out << "v " << (2 + 0.7 * std::cos(b)) * std::cos(a) << ' ' << 0.7 * std::sin(b) << ' '
                << (2 + 0.7 * std::cos(b)) * std::sin(a) << '\n';
        }
    auto at = [&](int i, int j) { return (i % major) * minor + (j % minor) + 1; };
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j)
            out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << "\nf " << at(i, j) << ' '
                << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
}

// The shipped media with a car of 200,000 triangles, and an empty cache.
class BigCarStart : public ::testing::TestWithParam<const char*> {
protected:
    scene_test::MediaDirectory media{{"car.obj"}};
    quorvel_test::TempDirectory cache;
    quorvel_test::AppRunner app;
    std::string savedCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";

    void SetUp() override {
        writeTorus(media.path() + "/Media/car/car.obj", 500, 200);
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        ASSERT_TRUE(app.start(media.path())) << app.error();
        ASSERT_NE(app.findWindow(60), 0u) << app.error();
    }
    void TearDown() override { setenv("XDG_CACHE_HOME", savedCache.c_str(), 1); }

    // Waits for the progress screen: its dark background and green bar.
    bool progressShown(double timeoutSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (std::chrono::steady_clock::now() < end && app.running()) {
            quorvel_test::Screenshot shot;
            if (app.screenshot(shot) && shot.width > 100) {
                unsigned char corner[3], bar[3];
                shot.pixel(5, 5, corner);
                shot.pixel(shot.width / 10 + 4, shot.height / 2 + 10, bar);
                if (corner[0] < 45 && corner[2] < 50 && bar[1] > 120 && bar[0] < 120) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_P(BigCarStart, QuittingDuringTheBuildEndsTheProgramAtOnce) {
    ASSERT_TRUE(progressShown(60)) << app.output();
    if (std::string(GetParam()) == "q")
        ASSERT_TRUE(app.key("q"));
    else
        ASSERT_TRUE(app.requestClose());
    ASSERT_TRUE(app.waitForExit(5)) << "still building:\n" << app.output();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_NE(app.output().find(StartupProgress::quitMessage), std::string::npos) << app.output();
    EXPECT_EQ(app.output().find("GENERAL KEYS"), std::string::npos) << "the build finished first";
}

INSTANTIATE_TEST_SUITE_P(ByKeyAndByCloseButton, BigCarStart, ::testing::Values("q", "close"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Left alone, the car is decomposed from a simplified copy (one line says
// so) and the scene starts; q then quits as usual.
using BigCarLeftAlone = BigCarStart;
TEST_P(BigCarLeftAlone, DecomposesASimplifiedCopyAndStarts) {
    ASSERT_TRUE(app.waitForOutput("And please do it while the OpenGL window has focus.", 240)) << app.output();
    const std::string out = app.output();
    const size_t line = out.find("Decomposing a simplified copy: 200000 triangles are too many");
    EXPECT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.find("Decomposing a simplified copy", line + 1), std::string::npos) << "more than one line";
    ASSERT_TRUE(app.key("q"));
    ASSERT_TRUE(app.waitForExit(30)) << app.output();
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(out.find(StartupProgress::quitMessage), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Once, BigCarLeftAlone, ::testing::Values("none"));

}  // namespace
