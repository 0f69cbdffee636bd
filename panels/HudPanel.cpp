#include "panels/HudPanel.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "panels/PanelLayout.h"

namespace {

std::string format(const char* pattern, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof(text), pattern, a, b);
    return text;
}

}  // namespace

std::vector<std::string> HudPanel::lines(const HudState& state) {
    std::vector<std::string> out;
    const std::string vehicle = state.vehicle.empty() ? std::string("no vehicle") : state.vehicle;
    // Whole km/h: a tenth flickers while the chassis rocks on its springs.
    out.push_back(vehicle + format("  %.0f km/h", std::fabs(state.speedKmh) < 0.5f ? 0.0 : state.speedKmh));
    // Without "-0.00" for forks resting a hair below their lowest position.
    if (state.hasForks) out.push_back(format("forks %.2f m", std::fabs(state.forkHeight) < 0.005f ? 0.0 : state.forkHeight));
    out.push_back(format("%.0f fps, physics %.2f ms/step", state.fps, state.stepMs));
    out.push_back(format("shooting speed %.0f m/s", state.shootSpeed));
    if (state.paused) out.push_back("PAUSED");
    if (!state.message.empty()) out.push_back(state.message);
    out.push_back("F1 keys, F2 settings");
    return out;
}

void HudPanel::draw(const HudState& state, float displayWidth, float displayHeight) const {
    const PanelRect area = panelArea(displayWidth, displayHeight);
    // Bottom left: the text overlay takes the top rows, the ray-cast image the
    // lower middle, the settings panel the top right.
    ImGui::SetNextWindowPos(ImVec2(area.left, area.bottom), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(area.width(), area.height()));
    ImGui::SetNextWindowBgAlpha(0.55f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("HUD", nullptr, flags)) {
        for (const std::string& line : lines(state)) {
            if (line == "PAUSED")
                ImGui::TextColored(ImVec4(1, 0.8f, 0.2f, 1), "%s", line.c_str());
            else
                ImGui::TextUnformatted(line.c_str());
        }
    }
    ImGui::End();
}
