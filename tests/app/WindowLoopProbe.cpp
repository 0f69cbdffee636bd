// A program around runWindowLoop whose application reports, one line each
// on standard output, what reaches it: set-up, frames, GLUT events and the
// tear-down. The window loop tests drive it through the X server.
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <GL/freeglut.h>
#include <dlfcn.h>

#include <cstdio>

#include "app/GLDebugDrawer.h"
#include "app/GlutDemoApplicationEx.h"
#include "app/WindowLoop.h"

namespace {

GLDebugDrawer probeDrawer;

class ProbeApplication : public GlutDemoApplicationEx {
public:
    void initGraphics() override {
        std::printf("initGraphics\n");
        GlutDemoApplicationEx::initGraphics();
    }
    void setupPhysics() override {
        std::printf("setupPhysics\n");
        createWorld(false);
    }
    void stepAndDraw() override {
        ++frames;
        if (frames == 1)
            std::printf("first frame, debug drawer %s\n",
                        world && world->getDebugDrawer() == &probeDrawer ? "attached" : "missing");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawFrame();
        presentFrame();
    }
    void onDisplay() override { ++displays; }
    void onResize(int w, int h) override {
        std::printf("resize %d %d after %s\n", w, h, frames > 0 ? "a frame" : "no frame");
        GlutDemoApplicationEx::onResize(w, h);
    }
    void onKeyDown(unsigned char key, int x, int y) override {
        if (key == 'i') {
            // Pausing must stop the frames and call onDisplay instead.
            const unsigned framesBefore = frames;
            idle = !idle;
            if (!idle) std::printf("paused: %u frames, %u displays\n", frames - pausedAt, displays);
            pausedAt = framesBefore;
            return;
        }
        std::printf("key %c\n", key);
        GlutDemoApplicationEx::onKeyDown(key, x, y);
    }
    void onKeyUp(unsigned char key, int x, int y) override { std::printf("key up %c\n", key); }
    void onSpecialKeyDown(int key, int x, int y) override { std::printf("special %d\n", key); }
    void onSpecialKeyUp(int key, int x, int y) override { std::printf("special up %d\n", key); }
    void onMouseButton(int button, int state, int x, int y) override {
        std::printf("button %d state %d at %d %d\n", button, state, x, y);
        held = state == GLUT_DOWN;
    }
    void onMouseMotion(int x, int y) override {
        std::printf("motion %s at %d %d\n", held ? "dragged" : "passive", x, y);
    }
    void onMouseWheel(int wheel, int direction, int x, int y) override { std::printf("wheel %d\n", direction); }
    void teardownPhysics() override { std::printf("teardownPhysics\n"); }

    unsigned frames = 0;
    unsigned displays = 0;
    unsigned pausedAt = 0;
    bool held = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Keep the GL driver loaded at exit so that the sanitizer build's leak
    // checker can name (and the suppressions skip) the driver's own memory.
    if (!dlopen("swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    ProbeApplication* app = new ProbeApplication();
    const int result = runWindowLoop(argc, argv, 320, 240, "Quorvel window loop probe", app, &probeDrawer);
    std::printf("runWindowLoop returned %d\n", result);
    delete app;
    return result;
}
