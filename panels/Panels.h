#pragma once
// The window's Dear ImGui panels: the HUD, the key help (F1) and the
// settings panel (F2), with ImGui's GLUT and OpenGL2 backends. The window
// loop hands every input event here first; an event that a panel wants
// (the pointer over a panel, a slider being dragged) is kept from the scene,
// and so is the release of anything whose press was kept. Controls queue
// actions that run before the next frame through the keys' own code.
// Needs the window's GL context from construction to destruction.
#include <imgui.h>

#include <chrono>
#include <vector>

#include "app/WindowOverlay.h"
#include "panels/FrameStats.h"
#include "panels/HelpPanel.h"
#include "panels/HudPanel.h"
#include "panels/PanelAction.h"
#include "panels/SettingsPanel.h"

class GlutDemoApplicationEx;
class PanelHost;

class Panels : public WindowOverlay {
public:
    // host may be null (no vehicles to name).
    Panels(GlutDemoApplicationEx& app, PanelHost* host);
    ~Panels() override;
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;

    // Input from the GLUT bridges. True: the scene must not see the event.
    bool keyDown(unsigned char key, int x, int y) override;
    bool keyUp(unsigned char key, int x, int y) override;
    bool specialKeyDown(int key, int x, int y) override;
    bool specialKeyUp(int key, int x, int y) override;
    bool mouseButton(int button, int state, int x, int y) override;
    bool mouseMotion(int x, int y) override;
    bool mouseWheel(int wheel, int direction, int x, int y) override;

    // Draws the panels over the frame in the window's current size.
    void draw() override;
    // The actions the controls queued, in order, through the keys' paths.
    void runPendingActions() override;

    bool helpShown = false;
    bool settingsShown = false;
    // How long the HUD keeps a new status message.
    static constexpr double messageSeconds = 4.0;

private:
    HudState hudState();
    double now() const;
    void applyScale(float scale);

    GlutDemoApplicationEx& app;
    PanelHost* host;
    HudPanel hud;
    HelpPanel help;
    SettingsPanel settings;
    FrameStats stats;
    std::vector<PanelAction> pending;
    // ImGui's sizes at scale 1, which every rescaling starts from.
    ImGuiStyle baseStyle;
    float appliedScale = 1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    unsigned seenMessageSerial = 0;
    double messageShownAt = -1;
    // Presses kept from the scene, so that their releases are kept too.
    bool keptKeys[256] = {};
    bool keptSpecialKeys[512] = {};
    int keptButtons = 0;  // bit n: GLUT button n
    int sceneButtons = 0;  // bit n: GLUT button n pressed in the scene
    // ImGui buttons pressed since the last frame began, and released before it.
    int unseenPresses = 0;
    int lateReleases = 0;
};
