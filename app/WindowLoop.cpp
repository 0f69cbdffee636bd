#include "app/WindowLoop.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Static: the tests and tools carry their own copies of the writer.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/GlutDemoApplicationEx.h"
#include "app/StartupProgress.h"
#include "app/WindowOverlay.h"

GlutDemoApplicationEx* currentApplication = nullptr;
WindowOverlay* windowOverlay = nullptr;

void drawWindowOverlay() {
    if (windowOverlay) windowOverlay->draw();
}

namespace {

// --frames and --screenshot: frames are counted only once the window has
// been shown (its first reshape), since an unmapped window has no pixels.
long frameLimit = 0;
// Set when the last frame has run: a leave asked for before glutMainLoop
// starts (the first frame, stepped directly) would be forgotten by it.
bool framesDone = false;
long framesShown = 0;
bool windowShown = false;
bool screenshotFailed = false;
std::string screenshotFile;

// The last frame drawn again, without a step, into the back buffer and read
// from there: after a swap the back buffer's content is undefined and the
// front buffer of a covered window may not be readable.
bool saveWindowPng(GlutDemoApplicationEx* app, const std::string& path) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width <= 0 || height <= 0) return false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app->drawFrame();
    glFinish();
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom to top.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3) != 0;
}

void countFrame() {
    if (frameLimit <= 0 || !windowShown || ++framesShown < frameLimit) return;
    if (!screenshotFile.empty()) {
        if (saveWindowPng(currentApplication, screenshotFile)) {
            std::printf("Screenshot saved: \"%s\"\n", screenshotFile.c_str());
        } else {
            std::printf("Error. Can't write the screenshot \"%s\"\n", screenshotFile.c_str());
            screenshotFailed = true;
        }
    }
    frameLimit = 0;
    framesDone = true;
    glutLeaveMainLoop();
}

// Every event reaches the overlay first; what they keep, the scene does not see.
void keyboardBridge(unsigned char key, int x, int y) {
    if (windowOverlay && windowOverlay->keyDown(key, x, y)) return;
    currentApplication->onKeyDown(key, x, y);
}
void keyboardUpBridge(unsigned char key, int x, int y) {
    if (windowOverlay && windowOverlay->keyUp(key, x, y)) return;
    currentApplication->onKeyUp(key, x, y);
}
void specialBridge(int key, int x, int y) {
    if (windowOverlay && windowOverlay->specialKeyDown(key, x, y)) return;
    currentApplication->onSpecialKeyDown(key, x, y);
}
void specialUpBridge(int key, int x, int y) {
    if (windowOverlay && windowOverlay->specialKeyUp(key, x, y)) return;
    currentApplication->onSpecialKeyUp(key, x, y);
}
void reshapeBridge(int w, int h) { reshapeWindow(w, h); }
void mouseBridge(int button, int state, int x, int y) {
    if (windowOverlay && windowOverlay->mouseButton(button, state, x, y)) return;
    currentApplication->onMouseButton(button, state, x, y);
}
// Passive and dragged motion share this bridge.
void motionBridge(int x, int y) {
    if (windowOverlay && windowOverlay->mouseMotion(x, y)) return;
    currentApplication->onMouseMotion(x, y);
}
void displayBridge() { currentApplication->onDisplay(); }
void wheelBridge(int wheel, int direction, int x, int y) {
    if (windowOverlay && windowOverlay->mouseWheel(wheel, direction, x, y)) return;
    currentApplication->onMouseWheel(wheel, direction, x, y);
}
void idleBridge() { runIdleStep(); }

}  // namespace

void reshapeWindow(int w, int h) {
    windowShown = true;
    if (currentApplication) currentApplication->onResize(w, h);
}

void runIdleStep() {
    if (!currentApplication) return;
    if (windowOverlay) windowOverlay->runPendingActions();
    if (currentApplication->idle) {
        currentApplication->onDisplay();
        // Paused, the world stands still but the overlay stays live: the frame
        // is drawn again without a step, so "PAUSED" shows and the settings
        // panel can resume.
        if (windowOverlay) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            currentApplication->drawFrame();
            glFlush();
            currentApplication->presentFrame();
        }
    } else {
        currentApplication->stepAndDraw();
    }
    countFrame();
}

void setWindowLoopFrameLimit(long frames, const char* screenshotPath) {
    frameLimit = frames > 0 ? frames : 0;
    framesShown = 0;
    framesDone = false;
    screenshotFile = screenshotPath ? screenshotPath : "";
}

int runWindowLoop(int argc, char** argv, int width, int height, const char* title, GlutDemoApplicationEx* app,
                  btIDebugDraw* debugDrawer, const WindowOverlayFactory& makeOverlay) {
    currentApplication = app;
    // GLUT's -geometry, read by glutInit, would be overridden below.
    bool geometryGiven = false;
    for (int i = 1; i < argc; ++i) geometryGiven = geometryGiven || std::strcmp(argv[i], "-geometry") == 0;
    // GLUT may consume its own options from the count it is given.
    int argumentCount = argc;
    glutInit(&argumentCount, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    if (!geometryGiven) {
        glutInitWindowPosition(0, 0);
        glutInitWindowSize(width, height);
    }
    glutCreateWindow(title);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

    app->initGraphics();
    // The build can take long (a big model): the window shows how far it
    // is and still answers 'q' and the close button.
    StartupProgress progress;
    progress.install();
    app->setupPhysics();
    progress.uninstall();
    if (app->world) app->world->setDebugDrawer(debugDrawer);
    std::unique_ptr<WindowOverlay> overlay;
    if (makeOverlay) overlay = makeOverlay(*app);
    windowOverlay = overlay.get();

    glutKeyboardFunc(keyboardBridge);
    glutKeyboardUpFunc(keyboardUpBridge);
    glutSpecialFunc(specialBridge);
    glutSpecialUpFunc(specialUpBridge);
    glutReshapeFunc(reshapeBridge);
    glutIdleFunc(idleBridge);
    glutMouseFunc(mouseBridge);
    glutPassiveMotionFunc(motionBridge);
    glutMotionFunc(motionBridge);
    glutDisplayFunc(displayBridge);
    glutMouseWheelFunc(wheelBridge);

    runIdleStep();
    if (!framesDone) glutMainLoop();

    windowOverlay = nullptr;
    overlay.reset();
    app->teardownPhysics();
    return screenshotFailed ? 1 : 0;
}
