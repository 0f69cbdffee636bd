/*
 * Keeps one GLUT window for the whole process and makes its GL context current for whichever test
 * asks. The first successful ensureGlContext call creates the window; later calls only select it
 * again and ignore their width and height, so a new size has to go through resizeGlWindow.
 */
#include "GlTestContext.h"

#include <GL/freeglut.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace quorvel_test {
namespace {
int window = 0;
// Remembers a missing DISPLAY, so later calls return false without printing the message again.
bool failed = false;

// GLUT insists on a display callback for a window it runs events for; an empty one satisfies it.
void displayNothing() {}
}  // namespace

bool ensureGlContext(int width, int height) {
    if (window) {
        glutSetWindow(window);
        return true;
    }
    if (failed) return false;
    if (!std::getenv("DISPLAY")) {
        std::printf("GL tests need an X display (run them under xvfb-run)\n");
        failed = true;
        return false;
    }
    // Mesa unloads its driver at exit, which leaves the leak checker unable to
    // name the driver's own allocations; keeping it loaded lets tests/lsan.supp
    // suppress them while our leaks still fail the sanitizer build.
    if (!dlopen("swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    int argc = 1;
    char name[] = "quorvel-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    window = glutCreateWindow("quorvel-test");
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutDisplayFunc(displayNothing);
    for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    return window != 0;
}

void resizeGlWindow(int width, int height) {
    if (!ensureGlContext()) return;
    glutReshapeWindow(width, height);
    // A reshape is only a request to the window system, so events are pumped until GLUT reports
    // the new size, for 50 rounds at most.
    for (int i = 0; i < 50; ++i) {
        glutMainLoopEvent();
        if (glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) break;
    }
    glViewport(0, 0, width, height);
}

void pumpGlEvents() {
    if (window) glutMainLoopEvent();
}

void GlTest::SetUp() {
    ASSERT_TRUE(ensureGlContext()) << "no GL context";
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // glGetError clears one flag per call and several can be pending; draining them keeps an
    // earlier test's error out of this one.
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace quorvel_test
