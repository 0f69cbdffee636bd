#pragma once
// A real GL context for tests: one GLUT window (RGBA, double buffer, depth,
// stencil) on the current X display, created once per test process.
#include <gtest/gtest.h>

namespace quorvel_test {

// Creates the window on first call and makes its context current. Returns
// false (with a message) when no display can be opened.
bool ensureGlContext(int width = 640, int height = 480);

// Resizes the test window and waits until the server has applied it.
void resizeGlWindow(int width, int height);

// Pumps GLUT events once so that resizes and exposes are applied.
void pumpGlEvents();

// Fixture for GL tests: fails the test when there is no display and resets
// the GL state that tests commonly change.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace quorvel_test
