/*
 * Passes GLUT's input to ImGui and answers, event by event, whether the panels keep it from the
 * scene; each frame it draws the HUD and whichever panels are open. The answer to a press is
 * stored per key or button, so that its release gets the same one even if the pointer or focus has
 * moved meanwhile. draw() updates the statistics, builds the ImGui frame and renders it. The
 * settings panel fills a list of actions on the way, which runPendingActions() later hands to the
 * application and the host.
 */
#include "panels/Panels.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <cstring>

#include "app/GlutDemoApplicationEx.h"
#include "app/ProfileTree.h"
#include "panels/PanelHost.h"
#include "panels/PanelLayout.h"

namespace {

const unsigned char escapeKey = 27;

// Totals of the profiler's physics step zone at the root.
void stepTotals(double& totalMs, int& calls) {
    // Both stay zero when no child of the root carries the zone's name.
    totalMs = 0;
    calls = 0;
    for (ProfileNode* node = ProfileManager::getRoot()->getChild(); node; node = node->getSibling()) {
        if (std::strcmp(node->getName(), ProfileManager::frameZoneName) == 0) {
            totalMs = node->getTotalTime();
            calls = node->getTotalCalls();
            return;
        }
    }
}

}  // namespace

Panels::Panels(GlutDemoApplicationEx& app, PanelHost* host) : app(app), host(host) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing is written to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    // Saved before any scaling, because applyScale starts from this copy each time.
    baseStyle = ImGui::GetStyle();
    // The backends attach to the current context, so it must exist first; the destructor undoes
    // these steps in reverse.
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    // A message set before construction counts as seen and is not shown.
    seenMessageSerial = app.statusSerial;
}

Panels::~Panels() {
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext();
}

void Panels::applyScale(float scale) {
    if (scale == appliedScale) return;
    appliedScale = scale;
    // ScaleAllSizes multiplies whatever sizes it finds: scaling by 1.5 and later by 2 without this
    // reset would give 3 times the base sizes.
    ImGui::GetStyle() = baseStyle;
    ImGui::GetStyle().ScaleAllSizes(scale);
    ImGui::GetIO().FontGlobalScale = scale;
}

double Panels::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Panels::keyDown(unsigned char key, int x, int y) {
    ImGui_ImplGLUT_KeyboardFunc(key, x, y);
    // Escape closes both panels at once and is kept from the scene; with both closed it is treated
    // like other keys.
    if (key == escapeKey && (helpShown || settingsShown)) {
        helpShown = settingsShown = false;
        return keptKeys[key] = true;
    }
    return keptKeys[key] = ImGui::GetIO().WantCaptureKeyboard;
}

bool Panels::keyUp(unsigned char key, int x, int y) {
    ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
    // The stored answer decides, not what ImGui wants now, so the scene does not miss the release
    // of a key it saw pressed.
    const bool kept = keptKeys[key];
    keptKeys[key] = false;
    return kept;
}

bool Panels::specialKeyDown(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    // Guards the table: a code outside it still gets an answer for the press, but none is
    // remembered.
    const bool indexed = key >= 0 && key < 512;
    bool keep = ImGui::GetIO().WantCaptureKeyboard;
    if (key == GLUT_KEY_F1) {
        helpShown = !helpShown;
        keep = true;
    } else if (key == GLUT_KEY_F2) {
        settingsShown = !settingsShown;
        keep = true;
    }
    if (indexed) keptSpecialKeys[key] = keep;
    return keep;
}

bool Panels::specialKeyUp(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
    if (key < 0 || key >= 512) return false;
    const bool kept = keptSpecialKeys[key];
    keptSpecialKeys[key] = false;
    return kept;
}

bool Panels::mouseButton(int button, int state, int x, int y) {
    // The masks hold one bit per button; a number outside 0 to 15 is left to the scene.
    if (button < 0 || button >= 16) return false;
    const int bit = 1 << button;
    // ImGui samples the buttons once per frame: a click whose press and
    // release fall between two frames would be lost, so such a release
    // waits for the end of the next frame.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(float(x), float(y));
    // GLUT counts left, middle, right as 0, 1, 2 and ImGui left, right, middle, so GLUT's right
    // button 2 becomes 1 here. Other buttons get -1 and leave MouseDown alone.
    const int imguiButton = button == GLUT_LEFT_BUTTON ? 0 : button == GLUT_RIGHT_BUTTON ? 1 : button == GLUT_MIDDLE_BUTTON ? 2 : -1;
    if (imguiButton >= 0) {
        if (state == GLUT_DOWN) {
            io.MouseDown[imguiButton] = true;
            unseenPresses |= 1 << imguiButton;
        } else if (unseenPresses & (1 << imguiButton)) {
            lateReleases |= 1 << imguiButton;
        } else {
            io.MouseDown[imguiButton] = false;
        }
    }
    if (state == GLUT_DOWN) {
        // A press over a panel is the panel's, unless the scene already drags.
        const bool keep = ImGui::GetIO().WantCaptureMouse && !sceneButtons;
        if (keep)
            keptButtons |= bit;
        else
            sceneButtons |= bit;
        return keep;
    }
    const bool kept = (keptButtons & bit) != 0;
    keptButtons &= ~bit;
    sceneButtons &= ~bit;
    return kept;
}

bool Panels::mouseMotion(int x, int y) {
    ImGui_ImplGLUT_MotionFunc(x, y);
    // A drag belongs to whoever got the press; with no button held, the scene sees the motion even
    // over a panel.
    return keptButtons != 0 && !sceneButtons;
}

bool Panels::mouseWheel(int wheel, int direction, int x, int y) {
    ImGui_ImplGLUT_MouseWheelFunc(wheel, direction, x, y);
    return ImGui::GetIO().WantCaptureMouse;
}

HudState Panels::hudState() {
    HudState state;
    if (host && host->activeVehicleIndex() >= 0) {
        state.vehicle = host->drivableVehicleName(host->activeVehicleIndex());
        state.speedKmh = host->activeVehicleSpeedKmh();
        state.hasForks = host->activeForkHeight(state.forkHeight);
    }
    state.fps = stats.framesPerSecond();
    state.stepMs = stats.stepMilliseconds();
    state.paused = app.idle;
    state.shootSpeed = app.shootSpeed;
    const double t = now();
    // Comparing serials instead of texts lets a repeated message with a new serial start its time
    // again.
    if (app.statusSerial != seenMessageSerial) {
        seenMessageSerial = app.statusSerial;
        messageShownAt = t;
    }
    // Negative means no message has come yet; without that test, t + 1 < 4 would hold for the
    // first three seconds.
    if (messageShownAt >= 0 && t - messageShownAt < messageSeconds) state.message = app.statusMessage;
    return state;
}

void Panels::draw() {
    // A window without size counts as one pixel, so later steps never get a zero width or height.
    const float width = float(app.windowWidth > 0 ? app.windowWidth : 1);
    const float height = float(app.windowHeight > 0 ? app.windowHeight : 1);
    double stepMs = 0;
    int stepCalls = 0;
    stepTotals(stepMs, stepCalls);
    stats.frame(now(), stepMs, stepCalls);

    ImGui::GetIO().DisplaySize = ImVec2(width, height);
    applyScale(panelScale(width, height));
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();
    // The new frame has sampled the buttons by now, so a release from here on can take effect at
    // once.
    unseenPresses = 0;
    hud.draw(hudState(), width, height);
    if (helpShown) help.draw(helpShown, width, height);
    if (settingsShown) settings.draw(settingsShown, app, host, width, height, pending);
    ImGui::Render();
    // The bitmap font leaves a scaled texture matrix and the render pass may
    // leave texture generation on; ImGui's renderer sets neither.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // glPushAttrib does not save matrices, so the texture matrix is pushed and popped by hand.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    // This frame saw these buttons down; cleared now, they are seen as released by the next.
    for (int b = 0; b < 3; ++b)
        if (lateReleases & (1 << b)) ImGui::GetIO().MouseDown[b] = false;
    lateReleases = 0;
}

void Panels::runPendingActions() {
    // Taken first: an action may draw a frame, which queues no more of these
    // but must not see a half-run list.
    std::vector<PanelAction> actions;
    actions.swap(pending);
    for (const PanelAction& action : actions) {
        switch (action.kind) {
            case PanelAction::key:
                // A queued click carries no pointer position for the key handler, so the last
                // known one is passed.
                app.onKeyDown(static_cast<unsigned char>(action.value), app.lastMouseX, app.lastMouseY);
                break;
            case PanelAction::selectVehicle:
                if (host) host->selectVehicle(action.value);
                break;
            case PanelAction::shootSpeed:
                app.setShootSpeed(action.speed);
                break;
        }
    }
}
