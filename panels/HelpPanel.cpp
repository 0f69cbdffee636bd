/*
 * Draws the key table as a two-column ImGui window centred in the panel area. Position and size
 * are set again on each call, so the window follows a resized display. The shown flag is not
 * tested here: the caller decides whether to draw, and ImGui clears the flag through the close
 * button.
 */
#include "panels/HelpPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "panels/KeyTable.h"
#include "panels/PanelLayout.h"

void HelpPanel::draw(bool& shown, float displayWidth, float displayHeight) const {
    const PanelRect area = panelArea(displayWidth, displayHeight);
    ImGui::SetNextWindowPos(ImVec2((area.left + area.right) * 0.5f, (area.top + area.bottom) * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // As large as the panels' scale makes the text, within the window.
    const float scale = panelScale(displayWidth, displayHeight);
    // At 2048 x 1536 the scale is 2, which asks for 1200 x 1120; a smaller area cuts that down.
    ImGui::SetNextWindowSize(ImVec2(std::min(area.width(), 600 * scale), std::min(area.height(), 560 * scale)),
                             ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.85f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize;
    if (ImGui::Begin("Keys and mouse (F1)", &shown, flags)) {
        // One table, so that every group's keys line up in one column.
        if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("action", ImGuiTableColumnFlags_WidthStretch);
            const char* group = nullptr;
            for (size_t i = 0; i < keyTableSize; ++i) {
                const KeyBinding& binding = keyTable[i];
                // Compares with the previous row only, so the rows of a group must be adjacent in
                // the table or its heading appears again.
                if (!group || std::strcmp(group, binding.group) != 0) {
                    group = binding.group;
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::TextColored(ImVec4(1, 0.85f, 0.4f, 1), "%s", group);
                }
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(binding.keys);
                ImGui::TableSetColumnIndex(1);
                // The README's code marks are not for the screen.
                std::string action(binding.action);
                // std::remove only moves the kept characters forward; erase then cuts off the
                // leftover tail.
                action.erase(std::remove(action.begin(), action.end(), '`'), action.end());
                ImGui::TextWrapped("%s", action.c_str());
            }
            ImGui::EndTable();
        }
    }
    // ImGui wants End even when Begin returned false, whereas EndTable belongs only after a
    // BeginTable that returned true.
    ImGui::End();
}
