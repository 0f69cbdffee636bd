#pragma once
// The settings panel (F2, closed at start): the vehicle, shadows, the
// orthographic view, collision shapes, each debug-drawing mode, pause and
// single step, reset, the vehicle's own camera view and the shooting speed.
// Each control queues the action of its key; the state shown is read from
// the application, so panel and keys never disagree.
// This header includes no GL header.
#include <vector>

#include "panels/PanelAction.h"

class GlutDemoApplicationEx;
class PanelHost;

class SettingsPanel {
public:
    // In the current ImGui frame; shown is cleared when the user closes it.
    void draw(bool& shown, const GlutDemoApplicationEx& app, const PanelHost* host, float displayWidth,
              float displayHeight, std::vector<PanelAction>& actions) const;
};
