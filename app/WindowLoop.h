#pragma once
// The GLUT window and main loop around the one application object. Every
// GLUT callback reaches the application through currentApplication.
// This header includes no GL header.
#include <functional>
#include <memory>

class GlutDemoApplicationEx;
class WindowOverlay;
class btIDebugDraw;

// Makes the overlay drawn over the window (may return null), once the
// window and the application's physics exist.
using WindowOverlayFactory = std::function<std::unique_ptr<WindowOverlay>(GlutDemoApplicationEx&)>;

// The running application; set by runWindowLoop before anything else.
extern GlutDemoApplicationEx* currentApplication;

// Opens a width x height window at (0, 0), or where and as large as GLUT's
// -geometry option in argv says, titled title (RGBA, double buffer, depth and
// stencil), runs the application's graphics and physics set-up, attaches
// debugDrawer to its world, installs the overlay makeOverlay makes (none
// when it is empty), runs GLUT's main loop until the window closes or the
// application leaves it, destroys the overlay, then tears the application's
// physics down. Returns 0.
int runWindowLoop(int argc, char** argv, int width, int height, const char* title, GlutDemoApplicationEx* app,
                  btIDebugDraw* debugDrawer, const WindowOverlayFactory& makeOverlay = {});

// The window's reshape, from GLUT's callback or from the start-up screen
// that answers the window while the scene is built: the window now has
// pixels, and the application gets its size.
void reshapeWindow(int w, int h);

// One idle step: onDisplay while the application is paused, else stepAndDraw.
void runIdleStep();

// Makes the next runWindowLoop leave its main loop after `frames` idle steps
// drawn into the shown window (0: run until closed) and, when
// screenshotPath is not empty, save the window as a PNG file after the last
// of them. runWindowLoop then returns 1 if the file could not be written.
void setWindowLoopFrameLimit(long frames, const char* screenshotPath);
