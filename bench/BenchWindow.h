#pragma once
// The benchmark's window resized for a measurement: GLUT is asked, its
// events are run until the window has the size (or 200 ms have passed),
// then the application is told, as the window loop would.
#include <GL/freeglut.h>
#include <unistd.h>

#include "app/GlutDemoApplicationEx.h"

inline void resizeWindow(GlutDemoApplicationEx& app, int width, int height) {
    glutReshapeWindow(width, height);
    for (int i = 0; i < 200; ++i) {
        glutMainLoopEvent();
        if (glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) break;
        usleep(1000);
    }
    app.onResize(width, height);
}
