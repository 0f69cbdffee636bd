#include "app/WindowLoop.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <GL/freeglut.h>

#include "app/GlutDemoApplicationEx.h"
#include "app/StartupProgress.h"

GlutDemoApplicationEx* currentApplication = nullptr;

namespace {

void keyboardBridge(unsigned char key, int x, int y) { currentApplication->onKeyDown(key, x, y); }
void keyboardUpBridge(unsigned char key, int x, int y) { currentApplication->onKeyUp(key, x, y); }
void specialBridge(int key, int x, int y) { currentApplication->onSpecialKeyDown(key, x, y); }
void specialUpBridge(int key, int x, int y) { currentApplication->onSpecialKeyUp(key, x, y); }
void reshapeBridge(int w, int h) { currentApplication->onResize(w, h); }
void mouseBridge(int button, int state, int x, int y) { currentApplication->onMouseButton(button, state, x, y); }
// Passive and dragged motion share this bridge.
void motionBridge(int x, int y) { currentApplication->onMouseMotion(x, y); }
void displayBridge() { currentApplication->onDisplay(); }
void wheelBridge(int wheel, int direction, int x, int y) { currentApplication->onMouseWheel(wheel, direction, x, y); }
void idleBridge() { runIdleStep(); }

}  // namespace

void runIdleStep() {
    if (!currentApplication) return;
    if (currentApplication->idle)
        currentApplication->onDisplay();
    else
        currentApplication->stepAndDraw();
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
    // The build can take long (a big model): the window shows how far it
    // is and still answers 'q' and the close button.
    StartupProgress progress;
    progress.install();
    app->setupPhysics();
    progress.uninstall();
    if (app->world) app->world->setDebugDrawer(debugDrawer);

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

    app->teardownPhysics();
    return 0;
}
