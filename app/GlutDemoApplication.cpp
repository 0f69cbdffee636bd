/*
 * Maps GLUT's special keys to orbit, zoom, pause and removal operations, and fills modifierKeys
 * from GLUT's modifier bits. The arrows change the two orbit angles in steps of 5 degrees, and
 * updateView must follow each change for the view to show it. Handled or not, every key that gets
 * here ends in a posted redisplay.
 */
#include "app/GlutDemoApplication.h"

#include <GL/freeglut.h>

GlutDemoApplication::~GlutDemoApplication() = default;

void GlutDemoApplication::onSpecialKeyDown(int key, int x, int y) {
    switch (key) {
        case GLUT_KEY_LEFT:
            cameraYaw = wrapCameraAngle(cameraYaw - 5.0f);
            updateView();
            break;
        case GLUT_KEY_RIGHT:
            cameraYaw = wrapCameraAngle(cameraYaw + 5.0f);
            updateView();
            break;
        case GLUT_KEY_UP:
            cameraPitch = wrapCameraAngle(cameraPitch + 5.0f);
            updateView();
            break;
        case GLUT_KEY_DOWN:
            cameraPitch = wrapCameraAngle(cameraPitch - 5.0f);
            updateView();
            break;
        case GLUT_KEY_PAGE_UP:
            zoomIn();
            break;
        case GLUT_KEY_PAGE_DOWN:
            zoomOut();
            break;
        case GLUT_KEY_HOME:
            setPaused(!idle);
            break;
        case GLUT_KEY_END:
            removeLastObject();
            break;
        default:
            break;
    }
    glutPostRedisplay();
}

void GlutDemoApplication::presentFrame() { glutSwapBuffers(); }

void GlutDemoApplication::readModifiers() {
    const int glutModifiers = glutGetModifiers();
    // Starting from zero drops keys released since the last event. CTRL and ALT share bit 4, so
    // CTRL+SHIFT gives 5 and CTRL+ALT stays 4.
    modifierKeys = 0;
    // CTRL is deliberately not told apart from ALT: both start camera drags.
    if (glutModifiers & GLUT_ACTIVE_ALT) modifierKeys |= 4;
    if (glutModifiers & GLUT_ACTIVE_CTRL) modifierKeys |= 4;
    if (glutModifiers & GLUT_ACTIVE_SHIFT) modifierKeys |= 1;
}
