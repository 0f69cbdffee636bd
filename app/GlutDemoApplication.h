#pragma once
// The GLUT side of the application core: buffer swap, modifier keys and the
// special-key map of the orbit camera. Adds no members.
#include "app/DemoApplication.h"

class GlutDemoApplication : public DemoApplication {
public:
    ~GlutDemoApplication() override;

    // Arrows orbit, PAGE_UP/PAGE_DOWN zoom, HOME pauses, END removes the
    // world's last object (see removeLastObject); then a redisplay is posted.
    void onSpecialKeyDown(int key, int x, int y) override;
    void presentFrame() override;
    // Only valid inside a GLUT input callback.
    void readModifiers() override;
};
