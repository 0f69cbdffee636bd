#pragma once
// The heads-up display: a small translucent box in the bottom left corner,
// on from the start, that names the active vehicle and shows what a user
// would otherwise miss (pause, shooting speed, the last world dump).
// This header includes no GL header.
#include <string>
#include <vector>

struct HudState {
    std::string vehicle;  // empty: no vehicle
    float speedKmh = 0;
    bool hasForks = false;
    float forkHeight = 0;  // metres above the lowest position
    double fps = 0;
    double stepMs = 0;  // physics time per fixed step
    bool paused = false;
    float shootSpeed = 0;  // m/s
    std::string message;   // shown for a few seconds after it appears; empty: none
};

class HudPanel {
public:
    // The text lines of the box, first to last.
    static std::vector<std::string> lines(const HudState& state);
    // Inside a display of the given size (pixels), in the current ImGui frame.
    void draw(const HudState& state, float displayWidth, float displayHeight) const;
};
