#include "app/StartupProgress.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/BitmapFont.h"
#include "app/GlutDemoApplicationEx.h"
#include "app/WindowLoop.h"

const char* const StartupProgress::quitMessage = "Quit while the scene was being built.";

namespace {

// As after the main loop, the application's tear-down runs once (the build
// reports progress only before it makes vehicles, so there is little to
// undo); then the process ends, with decompositions perhaps still running on
// other threads.
void quitNow() {
    if (currentApplication) currentApplication->teardownPhysics();
    std::puts(StartupProgress::quitMessage);
    std::fflush(stdout);
    std::_Exit(0);
}

void onKey(unsigned char key, int, int) {
    if (key == 'q') quitNow();
}

void onReshape(int w, int h) { reshapeWindow(w, h); }

void onDisplay() {}

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void StartupProgress::install() {
    glutKeyboardFunc(onKey);
    glutReshapeFunc(onReshape);
    glutDisplayFunc(onDisplay);
    glutCloseFunc(quitNow);
    active = this;
    installedSeconds = secondsNow();
}

void StartupProgress::uninstall() {
    if (active == this) active = nullptr;
    glutKeyboardFunc(nullptr);
    glutCloseFunc(nullptr);
}

void StartupProgress::onBuildProgress(const char* step, float fraction) {
    glutMainLoopEvent();
    const double now = secondsNow();
    // A quick build (the decompositions cached) shows no progress screen:
    // drawing it would cost the renderer its own shaders for nothing.
    if (now - installedSeconds < firstDrawDelaySeconds) return;
    if (lastDrawSeconds >= 0 && now - lastDrawSeconds < 0.03) return;
    lastDrawSeconds = now;
    draw(step, fraction);
}

void StartupProgress::draw(const char* step, float fraction) {
    const int w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
    if (w <= 0 || h <= 0) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glClearColor(0.12f, 0.12f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const float left = w * 0.1f, right = w * 0.9f, top = h * 0.5f, bottom = top + 20;
    const float filled = left + (right - left) * std::min(1.0f, std::max(0.0f, fraction));
    glColor3f(0.3f, 0.3f, 0.34f);
    glRectf(left, top, right, bottom);
    glColor3f(0.35f, 0.7f, 0.35f);
    glRectf(left, top, filled, bottom);

    drawText(int(left), int(top) - 40, "Building the scene ('q' quits)", 1, 1, 1, true);
    drawText(int(left), int(top) - 12, step, 0.85f, 0.85f, 0.85f, true);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    glutSwapBuffers();
}
