/*
 * Builds the settings window in the current ImGui frame from the state of the application and the
 * host, without changing either. A click or a slider move only appends a PanelAction to the
 * caller's list, so a control shows its new state once that action has run. Most controls stand
 * for a key and queue just that key.
 */
#include "panels/SettingsPanel.h"

#include <imgui.h>

#include "app/GlutDemoApplicationEx.h"
#include "panels/PanelHost.h"
#include "panels/PanelLayout.h"
#include "render/GL_MyShapeDrawer.h"

namespace {

// A check box that shows on and queues key when clicked.
void keyCheckbox(const char* label, bool on, unsigned char key, std::vector<PanelAction>& actions) {
    // ImGui flips only this local copy; in the next frame the tick follows the application's state
    // again.
    bool value = on;
    if (ImGui::Checkbox(label, &value)) actions.push_back({PanelAction::key, key});
}

void keyButton(const char* label, unsigned char key, std::vector<PanelAction>& actions) {
    if (ImGui::Button(label)) actions.push_back({PanelAction::key, key});
}

struct DebugModeControl {
    const char* label;
    int bit;
    unsigned char key;
};

// Case matters in the keys: 'c' and 'C' belong to different modes.
const DebugModeControl debugModeControls[] = {
    {"wireframe (w)", debugBitWireframe, 'w'},
    {"contact points (c)", debugBitContactPoints, 'c'},
    {"constraints (C)", debugBitConstraints, 'C'},
    {"constraint limits (L)", debugBitConstraintLimits, 'L'},
    {"normals (N)", debugBitNormals, 'N'},
    {"no deactivation (d)", debugBitNoDeactivation, 'd'},
    {"profile timings (p)", debugBitProfileTimings, 'p'},
};

}  // namespace

void SettingsPanel::draw(bool& shown, const GlutDemoApplicationEx& app, const PanelHost* host, float displayWidth,
                         float displayHeight, std::vector<PanelAction>& actions) const {
    const PanelRect area = panelArea(displayWidth, displayHeight);
    // Top right: the text overlay starts at the top left, the HUD sits bottom left.
    ImGui::SetNextWindowPos(ImVec2(area.right, area.top), ImGuiCond_Always, ImVec2(1, 0));
    // The window sizes itself to its content; this caps it at the panel area, beyond which it
    // scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(area.width(), area.height()));
    ImGui::SetNextWindowBgAlpha(0.8f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize;
    // ImGui wants End() after every Begin(), even one that returns false because nothing would be
    // visible.
    if (!ImGui::Begin("Settings (F2)", &shown, flags)) {
        ImGui::End();
        return;
    }
    if (host && host->drivableVehicleCount() > 0) {
        // Negative when no vehicle is active; the combo then previews "none" and no entry is
        // marked.
        const int active = host->activeVehicleIndex();
        ImGui::SetNextItemWidth(140);
        if (ImGui::BeginCombo("vehicle (F4)", active >= 0 ? host->drivableVehicleName(active) : "none")) {
            for (int i = 0; i < host->drivableVehicleCount(); ++i) {
                if (ImGui::Selectable(host->drivableVehicleName(i), i == active))
                    actions.push_back({PanelAction::selectVehicle, i});
            }
            ImGui::EndCombo();
        }
    }
    keyButton("camera back to the vehicle (v)", 'v', actions);

    ImGui::Separator();
    keyCheckbox("shadows (g)", app.shadowsEnabled, 'g', actions);
    keyCheckbox("orthographic view (o)", app.orthoMode, 'o', actions);
    // Ticked for remainders 0 and 1, clear for 2: a renderMode of 4 gives 1, so ticked, and 5
    // gives 2, so clear.
    keyCheckbox("collision shapes (r)", renderMode % 3 != 2, 'r', actions);
    // The bit says the text is hidden, hence the negation.
    keyCheckbox("text overlay (h)", !(app.debugMode & debugBitNoHelpText), 'h', actions);

    ImGui::Separator();
    ImGui::TextUnformatted("debug drawing");
    for (const DebugModeControl& control : debugModeControls)
        keyCheckbox(control.label, (app.debugMode & control.bit) != 0, control.key, actions);

    ImGui::Separator();
    keyCheckbox("paused (i)", app.idle, 'i', actions);
    ImGui::SameLine();
    keyButton("single step (s)", 's', actions);
    keyButton("reset (Space)", ' ', actions);

    // The slider edits this copy, since app is const. Each frame in which a drag changes the value
    // queues one action; its middle field is unused and set to 0.
    float speed = app.shootSpeed;
    ImGui::SetNextItemWidth(140);
    if (ImGui::SliderFloat("shooting speed (+/-)", &speed, minShootSpeed, maxShootSpeed, "%.0f m/s"))
        actions.push_back({PanelAction::shootSpeed, 0, speed});
    ImGui::End();
}
