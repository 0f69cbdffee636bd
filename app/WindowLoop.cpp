#include "app/WindowLoop.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <GL/freeglut.h>

#include "app/GlutDemoApplicationEx.h"
#include "panels/PanelHost.h"
#include "panels/Panels.h"

GlutDemoApplicationEx* currentApplication = nullptr;

namespace {

// Every event reaches the panels first; what they keep, the scene does not see.
void keyboardBridge(unsigned char key, int x, int y) {
    if (activePanels && activePanels->keyDown(key, x, y)) return;
    currentApplication->onKeyDown(key, x, y);
}
void keyboardUpBridge(unsigned char key, int x, int y) {
    if (activePanels && activePanels->keyUp(key, x, y)) return;
    currentApplication->onKeyUp(key, x, y);
}
void specialBridge(int key, int x, int y) {
    if (activePanels && activePanels->specialKeyDown(key, x, y)) return;
    currentApplication->onSpecialKeyDown(key, x, y);
}
void specialUpBridge(int key, int x, int y) {
    if (activePanels && activePanels->specialKeyUp(key, x, y)) return;
    currentApplication->onSpecialKeyUp(key, x, y);
}
void reshapeBridge(int w, int h) { currentApplication->onResize(w, h); }
void mouseBridge(int button, int state, int x, int y) {
    if (activePanels && activePanels->mouseButton(button, state, x, y)) return;
    currentApplication->onMouseButton(button, state, x, y);
}
// Passive and dragged motion share this bridge.
void motionBridge(int x, int y) {
    if (activePanels && activePanels->mouseMotion(x, y)) return;
    currentApplication->onMouseMotion(x, y);
}
void displayBridge() { currentApplication->onDisplay(); }
void wheelBridge(int wheel, int direction, int x, int y) {
    if (activePanels && activePanels->mouseWheel(wheel, direction, x, y)) return;
    currentApplication->onMouseWheel(wheel, direction, x, y);
}
void idleBridge() { runIdleStep(); }

}  // namespace

void runIdleStep() {
    if (!currentApplication) return;
    if (activePanels) activePanels->runPendingActions();
    if (currentApplication->idle) {
        currentApplication->onDisplay();
        // Paused, the world stands still but the panels stay live: the frame
        // is drawn again without a step, so "PAUSED" shows and the settings
        // panel can resume.
        if (activePanels) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            currentApplication->drawFrame();
            glFlush();
            currentApplication->presentFrame();
        }
    } else {
        currentApplication->stepAndDraw();
    }
}

int runWindowLoop(int argc, char** argv, int width, int height, const char* title, GlutDemoApplicationEx* app,
                  btIDebugDraw* debugDrawer) {
    currentApplication = app;
    // GLUT may consume its own options from the count it is given.
    int argumentCount = argc;
    glutInit(&argumentCount, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    glutCreateWindow(title);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

    app->initGraphics();
    app->setupPhysics();
    if (app->world) app->world->setDebugDrawer(debugDrawer);
    activePanels = new Panels(*app, dynamic_cast<PanelHost*>(app));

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
    glutMainLoop();

    delete activePanels;
    activePanels = nullptr;
    app->teardownPhysics();
    return 0;
}
