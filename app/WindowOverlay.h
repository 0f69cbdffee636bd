#pragma once
// Something drawn over the window's frame that sees every input event before
// the scene does, such as the panels. The window loop knows only this, so
// app/ does not depend on what is drawn. GL-free.
class WindowOverlay {
public:
    virtual ~WindowOverlay() = default;

    // Input from the GLUT callbacks. True: the event is consumed and the
    // scene must not see it.
    virtual bool keyDown(unsigned char key, int x, int y) = 0;
    virtual bool keyUp(unsigned char key, int x, int y) = 0;
    virtual bool specialKeyDown(int key, int x, int y) = 0;
    virtual bool specialKeyUp(int key, int x, int y) = 0;
    virtual bool mouseButton(int button, int state, int x, int y) = 0;
    virtual bool mouseMotion(int x, int y) = 0;
    virtual bool mouseWheel(int wheel, int direction, int x, int y) = 0;

    // Runs what the overlay queued, before the next idle step.
    virtual void runPendingActions() = 0;
    // Draws the overlay over the frame, as its last layer.
    virtual void draw() = 0;
};

// The overlay installed by the running window loop, or null (no window
// loop, or none was made).
extern WindowOverlay* windowOverlay;
// windowOverlay->draw() when there is one; the render pass's last layer.
void drawWindowOverlay();
