// The program's life in one process: the scene set up as the window loop
// does, a number of frames drawn with the fixed substep, the tear-down at
// exit, then the scene object destroyed. tools/run-memcheck.sh runs this
// under valgrind; in the sanitizer build the leak checker covers it too.
//
// QUORVEL_FRAMES sets the number of frames (default 100).
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/GLDebugDrawer.h"
#include "scene/Hinge2VehicleDemo.h"
#include "scene/SceneTestSupport.h"
#include "support/GlTestContext.h"

namespace {

int frameCount() {
    const char* text = std::getenv("QUORVEL_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 100;
}

// Guards against invalid reads and writes and leaks of our own code over the
// start-up, ordinary frames (both render modes, shadows) and the tear-down.
TEST(StartupFrames, SetUpDrawTearDownAndRelease) {
    ASSERT_TRUE(quorvel_test::ensureGlContext()) << "no GL context";
    GLDebugDrawer debugDrawer;
    scene_test::TestScene* scene = new scene_test::TestScene();
    scene->frameTime = 1.0f / 60.0f;
    ::testing::internal::CaptureStdout();
    scene->initGraphics();
    scene->setupPhysics();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(scene->world, nullptr);
    EXPECT_NE(printed.find("Press 'q' to quit."), std::string::npos);
    scene->world->setDebugDrawer(&debugDrawer);
    scene->onResize(640, 480);

    const int frames = frameCount();
    for (int frame = 0; frame < frames; ++frame) {
        // Halfway the collision shapes are drawn instead of the models.
        if (frame == frames / 2) scene->onKeyDown('r', 0, 0);
        scene->stepAndDraw();
    }
    EXPECT_EQ(scene->drivableVehicles.size(), 5);

    scene->teardownPhysics();
    EXPECT_EQ(scene->allVehicles.size(), 0);
    delete scene;
}

}  // namespace
