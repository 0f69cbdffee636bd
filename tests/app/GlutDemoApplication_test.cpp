/*
 * Checks a GLUT application against a live test window: how modifier keys are read, that 'q' ends
 * the main loop, that unmapped special keys leave the camera alone and that presenting a frame
 * raises no GL error. GLUT callbacks are plain functions without a user pointer, so the fixture
 * publishes its application in a file-level variable for them. That variable and the call counter
 * are set before each test, and the callbacks are unhooked before the variable is cleared.
 */
#include "app/GlutDemoApplication.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/AppRunner.h"
#include "support/GlTestContext.h"

namespace {

class TestApplication : public GlutDemoApplication {
public:
    void setupPhysics() override {}
    void stepAndDraw() override {}
};

TestApplication* application = nullptr;
int callbacks = 0;

// GLUT reports modifier state only while an input callback runs, so the read happens here and the
// test body looks at the stored result afterwards.
void keyboardCallback(unsigned char, int, int) {
    application->readModifiers();
    ++callbacks;
}

void quitFromIdle() { application->onKeyDown('q', 0, 0); }

class GlutDemoApplicationTest : public quorvel_test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        application = &app;
        callbacks = 0;
    }
    void TearDown() override {
        glutKeyboardFunc(nullptr);
        glutIdleFunc(nullptr);
        application = nullptr;
    }

    // A key press with the given modifier state, delivered to the test window
    // through the X server like a real one, then handled by GLUT.
    void pressWithState(unsigned int state) {
        ASSERT_TRUE(quorvel_test::sendKeyPress(quorvel_test::currentGlWindow(), "a", state));
        const int before = callbacks;
        // The event comes back through the X server and may miss the first passes, so GLUT is
        // pumped until the counter moves; 200 passes bound the wait.
        for (int i = 0; i < 200 && callbacks == before; ++i) glutMainLoopEvent();
        ASSERT_EQ(callbacks, before + 1) << "the key press did not arrive";
    }

    TestApplication app;
};

struct ModifierCase {
    const char* name;
    unsigned int state;
    int expected;
};
void PrintTo(const ModifierCase& c, std::ostream* out) { *out << c.name; }

class GlutDemoApplicationModifierTest : public GlutDemoApplicationTest,
                                        public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(GlutDemoApplicationModifierTest, ReadModifiersFoldsCtrlIntoTheAltBit) {
    glutKeyboardFunc(keyboardCallback);
    // No case expects 0x7F, so a read that left the field untouched would fail even for "none",
    // which expects 0.
    app.modifierKeys = 0x7F;
    pressWithState(GetParam().state);
    EXPECT_EQ(app.modifierKeys, GetParam().expected);
}

// GLUT's own bits are shift 1, ctrl 2 and alt 4: shift with ctrl is 1 | 2 = 3 there and becomes 1
// | 4 = 5 here.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, GlutDemoApplicationModifierTest,
    ::testing::Values(ModifierCase{"none", 0, 0}, ModifierCase{"shift", quorvel_test::shiftModifier, 1},
                      ModifierCase{"ctrl", quorvel_test::controlModifier, 4},
                      ModifierCase{"alt", quorvel_test::altModifier, 4},
                      ModifierCase{"ctrl_alt", quorvel_test::controlModifier | quorvel_test::altModifier, 4},
                      ModifierCase{"shift_ctrl", quorvel_test::shiftModifier | quorvel_test::controlModifier, 5}),
    [](const ::testing::TestParamInfo<ModifierCase>& info) { return std::string(info.param.name); });

// GLUT tears itself down when its main loop returns, so the loop runs in a
// child process of its own.
TEST_F(GlutDemoApplicationTest, QLeavesTheMainLoop) {
    // The threadsafe style starts the test binary afresh for the child, so it opens its own window
    // instead of sharing the parent's after a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            glutIdleFunc(quitFromIdle);
            glutMainLoop();  // returns only through glutLeaveMainLoop
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlutDemoApplicationTest, SpecialKeysOutsideTheMapChangeNothing) {
    const float yaw = app.cameraYaw, pitch = app.cameraPitch, distance = app.cameraDistance;
    app.onSpecialKeyDown(GLUT_KEY_F1, 0, 0);
    app.onSpecialKeyDown(GLUT_KEY_INSERT, 0, 0);
    EXPECT_FLOAT_EQ(app.cameraYaw, yaw);
    EXPECT_FLOAT_EQ(app.cameraPitch, pitch);
    EXPECT_FLOAT_EQ(app.cameraDistance, distance);
    EXPECT_FALSE(app.idle);
}

TEST_F(GlutDemoApplicationTest, PresentFrameSwapsWithoutGlErrors) {
    glClear(GL_COLOR_BUFFER_BIT);
    app.presentFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
